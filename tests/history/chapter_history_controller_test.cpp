// The chapter history controller on real database files: paging and selection of
// versions, the version limit, replay clean-ups, what an account change or an expired
// login does to an open controller, and id repairs of cloud sync.

#include "history_test_support.h"

#include "data/chapter_history/backup_preferences.h"
#include "event/app_events.h"
#include "event/token_invalid_event.h"

using namespace historytest;

namespace {

// Each test starts with chapter c1 stored. The helpers below read the database tables directly, so
// a test can compare what the controller holds in memory with what is really on disk, and can
// notice rows the controller has not loaded.
class HistoryControllerTest : public HistoryFixture {
protected:
    void SetUp() override
    {
        // The base set-up must run before the insert: an override replaces it in GoogleTest, and
        // the chapter needs the database to be there.
        HistoryFixture::SetUp();
        replaytest::insertChapter(QStringLiteral("c1"), QStringLiteral("当前正文"));
    }

    // Counts stored rows, whatever the controller has paged in. With 100 versions on disk and one
    // page read, this gives 100 while backups() holds 40.
    static qint64 versionCount(const QString &chapterId = QStringLiteral("c1"))
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_history WHERE chapterId=?"),
                      core::sqlArgs(chapterId));
    }

    static qint64 segmentCount(const QString &chapterId)
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay WHERE chapterId=?"),
                      core::sqlArgs(chapterId));
    }

    // The stored version `n` places below the newest (0: the newest), with its text.
    static HistoryEntity versionAt(int n, const QString &chapterId = QStringLiteral("c1"))
    {
        // The id breaks ties between versions written in the same millisecond, so that a place
        // always means the same row. Texts are numbered from 0 upwards in time: with 150 versions,
        // place 0 is 版本149 and place 120 is 版本29.
        const auto found = rows(QStringLiteral("SELECT * FROM book_chapter_history WHERE chapterId=? "
                                               "ORDER BY createdAt DESC, id DESC LIMIT 1 OFFSET ?"),
                                core::sqlArgs(chapterId, qint64(n)));
        // A fatal ASSERT cannot be used in a function that returns a value. Callers therefore have
        // to keep `n` below the number of stored versions.
        EXPECT_EQ(found.size(), 1u);
        return HistoryEntity::fromJson(found.front().toJson());
    }
};

} // namespace

TEST_F(HistoryControllerTest, OpensOnTheNewestVersionWithItsTextAndPagesByForty)
{
    // Forty is exactly one page, the edge case for deciding whether older versions remain.
    writeVersions(QStringLiteral("c1"), 40, vt->nowMs() - 1000);
    open();
    EXPECT_EQ(controller->view(), ChapterHistoryView::backups);
    // Opening reads nothing by itself. There is no frame until refresh() has listed the versions
    // and selected one.
    EXPECT_FALSE(controller->frame().has_value());

    run(controller->refresh());
    ASSERT_EQ(controller->backups().size(), 40);
    // All forty rows are loaded, yet the controller still reports more: a full page cannot tell
    // whether another row follows. The empty read further down settles it.
    EXPECT_TRUE(controller->hasMoreBackups());
    EXPECT_TRUE(controller->backups().first().content.isEmpty()) << "lists carry no text";
    ASSERT_TRUE(controller->selectedBackup());
    // The list entries come without text, so the content of the selected version is read
    // separately. Forty versions are numbered 0 to 39, which makes 版本39 the newest.
    EXPECT_EQ(controller->selectedBackup()->content, QStringLiteral("版本39"));
    EXPECT_TRUE(controller->isLoaded(ChapterHistoryView::backups));
    EXPECT_FALSE(controller->isBusy());
    EXPECT_FALSE(controller->error());

    // The shown state is the selected version with its caret at the start.
    const auto frame = controller->frame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->content, QStringLiteral("版本39"));
    EXPECT_EQ(frame->caretOffset, 0);
    EXPECT_EQ(frame->time, controller->selectedBackup()->createdAt);
    // The stored chapter says 当前正文 and the version 版本39, so the two differ and restoring would
    // change something.
    EXPECT_FALSE(controller->matchesCurrent());
    EXPECT_TRUE(controller->canRestore());

    // Exactly forty: the next page is empty and ends the paging.
    run(controller->loadMore());
    EXPECT_EQ(controller->backups().size(), 40);
    EXPECT_FALSE(controller->hasMoreBackups());
    EXPECT_FALSE(controller->isLoadingMore());
    EXPECT_EQ(controller->selectedBackup()->content, QStringLiteral("版本39"));
}

