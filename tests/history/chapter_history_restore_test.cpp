// Restoring a shown state through the controller and an editor pane that restores the
// way the editor does: what one restore writes, every refusal, and that a failure at any
// point leaves the database exactly as it was.

#include "history_test_support.h"

#include "data/chapter_history/backup_preferences.h"
#include "pages/book/panes/editor_body_tab_logic.h"

using namespace historytest;

namespace {

// Four characters long, which the tests rely on for the word count of 4 and for the caret at 2,
// inside the text.
const QString kCurrentText = QStringLiteral("当前正文");

// Each test starts from chapter c1 with its current text, three stored versions and no replay
// segment, so the row counts below show what a restore added.
class RestoreTest : public HistoryFixture {
protected:
    void SetUp() override
    {
        HistoryFixture::SetUp();
        replaytest::insertChapter(QStringLiteral("c1"), kCurrentText);
        // A caret away from 0 tells the replaced state from the restored one: a version restore
        // stores 0, while the replay baseline keeps 2.
        exec(QStringLiteral("UPDATE book_chapter SET lastInputPosition=2 WHERE id='c1'"));
        writeVersions(QStringLiteral("c1"), 3, vt->nowMs() - 1000);
    }

    // The controller opened on the versions, the oldest ("版本0") selected.
    void openOnOldestVersion()
    {
        open();
        run(controller->refresh());
        // Backups are listed newest first, so last() is the oldest.
        run(controller->selectBackup(controller->backups().last()));
        ASSERT_EQ(controller->frame()->content, QStringLiteral("版本0"));
    }

    // Needs a shown frame, since it is dereferenced. The flag is false for a backup version and
    // true where a replay moment is restored.
    bool restoreShown() { return run(controller->restore(*controller->frame(), false)); }

    static qint64 replaySegments()
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay WHERE chapterId='c1'"));
    }
};

} // namespace

TEST_F(RestoreTest, AVersionRestoreKeepsTheReplacedTextAsTheNewestVersionEvenInTheSameMillisecond)
{
    // The newest version carries this very millisecond.
    exec(QStringLiteral("UPDATE book_chapter_history SET createdAt=?, updatedAt=? WHERE content='版本2'"),
         core::sqlArgs(vt->nowMs(), vt->nowMs()));
    openOnOldestVersion();
    EXPECT_TRUE(controller->canRestore());

    EXPECT_TRUE(restoreShown());
    EXPECT_FALSE(controller->error());
    EXPECT_FALSE(controller->isRestoring());
    EXPECT_FALSE(controller->isBusy());

    const ChapterEntity stored = storedChapter(QStringLiteral("c1"));
    EXPECT_EQ(stored.content, QStringLiteral("版本0"));
    // Two characters and one digit count as 3, so the count is taken from the restored text, not
    // left at the 4 of the replaced one.
    EXPECT_EQ(stored.wordCount, 3);
    EXPECT_EQ(stored.lastInputPosition, 0);
    EXPECT_EQ(stored.dirty, 1);
    EXPECT_EQ(controller->chapter().content, QStringLiteral("版本0"));
    EXPECT_TRUE(controller->matchesCurrent());
    // The shown version is now the chapter's own text, so there is nothing left to restore.
    EXPECT_FALSE(controller->canRestore());
    EXPECT_EQ(pane->chapter.content, QStringLiteral("版本0"));

    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_history WHERE chapterId='c1'")), 4);
    run(controller->refresh());
    ASSERT_EQ(controller->backups().size(), 4);
    EXPECT_EQ(controller->selectedBackup()->content, kCurrentText) << "the replaced text is listed first";
    EXPECT_EQ(controller->selectedBackup()->wordCount, 4);
    // The newest version already had the current millisecond. The replaced text gets one more, or
    // the two would tie and it might not be listed first.
    EXPECT_EQ(controller->selectedBackup()->createdAt, vt->nowMs() + 1);
}

TEST_F(RestoreTest, RestoringTheCurrentStateWritesNothing)
{
    open();
    const QStringList before = tableDump();
    ReplayFrame same = textFrame(kCurrentText, 0);
    // Restoring what is already there counts as success. The whole dump stays equal, so neither a
    // version nor a replay segment is added.
    EXPECT_TRUE(run(controller->restore(same, false)));
    EXPECT_FALSE(controller->error());
    EXPECT_EQ(tableDump(), before);
    EXPECT_EQ(controller->chapter().content, kCurrentText);
}

