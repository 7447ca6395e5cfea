// The replay recorder on real database files: when its queue is written, how a failing
// or overfull write is reported and recovered from, and that an account switch never
// carries one owner's steps into another owner's database.

#include "replay_test_support.h"

#include "data/chapter_history/chapter_replay_recorder.h"
#include "data/chapter_history/replay_preferences.h"
#include "data/local/mapper/tb_chapter_replay.h"
#include "logging/log_test_support.h"

#include "core/json/json.h"

using namespace replaytest;

namespace {

const QString kFailureToast = QStringLiteral("写作回放暂未保存，请检查本机存储空间；正文仍按原规则保存");

class RecorderTest : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        insertChapter(QStringLiteral("c1"));
        recorder = ChapterReplayRecorder::create();
        recorder->reset(QStringLiteral("c1"), QStringLiteral("第一章"), text);
    }

    void TearDown() override
    {
        recorder.reset();
        DatabaseFixture::TearDown();
    }

    // One keystroke each, without moving time.
    void type(int count, const QString &piece = QStringLiteral("字"))
    {
        for (int i = 0; i < count; ++i) {
            text += piece;
            recorder->record(QStringLiteral("第一章"), caretAtEnd(text), false);
        }
    }

    void settleWrites()
    {
        waitFor([&] { return !recorder->isFlushing(); });
    }

    static qint64 steps(const QString &chapterId = QStringLiteral("c1"))
    {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay_step s JOIN book_chapter_replay r "
                                     "ON r.id=s.segmentId WHERE r.chapterId=?"),
                      core::sqlArgs(chapterId));
    }

    static QStringList reasons(const QString &chapterId = QStringLiteral("c1"))
    {
        QStringList out;
        for (const auto &row : rows(QStringLiteral("SELECT reason FROM book_chapter_replay WHERE chapterId=? "
                                                   "ORDER BY sortId"),
                                    core::sqlArgs(chapterId)))
            out << row.value(0).toString();
        return out;
    }

    static QStringList errorLines(const QString &prefix)
    {
        QStringList out;
        for (const QString &line : logtest::ConsoleCapture::messages()) {
            const auto json = nlohmann::json::parse(line.toStdString(), nullptr, false);
            if (!json.is_object() || !json.contains("message")) continue;
            const QString message = QString::fromStdString(json["message"].get<std::string>());
            if (message.startsWith(prefix)) out << message;
        }
        return out;
    }

    QString text = QStringLiteral("开头");
    std::shared_ptr<ChapterReplayRecorder> recorder;
};

} // namespace