TEST_F(HistoryControllerTest, ASecondLoadMoreWhileOneRunsDoesNothing)
{
    // A hundred versions make pages of 40, 40 and 20. After one extra page 80 are loaded and 20
    // remain, so a second page read by mistake would show both in the size and in
    // hasMoreBackups().
    writeVersions(QStringLiteral("c1"), 100, vt->nowMs() - 1000);
    open();
    run(controller->refresh());
    const qint64 runs = controller->runGeneration();

    // Started but not awaited. The busy flags have to be set before the call returns, because they
    // are what turns the second call away.
    uitest::Tracked first(controller->loadMore());
    EXPECT_TRUE(controller->isBusy());
    EXPECT_TRUE(controller->isLoadingMore());
    uitest::Tracked second(controller->loadMore());
    EXPECT_TRUE(second.done()) << "refused at once";
    waitFor([&] { return first.done(); });

    EXPECT_EQ(controller->backups().size(), 80);
    // The generation goes up for an operation that was accepted. The refused call leaves it alone,
    // so two calls add just one.
    EXPECT_EQ(controller->runGeneration(), runs + 1);
    EXPECT_TRUE(controller->hasMoreBackups());
    EXPECT_FALSE(controller->isLoadingMore());
}

TEST_F(HistoryControllerTest, SelectingAVersionReadsItsTextAndAVersionGoneSinceListingSaysSo)
{
    writeVersions(QStringLiteral("c1"), 3, vt->nowMs() - 1000);
    open();
    run(controller->refresh());
    // A copy, so that the entry can be selected again at the end whatever happens to the list. The
    // order is 版本2, 版本1, 版本0, which makes the last entry the oldest.
    const HistoryEntity oldest = controller->backups().last();
    run(controller->selectBackup(oldest));
    EXPECT_EQ(controller->selectedBackup()->content, QStringLiteral("版本0"));

    const HistoryEntity middle = controller->backups().at(1);
    // Deleted behind the controller's back: the list still shows the row, but its text can no
    // longer be read.
    exec(QStringLiteral("DELETE FROM book_chapter_history WHERE id=?"), core::sqlArgs(middle.id));
    run(controller->selectBackup(middle));
    EXPECT_EQ(controller->error(), QStringLiteral("这份备份已被清理，请刷新列表"));
    EXPECT_EQ(controller->selectedBackup()->content, QStringLiteral("版本0")) << "the selection stays";
    EXPECT_EQ(controller->backups().size(), 3) << "the list keeps what it held";
    EXPECT_FALSE(controller->isBusy());

    // The next operation starts without the old message.
    run(controller->selectBackup(oldest));
    EXPECT_FALSE(controller->error());
}

TEST_F(HistoryControllerTest, LoweringTheLimitTrimsEveryChapterAndKeepsASurvivingSelection)
{
    // The second chapter is never opened. It shows that the limit applies to the stored versions
    // of all chapters, counted per chapter: c1 loses 50 rows and c2 loses 20.
    replaytest::insertChapter(QStringLiteral("c2"));
    writeVersions(QStringLiteral("c1"), 150, vt->nowMs() - 1000);
    writeVersions(QStringLiteral("c2"), 120, vt->nowMs() - 1000);
    open();
    run(controller->refresh());
    // Place 10 of 150 is 版本139. A limit of 100 keeps 版本50 to 版本149, so this selection survives the
    // trim.
    run(controller->selectBackup(versionAt(10)));
    const qint64 kept = controller->selectedBackup()->id;

    run(controller->setBackupLimit(100));
    EXPECT_FALSE(controller->error());
    EXPECT_EQ(BackupPreferences::maxCount(), 100);
    EXPECT_EQ(versionCount(QStringLiteral("c1")), 100);
    EXPECT_EQ(versionCount(QStringLiteral("c2")), 100);
    EXPECT_EQ(controller->selectedBackup()->id, kept);
    // The list is back to its first page of forty after the trim, although a hundred versions are
    // still stored.
    EXPECT_EQ(controller->backups().size(), 40);
    EXPECT_TRUE(controller->isUsageLoaded());
    // The cast to BLOB makes SQLite count bytes instead of characters: in UTF-8 the two characters
    // 版本 take 6 bytes. A fixed 96 is added per row, and the sum has no chapter filter, so it
    // covers the 100 rows left in c1 and the 100 in c2.
    EXPECT_EQ(controller->backupBytes(), scalar(QStringLiteral(
        "SELECT SUM(length(CAST(content AS BLOB))+length(CAST(title AS BLOB))+96) FROM book_chapter_history")));
}

