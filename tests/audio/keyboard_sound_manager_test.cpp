// Typing sounds through the real application event filter, real focused fields on the
// offscreen platform, the real pool and fake platform players in virtual time.

#include "platform/audio/keyboard_sound_manager.h"

#include "await.h"
#include "fake_audio_player.h"
#include "fake_window_state_source.h"
#include "log_capture.h"
#include "test_env.h"
#include "virtual_time.h"

#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Sends key events and input method events to two line edits, one of them registered as an editor
// field, and compares the files that reached the fake players with the expected names. The fixture
// puts log capture, virtual time, the fake players and the fake window state in place before it
// touches the manager, which is one shared instance. press() delivers the events; played() then
// drains the posted work, ends the sounds and returns the names logged since plays was last
// cleared. That log grows over a test, so a step that wants just its own sounds has to clear it
// first.
class KeyboardSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        logs = std::make_unique<testenv::LogCapture>();
        vt = testenv::VirtualTime::install();
        audio = FakeAudioPlayer::install();
        windowState = std::make_unique<FakeWindowStateSource>();
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        editorField = new QLineEdit(window.get());
        otherField = new QLineEdit(window.get());
        layout->addWidget(editorField);
        layout->addWidget(otherField);
        window->show();
        // A field gets real keyboard focus only inside the active window; without this, setFocus()
        // would merely be remembered.
        QApplication::setActiveWindow(window.get());
        editorField->setFocus();
        // otherField stays unregistered on purpose: it is the counter-example of a focused field
        // that must remain silent.
        manager().addFocusNode(editorField);
        manager().initialize();
    }

    static KeyboardSoundManager &manager() { return KeyboardSoundManager::instance(); }

    // sendEvent() runs the application's event filters before it returns and does not take the
    // event over, so both events can live on the stack. The focus is set on every call because
    // tests alternate between the two fields.
    void press(QWidget *target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false)
    {
        target->setFocus();
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
        QApplication::sendEvent(target, &event);
        // The release follows every press, so a sound made on release as well would show up as a
        // second entry in the list.
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(), repeat);
        QApplication::sendEvent(target, &release);
    }

    // The posted sound steps run and the asset copies (worker threads) land; then every
    // sound asked for so far has reached a player.
    QStringList played()
    {
        // A busy slot whose file is still being copied has no playing fake yet, so the two counts
        // differ until the last copy lands. The pending work must run before the comparison:
        // otherwise a press whose step is still queued would pass as 0 == 0.
        testenv::waitUntil([&] {
            vt->runPending();
            return manager().pool()->busyCount() == audio->playing;
        });
        vt->advance(1000); // every sound ends
        return audio->playedFiles();
    }

    // Members are destroyed in reverse order, so the window and its fields go first, while the
    // fixture still holds the fakes and the clock.
    std::unique_ptr<testenv::LogCapture> logs;
    std::shared_ptr<testenv::VirtualTime> vt;
    std::shared_ptr<FakeAudioLog> audio;
    std::unique_ptr<FakeWindowStateSource> windowState;
    std::unique_ptr<QWidget> window;
    // Both fields are children of the window, which deletes them; these pointers own nothing. A
    // child deleted earlier removes itself from its parent, so it is not deleted twice.
    QLineEdit *editorField = nullptr;
    QLineEdit *otherField = nullptr;
};

TEST_F(KeyboardSoundTest, SoundSetsFollowTheTable)
{
    const QStringList names = KeyboardSoundManager::soundSetNames();
    ASSERT_EQ(names.size(), 12);
    // The first place matters beyond display order: an unknown set name falls back to this set.
    EXPECT_EQ(names.first(), QStringLiteral("钢琴"));
    EXPECT_EQ(names.last(), QStringLiteral("Cherry_G80_3494"));
    // Every file of every set is built in, so a preload of any set finds all of them.
    for (const SoundSet &set : KeyboardSoundManager::builtInSoundSets()) {
        QStringList files;
        for (const auto &entry : set.keySounds) files.append(entry.file);
        files += set.randomSounds;
        // An empty list would let the loop below pass without checking a single file.
        EXPECT_FALSE(files.isEmpty()) << set.name.toStdString();
        for (const QString &file : files)
            EXPECT_TRUE(QFile::exists(QStringLiteral(":/assets/sounds/") + set.folder + QLatin1Char('/') + file))
                << set.folder.toStdString() << "/" << file.toStdString();
    }
    // The positions are part of what is pinned here: other tests also look up a set by its index.
    const auto sets = KeyboardSoundManager::builtInSoundSets();
    QStringList typewriter;
    for (const auto &entry : sets.at(5).keySounds) typewriter.append(entry.file);
    EXPECT_EQ(typewriter, (QStringList{QStringLiteral("Backspace.wav"), QStringLiteral("Enter.wav"),
                                       QStringLiteral("Space.wav"), QStringLiteral("Up.wav"), QStringLiteral("Down.wav")}));
    EXPECT_EQ(sets.at(0).keySounds.size(), 36);
    EXPECT_EQ(sets.at(0).keySounds.last().file, QStringLiteral("Z.wav"));
    EXPECT_EQ(sets.at(1).randomSounds.size(), 8);
}

