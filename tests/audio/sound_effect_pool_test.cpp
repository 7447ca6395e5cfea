// The sound effect pool with fake platform players in virtual time, the real asset copy
// out of the built-in resources and the real log.

#include "platform/audio/sound_effect_pool.h"
#include "platform/audio_util.h"

#include "await.h"
#include "fake_audio_player.h"
#include "log_capture.h"
#include "virtual_time.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Starts sounds on a pool of eight players and reads from the fakes' log which files, volumes and
// rates arrived, how many slots remain and which assets are blocked for a time. start() runs
// play() as a detached task and returns a flag that turns true when the task ends, whether the
// sound finished, failed or was dropped. settle() completes copies and posted work with the clock
// standing still; tests then call advance() to end sounds or reach a time limit. Asset names are
// relative to the assets folder.
const QString kPianoA = QStringLiteral("sounds/gangqin/A.wav");
const QString kPianoB = QStringLiteral("sounds/gangqin/B.wav");

class SoundEffectPoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        logs = std::make_unique<testenv::LogCapture>();
        vt = testenv::VirtualTime::install();
        audio = FakeAudioPlayer::install();
        pool = SoundEffectPool::create(SoundEffectPool::Options::named(QStringLiteral("测试音效"), 8));
    }

    // Starts a sound without waiting for it; reports when it has ended.
    std::shared_ptr<bool> start(const QString &asset, double volume = 1.0, double rate = 1.0)
    {
        // Shared by the task and the test, so the flag stays valid whichever of them finishes
        // first.
        auto ended = std::make_shared<bool>(false);
        // The lambda captures nothing and gets everything as parameters: those are copied into the
        // coroutine's frame, while captures would die with the temporary lambda at the end of this
        // statement. The pool parameter also keeps the pool alive until the sound ends.
        core::spawnDetached(
            [](std::shared_ptr<SoundEffectPool> pool, QString asset, double volume, double rate,
               std::shared_ptr<bool> ended) -> QCoro::Task<> {
                auto playing = pool->play(asset, volume, rate);
                co_await std::move(playing);
                *ended = true;
            }(pool, asset, volume, rate, ended),
            QStringLiteral("test"));
        return ended;
    }

    // Lets the asset copies (worker threads) and the posted work finish without moving time.
    void settle(const std::function<bool()> &done)
    {
        // On a timeout the fatal check leaves settle() only; the calling test carries on with its
        // next line.
        ASSERT_TRUE(testenv::waitUntil([&] {
            vt->advance(0);
            return done();
        }));
    }

    std::unique_ptr<testenv::LogCapture> logs;
    std::shared_ptr<testenv::VirtualTime> vt;
    std::shared_ptr<FakeAudioLog> audio;
    std::shared_ptr<SoundEffectPool> pool;
};

TEST_F(SoundEffectPoolTest, PlaysTheCopiedAssetToItsEndAndReusesThePlayerThatHoldsIt)
{
    auto ended = start(kPianoA);
    settle([&] { return audio->playing == 1; });
    ASSERT_EQ(audio->plays.size(), 1);
    const QString local = audio->plays.first().path;
    EXPECT_TRUE(local.endsWith(QStringLiteral("/assets/sounds/gangqin/A.wav")));
    EXPECT_EQ(QFileInfo(local).size(), QFileInfo(QStringLiteral(":/assets/") + kPianoA).size());
    EXPECT_FALSE(*ended);
    const qint64 length = FakeAudioPlayer::wavDurationMs(local);
    // Guards the steps around it: with a length of zero, advancing by it would prove nothing about
    // when the sound ends.
    ASSERT_GT(length, 50);
    vt->advance(length);
    EXPECT_TRUE(*ended);

    // B takes the idle player (which now holds B); A, while B plays, gets a second one.
    // Later, A goes to the player that still holds A.
    start(kPianoB);
    settle([&] { return audio->playing == 1; });
    start(kPianoA);
    settle([&] { return audio->playing == 2; });
    EXPECT_EQ(pool->slotCount(), 2);
    vt->advance(1000);
    // Counted once both players are idle, so the one holding A is free to be chosen and a needless
    // load would raise the number.
    const int loadsBefore = audio->loads.size();
    start(kPianoA);
    settle([&] { return audio->playing == 1; });
    EXPECT_EQ(audio->loads.size(), loadsBefore) << "the player holding A plays it without loading again";
}