TEST_F(HistoryControllerTest, LoweringTheLimitPastTheSelectionSelectsTheNewest)
{
    writeVersions(QStringLiteral("c1"), 150, vt->nowMs() - 1000);
    open();
    run(controller->refresh());
    // Place 120 is 版本29, older than 版本50, the oldest version that a limit of 100 keeps. It also
    // lies beyond the first page, so selecting does not need the entry to be in the loaded list.
    run(controller->selectBackup(versionAt(120)));

    run(controller->setBackupLimit(100));
    EXPECT_EQ(versionCount(), 100);
    ASSERT_TRUE(controller->selectedBackup());
    EXPECT_EQ(controller->selectedBackup()->id, versionAt(0).id);
    EXPECT_EQ(controller->selectedBackup()->content, QStringLiteral("版本149"));
}

TEST_F(HistoryControllerTest, RaisingTheLimitDeletesNothingAndTheSameLimitOnlyEndsBusy)
{
    // Starts from 100 so that the later 500 is a raise. A raise must not trim, not even the 101st
    // version written below.
    run(BackupPreferences::setMaxCount(100));
    writeVersions(QStringLiteral("c1"), 100, vt->nowMs() - 1000);
    open();
    run(controller->refresh());
    // A version written after listing shows that the list is not read again.
    writeVersions(QStringLiteral("c1"), 1, vt->nowMs());

    run(controller->setBackupLimit(500));
    EXPECT_EQ(BackupPreferences::maxCount(), 500);
    EXPECT_EQ(versionCount(), 101);
    // The version written last is at place 0 in the database. The list still begins with the one
    // at place 1, so it was not read again, while the usage figures were.
    EXPECT_EQ(controller->backups().first().id, versionAt(1).id);
    EXPECT_TRUE(controller->isUsageLoaded());

    // Opens afresh, with no usage loaded yet. A usage read caused by setting the same limit would
    // therefore be visible below.
    open();
    const qint64 runs = controller->runGeneration();
    run(controller->setBackupLimit(500));
    // Setting the limit it already has still counts as an accepted run, even though nothing is
    // trimmed or read afterwards.
    EXPECT_EQ(controller->runGeneration(), runs + 1);
    EXPECT_FALSE(controller->isBusy());
    EXPECT_FALSE(controller->error());
    EXPECT_FALSE(controller->isUsageLoaded()) << "nothing else runs";

    // A value that is not an option is refused with the general message.
    run(controller->setBackupLimit(7));
    EXPECT_EQ(controller->error(), QStringLiteral("读取或保存本机历史失败，请重试"));
    // The refused value is not stored, so the limit from before stays in force.
    EXPECT_EQ(BackupPreferences::maxCount(), 500);
}

TEST_F(HistoryControllerTest, ClearingTheVersionsOfThisChapterLeavesOtherChaptersAlone)
{
    replaytest::insertChapter(QStringLiteral("c2"));
    writeVersions(QStringLiteral("c1"), 5, vt->nowMs() - 1000);
    writeVersions(QStringLiteral("c2"), 5, vt->nowMs() - 1000);
    open();
    run(controller->refresh());
    run(controller->clearBackups());
    EXPECT_EQ(versionCount(QStringLiteral("c1")), 0);
    EXPECT_EQ(versionCount(QStringLiteral("c2")), 5);
    EXPECT_TRUE(controller->backups().isEmpty());
    // With no version left there is nothing to fall back to, so the selection is cleared as well.
    // Compare a lowered limit, where the newest version takes over.
    EXPECT_FALSE(controller->selectedBackup());
    EXPECT_FALSE(controller->hasMoreBackups());
    EXPECT_TRUE(controller->isLoaded(ChapterHistoryView::backups)) << "the empty list was read again";
    EXPECT_TRUE(controller->isUsageLoaded());
}