TEST_F(RecorderTest, StepsWaitAtMost300MsAndAHundredGoAtOnceInOneTransaction)
{
    type(3);
    advance(299);
    EXPECT_FALSE(recorder->isFlushing());
    EXPECT_EQ(recorder->queuedWrites(), 3);
    advance(1);
    settleWrites();
    EXPECT_EQ(recorder->queuedWrites(), 0);
    EXPECT_EQ(recorder->queuedBytes(), 0);
    EXPECT_EQ(steps(), 3);

    // A hundred quick keystrokes (well inside the new 300 ms) are written in one
    // transaction, without waiting for the timer.
    CommitCounter counter;
    type(97);
    EXPECT_FALSE(recorder->isFlushing());
    type(3);
    settleWrites();
    EXPECT_EQ(recorder->queuedWrites(), 0);
    EXPECT_EQ(steps(), 103);
    EXPECT_EQ(counter.commits(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT stepCount FROM book_chapter_replay")), 103);
    EXPECT_EQ(scalar(QStringLiteral("SELECT wordCount FROM book_chapter_replay")), 105);
    EXPECT_EQ(reasons(), QStringList{QStringLiteral("正文更新")});
}

TEST_F(RecorderTest, AFailingWriteShowsOneToastRetriesEvery5SecondsAndRecovers)
{
    logtest::ConsoleCapture console;
    setReadOnly(true);
    type(3, QStringLiteral("机密情节"));
    int toasts = advanceCountingToasts(300, kFailureToast);
    settleWrites();
    EXPECT_EQ(recorder->queuedWrites(), 3);

    const QString failed = QStringLiteral("本机写作回放写入失败：");
    EXPECT_EQ(errorLines(failed).size(), 1);
    for (int retry = 1; retry <= 4; ++retry) {
        toasts += advanceCountingToasts(4800, kFailureToast);
        settleWrites();
        EXPECT_EQ(errorLines(failed).size(), retry) << "no attempt before 5 s";
        toasts += advanceCountingToasts(200, kFailureToast);
        settleWrites();
        EXPECT_EQ(errorLines(failed).size(), retry + 1) << "an attempt at 5 s";
    }
    toasts += advanceCountingToasts(3000, kFailureToast);
    EXPECT_EQ(toasts, 1);
    EXPECT_EQ(recorder->queuedWrites(), 3);

    // The pane's save path never sees the failure; a direct flush does.
    run(recorder->flushForEditor());
    EXPECT_THROW(run(recorder->flush()), std::exception);

    // One line per attempt (the timer, four retries and the pane's flush), each naming
    // only the error's type: no text of the chapter reaches the log.
    const QStringList failures = errorLines(failed);
    EXPECT_EQ(failures.size(), 6);
    for (const QString &line : failures) EXPECT_EQ(line, QStringLiteral("本机写作回放写入失败：core::SqliteException"));
    for (const QString &line : logtest::ConsoleCapture::messages()) EXPECT_FALSE(line.contains(QStringLiteral("机密")));

    // Writable again: the next write takes everything, and a later failure is told again.
    setReadOnly(false);
    type(1);
    advanceCountingToasts(300, kFailureToast);
    settleWrites();
    EXPECT_EQ(recorder->queuedWrites(), 0);
    EXPECT_EQ(steps(), 4);

    setReadOnly(true);
    type(1);
    int again = advanceCountingToasts(300, kFailureToast);
    settleWrites();
    again += advanceCountingToasts(1000, kFailureToast);
    EXPECT_EQ(again, 1);
    saveShot(QStringLiteral("replay_failure_toast.png"));
    setReadOnly(false);
}

TEST_F(RecorderTest, FastTypingInALongChapterQueuesStepsNotCopiesOfTheChapter)
{
    logtest::ConsoleCapture console;
    text = QString(1100000, QChar(u'长'));
    exec(QStringLiteral("UPDATE book_chapter SET content=? WHERE id='c1'"), core::sqlArgs(text));
    recorder->reset(QStringLiteral("c1"), QStringLiteral("第一章"), text, text.size());

    // Only the segment's first step holds the chapter; every later one is its key.
    type(99);
    const qint64 chapterBytes = 2 * qint64(text.size() - 99);
    EXPECT_EQ(recorder->queuedBytes(),
              chapterBytes + 99 * (2 + ChapterReplayRecorder::kWriteOverheadBytes));
    // A long chapter's steps wait longer for their write: each write renews the segment's
    // row, which holds the whole chapter.
    advance(ChapterReplayRecorder::kFlushDelayMs);
    EXPECT_FALSE(recorder->isFlushing());
    EXPECT_EQ(recorder->queuedWrites(), 99);
    advance(ChapterReplayRecorder::kLongChapterFlushDelayMs - ChapterReplayRecorder::kFlushDelayMs);
    settleWrites();
    EXPECT_EQ(recorder->queuedWrites(), 0);

    // 2,000 quick keys: in a long chapter the last of each run of
    // kLongChapterFlushAtWrites starts a write while typing goes on; ten segments of 200
    // steps, each stored once with the text it starts from.
    const int perWrite = int(ChapterReplayRecorder::kLongChapterFlushAtWrites);
    qint64 mostQueued = 0;
    for (int typed = 0; typed < 2000; typed += perWrite) {
        type(perWrite - 1);
        EXPECT_FALSE(recorder->isFlushing()) << "a write waits for the run's last step";
        type(1);
        mostQueued = std::max(mostQueued, recorder->queuedBytes());
        settleWrites();
    }
    EXPECT_FALSE(recorder->isPaused());
    EXPECT_EQ(recorder->queuedWrites(), 0);
    EXPECT_LE(mostQueued, chapterBytes + 2 * 2100 + perWrite * (2 + ChapterReplayRecorder::kWriteOverheadBytes));
    EXPECT_TRUE(errorLines(QStringLiteral("本机写作回放写入失败")).isEmpty());
    EXPECT_EQ(steps(), 2099);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter_replay")), 11);
    EXPECT_EQ(scalar(QStringLiteral("SELECT SUM(stepCount) FROM book_chapter_replay")), 2099);
    // The last segment plays back to the text as typed.
    const QString last =
        rows(QStringLiteral("SELECT id FROM book_chapter_replay ORDER BY sortId DESC LIMIT 1")).front().value(0).toString();
    auto document = run(WriterDB::instance().useCurrentDatabase(
        [last](WriterDB::Handle db) { return TBChapterReplay(db).read(QStringLiteral("c1"), last); },
        WriterSession::capture()));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->edits.size(), 99);
    EXPECT_EQ(document->seek(int(document->edits.size())).content, text);
}

TEST_F(RecorderTest, AQueueBeyond32MiBHoldsRecordingUntilAWriteSucceeds)
{
    logtest::ConsoleCapture console;
    // Whole-chapter replacements of 1.1 million units: each queued step holds the text
    // it removed and the text it put in, and opens a segment (it changed more than a
    // segment takes) whose first step holds the text before it too; 6 of them pass 32 MiB.
    auto replaceAll = [this](int count) {
        for (int i = 0; i < count; ++i) {
            text = QString(1100000, text.startsWith(QChar(u'长')) ? QChar(u'短') : QChar(u'长'));
            recorder->record(QStringLiteral("第一章"), caretAtEnd(text), false);
        }
    };
    text = QString(1100000, QChar(u'长'));
    exec(QStringLiteral("UPDATE book_chapter SET content=? WHERE id='c1'"), core::sqlArgs(text));
    recorder->reset(QStringLiteral("c1"), QStringLiteral("第一章"), text, text.size());
    replaceAll(5);
    EXPECT_FALSE(recorder->isPaused());
    replaceAll(1);
    EXPECT_TRUE(recorder->isPaused());
    EXPECT_GT(recorder->queuedBytes(), ChapterReplayRecorder::kMaxQueuedBytes);
    EXPECT_EQ(errorLines(QStringLiteral("本机写作回放写入失败：")),
              QStringList{QStringLiteral("本机写作回放写入失败：StateError")});

    // Held: changes follow the text without queueing.
    type(5, QStringLiteral("停"));
    EXPECT_EQ(recorder->queuedWrites(), 6);
    EXPECT_EQ(recorder->capture().frame()->content, text);

    advance(ChapterReplayRecorder::kLongChapterFlushDelayMs);
    settleWrites();
    EXPECT_FALSE(recorder->isPaused());
    EXPECT_EQ(recorder->queuedWrites(), 0);

    type(1, QStringLiteral("续"));
    run(recorder->flush());
    EXPECT_EQ(reasons(), (QStringList{QStringLiteral("正文更新"), QStringLiteral("连续编辑"), QStringLiteral("连续编辑"),
                                      QStringLiteral("连续编辑"), QStringLiteral("连续编辑"), QStringLiteral("连续编辑"),
                                      QStringLiteral("记录恢复")}));
    EXPECT_EQ(steps(), 7);
    // The resumed segment starts from the text as it was while held.
    const auto resumed = rows(QStringLiteral("SELECT s.payload FROM book_chapter_replay_step s JOIN book_chapter_replay r "
                                             "ON r.id=s.segmentId WHERE r.reason='记录恢复'"));
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_TRUE(resumed.front().value(0).toString().contains(QStringLiteral("\"续\"")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT wordCount FROM book_chapter_replay WHERE reason='记录恢复'")),
              1100000 + 5 + 1);
}

TEST_F(RecorderTest, AnAccountSwitchNeverCarriesTheOldOwnersStepsIntoTheNewDatabase)
{
    logtest::ConsoleCapture console;
    type(3);
    account->login(7, QStringLiteral("token-7"));
    // The new owner's database holds a chapter with the same id, where misplaced steps
    // would be kept.
    insertChapter(QStringLiteral("c1"));
    EXPECT_FALSE(recorder->ownsAccount());

    advance(300);
    settleWrites();
    type(2); // not the owner: nothing recorded
    run(ChapterReplayRecorder::flushAll());
    advanceCountingToasts(6000, kFailureToast);
    settleWrites();
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(recorder->queuedWrites(), 3);
    EXPECT_TRUE(toastText().isEmpty());
    EXPECT_TRUE(errorLines(QStringLiteral("本机写作回放写入失败")).isEmpty());

    // Back with the owner, the waiting steps reach the owner's own database.
    account->logout();
    type(1);
    advance(300);
    settleWrites();
    EXPECT_EQ(recorder->queuedWrites(), 0);
    EXPECT_EQ(steps(), 4);
    account->login(7, QStringLiteral("token-7"));
    EXPECT_EQ(steps(), 0);
}

TEST_F(RecorderTest, SettingsChangesRunOneAtATimeAndRestartRecordingInANewSegment)
{
    type(2);
    core::Completer<void> release;
    bool secondRan = false;
    uitest::Tracked first(ChapterReplayRecorder::changeSettings([release]() { return release.future(); }));
    waitFor([&] { return recorder->queuedWrites() == 0; }); // the change writes every queue first
    EXPECT_TRUE(ChapterReplayRecorder::isChangingSettings());
    run(ChapterReplayRecorder::changeSettings([&secondRan]() -> QCoro::Task<> {
        secondRan = true;
        co_return;
    }));
    EXPECT_FALSE(secondRan);
    type(2); // nothing is recorded while a change runs
    EXPECT_EQ(recorder->queuedWrites(), 0);
    release.complete();
    waitFor([&] { return first.done(); });
    EXPECT_FALSE(ChapterReplayRecorder::isChangingSettings());

    // Recording off: typing writes nothing. On again: a new segment says why it began.
    run(ChapterReplayRecorder::changeSettings([] { return ReplayPreferences::setEnabled(false); }));
    type(3);
    advance(300);
    settleWrites();
    EXPECT_EQ(recorder->queuedWrites(), 0);
    EXPECT_EQ(steps(), 2);
    run(ChapterReplayRecorder::changeSettings([] { return ReplayPreferences::setEnabled(true); }));
    type(1, QStringLiteral("开"));
    run(recorder->flush());
    EXPECT_EQ(steps(), 3);
    EXPECT_EQ(reasons(), (QStringList{QStringLiteral("正文更新"), QStringLiteral("设置变更后开始")}));

    // A failing action is raised and the change ends all the same.
    EXPECT_THROW(run(ChapterReplayRecorder::changeSettings([] { return ReplayPreferences::setMaxMiB(300); })),
                 std::invalid_argument);
    EXPECT_FALSE(ChapterReplayRecorder::isChangingSettings());
    EXPECT_EQ(recorder->capture().reason(), QStringLiteral("设置变更后开始"));
}

TEST_F(RecorderTest, LeavingTheActiveStateFlushAllAndClosingThePaneWriteTheQueue)
{
    insertChapter(QStringLiteral("c2"));
    auto other = ChapterReplayRecorder::create();
    other->reset(QStringLiteral("c2"), QStringLiteral("第二章"), QString());

    type(2);
    recorder->didChangeAppLifecycleState(Qt::ApplicationActive);
    EXPECT_FALSE(recorder->isFlushing());
    recorder->didChangeAppLifecycleState(Qt::ApplicationInactive);
    settleWrites();
    EXPECT_EQ(steps(), 2);

    // Both panes' queues, without waiting for any timer.
    type(1);
    other->record(QStringLiteral("第二章"), caretAtEnd(QStringLiteral("乙")), false);
    run(ChapterReplayRecorder::flushAll());
    EXPECT_EQ(steps(), 3);
    EXPECT_EQ(steps(QStringLiteral("c2")), 1);

    // A closed pane's queue is written once; the recorder no longer takes part.
    other->record(QStringLiteral("第二章"), caretAtEnd(QStringLiteral("乙丙")), false);
    other->dispose();
    waitFor([&] { return !other->isFlushing(); });
    EXPECT_EQ(steps(QStringLiteral("c2")), 2);
    other->record(QStringLiteral("第二章"), caretAtEnd(QStringLiteral("乙丙丁")), false);
    EXPECT_EQ(other->queuedWrites(), 0);
}

TEST_F(RecorderTest, ReplacedChapterIdsApplyToTheQueueAndTheCapture)
{
    type(2);
    exec(QStringLiteral("UPDATE book_chapter SET id='c1new' WHERE id='c1'"));
    recorder->replaceIdentities({{QStringLiteral("c1"), QStringLiteral("c1new")}, {QStringLiteral("x"), QStringLiteral("y")}});
    EXPECT_EQ(recorder->capture().chapterId(), QStringLiteral("c1new"));
    type(1);
    run(recorder->flush());
    EXPECT_EQ(steps(QStringLiteral("c1new")), 3);
    EXPECT_EQ(steps(QStringLiteral("c1")), 0);
}
