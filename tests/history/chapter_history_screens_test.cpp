// The chapter history dialog for a person to look at (build/shots/chapter_history_*.png),
// light and dark, in a 1000 × 720 and a 640 × 600 window: versions with one selected, the
// comparison, no versions, an error line, and the narrow layout's picker.

#include "history_dialog_fixture.h"

#include <QDir>
#include <QTest>

using namespace historytest;

namespace {

const QString kScreensCurrentText = QStringLiteral(
    "\u3000\u3000夜色沉沉，李四推开客栈的木门，只见柜台后坐着一个瘦削的老人。\n"
    "\u3000\u3000“掌柜的，还有空房吗？”李四问道。\n"
    "\u3000\u3000老人抬起头，目光落在他腰间那块青色玉佩上，半晌才开口：“有，只剩一间。”\n"
    "\u3000\u3000王五从楼梯上探出身来，压低声音说：“小心，这里不太平。”李四点了点头。\n");

const QString kScreensOlderText = QStringLiteral(
    "\u3000\u3000夜深了，李四推开客栈的门，柜台后坐着一个老人。\n"
    "\u3000\u3000“还有房间吗？”李四问道。\n"
    "\u3000\u3000老人看了看他腰间的玉佩，说：“有，只剩一间。”\n");

class ChapterHistoryScreens : public HistoryDialogFixture {
protected:
    void SetUp() override
    {
        HistoryDialogFixture::SetUp();
        exec(QStringLiteral("UPDATE book_chapter SET title='第一章 雨夜客栈', content=? WHERE id='c1'"),
             core::sqlArgs(kScreensCurrentText));
    }

    void seedVersions()
    {
        const qint64 now = vt->nowMs();
        insertVersion(QStringLiteral("第一章 客栈"), kScreensOlderText, now - 26 * 3600 * 1000);
        insertVersion(QStringLiteral("第一章 客栈"), kScreensOlderText + QStringLiteral("\u3000\u3000王五在楼上。\n"),
                      now - 25 * 3600 * 1000);
        insertVersion(QStringLiteral("第一章 雨夜客栈"), kScreensCurrentText.left(60), now - 3 * 3600 * 1000);
        insertVersion(QStringLiteral("第一章 雨夜客栈"), kScreensCurrentText.left(110), now - 2 * 3600 * 1000);
        insertVersion(QStringLiteral("第一章 雨夜客栈"), kScreensOlderText + kScreensCurrentText.mid(90), now - 600 * 1000);
    }

    void shot(const QString &name)
    {
        advance(400);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        const QImage image = window->grab().toImage();
        EXPECT_TRUE(image.save(dir + QStringLiteral("/chapter_history_%1_%2x%3_%4.png")
                                         .arg(name)
                                         .arg(window->width())
                                         .arg(window->height())
                                         .arg(suffix)))
            << name.toStdString();
    }

    void closeDialog()
    {
        settle(DialogLayer::dismissAll(false));
        advance(50);
    }
};

TEST_F(ChapterHistoryScreens, VersionsComparisonEmptyErrorAndPicker)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        if (ThemeUtil::isDarkMode() != dark) run(ThemeUtil::switchThemeMode());
        for (const QSize size : {QSize(1000, 720), QSize(640, 600)}) {
            SCOPED_TRACE(size.width());
            exec(QStringLiteral("DELETE FROM book_chapter_history"));
            resizeWindow(size);

            // No versions yet.
            openDialog();
            shot(QStringLiteral("empty"));
            closeDialog();

            seedVersions();
            openDialog();
            // The second newest, chosen in the list (or the picker).
            panel->entryList()->activateRow(1);
            settleController();
            shot(QStringLiteral("backups"));

            // The newest compared with the chapter: rewritten sentences and a paragraph added.
            panel->entryList()->activateRow(0);
            settleController();
            controller->toggleDiff(true);
            waitFor([this] { return preview() && preview()->isComparisonShown(); });
            shot(QStringLiteral("comparison"));

            if (panel->isNarrow()) {
                panel->readingArea()->versionBar()->block()->click();
                advance(300);
                EXPECT_TRUE(DialogLayer::isShowing(HistoryDialogTags::of(controller.get(), QStringLiteral("times"))));
                shot(QStringLiteral("picker"));
                settle(DialogLayer::dismiss(HistoryDialogTags::of(controller.get(), QStringLiteral("times"))));
            }

            // A version cleaned away meanwhile: the error line with its retry.
            exec(QStringLiteral("DELETE FROM book_chapter_history WHERE id=?"), core::sqlArgs(controller->backups()[4].id));
            panel->entryList()->activateRow(4);
            settleController();
            EXPECT_TRUE(panel->notice()->isVisible());
            shot(QStringLiteral("error"));

            // Escape closes it.
            QTest::keyClick(panel, Qt::Key_Escape);
            advance(300);
            EXPECT_TRUE(handle.isClosed());
            closeDialog();
        }
    }
    if (ThemeUtil::isDarkMode()) run(ThemeUtil::switchThemeMode());
}

} // namespace
