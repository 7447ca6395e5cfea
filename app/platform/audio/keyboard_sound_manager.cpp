/*
 * Plays a sound for each key typed into a registered text field. An application-wide event filter
 * passes key presses and input method events to handleKeyEvent, which reduces them to one key code
 * and posts it to the scheduler; soundKey then checks the window state and the sound set picks a
 * file for the shared player pool. initialize() installs the filter, setupSoundConfig() supplies
 * the settings, and a field makes sound only after addFocusNode().
 */
#include "platform/audio/keyboard_sound_manager.h"

#include "core/clock.h"
#include "core/singletons.h"
#include "platform/window_state_source.h"
#include "utils/log_util.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMediaDevices>
#include <QRandomGenerator>
#include <QWidget>

#include <exception>

namespace {

// Ties a Qt key code to the file name used for it, which is the same in each set's folder.
struct KeyboardSoundKeyFile {
    int key;
    const char *file;
};

// Every key that has a file of its own in some set, in the order the sets list them.
const KeyboardSoundKeyFile kKeyboardSoundKeyFiles[] = {
    {Qt::Key_Backspace, "Backspace.wav"}, {Qt::Key_Return, "Enter.wav"},       {Qt::Key_Space, "Space.wav"},
    {Qt::Key_Up, "Up.wav"},               {Qt::Key_Down, "Down.wav"},          {Qt::Key_Comma, "Comma.wav"},
    {Qt::Key_Semicolon, "Semicolon.wav"}, {Qt::Key_Slash, "Slash.wav"},        {Qt::Key_Period, "Period.wav"},
    {Qt::Key_Apostrophe, "QuoteSingle.wav"}, {Qt::Key_BracketLeft, "BracketLeft.wav"},
    {Qt::Key_BracketRight, "BracketRight.wav"},
};

// The result follows the order of the keys passed in, with the letters last; testPlaySound()
// relies on this when it takes the first entry. A key missing from the table is left out without
// notice. Qt's codes for A to Z equal their character codes, so Key_A gives "A.wav".
QList<SoundSet::KeySound> keyboardSoundKeys(std::initializer_list<int> keys, bool letters)
{
    QList<SoundSet::KeySound> out;
    for (const int key : keys)
        for (const auto &known : kKeyboardSoundKeyFiles)
            if (known.key == key) out.append({key, QString::fromLatin1(known.file)});
    if (letters)
        for (int key = Qt::Key_A; key <= Qt::Key_Z; ++key)
            out.append({key, QString(QChar(key)) + QStringLiteral(".wav")});
    return out;
}

// Counts from 1: 3 gives 1.wav, 2.wav and 3.wav, and 0 gives an empty list, meaning the set has no
// sound for keys without their own file.
QStringList keyboardSoundNumbered(int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i) out.append(QString::number(i) + QStringLiteral(".wav"));
    return out;
}

// The keypad's Enter is the same key as the main one.
int keyboardSoundLogicalKey(int key)
{
    return key == Qt::Key_Enter ? int(Qt::Key_Return) : key;
}

std::unique_ptr<KeyboardSoundManager> &keyboardSoundManagerSlot();

} // namespace

// Returns a pointer into this set's own list, valid while that list is unchanged, or null when the
// key has no file of its own and the numbered ones apply.
const SoundSet::KeySound *SoundSet::find(int key) const
{
    for (const auto &entry : keySounds)
        if (entry.key == key) return &entry;
    return nullptr;
}

// Watches every event of the application and never consumes one.
class KeyboardSoundManager::KeyFilter final : public QObject {
public:
    explicit KeyFilter(KeyboardSoundManager *manager) : m_manager(manager) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod)
            m_manager->handleKeyEvent(watched, event);
        return false;
    }

private:
    KeyboardSoundManager *m_manager;
};

namespace {

// Holds the one manager and may be empty. Code that must not create a manager, such as a posted
// key sound, looks here instead of calling instance().
std::unique_ptr<KeyboardSoundManager> &keyboardSoundManagerSlot()
{
    static std::unique_ptr<KeyboardSoundManager> manager;
    return manager;
}

} // namespace

KeyboardSoundManager::KeyboardSoundManager() = default;

