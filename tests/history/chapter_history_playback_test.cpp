// Replay playback on the controller, on virtual time: the step interval per speed,
// play from the latest state, stepping across segment boundaries and pages, and a
// damaged step.

#include "history_test_support.h"

using namespace historytest;

namespace {

// Every test here starts with one chapter, c1, and writes its own segments. A segment from
// typing(n) has n steps, so positions run from 0, the baseline text, to n, the last text.
class PlaybackTest : public HistoryFixture {
protected:
    void SetUp() override
    {
        HistoryFixture::SetUp();
        replaytest::insertChapter(QStringLiteral("c1"), QStringLiteral("当前正文"));
    }

    void openReplay()
    {
        // Expects a document to load, so the damaged-step test, where opening must leave none,
        // opens by hand instead.
        open();
        run(controller->changeView(ChapterHistoryView::replay));
        ASSERT_TRUE(controller->document());
    }

    // Lets a step that crosses into another segment read it.
    void settleCrossing()
    {
        waitFor([&] { return !controller->isBusy(); });
    }

    // Returns -1 when no document is loaded, so a missing document can't pass for the baseline at
    // 0.
    int position() const { return controller->document() ? controller->document()->position : -1; }
    QString selected() const { return controller->selectedSegment() ? controller->selectedSegment()->id : QString(); }
};

} // namespace

TEST(PlaybackSpeeds, TheIntervalIsHalfASecondDividedBySpeedRounded)
{
    // The inexact values pin the rounding: 500 / 1.5 = 333.3 gives 333, while 500 / 3 = 166.7
    // gives 167, where cutting off would give 166.
    const QList<QPair<double, qint64>> expected = {{0.5, 1000}, {1.0, 500}, {1.5, 333}, {2.0, 250},
                                                   {3.0, 167},  {5.0, 100}, {10.0, 50}};
    QList<double> speeds;
    for (const auto &[speed, interval] : expected) {
        EXPECT_EQ(ChapterHistoryController::playbackIntervalMs(speed), interval) << speed;
        speeds << speed;
    }
    // Collected in table order, so this also fixes the order in which the speeds are offered.
    EXPECT_EQ(ChapterHistoryController::speeds(), speeds);
}

TEST_F(PlaybackTest, PlaysOneStepPerIntervalAndASpeedChangeActsFromTheNextStep)
{
    writeSegment(QStringLiteral("c1"), typing(10), vt->nowMs() - 60000);
    openReplay();
    // The replay view opens at the newest end, so the test rewinds to have steps left to play.
    controller->seek(0);
    ASSERT_EQ(position(), 0);

    controller->togglePlay();
    EXPECT_TRUE(controller->isPlaying());
    // 499 ms and then 1 ms pin the edge: the first step comes one full interval after play starts,
    // not at once.
    advance(499);
    EXPECT_EQ(position(), 0);
    advance(1);
    EXPECT_EQ(position(), 1);

    // Set just after a step. The next one comes 167 ms later, so the wait already begun at 500 ms
    // doesn't run out first.
    controller->setSpeed(3.0);
    EXPECT_EQ(controller->speed(), 3.0);
    advance(166);
    EXPECT_EQ(position(), 1);
    advance(1);
    EXPECT_EQ(position(), 2);
    advance(167);
    EXPECT_EQ(position(), 3);

    // A speed outside the list is ignored, while playing too.
    controller->setSpeed(4.0);
    EXPECT_EQ(controller->speed(), 3.0);
    advance(167);
    EXPECT_EQ(position(), 4);

    controller->togglePlay();
    EXPECT_FALSE(controller->isPlaying());
    EXPECT_FALSE(controller->isPlaybackTimerActive());
    // The six steps left would need only 6 * 167 = 1002 ms, so a timer still running would have
    // reached the end.
    advance(2000);
    EXPECT_EQ(position(), 4);
    EXPECT_EQ(controller->speed(), 3.0) << "the speed survives stopping";
}

