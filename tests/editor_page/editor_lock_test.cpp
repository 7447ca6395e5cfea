// The writing lock in the editor page as the author meets it: the top bar's tile opens
// the dialog, typing in the chapter counts the target down, leaving is refused while
// locked, and the lock opens by itself at the target. Screens of the locked editor go
// to build/shots/writing_lock_editor_*.png.

#include "editor_page_fixture.h"

#include "willing_kiosk.h"
#include "pages/book/lock/lock_app_dialog.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "pages/book/editor/editor_text_field.h"
#include "platform/audio_util.h"
#include "utils/theme_util.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace editorpage;

namespace {

// Swaps the kiosk platform and the audio player for recorders before a test opens its page. The
// lock can then be followed from outside in three places: the tile's text, the order of
// kiosk->calls and the assets in sounds.
class EditorLockTest : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        window->resize(1280, 800);
        host->setGeometry(0, 0, 1280, 800);
        kiosk = std::make_shared<testenv::WillingKiosk>();
        core::DesktopKioskModePlatform::setInstance(kiosk);
        AudioUtil::setPlayer([this](const QString &asset) { sounds << asset; });
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜行"), QStringLiteral("c1"));
        seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章 雨夜客栈"),
                                  longChapterText(12)));
    }

    QLabel *tile() const { return page->findChild<QLabel *>(QStringLiteral("editorLockTile")); }
    // A failed ASSERT here ends only this helper, not the calling test, which runs on with its
    // next line.
    void clickOn(QWidget *w)
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        pump();
    }
    // Gives nullptr when no lock dialog is open or it has no such child; clickOn and lockFor turn
    // that into a test failure.
    QWidget *dialogPart(const char *name) const
    {
        const DialogHandle h = DialogLayer::find(LockAppDialog::kTag);
        return h.content() ? h.content()->findChild<QWidget *>(QString::fromLatin1(name)) : nullptr;
    }
    // Lets 400 ms of virtual time pass first, so that the grab shows a settled page. The
    // appearance becomes part of the file name: "locked" in the dark one is saved as
    // writing_lock_editor_locked_dark.png.
    void shot(const QString &name)
    {
        advance(400);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/writing_lock_editor_%1_%2.png").arg(name, suffix)));
    }
    // Goes the author's way through tile, number field and confirm button, so a test that calls it
    // also covers the dialog. The lock is on only after the last advance.
    void lockFor(int words)
    {
        clickOn(tile());
        advance(300);
        ASSERT_TRUE(DialogLayer::isShowing(LockAppDialog::kTag));
        auto *field = qobject_cast<QLineEdit *>(dialogPart("lockAppTarget"));
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, QString::number(words));
        clickOn(dialogPart("lockAppConfirm"));
        advance(400);
    }

    std::shared_ptr<testenv::WillingKiosk> kiosk;
    QStringList sounds;
};

TEST_F(EditorLockTest, TypingInTheChapterCountsTheLockDownAndLeavingWaitsForTheTarget)
{
    openPage(QStringLiteral("b1"));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
    ASSERT_NE(tile(), nullptr);
    EXPECT_EQ(tile()->text(), QStringLiteral("小黑屋"));

    lockFor(6);
    EXPECT_EQ(kiosk->calls, QStringList{QStringLiteral("enable")});
    EXPECT_EQ(tile()->text(), QStringLiteral("6字"));

    // Three committed characters take the target from 6 to 3.
    typeIntoChapter(QStringLiteral("雨停了"));
    EXPECT_EQ(tile()->text(), QStringLiteral("3字"));

    // A paste never counts.
    QGuiApplication::clipboard()->setText(QString(300, QChar(u'雨')));
    paneView()->focusBody();
    QTest::keyClick(paneView()->bodyField()->viewport(), Qt::Key_V, Qt::ControlModifier);
    pump();
    // Shows that the paste did reach the chapter; without this, an unchanged tile would prove
    // nothing.
    EXPECT_TRUE(tab()->bodyController().text().contains(QString(300, QChar(u'雨'))));
    EXPECT_EQ(tile()->text(), QStringLiteral("3字"));

    // The tile opens nothing while locked, and "返回" is refused with an alert.
    clickOn(tile());
    EXPECT_FALSE(DialogLayer::isShowing(LockAppDialog::kTag));
    clickOn(page->findChild<QWidget *>(QStringLiteral("editorTopBarTile1"))); // "返回"
    advance(300);
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("小黑屋开启期间无法退出，完成设定的目标后将自动解除锁定。")));
    // steps would hold "back", "sync" or "destroy" had the refusal let any part of leaving
    // through.
    EXPECT_TRUE(neighbours->steps.isEmpty()) << "the editor stays open";
    run(DialogLayer::dismissAll(false));

    // The second three characters use up the remaining 3: the tile falls back to its idle label,
    // the kiosk is released and the unlock sound plays once.
    typeIntoChapter(QStringLiteral("天亮了"));
    EXPECT_EQ(tile()->text(), QStringLiteral("小黑屋"));
    EXPECT_EQ(kiosk->calls, (QStringList{QStringLiteral("enable"), QStringLiteral("disable")}));
    EXPECT_EQ(sounds, QStringList{QStringLiteral("sounds/unlock.wav")});
}

TEST_F(EditorLockTest, ClosingTheEditorLetsTheLockGo)
{
    openPage(QStringLiteral("b1"));
    ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
    lockFor(100);
    EXPECT_EQ(tile()->text(), QStringLiteral("100字"));
    // 100 characters are still open here, so the release comes from the teardown; the missing
    // sound tells it from a target that was reached.
    page->tearDown();
    pump();
    EXPECT_EQ(kiosk->calls, (QStringList{QStringLiteral("enable"), QStringLiteral("disable")}));
    EXPECT_TRUE(sounds.isEmpty());
    delete page;
    // The fixture's TearDown calls into page unless it is null.
    page = nullptr;
}

TEST_F(EditorLockTest, Screens)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // switchThemeMode flips the appearance, so it may run only when the current one is not the
        // wanted one.
        if (ThemeUtil::isDarkMode() != dark) run(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        if (page) {
            page->tearDown();
            delete page;
            page = nullptr;
        }
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        lockFor(2000);
        const QString body = tab()->bodyController().text();
        // The caret goes to the end of the first paragraph, which keeps the typed sentence near
        // the top of the chapter.
        const int end = int(body.indexOf(QLatin1Char('\n')));
        tab()->bodyController().setValue({body, end, end});
        typeIntoChapter(QStringLiteral("雨停了，天边透出一点微光。"));
        shot(QStringLiteral("locked"));
    }
    // The last round leaves the dark appearance on; later tests should start in the light one.
    if (ThemeUtil::isDarkMode()) run(ThemeUtil::switchThemeMode());
}

} // namespace