KeyboardSoundManager &KeyboardSoundManager::instance()
{
    auto &slot = keyboardSoundManagerSlot();
    if (!slot) {
        slot.reset(new KeyboardSoundManager());
        // The static makes the registration happen once, however often the manager is rebuilt
        // after a reset. The callback looks the slot up again, so it acts on whichever manager is
        // current.
        static const bool registered = core::registerSingletonReset([] {
            auto &current = keyboardSoundManagerSlot();
            // The filter belongs to the application and keeps a raw pointer to the manager, so it
            // has to go first; left installed, it would pass the next key press to a destroyed
            // object.
            if (current && current->m_filter) delete current->m_filter;
            current.reset();
        });
        Q_UNUSED(registered);
    }
    return *slot;
}

QStringList KeyboardSoundManager::soundSetNames()
{
    QStringList names;
    for (const auto &set : builtInSoundSets()) names.append(set.name);
    return names;
}

// The order matters: the first set is the fallback for an unknown name. A key without its own file
// plays one of the numbered files, so "水滴" answers every key with 1.wav, while "钢琴" has none and
// stays silent for the arrow keys.
QList<SoundSet> KeyboardSoundManager::builtInSoundSets()
{
    // The casts make this a list of int, which keyboardSoundKeys() takes; without them the list
    // would hold Qt::Key values and not convert.
    const auto bes = {int(Qt::Key_Backspace), int(Qt::Key_Return), int(Qt::Key_Space)};
    auto set = [](const char *name, const char *folder, QList<SoundSet::KeySound> keys, int randoms) {
        return SoundSet{QString::fromUtf8(name), QString::fromUtf8(folder), std::move(keys), keyboardSoundNumbered(randoms)};
    };
    return {
        set("钢琴", "gangqin",
            keyboardSoundKeys({Qt::Key_Backspace, Qt::Key_Return, Qt::Key_Space, Qt::Key_Comma, Qt::Key_Semicolon,
                               Qt::Key_Slash, Qt::Key_Period, Qt::Key_Apostrophe, Qt::Key_BracketLeft,
                               Qt::Key_BracketRight},
                              true),
            0),
        set("泉水", "quanshui", keyboardSoundKeys({Qt::Key_Return}, false), 8),
        set("水滴", "shuidi", {}, 1),
        set("剑气", "jianqi", keyboardSoundKeys(bes, false), 6),
        set("木鱼", "muyu", keyboardSoundKeys({Qt::Key_Backspace, Qt::Key_Return}, false), 1),
        set("打字机", "daziji",
            keyboardSoundKeys({Qt::Key_Backspace, Qt::Key_Return, Qt::Key_Space, Qt::Key_Up, Qt::Key_Down}, false), 5),
        set("爆裂鼓手", "baoliegushou", keyboardSoundKeys(bes, false), 4),
        set("机械键盘1", "jixie1", {}, 5),
        set("机械键盘2", "jixie2", keyboardSoundKeys(bes, false), 3),
        set("机械键盘3", "jixie3", keyboardSoundKeys(bes, false), 4),
        set("Cherry_G80_3000", "Cherry_G80_3000", {}, 5),
        set("Cherry_G80_3494", "Cherry_G80_3494", keyboardSoundKeys(bes, false), 3),
    };
}

// Creates the pool on first need, so no players are set up while key sounds stay unused.
std::shared_ptr<SoundEffectPool> KeyboardSoundManager::pool()
{
    if (!m_pool) m_pool = SoundEffectPool::create(SoundEffectPool::Options::named(QStringLiteral("键盘音效"), kMaxPlayers));
    return m_pool;
}

void KeyboardSoundManager::initialize()
{
    // An installed filter marks the manager as initialized. A second one would report each key
    // press twice.
    if (m_filter) return;
    m_filter = new KeyFilter(this);
    if (auto *app = QCoreApplication::instance()) {
        m_filter->setParent(app);
        app->installEventFilter(m_filter);
    }
    if (m_soundSets.isEmpty()) m_soundSets = builtInSoundSets();
}