TEST_F(HistoryControllerTest, ClearingThisChaptersReplayWhileASegmentShowsEmptiesTheView)
{
    replaytest::insertChapter(QStringLiteral("c2"));
    writeSegment(QStringLiteral("c1"), typing(3), vt->nowMs() - 60000);
    writeSegment(QStringLiteral("c2"), typing(2), vt->nowMs() - 60000);
    open();
    run(controller->changeView(ChapterHistoryView::replay));
    ASSERT_TRUE(controller->document());
    EXPECT_EQ(controller->document()->position, 3) << "the replay opens on the latest recorded state";

    // No age and `true`: all segments of the open chapter go, whatever their age, and those of
    // other chapters stay.
    run(controller->clearReplay(std::nullopt, true));
    EXPECT_FALSE(controller->error());
    EXPECT_TRUE(controller->segments().isEmpty());
    EXPECT_FALSE(controller->selectedSegment());
    EXPECT_FALSE(controller->document());
    EXPECT_FALSE(controller->frame());
    EXPECT_EQ(segmentCount(QStringLiteral("c1")), 0);
    EXPECT_EQ(segmentCount(QStringLiteral("c2")), 1);
    // The two sizes are counted apart. The open chapter is down to zero while the total still
    // includes the segment of c2.
    EXPECT_EQ(controller->chapterReplayBytes(), 0);
    EXPECT_GT(controller->totalReplayBytes(), 0);

    // Without arguments every chapter's replay goes.
    run(controller->clearReplay());
    EXPECT_EQ(segmentCount(QStringLiteral("c2")), 0);
    EXPECT_EQ(controller->totalReplayBytes(), 0);
}

TEST_F(HistoryControllerTest, ClearingReplayOlderThanThirtyDaysKeepsARecentShownSegmentInPlace)
{
    // One segment on each side of the thirty-day line: 40 days old and one day old.
    writeSegment(QStringLiteral("c1"), typing(2), vt->nowMs() - 40 * kDayMs);
    const QString recent = writeSegment(QStringLiteral("c1"), typing(3), vt->nowMs() - kDayMs);
    open();
    run(controller->changeView(ChapterHistoryView::replay));
    ASSERT_EQ(controller->segments().size(), 2);
    // Moves away from position 3, where the segment opens. If the clean-up opened the segment
    // anew, the position would be back at 3 instead of 1.
    controller->seek(1);
    ASSERT_EQ(controller->document()->position, 1);

    run(controller->clearReplay(30));
    EXPECT_FALSE(controller->error());
    ASSERT_EQ(controller->segments().size(), 1);
    EXPECT_EQ(controller->selectedSegment()->id, recent);
    ASSERT_TRUE(controller->document());
    EXPECT_EQ(controller->document()->position, 1);
    // The texts of typing() are indexed by position, so the state after the first step is entry 1.
    EXPECT_EQ(controller->frame()->content, typing(3).at(1));
    EXPECT_TRUE(controller->isLoaded(ChapterHistoryView::replay));
    EXPECT_EQ(segmentCount(QStringLiteral("c1")), 1);
}

TEST_F(HistoryControllerTest, ACapacityBelowTheStoredReplayDropsTheOldestAndABadOneDeletesNothing)
{
    // The older segment counts as 60 MiB.
    const QString older = writeSegment(QStringLiteral("c1"), typing(1), vt->nowMs() - 3000);
    // Trimming goes by the stored byteCount, so no large data is needed. 60 × 1,048,576 is
    // 62,914,560 bytes, above the 52,428,800 of a 50 MiB capacity.
    exec(QStringLiteral("UPDATE book_chapter_replay SET byteCount=? WHERE id=?"),
         core::sqlArgs(qint64(60) * 1048576, older));
    const QString newer = writeSegment(QStringLiteral("c1"), typing(1), vt->nowMs() - 1000);
    open();

    // The value is checked before anything is deleted. Had 7 MiB been taken as a capacity, the 60
    // MiB segment would have gone.
    run(controller->setCapacity(7));
    EXPECT_EQ(controller->error(), QStringLiteral("读取或保存本机历史失败，请重试"));
    EXPECT_EQ(segmentCount(QStringLiteral("c1")), 2) << "an invalid capacity trims nothing";

    run(controller->setCapacity(50));
    EXPECT_FALSE(controller->error());
    EXPECT_EQ(ReplayPreferences::maxMiB(), 50);
    EXPECT_EQ(segmentCount(QStringLiteral("c1")), 1);
    // A count of one does not tell which segment stayed, so the newer one is looked up by its id.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay WHERE id=?"), core::sqlArgs(newer)), 1);

    run(controller->setRecording(false));
    EXPECT_FALSE(ReplayPreferences::enabled());
    EXPECT_FALSE(controller->isBusy());
}