TEST_F(PlaybackTest, PlayAtTheLatestStateRestartsFromTheBaselineAndStopsAtTheEnd)
{
    const QStringList texts = typing(3);
    writeSegment(QStringLiteral("c1"), texts, vt->nowMs() - 60000);
    openReplay();
    ASSERT_EQ(position(), 3);
    EXPECT_TRUE(controller->atLatestEnd());
    EXPECT_FALSE(controller->canNext());

    // Play at the end rewinds at once: position is 0 before any time has passed, and the first
    // step still takes a full interval.
    controller->togglePlay();
    EXPECT_TRUE(controller->isPlaying());
    EXPECT_EQ(position(), 0);
    EXPECT_EQ(controller->frame()->content, texts.first());
    // Playback ends on the tick that reaches step 3, at 1500 ms. It needs no further tick to
    // notice the end, and it doesn't loop.
    advance(500 * 3);
    EXPECT_EQ(position(), 3);
    EXPECT_EQ(controller->frame()->content, texts.last());
    EXPECT_FALSE(controller->isPlaying());
    EXPECT_FALSE(controller->isPlaybackTimerActive());
    advance(5000);
    EXPECT_EQ(position(), 3);
}

TEST_F(PlaybackTest, SteppingPastASegmentEndShowsTheNewerOneAtItsFirstStep)
{
    const QString older = writeSegment(QStringLiteral("c1"), typing(2), vt->nowMs() - 60000);
    const QStringList newerTexts = typing(3, QStringLiteral("后来"));
    const QString newer = writeSegment(QStringLiteral("c1"), newerTexts, vt->nowMs() - 30000);
    openReplay();
    ASSERT_EQ(selected(), newer);
    EXPECT_TRUE(controller->canPrevious());

    // Segments are listed newest first, so last() is the oldest. Selecting a segment shows its
    // baseline, unlike opening the view, which goes to the end of the newest one.
    run(controller->selectSegment(controller->segments().last()));
    ASSERT_EQ(selected(), older);
    EXPECT_EQ(position(), 0);
    EXPECT_TRUE(controller->canNext());
    EXPECT_FALSE(controller->canPrevious()) << "the oldest segment at its baseline";

    run(controller->step(1));
    run(controller->step(1));
    EXPECT_EQ(position(), 2);
    EXPECT_TRUE(controller->canNext()) << "a newer segment is loaded";
    // Crossing forward skips the newer segment's baseline: from older 2 of 2 it goes to newer 1 of
    // 3. The crossing thus counts as a step of its own.
    run(controller->step(1));
    EXPECT_EQ(selected(), newer);
    EXPECT_EQ(position(), 1);
    EXPECT_EQ(controller->frame()->content, newerTexts.at(1));

    // Back from the newer segment's baseline: the older one at its end.
    run(controller->step(-1));
    // The step before this one went from 1 to the baseline at 0; this one leaves the segment.
    run(controller->step(-1));
    EXPECT_EQ(selected(), older);
    EXPECT_EQ(position(), 2);

    // The oldest segment's baseline is the start of everything.
    controller->seek(0);
    // With no older segment and no further page, stepping back changes nothing and isn't an error.
    run(controller->step(-1));
    EXPECT_EQ(selected(), older);
    EXPECT_EQ(position(), 0);
    EXPECT_FALSE(controller->error());
}

TEST_F(PlaybackTest, PlaybackRunsOnIntoTheNewerSegmentAndStopsAtTheNewestEnd)
{
    writeSegment(QStringLiteral("c1"), typing(1), vt->nowMs() - 60000);
    const QString newer = writeSegment(QStringLiteral("c1"), typing(2, QStringLiteral("后来")), vt->nowMs() - 30000);
    openReplay();
    run(controller->selectSegment(controller->segments().last()));

    controller->togglePlay();
    advance(500);
    EXPECT_EQ(position(), 1);
    // This tick leaves the older segment, whose only step is already shown. The newer one has to
    // be read first, so the checks wait until the controller is idle.
    advance(500);
    settleCrossing();
    EXPECT_EQ(selected(), newer);
    EXPECT_EQ(position(), 1);
    EXPECT_TRUE(controller->isPlaying());
    // The crossing landed on step 1 of 2, so a single interval reaches the newest end and stops
    // playback.
    advance(500);
    EXPECT_EQ(position(), 2);
    EXPECT_FALSE(controller->isPlaying());
}

