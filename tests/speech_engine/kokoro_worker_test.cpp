// The synthesis worker: requests through its own thread (and inline) against the real
// runtime with the echo model, which answers each chunk's ids as samples.

#include "await.h"
#include "speech_model_dir.h"

#include "data/speech/kokoro_worker.h"
#include "vrek_onnxruntime/kokoro_engine.h"
#include "vrek_onnxruntime/speech_audio.h"
#include "vrek_onnxruntime/speech_error.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using vrek::KokoroEngine;
using vrek::SpeechAudio;
using vrek::SpeechError;
using vrek::SpeechErrorKind;

// Runs the task to its end and returns the message of the SpeechError it threw, or an empty string
// when it succeeded. Other exception types pass through and fail the test. `kind` is written only
// on failure, so after a success it still holds the value of an earlier call.
template<typename T>
QString failureOf(QCoro::Task<T> &&task, SpeechErrorKind *kind = nullptr)
{
    try {
        testenv::await(std::move(task));
    } catch (const SpeechError &e) {
        if (kind) *kind = e.kind();
        return e.message();
    }
    return QString();
}

TEST(KokoroEngine, MaxTokensFollowTheSpeed)
{
    // The expected values follow 64 tokens per unit of speed, rounded to a whole number and capped
    // at 96: 0.7 * 64 = 44.8 gives 45, 1.5 * 64 = 96 reaches the cap, and 2.0 * 64 = 128 is cut to
    // it.
    const struct {
        double speed;
        int maxTokens;
    } cases[] = {{0.5, 32}, {0.7, 45}, {1.0, 64}, {1.25, 80}, {1.5, 96}, {2.0, 96}};
    for (const auto &c : cases) EXPECT_EQ(KokoroEngine::maxTokensForSpeed(c.speed), c.maxTokens) << c.speed;
}

// Each test runs once per worker mode, so the expectations must hold both with a thread of its own
// and inline.
class KokoroWorkerTest : public testing::TestWithParam<core::SerialWorker::Mode> {
protected:
    void SetUp() override { m_root = testenv::testRoot(); }
    QString m_root;
};

TEST_P(KokoroWorkerTest, WarmsUpAndChecksTheVoiceAndTheSpeed)
{
    SORV_REQUIRE_ONNX_RUNTIME();
    const QString dir = speechtest::modelDir(m_root, "voice");
    KokoroWorker worker(GetParam());
    testenv::await(worker.warmUp(dir));

    // Voice 102 is accepted here while 103 and -1 are refused below, which pins the valid numbers
    // to 0 through 102.
    const QByteArray wav = testenv::await(worker.synthesize(dir, QStringLiteral("你好"), 102, 1.0));
    ASSERT_TRUE(SpeechAudio::duration(wav).has_value());
    SpeechErrorKind kind{};
    EXPECT_EQ(failureOf(worker.synthesize(dir, QStringLiteral("你好"), 103, 1.0), &kind), QStringLiteral("音色编号错误"));
    EXPECT_EQ(kind, SpeechErrorKind::Format);
    EXPECT_EQ(failureOf(worker.synthesize(dir, QStringLiteral("你好"), -1, 1.0)), QStringLiteral("音色编号错误"));
    EXPECT_EQ(failureOf(worker.synthesize(dir, QStringLiteral("你好"), 0, 2.5), &kind), QStringLiteral("朗读语速不正确"));
    EXPECT_EQ(kind, SpeechErrorKind::Argument);
    // NaN compares false with both ends of a range, so a check that only looks for too small or
    // too large would let it through. It needs a case of its own.
    EXPECT_EQ(failureOf(worker.synthesize(dir, QStringLiteral("你好"), 0, std::nan(""))), QStringLiteral("朗读语速不正确"));
    // The front end's failures come back the same way, and the worker goes on.
    EXPECT_EQ(failureOf(worker.synthesize(dir, QStringLiteral("()"), 0, 1.0)), QStringLiteral("这段内容没有可朗读的文字"));
    EXPECT_TRUE(SpeechAudio::duration(testenv::await(worker.synthesize(dir, QStringLiteral("世界"), 0, 1.0))));
    testenv::await(worker.close());
}

TEST_P(KokoroWorkerTest, AVoiceTableOfTheWrongLengthFailsAndTheNextRequestLoadsAgain)
{
    SORV_REQUIRE_ONNX_RUNTIME();
    const QString dir = speechtest::modelDir(m_root, "voice");
    // Replaces the table modelDir() wrote with one 1024 bytes short; the model and the lexicons
    // stay usable.
    speechtest::writeVoices(dir, KokoroEngine::kVoicesBytes - 1024);
    KokoroWorker worker(GetParam());
    EXPECT_EQ(failureOf(worker.warmUp(dir)), QStringLiteral("音色文件长度错误"));
    // The second request reports the length again, so the failed warm-up left nothing behind that
    // counts as loaded. After the table is rewritten the same worker succeeds.
    EXPECT_EQ(failureOf(worker.synthesize(dir, QStringLiteral("你好"), 0, 1.0)), QStringLiteral("音色文件长度错误"));
    speechtest::writeVoices(dir);
    EXPECT_TRUE(SpeechAudio::duration(testenv::await(worker.synthesize(dir, QStringLiteral("你好"), 0, 1.0))));
    // A directory the runtime cannot load fails only its own requests.
    const QString broken = speechtest::modelDir(m_root, "broken");
    speechtest::writeText(broken + "/model.int8.onnx", QStringLiteral("not a model"));
    // Only the prefix is compared, because the rest of the message is not fixed by this test.
    EXPECT_TRUE(failureOf(worker.warmUp(broken)).startsWith(QStringLiteral("本机模型运行失败：")));
    EXPECT_TRUE(SpeechAudio::duration(testenv::await(worker.synthesize(dir, QStringLiteral("你好"), 0, 1.0))));
    testenv::await(worker.close());
}