TEST_F(KeyboardSoundTest, KeysPlayTheirSetsFiles)
{
    // The expected value is a list so that a silent key can be written as an empty one, as for the
    // digit 1 in the first set.
    struct Case {
        QString set;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QStringList expected;
    };
    const Case cases[] = {
        {QStringLiteral("钢琴"), Qt::Key_A, Qt::NoModifier, {QStringLiteral("A.wav")}},
        {QStringLiteral("钢琴"), Qt::Key_A, Qt::ShiftModifier, {QStringLiteral("A.wav")}},
        {QStringLiteral("钢琴"), Qt::Key_Apostrophe, Qt::NoModifier, {QStringLiteral("QuoteSingle.wav")}},
        {QStringLiteral("钢琴"), Qt::Key_Enter, Qt::KeypadModifier, {QStringLiteral("Enter.wav")}},
        {QStringLiteral("钢琴"), Qt::Key_1, Qt::NoModifier, {}},
        {QStringLiteral("水滴"), Qt::Key_Return, Qt::NoModifier, {QStringLiteral("1.wav")}},
        {QStringLiteral("水滴"), Qt::Key_Q, Qt::NoModifier, {QStringLiteral("1.wav")}},
        {QStringLiteral("木鱼"), Qt::Key_Backspace, Qt::NoModifier, {QStringLiteral("Backspace.wav")}},
        // A name of a set this release does not have sounds as the first set.
        {QStringLiteral("不存在"), Qt::Key_A, Qt::NoModifier, {QStringLiteral("A.wav")}},
    };
    for (const Case &c : cases) {
        // played() has ended the previous case's sounds by now, so nothing late can slip into the
        // cleared log.
        audio->plays.clear();
        // Volume and rate differ from each other and from 1.0, so a value that is dropped or
        // swapped is noticed. Both lie inside the range the pool accepts and arrive unchanged.
        manager().setupSoundConfig(true, c.set, 0.8, 1.5);
        press(editorField, c.key, c.modifiers);
        EXPECT_EQ(played(), c.expected) << c.set.toStdString() << " key " << c.key;
        // first() needs an entry, so the silent case skips the volume and rate checks.
        if (!c.expected.isEmpty()) {
            EXPECT_DOUBLE_EQ(audio->plays.first().volume, 0.8);
            EXPECT_DOUBLE_EQ(audio->plays.first().rate, 1.5);
        }
    }
    EXPECT_FALSE(logs->contains(QStringLiteral("匹配音效集失败"))) << "no warning per key press";

    // A random set picks one of its numbered files for a key without its own.
    manager().setupSoundConfig(true, QStringLiteral("泉水"), 1.0, 1.0);
    audio->plays.clear();
    press(editorField, Qt::Key_X);
    const QStringList random = played();
    // Fatal on purpose, because first() below needs an element. Which of the set's files it is
    // stays open, so the check is membership and not a name.
    ASSERT_EQ(random.size(), 1);
    EXPECT_TRUE(KeyboardSoundManager::builtInSoundSets().at(1).randomSounds.contains(random.first()));
}

TEST_F(KeyboardSoundTest, AnUnknownSetIsTheFirstSetForEveryKey)
{
    manager().setupSoundConfig(true, QStringLiteral("旧版音效"), 1.0, 1.0);
    ASSERT_NE(manager().currentSoundSet(), nullptr);
    EXPECT_EQ(manager().currentSoundSet()->name, QStringLiteral("钢琴"));
    // Three different keys show that the fallback uses the whole first set, with a file per key,
    // and not one fixed substitute sound. They are pressed without waiting, so the sounds overlap.
    for (Qt::Key key : {Qt::Key_A, Qt::Key_B, Qt::Key_C}) press(editorField, key);
    QStringList sounds = played();
    // The copies run on worker threads and may land out of key order.
    sounds.sort();
    EXPECT_EQ(sounds, (QStringList{QStringLiteral("A.wav"), QStringLiteral("B.wav"), QStringLiteral("C.wav")}));
    EXPECT_FALSE(logs->contains(QStringLiteral("匹配音效集失败")));
}