TEST_F(PlaybackTest, SteppingBackFromTheOldestLoadedSegmentLoadsTheNextPage)
{
    QStringList ids;
    // The start times run from 50 minutes ago for i = 0 to 10 minutes ago for i = 40, so ids goes
    // from oldest to newest.
    for (int i = 0; i < 41; ++i) ids << writeSegment(QStringLiteral("c1"), typing(2), vt->nowMs() - (50 - i) * 1000 * 60);
    openReplay();
    ASSERT_EQ(controller->segments().size(), 40);
    EXPECT_TRUE(controller->hasMoreSegments());
    run(controller->selectSegment(controller->segments().last()));
    // The first page holds the 40 newest, ids 1 to 40, which leaves only ids.at(0) for the second
    // page.
    ASSERT_EQ(selected(), ids.at(1));
    EXPECT_TRUE(controller->canPrevious()) << "more pages may follow";

    // One step back loads the next page, selects the segment found there and shows it at its end,
    // step 2 of 2.
    run(controller->step(-1));
    EXPECT_EQ(controller->segments().size(), 41);
    EXPECT_FALSE(controller->hasMoreSegments());
    EXPECT_EQ(selected(), ids.at(0));
    EXPECT_EQ(position(), 2);
    EXPECT_FALSE(controller->error());
}

TEST_F(PlaybackTest, ADamagedStepStopsPlaybackWhereTheLastGoodStepLeftIt)
{
    const QStringList texts = typing(4);
    const QString id = writeSegment(QStringLiteral("c1"), texts, vt->nowMs() - 60000);
    // Step 3 claims to replace text that is not there.
    ReplayEdit damaged = ReplayEdit::between(textFrame(texts.at(2), 0), textFrame(texts.at(3), 0), 3);
    // Only the removed text is falsified; the rest is the real edit from text 2 to text 3. The
    // payload still encodes, and the edit fails when it is applied.
    damaged.removed = QStringLiteral("不在");
    exec(QStringLiteral("UPDATE book_chapter_replay_step SET payload=? WHERE segmentId=? AND sequence=3"),
         core::sqlArgs(ReplayCodec::encodeEdit(damaged), id));
    open();
    run(controller->changeView(ChapterHistoryView::replay));
    EXPECT_EQ(controller->error(), QStringLiteral("这段回放数据不完整，无法还原正文"))
        << "opening at the end walks through the damage";
    ASSERT_FALSE(controller->document());

    // Selecting the segment works despite the damage, because the baseline needs none of the
    // steps.
    run(controller->selectSegment(controller->segments().first()));
    ASSERT_TRUE(controller->document());
    EXPECT_EQ(position(), 0);
    controller->togglePlay();
    // Three intervals: steps 1 and 2 apply, the third tick meets the damage. The last good text
    // stays shown, with a different message from the one on opening.
    advance(500 * 3);
    EXPECT_FALSE(controller->isPlaying());
    EXPECT_EQ(controller->error(), QStringLiteral("这段回放无法还原，请选择其他时间"));
    EXPECT_EQ(position(), 2);
    EXPECT_EQ(controller->frame()->content, texts.at(2));
    advance(2000);
    EXPECT_EQ(position(), 2);
}

TEST_F(PlaybackTest, AManualStepSeekOrViewChangeStopsPlayback)
{
    writeSegment(QStringLiteral("c1"), typing(10), vt->nowMs() - 60000);
    openReplay();
    controller->seek(0);

    controller->togglePlay();
    // The manual step moves from 0 to 1 and ends playback, so no tick adds to it.
    run(controller->step(1));
    EXPECT_FALSE(controller->isPlaying());
    EXPECT_EQ(position(), 1);

    controller->togglePlay();
    controller->seek(5);
    EXPECT_FALSE(controller->isPlaying());
    EXPECT_EQ(position(), 5);
    controller->seek(99);
    EXPECT_EQ(position(), 10) << "clamped to the number of steps";

    controller->seek(0);
    controller->togglePlay();
    run(controller->changeView(ChapterHistoryView::backups));
    EXPECT_FALSE(controller->isPlaying());
    advance(2000);
    // Still 0 rather than -1: the replay document stays loaded while the backups are shown, and no
    // tick has moved it.
    EXPECT_EQ(position(), 0);

    controller->dispose();
    EXPECT_FALSE(controller->isPlaybackTimerActive());
}