TEST_F(HistoryControllerTest, AfterLogoutEveryOperationDoesNothingSilently)
{
    account->login(7, QStringLiteral("token"));
    // The chapter from SetUp was stored before the login, so it is inserted again for account 7.
    replaytest::insertChapter(QStringLiteral("c1"), QStringLiteral("当前正文"));
    writeVersions(QStringLiteral("c1"), 5, vt->nowMs() - 1000);
    writeSegment(QStringLiteral("c1"), typing(2), vt->nowMs() - 1000);
    open();
    run(controller->refresh());
    ASSERT_EQ(controller->backups().size(), 5);
    EXPECT_EQ(controller->owner(), 7);

    account->logout();
    // The controller learns of the change through the event bus. The pending work has to run
    // before its state can be checked.
    eventBus.fire(AccountSessionChangedEvent(account->sessionGeneration()));
    vt->runPending();
    EXPECT_FALSE(controller->isActive());
    // Taken after the logout. Refused operations must not raise it, and an unchanged number shows
    // that none of the calls below got as far as starting.
    const qint64 runs = controller->runGeneration();

    run(controller->refresh());
    run(controller->loadMore());
    run(controller->selectBackup(controller->backups().last()));
    run(controller->clearBackups());
    run(controller->clearReplay());
    run(controller->setBackupLimit(100));
    run(controller->changeView(ChapterHistoryView::replay));
    // The frame can be dereferenced because what was loaded stays after the logout. The restore
    // reports false instead of setting an error.
    EXPECT_FALSE(run(controller->restore(*controller->frame(), false)));
    EXPECT_EQ(controller->runGeneration(), runs);
    EXPECT_FALSE(controller->error());
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(controller->view(), ChapterHistoryView::backups);
    EXPECT_EQ(controller->backups().size(), 5) << "what was loaded stays shown";
    EXPECT_FALSE(controller->canRestore());

    // The login makes the rows of account 7 readable again for the counts. The controller stays
    // inactive although the account id is the same: it is bound to the session it was opened in,
    // not to the id.
    account->login(7, QStringLiteral("token"));
    EXPECT_EQ(versionCount(), 5);
    EXPECT_EQ(segmentCount(QStringLiteral("c1")), 1);
    EXPECT_FALSE(controller->isActive()) << "a new session is not the old one";
}

TEST_F(HistoryControllerTest, AnAccountChangeDuringALoadDropsItsResultWithoutAMessage)
{
    account->login(7, QStringLiteral("token"));
    replaytest::insertChapter(QStringLiteral("c1"), QStringLiteral("当前正文"));
    writeVersions(QStringLiteral("c1"), 5, vt->nowMs() - 1000);
    open();
    // The read starts in a valid session and the logout falls before its result. What it returns
    // belongs to the earlier account, so it is dropped: the list stays empty and no error appears.
    uitest::Tracked loading(controller->refresh());
    account->logout();
    waitFor([&] { return loading.done(); });
    EXPECT_TRUE(controller->backups().isEmpty());
    EXPECT_FALSE(controller->error());
}

TEST_F(HistoryControllerTest, AnExpiredLoginInTheReplayViewGoesBackToTheVersions)
{
    writeVersions(QStringLiteral("c1"), 2, vt->nowMs() - 1000);
    writeSegment(QStringLiteral("c1"), typing(2), vt->nowMs() - 1000);
    open();
    run(controller->refresh());
    run(controller->changeView(ChapterHistoryView::replay));
    ASSERT_TRUE(controller->document());

    // A report from a request of an earlier session is not about this one.
    eventBus.fire(TokenInvalidEvent(account->sessionGeneration() - 1));
    vt->runPending();
    EXPECT_EQ(controller->view(), ChapterHistoryView::replay);

    int notified = 0;
    auto listening = controller->changes().listen([&] { ++notified; });
    eventBus.fire(TokenInvalidEvent(account->sessionGeneration()));
    vt->runPending();
    EXPECT_TRUE(controller->isTokenInvalid());
    EXPECT_EQ(controller->view(), ChapterHistoryView::backups);
    // At least one, because the change of view and the expired login may be announced together or
    // one by one.
    EXPECT_GE(notified, 1);
    EXPECT_TRUE(controller->isActive()) << "the versions stay usable";
    // Two different states: an expired login leaves the controller active, so local versions can
    // be read and restored, but no longer current, which the replay view requires. A logout ends
    // both uses.
    EXPECT_FALSE(controller->isCurrent());

    // As long as the login is expired, a switch to the replay is refused and the versions stay
    // selected.
    run(controller->changeView(ChapterHistoryView::replay));
    EXPECT_EQ(controller->view(), ChapterHistoryView::backups);
    EXPECT_TRUE(controller->selectedBackup());
    EXPECT_TRUE(controller->canRestore());
}

