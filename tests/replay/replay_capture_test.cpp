// Editor states turned into replay steps: where segments begin, what composition and
// caret moves record, and how a hold makes the next change open a segment.

#include "utils/business_text_input_formatter.h"
#include "utils/replay_capture.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// 2026-01-05 09:00:00 in milliseconds: the start of a clock minute.
constexpr qint64 kMinuteStart = 1767574800000;

TextEditingValue bodyValue(const QString &text, int caret = -2, int composingStart = -1, int composingEnd = -1)
{
    TextEditingValue value;
    value.text = text;
    value.selectionBase = value.selectionExtent = caret == -2 ? int(text.size()) : caret;
    value.composingStart = composingStart;
    value.composingEnd = composingEnd;
    return value;
}

class ReplayCaptureTest : public ::testing::Test {
protected:
    void SetUp() override { capture.reset(QStringLiteral("c1"), QStringLiteral("第一章"), QString(), 0, ReplayReason::kTextUpdated); }

    // Types `count` characters one at a time, `stepMs` apart; returns the steps.
    QList<ReplayWrite> type(int count, qint64 stepMs = 100, const QString &title = QStringLiteral("第一章"))
    {
        QList<ReplayWrite> out;
        for (int i = 0; i < count; ++i) {
            now += stepMs;
            text += QChar(u'字');
            if (auto w = capture.capture(title, bodyValue(text), true, false)) out << *w;
        }
        return out;
    }

    qint64 now = kMinuteStart;
    QString text;
    ReplayCapture capture{[this] { return now; }};
};

} // namespace

TEST_F(ReplayCaptureTest, TwoHundredStepsFillASegmentAndTheNextOneContinues)
{
    const QList<ReplayWrite> steps = type(250, 200); // 50 s, all inside one clock minute
    ASSERT_EQ(steps.size(), 250);
    QMap<QString, QList<qint64>> sequences;
    QMap<QString, QString> reasons;
    for (const ReplayWrite &w : steps) {
        sequences[w.segmentId] << w.edit.sequence;
        reasons[w.segmentId] = w.reason;
        EXPECT_EQ(w.chapterId, QStringLiteral("c1"));
        EXPECT_EQ(w.segmentId.size(), 32);
    }
    ASSERT_EQ(sequences.size(), 2);
    const QString first = steps.first().segmentId;
    const QString second = steps.last().segmentId;
    EXPECT_EQ(sequences[first].size(), 200);
    EXPECT_EQ(sequences[second].size(), 50);
    EXPECT_EQ(sequences[second].first(), 1);
    EXPECT_EQ(sequences[second].last(), 50);
    EXPECT_EQ(reasons[first], QStringLiteral("正文更新"));
    EXPECT_EQ(reasons[second], QStringLiteral("连续编辑"));

    // Only a step that opens a segment carries the state before it (the text written
    // so far); the others are the step alone.
    ASSERT_TRUE(steps[0].baseline);
    EXPECT_EQ(steps[0].baseline->content, QString());
    ASSERT_TRUE(steps[200].baseline);
    EXPECT_EQ(steps[200].baseline->content, QString(200, QChar(u'字')));
    EXPECT_EQ(steps[200].baseline->wordCount, 200);
    for (int i : {1, 100, 199, 201, 249}) EXPECT_FALSE(steps[i].baseline) << i;
    EXPECT_EQ(steps[249].edit.wordsAfter, 250);
}

TEST_F(ReplayCaptureTest, SegmentsBreakAtTheClockMinuteAndAfterManyChangedBytes)
{
    now = kMinuteStart + 59700;
    const QList<ReplayWrite> beforeMinute = type(2, 100); // 59.8 s and 59.9 s
    const QList<ReplayWrite> afterMinute = type(2, 100);  // 60.0 s and 60.1 s: the next minute
    EXPECT_EQ(beforeMinute[0].segmentId, beforeMinute[1].segmentId);
    EXPECT_NE(afterMinute[0].segmentId, beforeMinute[1].segmentId);
    EXPECT_EQ(afterMinute[0].edit.sequence, 1);
    EXPECT_EQ(afterMinute[0].reason, QStringLiteral("连续编辑"));
    EXPECT_EQ(afterMinute[1].segmentId, afterMinute[0].segmentId);

    // A paste of 65536 units changes 131072 bytes: the segment takes no further step.
    now += 10;
    text += QString(65536, QChar(u'贴'));
    const auto paste = capture.capture(QStringLiteral("第一章"), bodyValue(text), true, false);
    ASSERT_TRUE(paste);
    EXPECT_EQ(paste->segmentId, afterMinute[0].segmentId);
    const QList<ReplayWrite> next = type(1, 10);
    EXPECT_NE(next[0].segmentId, paste->segmentId);
}

