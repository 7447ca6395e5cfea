// Offline playback over fake platform players in virtual time: the producer, the two
// alternating players, the logs and the run's temporary folder.

#include "data/speech/speech_offline_playback.h"

#include "fake_audio_player.h"
#include "log_capture.h"
#include "running_task.h"
#include "speech_clips.h"
#include "test_env.h"
#include "virtual_time.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using speechtest::messageOf;
using speechtest::ScriptedSynthesis;

// Runs a playback against fake players with a scripted synthesis. `waiting` and `playing` record
// its callbacks, `audio` what the players were told to do, and `logs` the lines written meanwhile.
class OfflinePlaybackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        logs = std::make_unique<testenv::LogCapture>();
        vt = testenv::VirtualTime::install();
        audio = FakeAudioPlayer::install();
        directory = testenv::testRoot() + QStringLiteral("/speech-runs");
    }

    std::shared_ptr<SpeechOfflinePlayback> make(int count, int startIndex)
    {
        SpeechOfflinePlayback::Options options;
        options.directory = directory;
        options.count = count;
        options.startIndex = startIndex;
        // The policy is shared with the playback, so a test can feed it measurements beforehand
        // and read the underruns afterwards.
        options.policy = policy;
        // The lambdas read the fixture's members when they are called, so `synthesis` may be set
        // up before or after make(), as long as play() has not begun.
        options.load = [this](int index) { return synthesis.load(index); };
        options.isActive = [this] { return active; };
        options.onWaiting = [this](int index) { waiting.append(index); };
        options.onPlaying = [this](int index) {
            playing.append(index);
            // Notes whether the ready line was already logged at the moment of the callback; a
            // check after the run could not show that order.
            readyBeforePlaying.append(logs->contains(QStringLiteral("[speech] ready startupMs=")));
        };
        return SpeechOfflinePlayback::create(options);
    }

    // Each run makes a folder with this prefix, so an empty list after a run means that it cleaned
    // up.
    QStringList runFolders() const
    {
        return QDir(directory).entryList(QStringList{QStringLiteral("vrek-speech-buffer-*")}, QDir::Dirs);
    }

    std::unique_ptr<testenv::LogCapture> logs;
    std::shared_ptr<testenv::VirtualTime> vt;
    std::shared_ptr<FakeAudioLog> audio;
    std::shared_ptr<SpeechBufferPolicy> policy = std::make_shared<SpeechBufferPolicy>();
    ScriptedSynthesis synthesis;
    QString directory;
    bool active = true;
    QList<int> waiting;
    QList<int> playing;
    QList<bool> readyBeforePlaying;
};

TEST_F(OfflinePlaybackTest, ARunFromTheLastSentencePlaysOneClip)
{
    // Starting at index 2 of 3 leaves one sentence. Clips are named after their sentence index,
    // hence 2.wav and not 0.wav.
    auto playback = make(3, 2);
    testenv::Running<void> run(playback->play());
    vt->advance(5000);
    ASSERT_TRUE(run.done());
    EXPECT_FALSE(run.failed());
    EXPECT_EQ(audio->playedFiles(), QStringList{QStringLiteral("2.wav")});
    EXPECT_EQ(playing, QList<int>{2});
    EXPECT_EQ(synthesis.calls, QList<int>{2});
    // Both alternating players are created even for a single clip, and both have to be released.
    EXPECT_EQ(audio->created, 2);
    EXPECT_EQ(audio->disposed, 2);
    EXPECT_TRUE(runFolders().isEmpty());
    EXPECT_TRUE(logs->contains(QStringLiteral("[speech] end segments=")));
}

TEST_F(OfflinePlaybackTest, AnInactiveRunTouchesNothing)
{
    active = false;
    auto playback = make(3, 0);
    testenv::Running<void> run(playback->play());
    vt->advance(1000);
    ASSERT_TRUE(run.done());
    EXPECT_FALSE(run.failed());
    EXPECT_EQ(audio->created, 0);
    EXPECT_TRUE(synthesis.calls.isEmpty());
    // The parent directory may be there already; what counts is that no run folder lies in it.
    EXPECT_FALSE(QDir(directory).exists() && !runFolders().isEmpty());
    EXPECT_TRUE(logs->matching(QStringLiteral("[speech]")).isEmpty());
    EXPECT_TRUE(waiting.isEmpty());
}

