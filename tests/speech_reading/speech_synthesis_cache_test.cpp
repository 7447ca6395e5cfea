// The synthesis cache: bindings, shared syntheses, retention and eviction.

#include "data/speech/speech_synthesis_cache.h"

#include "running_task.h"
#include "speech_clips.h"
#include "test_env.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

namespace {

using speechtest::messageOf;
using speechtest::wavOfMs;

// A synthesis the test finishes by hand.
struct HeldSynthesis {
    int calls = 0;
    // One completer per sentence index, through which the test delivers the bytes with
    // held[index].complete().
    QHash<int, core::Completer<QByteArray>> held;
    // The validity check handed to each call, kept so that a test can ask later whether that work
    // is still wanted.
    QList<SpeechSynthesisCache::StillCurrent> checks;

    SpeechSynthesisCache::Synthesize at(int index)
    {
        return [this, index](SpeechSynthesisCache::StillCurrent current) -> QCoro::Task<QByteArray> {
            ++calls;
            checks.append(current);
            // Stored before the wait, because the test completes the copy in the map while the
            // coroutine waits on this one; both stand for the same result.
            auto completer = held.value(index);
            held.insert(index, completer);
            QByteArray bytes = co_await completer;
            co_return bytes;
        };
    }
};

// Finishes without ever suspending, so a read built on it is done as soon as it has been started.
// `calls` may be null; otherwise it must outlive the read.
SpeechSynthesisCache::Synthesize immediate(QByteArray bytes, int *calls = nullptr)
{
    return [bytes, calls](SpeechSynthesisCache::StillCurrent) -> QCoro::Task<QByteArray> {
        if (calls) ++*calls;
        co_return bytes;
    };
}

class SynthesisCacheTest : public ::testing::Test {
protected:
    void SetUp() override { vt = testenv::VirtualTime::install(); }
    std::shared_ptr<testenv::VirtualTime> vt;
    SpeechSynthesisCache cache;
};

TEST_F(SynthesisCacheTest, BindingKeepsOrClearsTheClips)
{
    struct Case {
        const char *name;
        SpeechSynthesisKey second;
        bool kept;
    };
    const QString text = QStringLiteral("第一句。第二句。");
    const QList<Case> cases = {
        {"the same key", {QStringLiteral("local:abc:1"), 1.0, text, {}}, true},
        {"another speed", {QStringLiteral("local:abc:1"), 1.25, text, {}}, false},
        {"another voice", {QStringLiteral("local:abc:2"), 1.0, text, {}}, false},
        {"another text of the same length", {QStringLiteral("local:abc:1"), 1.0, QStringLiteral("第一句。第三句。"), {}}, false},
        {"a longer text", {QStringLiteral("local:abc:1"), 1.0, text + QStringLiteral("又"), {}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new cache for every case, so that the first bind always yields generation 1.
        SpeechSynthesisCache local;
        local.bind({QStringLiteral("local:abc:1"), 1.0, text, {}});
        // Holding the policy makes the comparison below one of identity: a kept binding returns
        // the same object, a changed one a new policy without the old measurements.
        auto before = local.policy();
        testenv::Running<QByteArray> reading(local.read(0, immediate(wavOfMs(100))));
        ASSERT_TRUE(reading.done());
        ASSERT_TRUE(local.contains(0));
        local.bind(c.second);
        EXPECT_EQ(local.contains(0), c.kept);
        EXPECT_EQ(local.policy() == before, c.kept);
        EXPECT_EQ(local.generation() == 1, c.kept);
    }
}

TEST_F(SynthesisCacheTest, TextRevisionsStandForTheText)
{
    const QString text = QStringLiteral("一。");
    SpeechSynthesisCache local;
    local.bind({QStringLiteral("v"), 1.0, text, 7});
    testenv::Running<QByteArray> reading(local.read(0, immediate(wavOfMs(100))));
    local.bind({QStringLiteral("v"), 1.0, text, 7});
    EXPECT_TRUE(local.contains(0));
    // The text is the same as before and just the revision differs, yet the clip is dropped: where
    // revisions are given, they decide.
    local.bind({QStringLiteral("v"), 1.0, text, 8});
    EXPECT_FALSE(local.contains(0));
}

TEST_F(SynthesisCacheTest, ReadersOfOneSentenceShareOneSynthesis)
{
    HeldSynthesis synthesis;
    testenv::Running<QByteArray> first(cache.read(3, synthesis.at(3)));
    // Sentence 3 is still being made, so this read joins the pending work instead of calling its
    // own synthesis.
    testenv::Running<QByteArray> second(cache.read(3, synthesis.at(3)));
    EXPECT_EQ(synthesis.calls, 1);
    EXPECT_TRUE(cache.isPending(3));
    const QByteArray clip = wavOfMs(200);
    synthesis.held[3].complete(clip);
    ASSERT_TRUE(first.done() && second.done());
    EXPECT_EQ(first.value(), clip);
    EXPECT_EQ(second.value(), clip);
    EXPECT_FALSE(cache.isPending(3));
    // Stored: a later read synthesises nothing.
    testenv::Running<QByteArray> third(cache.read(3, synthesis.at(3)));
    ASSERT_TRUE(third.done());
    EXPECT_EQ(third.value(), clip);
    EXPECT_EQ(synthesis.calls, 1);
    EXPECT_EQ(cache.bytes(), clip.size());
    // Three reads, but one synthesis and therefore one measurement in the policy.
    EXPECT_EQ(cache.policy()->segments(), 1);
}

TEST_F(SynthesisCacheTest, ClipsBehindTheRetainIndexAreReturnedButNotKept)
{
    // The temporary reader may go at once because an immediate synthesis has already stored its
    // clip by then.
    for (int i = 8; i < 12; ++i) testenv::Running<QByteArray>(cache.read(i, immediate(wavOfMs(50))));
    cache.retainFrom(10);
    EXPECT_FALSE(cache.contains(8));
    EXPECT_FALSE(cache.contains(9));
    EXPECT_TRUE(cache.contains(10));
    EXPECT_EQ(cache.retainIndex(), 10);

    int calls = 0;
    // Sentence 9 lies before the retain index 10. The caller still gets the audio, but storing it
    // would bring back what retainFrom() has just removed.
    testenv::Running<QByteArray> behind(cache.read(9, immediate(wavOfMs(50), &calls)));
    ASSERT_TRUE(behind.done());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(behind.value().isEmpty());
    EXPECT_FALSE(cache.contains(9));
    EXPECT_EQ(cache.size(), 2);
    EXPECT_EQ(cache.bytes(), 2 * wavOfMs(50).size());
}

TEST_F(SynthesisCacheTest, MoreThan128ClipsDropTheFurthestAhead)
{
    const QByteArray clip = wavOfMs(10);
    // Reading backwards makes every new clip nearer than those stored. With index 1 there are 129
    // clips and 129 is dropped; with index 0, 128 goes.
    for (int i = 129; i >= 0; --i) testenv::Running<QByteArray>(cache.read(i, immediate(clip)));
    EXPECT_EQ(cache.size(), 128);
    EXPECT_TRUE(cache.contains(0));
    EXPECT_TRUE(cache.contains(127));
    EXPECT_FALSE(cache.contains(128));
    EXPECT_FALSE(cache.contains(129));
    EXPECT_EQ(cache.bytes(), 128 * clip.size());
}

TEST_F(SynthesisCacheTest, MoreThanEightMebibytesDropTheFurthestAhead)
{
    const QByteArray big = wavOfMs(60'000); // 2.88 MB
    // Two clips take about 5.76 MB and fit, three about 8.64 MB and do not. Index 5 is neither the
    // oldest nor the newest entry, so its removal shows that distance decides.
    for (int i : {0, 5, 2}) testenv::Running<QByteArray>(cache.read(i, immediate(big)));
    EXPECT_TRUE(cache.contains(0));
    EXPECT_TRUE(cache.contains(2));
    EXPECT_FALSE(cache.contains(5));
    const QByteArray huge = wavOfMs(180'000); // over 8 MiB: returned, never kept
    testenv::Running<QByteArray> reading(cache.read(7, immediate(huge)));
    ASSERT_TRUE(reading.done());
    EXPECT_EQ(reading.value().size(), huge.size());
    EXPECT_FALSE(cache.contains(7));
    // The oversized clip has not pushed out the two stored ones to make room for itself.
    EXPECT_EQ(cache.bytes(), 2 * big.size());
}

TEST_F(SynthesisCacheTest, AFailureLeavesNothing)
{
    struct Case {
        const char *name;
        SpeechSynthesisCache::Synthesize synthesize;
        QString message;
    };
    const QList<Case> cases = {
        {"a failed future",
         [](SpeechSynthesisCache::StillCurrent) -> QCoro::Task<QByteArray> {
             throw std::runtime_error("模型运行失败");
             // Not reached, but the co_return turns the lambda into a coroutine, so the exception
             // ends up in the task. The lambda of the next case has no such keyword and throws
             // from the call itself, before there is a task.
             co_return QByteArray();
         },
         QStringLiteral("模型运行失败")},
        {"a callback that throws at once",
         [](SpeechSynthesisCache::StillCurrent) -> QCoro::Task<QByteArray> { throw std::runtime_error("同步失败"); },
         QStringLiteral("同步失败")},
        {"bytes without a WAV duration", immediate(QByteArray("RIFF....WAVE")),
         QStringLiteral("离线音频格式异常，请重新尝试")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SpeechSynthesisCache local;
        testenv::Running<QByteArray> reading(local.read(4, c.synthesize));
        ASSERT_TRUE(reading.done());
        ASSERT_TRUE(reading.failed());
        EXPECT_EQ(messageOf(reading.error()), c.message);
        EXPECT_FALSE(local.contains(4));
        // A pending entry left behind would make the later read below join the failed work instead
        // of starting again.
        EXPECT_FALSE(local.isPending(4));
        EXPECT_EQ(local.bytes(), 0);
        EXPECT_EQ(local.policy()->segments(), 0);
        // A later read synthesises again.
        int calls = 0;
        testenv::Running<QByteArray> again(local.read(4, immediate(wavOfMs(20), &calls)));
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(local.contains(4));
    }
}

TEST_F(SynthesisCacheTest, WorkOfAClearedBindingStoresNothing)
{
    HeldSynthesis synthesis;
    cache.bind({QStringLiteral("v"), 1.0, QStringLiteral("一。"), {}});
    testenv::Running<QByteArray> old(cache.read(0, synthesis.at(0)));
    ASSERT_EQ(synthesis.checks.size(), 1);
    EXPECT_TRUE(synthesis.checks[0]());
    // Only the speed differs, which is enough to clear the binding and to turn the check held by
    // the running synthesis false.
    cache.bind({QStringLiteral("v"), 2.0, QStringLiteral("一。"), {}});
    EXPECT_FALSE(synthesis.checks[0]());
    // The new binding's read of the same index starts its own synthesis.
    HeldSynthesis fresh;
    testenv::Running<QByteArray> current(cache.read(0, fresh.at(0)));
    EXPECT_EQ(fresh.calls, 1);
    // The old work ends after the rebind. Its reader still receives the bytes, but they must
    // neither be stored under the new binding nor remove the entry of the newer synthesis for the
    // same index.
    synthesis.held[0].complete(wavOfMs(100));
    ASSERT_TRUE(old.done());
    EXPECT_FALSE(old.failed());
    EXPECT_FALSE(cache.contains(0));
    EXPECT_TRUE(cache.isPending(0)); // the newer entry stays
    fresh.held[0].complete(wavOfMs(300));
    ASSERT_TRUE(current.done());
    EXPECT_TRUE(cache.contains(0));
    // The two clips differ in length, so the byte count shows that the 300 ms clip was stored and
    // the 100 ms one was not.
    EXPECT_EQ(cache.bytes(), wavOfMs(300).size());
}

} // namespace
