// The chapter history dialog for a person to look at (build/shots/chapter_history_*.png),
// light and dark, in a 1000 × 720 and a 640 × 600 window: versions with one selected, the
// comparison, no versions, an error line, the narrow layout's picker; the replay in the
// middle of playing with its caret, the restore confirmation, the speed menu, and the
// settings before and after their usage figures arrive.

#include "history_dialog_fixture.h"

#include "entity/replay/replay_codec.h"
#include "utils/id_util.h"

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

    // The chapter written from the older text to the current one in the middle of its
    // second paragraph, a few characters a step, with the caret where they went.
    void seedReplay()
    {
        const qint64 start = vt->nowMs() - 40 * 60 * 1000;
        const QString head = kScreensCurrentText.left(kScreensCurrentText.indexOf(QStringLiteral("李四问道")));
        const QString tail = kScreensCurrentText.mid(head.size());
        QList<ReplayFrame> frames;
        const QString typed = QStringLiteral("李四问道，声音压得很低，像怕惊醒了楼上的客人。");
        for (int i = 0; i <= typed.size(); ++i) {
            ReplayFrame frame = textFrame(head + typed.left(i) + tail.mid(5), start + i * 700);
            frame.title = QStringLiteral("第一章 雨夜客栈");
            frame.caretOffset = head.size() + i;
            frames << frame;
        }
        const QString segmentId = IDUtil::getId();
        QList<ReplayWrite> writes;
        for (qsizetype i = 1; i < frames.size(); ++i)
            writes.append(ReplayWrite{segmentId, QStringLiteral("c1"), QStringLiteral("正文更新"), frames.first(),
                                      ReplayEdit::between(frames.at(i - 1), frames.at(i), i)});
        run(WriterDB::instance().useCurrentDatabase(
            [writes](WriterDB::Handle db) { return TBChapterReplay(db).append(writes); }, WriterSession::capture()));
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

TEST_F(ChapterHistoryScreens, ReplayRestoreSpeedMenuAndSettings)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    seedVersions();
    seedReplay();
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        if (ThemeUtil::isDarkMode() != dark) run(ThemeUtil::switchThemeMode());
        for (const QSize size : {QSize(1000, 720), QSize(640, 600)}) {
            SCOPED_TRACE(size.width());
            resizeWindow(size);
            openDialog();
            panel->changeView(ChapterHistoryView::replay);
            settleController();

            // Playing, halfway through: the caret where the author was typing.
            controller->seek(3);
            controller->togglePlay();
            for (int i = 0; i < 3; ++i) {
                advance(500);
                drawn();
            }
            EXPECT_TRUE(controller->isPlaying());
            EXPECT_EQ(controller->document()->position, 6);
            shot(QStringLiteral("replay"));

            // The restore confirmation (playback paused).
            panel->readingArea()->versionBar()->restoreButton()->click();
            advance(300);
            const QString restoreTag = HistoryDialogTags::of(controller.get(), QStringLiteral("restore"));
            EXPECT_TRUE(DialogLayer::isShowing(restoreTag));
            shot(QStringLiteral("restore"));
            settle(DialogLayer::dismiss(restoreTag));

            // The speed menu.
            panel->readingArea()->playbackBar()->speedButton()->click();
            advance(300);
            const QString speedTag = HistoryDialogTags::of(controller.get(), QStringLiteral("speed"));
            EXPECT_TRUE(DialogLayer::isShowing(speedTag));
            shot(QStringLiteral("speed"));
            settle(DialogLayer::dismiss(speedTag));

            // The settings, while the figures are read and once they are.
            holdDatabase();
            panel->settingsButton()->click();
            advance(300);
            shot(QStringLiteral("settings_loading"));
            releaseDatabase();
            settleController();
            shot(QStringLiteral("settings"));
            closeDialog();
        }
    }
    if (ThemeUtil::isDarkMode()) run(ThemeUtil::switchThemeMode());
}

} // namespace