TEST_F(ReplayCaptureTest, CompositionRecordsNothingUntilItsCommitMakesOneStep)
{
    type(2);
    const QString base = text;
    const TextEditingValue composing[] = {
        bodyValue(base + QStringLiteral("z"), -2, 2, 3),
        bodyValue(base + QStringLiteral("zh"), -2, 2, 4),
        bodyValue(base + QStringLiteral("zhong"), -2, 2, 7),
        bodyValue(base + QStringLiteral("中"), -2, 2, 3),
    };
    for (const TextEditingValue &value : composing)
        EXPECT_FALSE(capture.capture(QStringLiteral("第一章"), value, true, false));
    // A title under composition records nothing either.
    EXPECT_FALSE(capture.capture(QStringLiteral("第一章x"), bodyValue(base), true, true));

    now += 100;
    const auto committed = capture.capture(QStringLiteral("第一章"), bodyValue(base + QStringLiteral("中文")), true, false);
    ASSERT_TRUE(committed);
    EXPECT_EQ(committed->edit.start, 2);
    EXPECT_TRUE(committed->edit.removed.isEmpty());
    EXPECT_EQ(committed->edit.inserted, QStringLiteral("中文"));
    EXPECT_FALSE(committed->baseline); // inside its segment: the step alone
    EXPECT_EQ(capture.frame()->content, base + QStringLiteral("中文"));
    EXPECT_EQ(committed->edit.sequence, 3);
}

TEST_F(ReplayCaptureTest, ACaretMoveMakesNoStepButTheNextStepStartsFromIt)
{
    type(5);
    const qint64 before = capture.frame()->time;
    now += 500;
    EXPECT_FALSE(capture.capture(QStringLiteral("第一章"), bodyValue(text, 1), true, false));
    EXPECT_EQ(capture.frame()->caretOffset, 1);
    EXPECT_EQ(capture.frame()->time, before);
    // Without a caret the moved one stays.
    EXPECT_FALSE(capture.capture(QStringLiteral("第一章"), bodyValue(text, -1), true, false));
    EXPECT_EQ(capture.frame()->caretOffset, 1);

    now += 100;
    text.insert(1, QChar(u'插'));
    const auto step = capture.capture(QStringLiteral("第一章"), bodyValue(text, 2), true, false);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->edit.caretBefore, 1);
    EXPECT_EQ(step->edit.caretAfter, 2);
    EXPECT_EQ(step->edit.start, 1);
    EXPECT_EQ(step->edit.time, now);
}

TEST_F(ReplayCaptureTest, AHeldCaptureFollowsTheTextAndTheNextStepOpensASegment)
{
    const QList<ReplayWrite> first = type(3);
    text += QStringLiteral("不记");
    EXPECT_FALSE(capture.capture(QStringLiteral("第一章"), bodyValue(text), false, false));
    EXPECT_EQ(capture.reason(), QStringLiteral("重新开启记录"));
    EXPECT_EQ(capture.frame()->content, text);
    EXPECT_FALSE(capture.segmentId());

    capture.breakSegment(ReplayReason::kSettingsChanged);
    const QList<ReplayWrite> after = type(1);
    EXPECT_NE(after[0].segmentId, first[0].segmentId);
    EXPECT_EQ(after[0].reason, QStringLiteral("设置变更后开始"));
    EXPECT_EQ(after[0].edit.sequence, 1);
    // The step is against the text as it was while held, not as last recorded.
    EXPECT_EQ(after[0].edit.inserted, QStringLiteral("字"));
    ASSERT_TRUE(after[0].baseline);
    EXPECT_EQ(after[0].baseline->content, text.chopped(1));

    // Nothing is captured without a chapter.
    capture.reset(std::nullopt, QString(), QString(), 0, ReplayReason::kTextUpdated);
    EXPECT_TRUE(type(1).isEmpty());
}

namespace {

QString randomBody(std::mt19937 &rng, int units)
{
    static const QStringList pieces = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("\n"),
                                       QString::fromUtf8("中"), QString(QChar(0x3000)),
                                       QString::fromUtf8("\xF0\x9F\x98\x80"), QStringLiteral("aa")};
    QString out;
    while (out.size() < units) out += pieces[rng() % pieces.size()];
    return out;
}

} // namespace