TEST_P(KokoroWorkerTest, ChunksJoinIntoOneWave)
{
    SORV_REQUIRE_ONNX_RUNTIME();
    const QString dir = speechtest::modelDir(m_root, "voice");
    KokoroWorker worker(GetParam());
    // At speed 0.5 (32 tokens a chunk) four entries of 10 ids and a fifth make three chunks:
    // [甲乙丙] [丁甲乙] [丙]; the echo model answers n + 2 samples for n ids.
    const QByteArray wav = testenv::await(worker.synthesize(dir, QStringLiteral("甲乙丙丁甲乙丙"), 0, 0.5));
    const auto layout = SpeechAudio::readWave(wav);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->sampleRate, 24000);
    EXPECT_EQ(layout->channels, 1);
    EXPECT_EQ(layout->bitsPerSample, 16);
    // The chunks hold 30, 30 and 10 ids, so the model answers 32, 32 and 12 samples. That is 76
    // samples of 2 bytes, 152 bytes of data and 196 with the header.
    EXPECT_EQ(layout->dataLength, 2 * (32 + 32 + 12));
    EXPECT_EQ(wav.size(), 44 + layout->dataLength);
    testenv::await(worker.close());
}

TEST_P(KokoroWorkerTest, CloseWaitsForTheRequestsMadeAndThenRefusesMore)
{
    SORV_REQUIRE_ONNX_RUNTIME();
    const QString dir = speechtest::modelDir(m_root, "voice");
    KokoroWorker worker(GetParam());
    std::vector<std::optional<QByteArray>> answers(3);
    // A QCoro task starts running when it is called, so synthesize() has been called by the time
    // ask() returns. The texts are passed by value to live in the coroutine's frame, and `answers`
    // has its full size beforehand so that the pointers into it stay valid.
    auto ask = [](KokoroWorker *w, QString dir, QString text, std::optional<QByteArray> *out) -> QCoro::Task<> {
        auto task = w->synthesize(dir, text, 1, 1.0);
        *out = co_await std::move(task);
    };
    auto a = ask(&worker, dir, QStringLiteral("你好"), &answers[0]);
    auto b = ask(&worker, dir, QStringLiteral("世界"), &answers[1]);
    auto c = ask(&worker, dir, QStringLiteral("甲乙"), &answers[2]);
    // None of the three requests is awaited directly. Their answers must be in place once close()
    // finishes, which shows that it waits for them.
    testenv::await(worker.close());
    for (const auto &answer : answers) {
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(SpeechAudio::duration(*answer));
    }
    EXPECT_TRUE(worker.isClosed());
    SpeechErrorKind kind{};
    EXPECT_EQ(failureOf(worker.synthesize(dir, QStringLiteral("你好"), 0, 1.0), &kind), QStringLiteral("朗读已关闭"));
    EXPECT_EQ(kind, SpeechErrorKind::State);
    EXPECT_EQ(failureOf(worker.warmUp(dir)), QStringLiteral("朗读已关闭"));
    testenv::await(worker.close()); // again: the same, finished
    // Checked while the worker is still in scope, so the runtime objects must be released by
    // close() and not by the destructor.
    EXPECT_EQ(vrek::KokoroSession::liveRuntimeObjects(), 0);
}

TEST_P(KokoroWorkerTest, AWorkerNeverUsedClosesAtOnce)
{
    // Needs no ONNX Runtime and no model directory: the closed state is reported before the path
    // "/nowhere" matters.
    KokoroWorker worker(GetParam());
    testenv::await(worker.close());
    EXPECT_EQ(failureOf(worker.synthesize(QStringLiteral("/nowhere"), QStringLiteral("你好"), 0, 1.0)),
              QStringLiteral("朗读已关闭"));
}

INSTANTIATE_TEST_SUITE_P(Modes, KokoroWorkerTest,
                         testing::Values(core::SerialWorker::Mode::Thread, core::SerialWorker::Mode::Inline),
                         [](const testing::TestParamInfo<core::SerialWorker::Mode> &info) {
                             // Supplies the suffix of the test name, as in
                             // Modes/KokoroWorkerTest.ChunksJoinIntoOneWave/Thread. GoogleTest
                             // requires these suffixes to be unique and free of spaces and dashes.
                             return info.param == core::SerialWorker::Mode::Thread ? "Thread" : "Inline";
                         });

} // namespace