TEST_F(HistoryControllerTest, IdRepairsOfSyncFollowTheChapterAndItsVersions)
{
    account->login(7, QStringLiteral("token"));
    replaytest::insertChapter(QStringLiteral("c1"), QStringLiteral("当前正文"));
    writeVersions(QStringLiteral("c1"), 2, vt->nowMs() - 1000);
    open();
    run(controller->refresh());
    // The rows are renamed here by hand, as a repair would leave them. Publishing below just tells
    // the open controller, which still holds c1 in its own id and in its listed entries.
    exec(QStringLiteral("UPDATE book_chapter SET id='c9' WHERE id='c1'"));
    exec(QStringLiteral("UPDATE book_chapter_history SET chapterId='c9' WHERE chapterId='c1'"));

    QMap<QString, SyncIdentityRepairResult::Replacements> byKind;
    // Replacements are grouped by kind of record, each pair going from the old id to the new one.
    byKind.insert(QStringLiteral("chapter"), {{QStringLiteral("c1"), QStringLiteral("c9")}});
    run(SyncUtil::instance()._publishIdentityRepair(SyncIdentityRepairResult(byKind), WriterSession::capture()));
    vt->runPending();
    EXPECT_EQ(controller->chapterId(), QStringLiteral("c9"));
    for (const HistoryEntity &entry : controller->backups()) EXPECT_EQ(entry.chapterId, QStringLiteral("c9"));

    // Reads a text from the database after the repair, which shows that the new ids are used for
    // queries and not just displayed.
    run(controller->selectBackup(controller->backups().last()));
    EXPECT_FALSE(controller->error());
    EXPECT_EQ(controller->selectedBackup()->content, QStringLiteral("版本0"));

    // A closed dialog hears no more repairs.
    controller->dispose();
    EXPECT_FALSE(controller->isActive());
    QMap<QString, SyncIdentityRepairResult::Replacements> later;
    // The repair starts from c9, the id the controller now holds. It would be followed if the
    // controller were still listening.
    later.insert(QStringLiteral("chapter"), {{QStringLiteral("c9"), QStringLiteral("c10")}});
    run(SyncUtil::instance()._publishIdentityRepair(SyncIdentityRepairResult(later), WriterSession::capture()));
    vt->runPending();
    EXPECT_EQ(controller->chapterId(), QStringLiteral("c9"));
}

TEST_F(HistoryControllerTest, AFailedReplayFlushStillListsWithItsNotice)
{
    writeVersions(QStringLiteral("c1"), 2, vt->nowMs() - 1000);
    auto recorder = ChapterReplayRecorder::create();
    recorder->reset(QStringLiteral("c1"), QStringLiteral("第一章"), QStringLiteral("当前正文"));
    // One character more than the text given to reset(), which leaves one recorded step waiting to
    // be written.
    recorder->record(QStringLiteral("第一章"), replaytest::caretAtEnd(QStringLiteral("当前正文字")), false);
    // The replay tables refuse every write, as on a full disk.
    exec(QStringLiteral("CREATE TEMP TRIGGER refuse_replay BEFORE INSERT ON book_chapter_replay_step "
                        "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    open();
    run(controller->refresh());
    // Here the error is a notice beside a complete result: the list and the selection are loaded
    // all the same.
    EXPECT_EQ(controller->error(), QStringLiteral("部分写作回放尚未保存，已有历史仍可查看"));
    EXPECT_EQ(controller->backups().size(), 2);
    EXPECT_TRUE(controller->selectedBackup());
    EXPECT_EQ(recorder->queuedWrites(), 1) << "the step waits for the next write";
    // Dropped before the recorder is disposed, so that a write made while closing is not refused.
    exec(QStringLiteral("DROP TRIGGER refuse_replay"));
    recorder->dispose();
}