TEST_F(KeyboardSoundTest, SwitchingSoundsOnWithoutASoundOutputSaysSoOnce)
{
    QStringList notices;
    manager().setNoticePresenter([&notices](const QString &notice) { notices << notice; });
    bool hasOutput = false;
    // The probe replaces the lookup of a real device, so the result does not depend on the machine
    // running the test.
    manager().setOutputProbe([&hasOutput] { return hasOutput; });
    // The configuration read at start-up is no switch of the author's: nothing is said.
    manager().setupSoundConfig(true, QStringLiteral("钢琴"), 1.0, 1.0);
    EXPECT_TRUE(notices.isEmpty());
    // Switched off and on again: told once, and only once in the run.
    manager().setupSoundConfig(false, QStringLiteral("钢琴"), 1.0, 1.0);
    manager().setupSoundConfig(true, QStringLiteral("钢琴"), 1.0, 1.0);
    EXPECT_EQ(notices, QStringList{QStringLiteral("未检测到音频输出设备，键盘音效无法播放")});
    // Changing set and volume while on is no switch, and the off and on after it is a second one;
    // neither may add to the single notice.
    manager().setupSoundConfig(true, QStringLiteral("泉水"), 0.5, 1.0);
    manager().setupSoundConfig(false, QStringLiteral("泉水"), 0.5, 1.0);
    manager().setupSoundConfig(true, QStringLiteral("泉水"), 0.5, 1.0);
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(KeyboardSoundTest, SwitchingSoundsOnWithASoundOutputSaysNothing)
{
    QStringList notices;
    manager().setNoticePresenter([&notices](const QString &notice) { notices << notice; });
    manager().setOutputProbe([] { return true; });
    // This first call counts as the start-up configuration, so the next one is a genuine switch
    // from off to on. A notice would be due there if the probe answered false.
    manager().setupSoundConfig(false, QStringLiteral("钢琴"), 1.0, 1.0);
    manager().setupSoundConfig(true, QStringLiteral("钢琴"), 1.0, 1.0);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(KeyboardSoundTest, OnlyFreshPressesInARegisteredFieldOfTheFocusedWindowSound)
{
    manager().setupSoundConfig(true, QStringLiteral("钢琴"), 1.0, 1.0);
    // Each of the three presses breaks one condition: a repeat, an unregistered field, a window in
    // the background. The keys differ, so an unwanted file name tells which condition let it
    // through.
    press(editorField, Qt::Key_B, Qt::NoModifier, /*repeat*/ true);
    press(otherField, Qt::Key_C);
    windowState->setForeground(false);
    press(editorField, Qt::Key_D);
    EXPECT_EQ(played(), QStringList());

    // Back in the foreground, so that the silence below can come only from the sounds being
    // switched off.
    windowState->setForeground(true);
    manager().setupSoundConfig(false, QStringLiteral("钢琴"), 1.0, 1.0);
    press(editorField, Qt::Key_E);
    EXPECT_EQ(played(), QStringList()) << "switched off";

    // The preview plays while sounds are off: the first random file, else the first key file.
    manager().testPlaySound();
    manager().setupSoundConfig(false, QStringLiteral("泉水"), 1.0, 1.0);
    manager().testPlaySound();
    QStringList previews = played();
    previews.sort(); // the two copies may land in either order
    EXPECT_EQ(previews, (QStringList{QStringLiteral("1.wav"), QStringLiteral("Backspace.wav")}));

    // A field that goes drops out of the list; the other one can be registered.
    manager().setupSoundConfig(true, QStringLiteral("钢琴"), 1.0, 1.0);
    audio->plays.clear();
    manager().addFocusNode(otherField);
    // Registering twice must count once: F sounds a single time, and one removal is enough to
    // silence G.
    manager().addFocusNode(otherField);
    press(otherField, Qt::Key_F);
    manager().removeFocusNode(otherField);
    press(otherField, Qt::Key_G);
    // Deleted while still registered and before played() drains the queue, so the steps waiting
    // from F run with this field already gone.
    delete editorField;
    editorField = nullptr;
    EXPECT_EQ(played(), QStringList{QStringLiteral("F.wav")});
}

// No key press is sent; the key is inferred from how the composed text changes. Empty to "n" gives
// N, "n" to "ni" gives I, the same text again gives nothing, "ni" back to "n" gives Backspace, and
// the commit that empties the text gives Space.
TEST_F(KeyboardSoundTest, KeysKeptByTheInputMethodSoundThroughItsComposition)
{
    manager().setupSoundConfig(true, QStringLiteral("钢琴"), 1.0, 1.0);
    auto compose = [](QWidget *target, const QString &preedit, const QString &commit = {}) {
        QInputMethodEvent event(preedit, {});
        if (!commit.isEmpty()) event.setCommitString(commit);
        QApplication::sendEvent(target, &event);
    };
    compose(editorField, QStringLiteral("n"));
    compose(editorField, QStringLiteral("ni"));
    compose(editorField, QStringLiteral("ni"));   // nothing changed: silent
    compose(editorField, QStringLiteral("n"));
    compose(editorField, QString(), QStringLiteral("你"));
    compose(otherField, QStringLiteral("h"));     // not an editor field
    QStringList sounds = played();
    sounds.sort(); // the first copies of the files may land in any order
    EXPECT_EQ(sounds, (QStringList{QStringLiteral("Backspace.wav"), QStringLiteral("I.wav"), QStringLiteral("N.wav"),
                                   QStringLiteral("Space.wav")}));
}

TEST_F(KeyboardSoundTest, InitializeTwiceInstallsOneFilterAndShutdownEndsTheSounds)
{
    // SetUp has already initialized the manager. With two filters installed, the single press of H
    // would be logged twice.
    manager().initialize();
    manager().setupSoundConfig(true, QStringLiteral("钢琴"), 1.0, 1.0);
    press(editorField, Qt::Key_H);
    EXPECT_EQ(played(), QStringList{QStringLiteral("H.wav")});

    testenv::await(manager().shutdown());
    EXPECT_FALSE(manager().isInitialized());
    EXPECT_FALSE(manager().isEnabled());
    manager().setupSoundConfig(true, QStringLiteral("钢琴"), 1.0, 1.0);
    // The preview normally sounds even while sounds are off, so its silence here shows that the
    // pool itself has ended, not just the switch.
    manager().testPlaySound();
    vt->runPending();
    EXPECT_EQ(audio->playedFiles(), QStringList{QStringLiteral("H.wav")}) << "the disposed pool plays nothing";
}

TEST_F(KeyboardSoundTest, SwitchingOnOrChangingTheSetPreloadsItOnce)
{
    QStringList loaded;
    auto options = SoundEffectPool::Options::named(QStringLiteral("键盘音效"), 8);
    // Records every request and passes it on to the real loader, so the preload still succeeds
    // while its calls can be counted.
    options.assetLoader = [&loaded](QString asset) {
        loaded.append(asset);
        return loadCachedSoundAsset(asset);
    };
    manager().setPool(SoundEffectPool::create(options));
    // The count is the total since the test began, not the number for one set: 3 for the first
    // set, then 12 once the second has added its 9. The wait accepts more than that, and the last
    // runPending() lets a surplus load arrive before the exact checks.
    auto settleLoads = [&](int count) {
        testenv::waitUntil([&] {
            vt->runPending();
            return loaded.size() >= count;
        });
        vt->runPending();
    };
    manager().setupSoundConfig(true, QStringLiteral("木鱼"), 1.0, 1.0);
    settleLoads(3);
    EXPECT_EQ(loaded, (QStringList{QStringLiteral("sounds/muyu/Backspace.wav"), QStringLiteral("sounds/muyu/Enter.wav"),
                                   QStringLiteral("sounds/muyu/1.wav")}));
    // First a change of volume and rate with the set kept, then a change of set while off. The
    // second set is loaded only when the sounds are switched on again.
    manager().setupSoundConfig(true, QStringLiteral("木鱼"), 0.3, 2.0);
    manager().setupSoundConfig(false, QStringLiteral("剑气"), 0.3, 2.0);
    vt->runPending();
    EXPECT_EQ(loaded.size(), 3) << "no preload for a volume change or while off";
    manager().setupSoundConfig(true, QStringLiteral("剑气"), 0.3, 2.0);
    settleLoads(12);
    EXPECT_EQ(loaded.size(), 12);
    EXPECT_EQ(loaded.last(), QStringLiteral("sounds/jianqi/6.wav"));
}

} // namespace
