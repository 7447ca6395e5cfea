// The editor's keys and a pinyin input method under an X server. A combination grabbed
// on the root window goes to the grab and never through the window, so the input method
// sees its modifiers pressed and released with nothing between them: for Shift that is
// its switch between Chinese and Latin input. Undo, redo, find and save act inside the
// window only, so the window recognises them itself; only the boss key, which must work
// while another program has the focus, is grabbed.

#include "editor_page_fixture.h"
#include "fake_input_method.h"

#include "platform/hot_key_service.h"
#include "platform/hot_key_util.h"

#include <QHash>
#include <QTest>

using namespace editorpage;
using testenv::FakeInputMethod;

namespace {

// The X server's root-window grabs, held in memory.
class RecordingGrabs final : public HotKeyGrabPort {
public:
    void grab(const HotKeyRecord &record) override { grabbed.insert(record.identifier, record); }
    void ungrab(const HotKeyRecord &record) override { grabbed.remove(record.identifier); }

    // Whether a grab takes the combination; it is then delivered to the grab's owner.
    bool take(quint32 key, const QStringList &modifiers)
    {
        HotKeyRecord pressed = HotKeyRecord::make(key, modifiers);
        for (auto it = grabbed.cbegin(); it != grabbed.cend(); ++it) {
            if (!isSameHotKey(pressed, it.value())) continue;
            if (onPressed) onPressed(it.key());
            return true;
        }
        return false;
    }
    bool holds(const HotKeyRecord &record) const
    {
        for (const HotKeyRecord &r : grabbed)
            if (isSameHotKey(r, record)) return true;
        return false;
    }

    QHash<QString, HotKeyRecord> grabbed;
};

// A pinyin input method's switch key: Shift pressed and released with no other key seen
// in between flips it between Chinese and Latin input.
class PinyinSwitch {
public:
    void keyDown(int key) { m_shiftAlone = key == Qt::Key_Shift; }
    void keyUp(int key)
    {
        if (key == Qt::Key_Shift && m_shiftAlone) m_chinese = !m_chinese;
        m_shiftAlone = false;
    }
    bool isChinese() const { return m_chinese; }

private:
    bool m_chinese = true;
    bool m_shiftAlone = false;
};

class EditorHotKeyGrabTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        grabs = std::make_shared<RecordingGrabs>();
        HotKeyService::setInstance(std::make_shared<DesktopHotKeyService>(grabs));
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜"), QStringLiteral("c1"));
        seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章"),
                                  QStringLiteral("开头。"), -1, 1));
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        advance(1000);
        run(HotKeyUtil::instance().registerGlobalHotKey());
        pump();
    }

    // A combination as the keyboard sends it: modifiers down, the key, then all up. The
    // key goes to a grab when one holds it; everything else passes the input method on
    // its way to the focused widget.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QList<Qt::Key> held;
        if (modifiers & Qt::ControlModifier) held << Qt::Key_Control;
        if (modifiers & Qt::ShiftModifier) held << Qt::Key_Shift;
        Qt::KeyboardModifiers down;
        for (Qt::Key m : held) {
            pinyin.keyDown(m);
            down |= m == Qt::Key_Control ? Qt::ControlModifier : Qt::ShiftModifier;
            QTest::keyPress(QApplication::focusWidget(), m, down);
        }
        QStringList names;
        if (modifiers & Qt::ControlModifier) names << QStringLiteral("control");
        if (modifiers & Qt::ShiftModifier) names << QStringLiteral("shift");
        const auto usage = HotKeyKeys::fromQtKey(key);
        ASSERT_TRUE(usage.has_value());
        if (!grabs->take(*usage, names)) {
            pinyin.keyDown(key);
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        }
        for (auto it = held.crbegin(); it != held.crend(); ++it) {
            pinyin.keyUp(*it);
            down &= ~(*it == Qt::Key_Control ? Qt::ControlModifier : Qt::ShiftModifier);
            QTest::keyRelease(QApplication::focusWidget(), *it, down);
        }
        pump();
    }

    // The author writes a word: composed and committed in Chinese input, spelt in
    // letters in Latin input.
    void write(FakeInputMethod &im, const QString &pinyinLetters, const QString &word)
    {
        if (pinyin.isChinese()) {
            im.compose(pinyinLetters);
            pump();
            im.commit(word);
        } else {
            for (QChar c : pinyinLetters) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        }
        pump();
    }

    std::shared_ptr<RecordingGrabs> grabs;
    PinyinSwitch pinyin;
};

TEST_F(EditorHotKeyGrabTest, RedoLeavesThePinyinInputMethodInChinese)
{
    FakeInputMethod im(FakeInputMethod::Kind::fcitx5);
    paneView()->focusBody();
    pump();
    ASSERT_TRUE(paneView()->hasBodyFocus());
    tab()->bodyController().setValue({tab()->bodyController().text(), 3, 3});
    write(im, QStringLiteral("jia"), QStringLiteral("甲"));
    ASSERT_EQ(tab()->bodyController().text(), QStringLiteral("开头。甲"));

    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(tab()->bodyController().text(), QStringLiteral("开头。")) << "undo";
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(tab()->bodyController().text(), QStringLiteral("开头。甲")) << "redo";
    EXPECT_TRUE(pinyin.isChinese()) << "redo switched the input method to Latin letters";

    // The next words are Chinese, not the letters typed for them.
    write(im, QStringLiteral("zaijian"), QStringLiteral("再见"));
    EXPECT_EQ(tab()->bodyController().text(), QStringLiteral("开头。甲再见"));

    // Find and save (sync) go through the window as well; nothing of the editor is
    // grabbed for the desktop, the boss key is.
    for (HotKeyType type : {HotKeyType::undo, HotKeyType::redo, HotKeyType::currentChapterFindReplace,
                            HotKeyType::fullBookFindReplace, HotKeyType::sync, HotKeyType::format, HotKeyType::intent})
        EXPECT_FALSE(grabs->holds(HotKeyUtil::getHotKey(type))) << HotKeyUtil::typeName(type).toStdString();
    EXPECT_TRUE(grabs->holds(HotKeyUtil::getHotKey(HotKeyType::boos)));
    // The editor's keys are still listed as registered (and compared) as stored.
    EXPECT_TRUE(HotKeyUtil::instance().isRegistered(HotKeyUtil::getHotKey(HotKeyType::redo)));

    // Leaving the editor lets go of its keys and keeps the boss key's grab.
    run(HotKeyUtil::instance().unregisterEditor());
    EXPECT_FALSE(HotKeyUtil::instance().isRegistered(HotKeyUtil::getHotKey(HotKeyType::redo)));
    EXPECT_TRUE(grabs->holds(HotKeyUtil::getHotKey(HotKeyType::boos)));
}

} // namespace