// Stores the settings and loads the set's files ahead of time when sound is switched on or another
// set is chosen. A change of volume or rate alone loads nothing.
void KeyboardSoundManager::setupSoundConfig(bool enabled, const QString &soundSetName, double volume,
                                            double playbackRate)
{
    // Both flags compare the new settings with the old ones, so they must be worked out before the
    // fields below are overwritten. Testing m_configured before setting it keeps the first
    // configuration, such as sound already enabled at startup, from counting as the user switching
    // it on.
    const bool preload = enabled && (!m_enabled || soundSetName != m_soundSetName);
    const bool switchedOn = enabled && !m_enabled && m_configured;
    m_configured = true;
    m_enabled = enabled;
    m_soundSetName = soundSetName;
    m_volume = volume;
    m_playbackRate = playbackRate;
    // The missing output is reported once. While an output is found the flag stays unset, so a
    // later switch-on checks again.
    if (switchedOn && !m_noOutputTold) {
        const bool hasOutput = m_outputProbe ? m_outputProbe() : !QMediaDevices::audioOutputs().isEmpty();
        if (!hasOutput) {
            m_noOutputTold = true;
            const QString notice = QString::fromUtf8(kNoOutputNotice);
            if (m_notice) m_notice(notice);
            else LogUtil::w(notice);
        }
    }
    const SoundSet *set = currentSoundSet();
    if (!preload || !set) return;
    QStringList assets;
    // Must match the path built in playFile(), so that the files loaded here are the ones played.
    // For "机械键盘2" this gives six, from sounds/jixie2/Backspace.wav to sounds/jixie2/3.wav.
    const QString prefix = QStringLiteral("sounds/") + set->folder + QLatin1Char('/');
    for (const auto &entry : set->keySounds) assets.append(prefix + entry.file);
    for (const QString &file : set->randomSounds) assets.append(prefix + file);
    core::spawnDetached(pool()->preload(assets), QStringLiteral("KeyboardSoundManager.preload"));
}

// Null and already registered widgets are ignored. The list does not own its widgets; entries
// clear themselves when a widget is destroyed.
void KeyboardSoundManager::addFocusNode(QWidget *node)
{
    if (!node) return;
    for (const auto &known : std::as_const(m_focusNodes))
        if (known == node) return;
    m_focusNodes.append(node);
}

void KeyboardSoundManager::removeFocusNode(QWidget *node)
{
    // Entries of destroyed widgets are dropped in the same pass.
    m_focusNodes.removeIf([node](const QPointer<QWidget> &known) { return known.isNull() || known == node; });
}

// The returned pointer refers to the member list or to the static table, so it outlives the call.
// The name must match exactly.
const SoundSet *KeyboardSoundManager::currentSoundSet() const
{
    // Before initialize() the sets are not built; the table is the same.
    static const QList<SoundSet> builtIn = builtInSoundSets();
    const QList<SoundSet> &sets = m_soundSets.isEmpty() ? builtIn : m_soundSets;
    for (const auto &set : sets)
        if (set.name == m_soundSetName) return &set;
    // A name of another release (or none): the first set, as the settings show it.
    return sets.isEmpty() ? nullptr : &sets.first();
}

// While an input method composes (pinyin), the keys it keeps never arrive as key events;
// its composition changes stand for them: a Latin letter added is that letter's key, a
// shorter composition is Backspace and a commit (the candidate chosen) is Space.
static int keyboardSoundKeyOfComposition(const QInputMethodEvent *event, QString &lastPreedit)
{
    const QString preedit = event->preeditString();
    int key = 0;
    // The commit is tested first, because it usually comes with an empty composition, which would
    // otherwise read as Backspace. Going from "n" to "ni" gives Key_A + 8, which is Key_I. A
    // change of the same length, or a letter inserted in the middle, gives 0 and no sound.
    if (!event->commitString().isEmpty())
        key = Qt::Key_Space;
    else if (preedit.size() > lastPreedit.size() && preedit.startsWith(lastPreedit) && preedit.back().isLetter() &&
             preedit.back().unicode() < 0x80)
        key = Qt::Key_A + (preedit.back().toUpper().unicode() - 'A');
    else if (preedit.size() < lastPreedit.size())
        key = Qt::Key_Backspace;
    // Stored even when no key was found, since the next event is compared with this text.
    lastPreedit = preedit;
    return key;
}