TEST_F(OfflinePlaybackTest, TheNextClipLoadsWhileTheFirstPlays)
{
    synthesis.clipMs = 5000;
    synthesis.delayMs = 500;
    auto playback = make(2, 0);
    testenv::Running<void> run(playback->play());

    // Both clips are made (1 s) and the first is playing.
    vt->advance(1000 + 2500);
    EXPECT_EQ(playing, QList<int>{0});
    // Two loads but one play: the second player has its clip loaded while the first is still
    // sounding, which keeps the change between sentences free of a gap.
    ASSERT_EQ(audio->loads.size(), 2);
    EXPECT_TRUE(audio->loads[1].endsWith(QStringLiteral("/1.wav")));
    EXPECT_EQ(audio->plays.size(), 1);
    EXPECT_EQ(readyBeforePlaying, QList<bool>{true});
    // The run's clips live in a folder of their own that only the owner can enter.
    ASSERT_EQ(runFolders().size(), 1);
    EXPECT_EQ(playback->tempDirectory(), directory + QLatin1Char('/') + runFolders()[0]);
    EXPECT_EQ(QFileInfo(playback->tempDirectory()).permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
              QFile::Permissions());

    vt->advance(10000);
    ASSERT_TRUE(run.done());
    EXPECT_FALSE(run.failed());
    EXPECT_EQ(audio->playedFiles(), (QStringList{QStringLiteral("0.wav"), QStringLiteral("1.wav")}));
    EXPECT_EQ(playing, (QList<int>{0, 1}));
    // The waiting callback comes once, before the first sentence; the second is ready in time and
    // causes none.
    EXPECT_EQ(waiting, QList<int>{0});
    EXPECT_FALSE(logs->contains(QStringLiteral("[speech] rebuffer")));
    EXPECT_FALSE(logs->contains(QStringLiteral("[speech] playerWait")));
    EXPECT_EQ(policy->segments(), 0); // the cache measures; the bare loader does not
    EXPECT_EQ(policy->underruns(), 0);
    EXPECT_TRUE(runFolders().isEmpty());
}

TEST_F(OfflinePlaybackTest, ASynthesisFailurePlaysWhatCameBeforeThenFails)
{
    // Sentences 0 and 1 are good and must be heard in full before the error ends the run.
    synthesis.failAt = {2};
    auto playback = make(4, 0);
    testenv::Running<void> run(playback->play());
    vt->advance(20000);
    ASSERT_TRUE(run.done());
    ASSERT_TRUE(run.failed());
    EXPECT_EQ(messageOf(run.error()), QStringLiteral("合成失败 2"));
    EXPECT_EQ(audio->playedFiles(), (QStringList{QStringLiteral("0.wav"), QStringLiteral("1.wav")}));
    // Production stops at the failure: index 3 is not requested.
    EXPECT_EQ(synthesis.calls, (QList<int>{0, 1, 2}));
    EXPECT_EQ(audio->disposed, 2);
    EXPECT_TRUE(runFolders().isEmpty());
}

TEST_F(OfflinePlaybackTest, ACancelDuringWarmUpPlaysNothing)
{
    // One synthesis takes 3 s, so the cancel at 1 s falls in the middle of the first.
    synthesis.delayMs = 3000;
    auto playback = make(5, 0);
    testenv::Running<void> run(playback->play());
    vt->advance(1000);
    EXPECT_EQ(runFolders().size(), 1);
    playback->cancel();
    // Time enough for the load under way to finish at 3 s. Its clip must not be played, and no
    // load of index 1 may follow.
    vt->advance(10000);
    ASSERT_TRUE(run.done());
    // A cancel ends the run normally; it is not reported as an error.
    EXPECT_FALSE(run.failed());
    EXPECT_TRUE(audio->plays.isEmpty());
    EXPECT_TRUE(playing.isEmpty());
    EXPECT_EQ(synthesis.calls, QList<int>{0});
    EXPECT_TRUE(runFolders().isEmpty());
}

TEST_F(OfflinePlaybackTest, APlayerThatNeverEndsFailsThirtySecondsAfterTheClip)
{
    audio->neverEnd = true;
    synthesis.clipMs = 5000;
    auto playback = make(1, 0);
    testenv::Running<void> run(playback->play());
    vt->advance(100); // synthesised; the clip starts
    ASSERT_EQ(playing, QList<int>{0});
    // The limit is the clip's 5000 ms plus 30000 ms from the start of playback. One millisecond
    // before it the run must still be waiting, and the next step passes it.
    vt->advance(5000 + 30000 - 1);
    EXPECT_FALSE(run.done());
    vt->advance(2);
    ASSERT_TRUE(run.done());
    ASSERT_TRUE(run.failed());
    EXPECT_EQ(messageOf(run.error()), PreparedSpeechPlayer::timeoutMessage());
    EXPECT_EQ(audio->disposed, 2);
    EXPECT_TRUE(runFolders().isEmpty());
}