// A body changed in place reaches the capture as its change alone (the capture let go of
// the old body first): the steps, baselines, frames and segments are those the whole
// texts give, edits beside and inside surrogate pairs included.
TEST(ReplayCaptureChange, ChangesGiveTheStepsOfWholeTexts)
{
    std::mt19937 rng(147);
    qint64 now = kMinuteStart;
    ReplayCapture whole([&] { return now; });
    ReplayCapture ranged([&] { return now; });
    QString text = randomBody(rng, 300);
    const QString title = QStringLiteral("第一章");
    whole.reset(QStringLiteral("c1"), title, text, 0, ReplayReason::kTextUpdated);
    ranged.reset(QStringLiteral("c1"), title, text, 0, ReplayReason::kTextUpdated);
    int steps = 0, segments = 0;
    for (int round = 0; round < 1500; ++round) {
        now += qint64(rng() % 2000);
        const int from = int(rng() % (text.size() + 1));
        const int to = std::min<int>(int(text.size()), from + int(rng() % 3));
        const QString inserted = randomBody(rng, int(rng() % 3));
        QString next = text;
        next.replace(from, to - from, inserted);
        if (next == text) continue;
        // The change as the editor publishes it: the common prefix and suffix left out.
        qsizetype prefix = 0;
        const qsizetype shortest = std::min(text.size(), next.size());
        while (prefix < shortest && text[prefix] == next[prefix]) ++prefix;
        qsizetype suffix = 0;
        while (suffix < shortest - prefix && text[text.size() - 1 - suffix] == next[next.size() - 1 - suffix]) ++suffix;
        const ReplayBodyChange change{prefix, text.size() - suffix, next.size() - suffix,
                                      text.mid(prefix, text.size() - suffix - prefix)};
        const TextEditingValue value = bodyValue(next, rng() % 5 == 0 ? -1 : int(rng() % (next.size() + 1)));
        SCOPED_TRACE("round " + std::to_string(round));

        const auto a = whole.capture(title, value, true, false);
        ranged.releaseBody();
        EXPECT_FALSE(ranged.holdsBody());
        const auto b = ranged.captureChange(title, value, change, true, false);
        ASSERT_EQ(a.has_value(), b.has_value());
        if (a) {
            ++steps;
            EXPECT_EQ(a->edit, b->edit);
            EXPECT_EQ(a->reason, b->reason);
            EXPECT_EQ(a->baseline, b->baseline);
            if (a->baseline) ++segments;
        }
        EXPECT_TRUE(ranged.holdsBody());
        EXPECT_EQ(whole.frame(), ranged.frame());
        EXPECT_EQ(whole.stepCount(), ranged.stepCount());
        text = next;
    }
    EXPECT_GT(steps, 1000);
    EXPECT_GT(segments, 5) << "segments opened along the way";
}

// A capture that let go of its body and then gets a plain state has nothing to compare
// with: it starts over from that state, so no step is made against an empty body.
TEST(ReplayCaptureChange, APlainStateAfterLettingGoStartsOver)
{
    qint64 now = kMinuteStart;
    ReplayCapture capture([&] { return now; });
    capture.reset(QStringLiteral("c1"), QStringLiteral("题"), QStringLiteral("甲乙丙"), 3, ReplayReason::kTextUpdated);
    capture.releaseBody();
    now += 100;
    EXPECT_FALSE(capture.capture(QStringLiteral("题"), bodyValue(QStringLiteral("甲乙丙丁")), true, false));
    ASSERT_TRUE(capture.frame());
    EXPECT_EQ(capture.frame()->content, QStringLiteral("甲乙丙丁"));
    now += 100;
    const auto write = capture.capture(QStringLiteral("题"), bodyValue(QStringLiteral("甲乙丙丁戊")), true, false);
    ASSERT_TRUE(write);
    ASSERT_TRUE(write->baseline) << "the next step opens a segment from the state taken";
    EXPECT_EQ(write->baseline->content, QStringLiteral("甲乙丙丁"));
    EXPECT_EQ(write->edit.inserted, QStringLiteral("戊"));
}

// Recording held (switched off, a settings change) while the body changes in place: the
// state follows the body without rebuilding the old one, and the next step opens a
// segment from it, as a plain capture does.
TEST(ReplayCaptureChange, AHeldChangeFollowsTheBodyAndTheNextStepOpensASegment)
{
    qint64 now = kMinuteStart;
    ReplayCapture capture([&] { return now; });
    capture.reset(QStringLiteral("c1"), QStringLiteral("题"), QStringLiteral("甲乙丙"), 3, ReplayReason::kTextUpdated);
    capture.releaseBody();
    now += 100;
    EXPECT_FALSE(capture.captureChange(QStringLiteral("题"), bodyValue(QStringLiteral("甲乙丙丁")),
                                       ReplayBodyChange{3, 3, 4, QString()}, false, false));
    EXPECT_TRUE(capture.holdsBody());
    EXPECT_EQ(capture.frame()->content, QStringLiteral("甲乙丙丁"));
    now += 100;
    capture.releaseBody();
    const auto write = capture.captureChange(QStringLiteral("题"), bodyValue(QStringLiteral("甲乙丙丁戊")),
                                             ReplayBodyChange{4, 4, 5, QString()}, true, false);
    ASSERT_TRUE(write);
    ASSERT_TRUE(write->baseline);
    EXPECT_EQ(write->baseline->content, QStringLiteral("甲乙丙丁"));
    EXPECT_EQ(write->reason, ReplayReason::kHeld.toString());
    EXPECT_EQ(write->edit.inserted, QStringLiteral("戊"));
}