// Returns true when a sound was scheduled, not when it has played. The event itself is only read.
bool KeyboardSoundManager::handleKeyEvent(QObject *receiver, const QEvent *event)
{
    if (!m_enabled) return false;
    int logical = 0;
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        // A key held down sounds once, at the first press.
        if (key->isAutoRepeat()) return false;
        logical = keyboardSoundLogicalKey(key->key());
    } else if (event->type() != QEvent::InputMethod) {
        return false;
    }
    // A key travels through the window and up the parents; only its delivery to the
    // focused field counts, so one press sounds once.
    if (!receiver->isWidgetType() || receiver != QApplication::focusWidget()) return false;
    bool focused = false;
    for (const auto &node : std::as_const(m_focusNodes))
        if (node && node->hasFocus()) {
            focused = true;
            break;
        }
    if (!focused) return false;
    // Done after the focus checks, because reading a composition also updates the remembered text,
    // which should follow registered fields only.
    if (event->type() == QEvent::InputMethod) {
        logical = keyboardSoundKeyOfComposition(static_cast<const QInputMethodEvent *>(event), m_lastPreedit);
        if (!logical) return false;
    }
    // Posted so that the key reaches the field without waiting for the sound. The slot is looked
    // up when the task runs, since a reset may have removed the manager by then.
    core::Scheduler::instance().post([logical] {
        if (auto &slot = keyboardSoundManagerSlot()) slot->soundKey(logical);
    });
    return true;
}

void KeyboardSoundManager::soundKey(int key)
{
    try {
        const WindowState state = WindowStateSource::app().read();
        // Checked again here because the window may have lost focus, or the sound been switched
        // off, since the key was posted.
        if (state.windowActive && !state.minimized && m_enabled) playSound(key);
    } catch (...) {
        LogUtil::w(QStringLiteral("处理键盘音效失败: ") + core::describeException(std::current_exception()));
    }
}

void KeyboardSoundManager::playSound(int key)
{
    const SoundSet *set = currentSoundSet();
    if (!set) {
        LogUtil::w(QStringLiteral("播放音效异常，匹配音效集失败，soundSetName=") + m_soundSetName);
        return;
    }
    QString file;
    // The key's own file wins over the numbered ones. bounded(n) returns 0 to n - 1, a valid index
    // because an empty list was ruled out.
    if (const auto *entry = set->find(key))
        file = entry->file;
    else if (!set->randomSounds.isEmpty())
        file = set->randomSounds.at(int(QRandomGenerator::global()->bounded(qsizetype(set->randomSounds.size()))));
    if (file.isEmpty()) {
        LogUtil::d(QStringLiteral("播放音效失败，未匹配到合适音效文件，soundSetName=") + set->name + QStringLiteral("，key=") +
                   QKeySequence(key).toString());
        return;
    }
    playFile(*set, file);
}

void KeyboardSoundManager::playFile(const SoundSet &set, const QString &file)
{
    const QString asset = QStringLiteral("sounds/") + set.folder + QLatin1Char('/') + file;
    // Runs detached, so the caller does not wait for the playback. The volume and rate are those
    // in force now, not those at the key press.
    core::spawnDetached(pool()->play(asset, m_volume, m_playbackRate), QStringLiteral("KeyboardSoundManager.play"));
}

// Plays a sample of the chosen set whether or not key sounds are enabled, and without a window
// check. It prefers the first numbered file, so the sample is predictable: 1.wav for "泉水", and
// Backspace.wav for "钢琴", which has no numbered files.
void KeyboardSoundManager::testPlaySound()
{
    const SoundSet *set = currentSoundSet();
    if (!set) {
        LogUtil::w(QStringLiteral("播放音效异常，匹配音效集失败，soundSetName=") + m_soundSetName);
        return;
    }
    QString file = set->randomSounds.isEmpty() ? QString() : set->randomSounds.first();
    if (file.isEmpty() && !set->keySounds.isEmpty()) file = set->keySounds.first().file;
    if (file.isEmpty()) {
        LogUtil::d(QStringLiteral("播放音效失败，未匹配到合适音效文件，soundSetName=") + set->name);
        return;
    }
    playFile(*set, file);
}

// Stops the input before the output: with the filter gone and the flag off, neither new key events
// nor sounds already posted reach the pool while it is being disposed.
QCoro::Task<> KeyboardSoundManager::shutdown()
{
    if (m_filter) {
        if (auto *app = QCoreApplication::instance()) app->removeEventFilter(m_filter);
        delete m_filter;
        m_filter = nullptr;
    }
    m_enabled = false;
    m_focusNodes.clear();
    // The local shared pointer keeps the pool alive across the wait, even if the manager is reset
    // meanwhile.
    auto current = pool();
    auto disposing = current->dispose();
    co_await std::move(disposing);
}