TEST_F(SoundEffectPoolTest, DropsTheSoundWhenEveryPlayerIsBusy)
{
    audio->neverEnd = true;
    // The same asset eight times still needs eight players, since a busy player is not shared.
    // That fills the limit given to the pool in SetUp.
    for (int i = 0; i < 8; ++i) start(kPianoA);
    settle([&] { return audio->playing == 8; });
    auto ninth = start(kPianoB);
    // One run of the posted work has to be enough. The clock stands still and no player becomes
    // free, so a queued sound would leave the flag false.
    vt->runPending();
    EXPECT_TRUE(*ninth) << "dropped at once, never queued";
    EXPECT_EQ(audio->plays.size(), 8);
    EXPECT_EQ(audio->created, 8);
}

TEST_F(SoundEffectPoolTest, VolumeAndRateAreKeptInRange)
{
    struct Case {
        double volume;
        double rate;
        bool plays;
        double expectedVolume;
        double expectedRate;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A volume of zero, below zero or NaN plays nothing, and 4.0 is cut to 1.0. The rate is held
    // between 0.5 and 2.0, so 3.0 becomes 2.0 and 0.1 becomes 0.5, but NaN and infinity fall back
    // to 1.0 and not to the nearest limit.
    const Case cases[] = {
        {0.0, 1.0, false, 0, 0}, {-0.5, 1.0, false, 0, 0}, {nan, 1.0, false, 0, 0},
        {0.5, 3.0, true, 0.5, 2.0}, {1.0, 0.1, true, 1.0, 0.5}, {1.0, nan, true, 1.0, 1.0},
        {1.0, inf, true, 1.0, 1.0}, {4.0, 1.25, true, 1.0, 1.25},
    };
    for (const Case &c : cases) {
        const int before = audio->plays.size();
        auto ended = start(kPianoA, c.volume, c.rate);
        settle([&] { return *ended || audio->plays.size() > before; });
        // Twice the second that other tests allow for a sound, which leaves room for the case
        // played at half rate.
        vt->advance(2000);
        ASSERT_TRUE(*ended);
        if (!c.plays) {
            EXPECT_EQ(audio->plays.size(), before) << c.volume;
            // Nothing was added to the log, so last() would show the play of an earlier case.
            continue;
        }
        ASSERT_EQ(audio->plays.size(), before + 1) << c.volume << " " << c.rate;
        EXPECT_DOUBLE_EQ(audio->plays.last().volume, c.expectedVolume);
        EXPECT_DOUBLE_EQ(audio->plays.last().rate, c.expectedRate);
    }
}

TEST_F(SoundEffectPoolTest, AFailingAssetIsSkippedForThirtySecondsWithOneWarning)
{
    audio->failPlaySuffixes = {QStringLiteral("gangqin/A.wav")};
    auto first = start(kPianoA);
    settle([&] { return *first; });
    // The flag may turn true before the posted clean-up has run; the counts below need it done.
    vt->runPending();
    const QString warning = QStringLiteral("测试音效播放失败，暂时跳过该音效 asset=sounds/gangqin/A.wav");
    EXPECT_EQ(logs->matching(warning).size(), 1);
    EXPECT_EQ(audio->disposed, 1) << "the failed player is released";
    EXPECT_EQ(pool->slotCount(), 0) << "and its slot removed";

    // Within the cooldown nothing is tried; other sounds play.
    vt->advance(29000);
    start(kPianoA);
    start(kPianoB);
    settle([&] { return audio->playing == 1; });
    // The single A is the failed first attempt, which the fake logs too. The second start of A
    // left no entry.
    EXPECT_EQ(audio->playedFiles(), (QStringList{QStringLiteral("A.wav"), QStringLiteral("B.wav")}));

    // After it, the asset is tried again; it fails again, and the new window logs again.
    vt->advance(1000);
    auto again = start(kPianoA);
    settle([&] { return *again; });
    vt->runPending();
    EXPECT_EQ(audio->playedFiles().count(QStringLiteral("A.wav")), 2);
    EXPECT_EQ(logs->matching(warning).size(), 2);

    // A missing asset fails in the copy and is cooled down the same way.
    auto missing = start(QStringLiteral("sounds/gangqin/Missing.wav"));
    settle([&] { return *missing; });
    EXPECT_TRUE(pool->isCoolingDown(QStringLiteral("sounds/gangqin/Missing.wav")));
}

TEST_F(SoundEffectPoolTest, AHungSoundFreesItsSlotAfterSixtySeconds)
{
    audio->neverEnd = true;
    auto hung = start(kPianoA);
    settle([&] { return audio->playing == 1; });
    // One millisecond short of the limit the sound must still hold its slot; the next advance
    // reaches 60000.
    vt->advance(59999);
    EXPECT_FALSE(*hung);
    EXPECT_EQ(pool->busyCount(), 1);
    vt->advance(1);
    settle([&] { return *hung; });
    EXPECT_EQ(pool->slotCount(), 0);
    EXPECT_EQ(audio->playing, 0);
    EXPECT_TRUE(logs->contains(QStringLiteral("播放超时")));
}

TEST_F(SoundEffectPoolTest, AfterDisposalNothingPlaysAndAWaitingSoundEnds)
{
    audio->neverEnd = true;
    auto waiting = start(kPianoA);
    settle([&] { return audio->playing == 1; });
    // Both calls are made before either is awaited, so the second meets a disposal already
    // requested. Both must finish, and the player may be disposed just once.
    auto first = pool->dispose();
    auto second = pool->dispose();
    testenv::await(std::move(first));
    testenv::await(std::move(second));
    vt->runPending();
    // The fake never ends this sound by itself and the clock has not moved, so only the disposal
    // can have released it.
    EXPECT_TRUE(*waiting);
    EXPECT_EQ(audio->disposed, 1);
    auto late = start(kPianoB);
    vt->runPending();
    EXPECT_TRUE(*late);
    EXPECT_EQ(audio->plays.size(), 1);
    EXPECT_EQ(pool->slotCount(), 0);
}

TEST_F(SoundEffectPoolTest, PreloadResolvesEachAssetOnceAndCoolsDownTheMissing)
{
    int loads = 0;
    auto options = SoundEffectPool::Options::named(QStringLiteral("计数"), 8);
    options.assetLoader = [&loads](QString asset) {
        ++loads;
        return loadCachedSoundAsset(asset);
    };
    auto counted = SoundEffectPool::create(options);
    testenv::await(counted->preload({kPianoA, kPianoB, kPianoA, QStringLiteral("sounds/none/1.wav")}));
    // Four names with A listed twice make three loads: A, B and the missing file, whose failure
    // does not make preload() throw.
    EXPECT_EQ(loads, 3);
    EXPECT_TRUE(counted->isCoolingDown(QStringLiteral("sounds/none/1.wav")));
    testenv::await(counted->preload({kPianoA, kPianoB}));
    EXPECT_EQ(loads, 3) << "resolved once while it succeeds";
    // Paths that leave the sounds folder are refused before touching the disk.
    EXPECT_THROW(testenv::await(loadCachedSoundAsset(QStringLiteral("sounds/../../etc/passwd"))), std::runtime_error);
}

TEST_F(SoundEffectPoolTest, AlertSoundPlaysThroughItsOwnPoolUntilShutdown)
{
    AudioUtil::play(QStringLiteral("sounds/unlock.wav"));
    settle([&] { return audio->playing == 1; });
    EXPECT_EQ(audio->playedFiles(), QStringList{QStringLiteral("unlock.wav")});
    EXPECT_EQ(AudioUtil::pool()->name(), QStringLiteral("提示音效"));
    testenv::await(AudioUtil::shutdown());
    // After shutdown the call must be harmless and add no second play to the log.
    AudioUtil::play(QStringLiteral("sounds/unlock.wav"));
    vt->runPending();
    EXPECT_EQ(audio->plays.size(), 1);
}

} // namespace