TEST_F(RestoreTest, WithReplayOnTheRestoreIsOneSegmentOfOneStepAndWithReplayOffNone)
{
    openOnOldestVersion();
    EXPECT_TRUE(restoreShown());
    ASSERT_EQ(replaySegments(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT stepCount FROM book_chapter_replay")), 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT reason FROM book_chapter_replay")).front().value(0).toString(),
              QStringLiteral("恢复历史版本"));

    // Played back, the segment goes from the replaced text to the restored one.
    run(controller->changeView(ChapterHistoryView::replay));
    ASSERT_TRUE(controller->document());
    EXPECT_EQ(controller->document()->baseline.content, kCurrentText);
    // The caret set in SetUp: the segment's baseline records where the caret stood before the
    // restore.
    EXPECT_EQ(controller->document()->baseline.caretOffset, 2);
    EXPECT_EQ(controller->frame()->content, QStringLiteral("版本0"));
    EXPECT_TRUE(controller->matchesCurrent());

    run(ReplayPreferences::setEnabled(false));
    run(controller->changeView(ChapterHistoryView::backups));
    run(controller->refresh());
    ASSERT_EQ(controller->backups().size(), 4);
    // The list is now the replaced text, 版本2, 版本1, 版本0, so index 2 is 版本1.
    run(controller->selectBackup(controller->backups().at(2)));
    ASSERT_EQ(controller->frame()->content, QStringLiteral("版本1"));
    EXPECT_TRUE(restoreShown());
    EXPECT_EQ(storedChapter(QStringLiteral("c1")).content, QStringLiteral("版本1"));
    // Still the one segment from the first restore; the second was made with replay off.
    EXPECT_EQ(replaySegments(), 1);
}

TEST_F(RestoreTest, AReplayMomentRestoresTitleTextAndCaret)
{
    const QStringList texts{kCurrentText, kCurrentText + QStringLiteral("甲"), kCurrentText + QStringLiteral("甲乙")};
    writeSegment(QStringLiteral("c1"), texts, vt->nowMs() - 60000);
    open();
    run(controller->changeView(ChapterHistoryView::replay));
    // The middle of three texts, so neither the baseline nor the latest state could pass for the
    // right result.
    controller->seek(1);
    ASSERT_EQ(controller->frame()->content, texts.at(1));
    EXPECT_TRUE(run(controller->restore(*controller->frame(), true)));
    const ChapterEntity stored = storedChapter(QStringLiteral("c1"));
    EXPECT_EQ(stored.content, texts.at(1));
    // The caret belongs after the typed character, at 4 + 1 = 5, and both the stored row and the
    // pane must have it.
    EXPECT_EQ(stored.lastInputPosition, texts.at(1).size());
    EXPECT_EQ(pane->caret, texts.at(1).size());
}

TEST_F(RestoreTest, TypingWhileTheRestoreRunsRefusesItAndChangesNothing)
{
    openOnOldestVersion();
    const QStringList before = tableDump();

    // Between the editor's snapshot and the write.
    pane->typedBeforeWrite = QStringLiteral("字");
    EXPECT_FALSE(restoreShown());
    EXPECT_EQ(controller->error(), QStringLiteral("编辑状态已变化，请重新打开章节历史"));
    EXPECT_EQ(tableDump(), before);

    // During the write: the last check rolls everything back.
    openOnOldestVersion();
    pane->typedBeforeWrite.clear();
    // The pane counts its checks, so the count starts again here and typeAtCheck = 2 means the
    // second check of this restore.
    pane->checks = 0;
    pane->typeAtCheck = 2;
    EXPECT_FALSE(restoreShown());
    EXPECT_EQ(controller->error(), QStringLiteral("编辑状态已变化，请重新打开章节历史"));
    // The same dump serves both refusals, as the first one wrote nothing either.
    EXPECT_EQ(tableDump(), before);
    EXPECT_EQ(controller->chapter().content, kCurrentText);
}