TEST_F(OfflinePlaybackTest, AnUnderrunIsCountedAndLogged)
{
    // Clips of 1 s that take 2.5 s each to make: the third is not ready when the second ends.
    synthesis.clipMs = 1000;
    synthesis.delayMs = 2500;
    // The arguments are microseconds: 0.1 s of work for 3 s of audio.
    policy->observe(100'000, 3'000'000); // a fast first measurement keeps the start short
    auto playback = make(3, 0);
    testenv::Running<void> run(playback->play());
    // The clips are ready at 2.5, 5 and 7.5 s. If playback starts with two of them at 5 s, they
    // are used up at 7 s, half a second before the third arrives.
    vt->advance(20000);
    ASSERT_TRUE(run.done());
    // The streamed message is evaluated only when the check fails, so messageOf() is not called
    // with the empty error of a good run.
    EXPECT_FALSE(run.failed()) << messageOf(run.error()).toStdString();
    EXPECT_EQ(audio->playedFiles().size(), 3);
    // A lower bound, because the point of the test is that the underrun is noticed, not how often
    // it is counted.
    EXPECT_GE(policy->underruns(), 1);
    EXPECT_TRUE(logs->contains(QStringLiteral("[speech] rebuffer totalWaitMs=")));
    EXPECT_TRUE(runFolders().isEmpty());
}

TEST_F(OfflinePlaybackTest, StopReleasesThePlayersAndEndsTheRun)
{
    synthesis.clipMs = 5000;
    auto playback = make(4, 0);
    testenv::Running<void> run(playback->play());
    vt->advance(2000);
    ASSERT_EQ(playing, QList<int>{0});
    // stop() is a task of its own. When it is done, the run must have ended too, without an error
    // and with both players released.
    testenv::Running<void> stopping(playback->stop());
    vt->advance(100);
    ASSERT_TRUE(stopping.done());
    ASSERT_TRUE(run.done());
    EXPECT_FALSE(run.failed());
    EXPECT_EQ(audio->playing, 0);
    EXPECT_EQ(audio->disposed, 2);
    EXPECT_EQ(playing, QList<int>{0});
    EXPECT_TRUE(runFolders().isEmpty());
}

TEST_F(OfflinePlaybackTest, APlayerErrorFailsTheRun)
{
    // The slash makes the ending match the whole file name, so a name such as 11.wav would not be
    // hit.
    audio->failPlaySuffixes = {QStringLiteral("/1.wav")};
    auto playback = make(3, 0);
    testenv::Running<void> run(playback->play());
    vt->advance(10000);
    ASSERT_TRUE(run.done());
    ASSERT_TRUE(run.failed());
    EXPECT_EQ(messageOf(run.error()), QStringLiteral("fake playback failure"));
    // The failing clip is in the list because the fake logs a play before it fails; 2.wav is not
    // tried any more.
    EXPECT_EQ(audio->playedFiles(), (QStringList{QStringLiteral("0.wav"), QStringLiteral("1.wav")}));
    EXPECT_TRUE(runFolders().isEmpty());
}

TEST(SpeechAudioBuffer, StopsAtTheAheadDistanceAndGoesOnWhenTaken)
{
    auto vt = testenv::VirtualTime::install();
    ScriptedSynthesis synthesis;
    synthesis.clipMs = 10000;
    auto policy = std::make_shared<SpeechBufferPolicy>(); // 30 s ahead
    QList<int> ready;
    auto buffer = SpeechAudioBuffer::create(
        100, [&](int index, qint64, qint64) { ready.append(index); }, policy,
        [&](int index) { return synthesis.load(index); }, 0);
    testenv::Running<void> warming(buffer->warmUp());
    // At 100 ms a clip, 1000 ms would do for ten of them. That just three are queued comes from
    // the 30 s limit (3 * 10 s), not from lack of time.
    vt->advance(1000);
    ASSERT_TRUE(warming.done());
    EXPECT_EQ(buffer->queuedCount(), 3); // 30 s queued
    EXPECT_FALSE(buffer->isProducing());
    EXPECT_EQ(buffer->queuedDurationUs(), 30'000'000);

    // Taking a clip leaves 20 s in the queue, which is below the distance, so production starts
    // again and makes sentence 3.
    testenv::Running<std::optional<SpeechBufferedAudio>> taking(buffer->take());
    ASSERT_TRUE(taking.done());
    ASSERT_TRUE(taking.value().has_value());
    EXPECT_EQ(taking.value()->index, 0);
    EXPECT_TRUE(buffer->isProducing());
    vt->advance(1000);
    EXPECT_EQ(buffer->queuedCount(), 3);
    EXPECT_EQ(ready, (QList<int>{0, 1, 2, 3}));

    buffer->cancel();
    // After a cancel take() does not wait: it returns an empty optional at once, and the queue has
    // been emptied.
    testenv::Running<std::optional<SpeechBufferedAudio>> after(buffer->take());
    ASSERT_TRUE(after.done());
    EXPECT_FALSE(after.value().has_value());
    EXPECT_TRUE(buffer->isEmpty());
    EXPECT_EQ(buffer->queuedBytes(), 0);
}

TEST(SpeechAudioBuffer, BytesThatAreNoWaveFailTheNextTake)
{
    auto vt = testenv::VirtualTime::install();
    auto buffer = SpeechAudioBuffer::create(
        2, {}, std::make_shared<SpeechBufferPolicy>(),
        [](int) -> QCoro::Task<QByteArray> { co_return QByteArray("not a wave"); }, 0);
    // There was no warmUp() here; take() on its own is enough to get the first clip produced.
    testenv::Running<std::optional<SpeechBufferedAudio>> taking(buffer->take());
    vt->runPending();
    ASSERT_TRUE(taking.done());
    // The load itself succeeds. The error arises when the bytes are examined, and it reaches the
    // caller through the take that was waiting.
    ASSERT_TRUE(taking.failed());
    EXPECT_EQ(messageOf(taking.error()), QStringLiteral("离线音频格式异常，请重新尝试"));
}

} // namespace