TEST_F(RestoreTest, AChapterThatChangedUnderneathIsRefusedWithItsReason)
{
    // The statements have no WHERE clause because c1 is the only chapter row when they run.
    struct Case {
        const char *name;
        const char *change;
        QString message;
    };
    const QList<Case> cases = {
        {"conflict copy", "UPDATE book_chapter SET conflict=1", QStringLiteral("请先处理章节同步冲突，再恢复历史")},
        {"in the trash", "UPDATE book_chapter SET deletedAt=5", QStringLiteral("章节已删除，无法恢复")},
        {"erased", "UPDATE book_chapter SET expunged=1", QStringLiteral("章节已删除，无法恢复")},
        {"gone", "DELETE FROM book_chapter", QStringLiteral("章节已删除，无法恢复")},
        {"text changed elsewhere", "UPDATE book_chapter SET content='别处改过'", QStringLiteral("正文已更新，请重新打开章节历史")},
        {"title changed elsewhere", "UPDATE book_chapter SET title='新标题'", QStringLiteral("正文已更新，请重新打开章节历史")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have changed or deleted the row, so each one starts from a new
        // copy. The versions come from SetUp and stay in place.
        exec(QStringLiteral("DELETE FROM book_chapter"));
        replaytest::insertChapter(QStringLiteral("c1"), kCurrentText);
        openOnOldestVersion();
        // Changed only after the controller has opened, so it still holds the old chapter and the
        // restore itself has to notice.
        exec(QString::fromUtf8(c.change));
        // Taken after the change, so the comparison covers only what the refused restore might
        // write.
        const QStringList before = tableDump();
        EXPECT_FALSE(restoreShown());
        EXPECT_EQ(controller->error(), c.message);
        EXPECT_EQ(tableDump(), before);
    }
}

TEST_F(RestoreTest, AFailureAfterTheChapterUpdateRollsEverythingBack)
{
    openOnOldestVersion();
    const QStringList before = tableDump();
    // ABORT undoes only the failing INSERT and leaves the transaction open. The chapter update and
    // the kept version therefore disappear only if the restore rolls the whole transaction back.
    exec(QStringLiteral("CREATE TEMP TRIGGER fail_replay BEFORE INSERT ON book_chapter_replay "
                        "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    EXPECT_FALSE(restoreShown());
    EXPECT_EQ(controller->error(), QStringLiteral("读取或保存本机历史失败，请重试"));
    EXPECT_EQ(tableDump(), before);
    // The pane and the controller must not run ahead of the database: both still show the old
    // text.
    EXPECT_EQ(pane->chapter.content, kCurrentText);
    EXPECT_EQ(controller->chapter().content, kCurrentText);
}

TEST_F(RestoreTest, TheEditorChangingRightAfterTheCommitIsReportedWithTheRestoreKept)
{
    openOnOldestVersion();
    // The second check falls inside the write and can still undo it; the third comes after the
    // commit. So restore can return false with the new text already stored, and the message says
    // so.
    pane->typeAtCheck = 3;
    EXPECT_FALSE(restoreShown());
    EXPECT_EQ(controller->error(), QStringLiteral("恢复已保存，但编辑器状态已变化，请重新打开章节历史"));
    EXPECT_EQ(storedChapter(QStringLiteral("c1")).content, QStringLiteral("版本0"));
}

TEST_F(RestoreTest, VersionsBeyondTheLimitGoWithTheRestore)
{
    run(BackupPreferences::setMaxCount(100));
    // With the three versions from SetUp this goes past the limit of 100, and the restore adds the
    // replaced text on top.
    writeVersions(QStringLiteral("c1"), 100, vt->nowMs() - 200000);
    open();
    run(controller->refresh());
    run(controller->selectBackup(controller->backups().last()));
    EXPECT_TRUE(restoreShown());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_history WHERE chapterId='c1'")), 100);
    // Trimming must not take the text the restore has just put aside, which is there exactly once.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_history WHERE content=?"),
                     core::sqlArgs(kCurrentText)),
              1);
}

TEST_F(RestoreTest, TheRequestOfAPaneRestoresThroughThePaneWhichThenShowsTheVersion)
{
    // Uses the real editor logic in place of the fixture's pane, so the request's own callbacks do
    // the restoring.
    auto editorPane = std::make_shared<EditorBodyTabLogic>(QStringLiteral("p1"));
    EXPECT_FALSE(chapterHistoryRequestFor(editorPane)) << "no chapter shown";
    // A request exists only once the pane shows a chapter.
    editorPane->setSearchChapter(storedChapter(QStringLiteral("c1")));
    auto request = chapterHistoryRequestFor(editorPane);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->chapter.id.value(), QStringLiteral("c1"));

    controller = ChapterHistoryController::create(*request);
    run(controller->refresh());
    run(controller->selectBackup(controller->backups().last()));
    EXPECT_TRUE(run(controller->restore(*controller->frame(), false)));
    EXPECT_FALSE(controller->error());
    EXPECT_EQ(storedChapter(QStringLiteral("c1")).content, QStringLiteral("版本0"));
    EXPECT_EQ(editorPane->bodyController().text(), QStringLiteral("版本0"));

    // A pane gone since the dialog opened refuses, and nothing more is written.
    editorPane->onClose();
    const QStringList before = tableDump();
    run(controller->selectBackup(controller->backups().last()));
    // The oldest version is already the stored text, a case that otherwise succeeds without
    // writing. It is refused here, so the closed pane is noticed before that shortcut.
    EXPECT_FALSE(run(controller->restore(*controller->frame(), false)));
    EXPECT_EQ(controller->error(), QStringLiteral("编辑章节已经关闭"));
    EXPECT_EQ(tableDump(), before);
}
