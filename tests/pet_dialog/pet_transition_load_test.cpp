// The courtyard's transition step and scene preparation: the 12-second limit and the
// three kinds of error text, a retry whose result alone counts, retries refused while
// running, after completion or disposal; the nest a visual loads, an undecodable
// backdrop, and a preparation that runs again when the outfit changed meanwhile.

#include "await.h"
#include "virtual_time.h"

#include "pages/pet/courtyard/pet_scene_preparation.h"
#include "pages/pet/courtyard/pet_scene_transition_load.h"
#include "pages/pet/art/pet_assets.h"
#include "utils/motion_preferences.h"
#include "utils/state_error.h"

#include <QFile>
#include <QMutex>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>

#include <stdexcept>

namespace {

// A loader the test finishes: each attempt waits for its own completer.
struct ScriptedLoader {
    // One completer per call of the loader, in call order: index 0 is the first try and index 1
    // the retry. The test settles them by index, so a late result and a fresh one can be told
    // apart.
    QList<core::Completer<void>> attempts;
    QList<bool> retries;
    PetSceneTransitionLoad::Loader loader()
    {
        // The closure holds a plain pointer to the struct, so the script has to outlive each load
        // made from it. The tests declare the script before the load for that reason.
        return [this](bool retry) -> QCoro::Task<> {
            retries << retry;
            attempts << core::Completer<void>();
            // Each attempt keeps its own copy of the completer, because a retry appends to the
            // list and may move its elements while this attempt is suspended. The copy shares its
            // state with the listed one, so completing through the list wakes the attempt.
            const core::Completer<void> waiting = attempts.last();
            co_await waiting;
        };
    }
};

} // namespace

TEST(PetSceneTransitionLoad, TimeOutErrorsAndRetries)
{
    // The fake clock is in place before the load is created, so the time limit is driven by
    // advance() and no real seconds pass.
    auto vt = testenv::VirtualTime::install();
    ScriptedLoader script;
    auto load = PetSceneTransitionLoad::create(script.loader());
    bool outcome = false;
    bool finished = false;
    // The lambda captures nothing and takes all it needs as parameters, which the coroutine frame
    // keeps. The done flag is set only once start() yields its result, which shows whether the
    // step as a whole has ended, apart from any single attempt.
    auto watch = [](std::shared_ptr<PetSceneTransitionLoad> l, bool *out, bool *done) -> QCoro::Task<> {
        QCoro::Task<bool> started = l->start();
        *out = co_await std::move(started);
        *done = true;
    };
    core::spawnDetached(watch(load, &outcome, &finished), QStringLiteral("test"));
    EXPECT_TRUE(load->loading());
    load->retry(); // refused while running
    EXPECT_EQ(script.attempts.size(), 1);

    // 13 seconds: too slow.
    vt->advance(13000);
    // 13000 ms is past the limit of 12 seconds, so loading ends although attempt 0 is still
    // waiting on its completer.
    EXPECT_FALSE(load->loading());
    EXPECT_EQ(load->error(), QString::fromUtf8(PetSceneTransitionLoad::kSlow));
    // The late result of the first attempt changes nothing.
    script.attempts[0].complete();
    vt->runPending();
    // Running out of time does not settle start(): its caller goes on waiting, so that a later
    // retry can still deliver the result.
    EXPECT_FALSE(finished);
    EXPECT_EQ(load->error(), QString::fromUtf8(PetSceneTransitionLoad::kSlow));

    // A retry: its result alone counts.
    load->retry();
    // Fatal on purpose: attempts[1] below would be out of range if the retry had not called the
    // loader again.
    ASSERT_EQ(script.attempts.size(), 2);
    // The loader is told which kind of call it gets: false from start(), true from retry().
    EXPECT_EQ(script.retries, (QList<bool>{false, true}));
    EXPECT_TRUE(load->error().isEmpty());
    script.attempts[1].complete();
    vt->runPending();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(outcome);
    load->retry(); // after completion: nothing
    EXPECT_EQ(script.attempts.size(), 2);
}

TEST(PetSceneTransitionLoad, ErrorKinds)
{
    auto vt = testenv::VirtualTime::install();
    struct Row {
        std::function<void()> raise;
        QString text;
    };
    // A StateError carries text meant for the reader and is shown word for word. Any other
    // exception has its text replaced, so "decoder" must not appear and kNotReady stands in its
    // place.
    const std::vector<Row> rows = {
        {[] { throw StateError(QStringLiteral("我的小院暂未更新，请重试")); }, QStringLiteral("我的小院暂未更新，请重试")},
        {[] { throw std::runtime_error("decoder"); }, QString::fromUtf8(PetSceneTransitionLoad::kNotReady)},
    };
    for (const Row &row : rows) {
        // The co_return is never reached, since raise() throws in both rows, but it makes the
        // lambda a coroutine. The exception is therefore kept in the task and surfaces when the
        // task is awaited, not out of the loader call itself.
        auto load = PetSceneTransitionLoad::create([raise = row.raise](bool) -> QCoro::Task<> {
            raise();
            co_return;
        });
        core::spawnDetached(load->start(), QStringLiteral("test"));
        vt->runPending();
        EXPECT_EQ(load->error(), row.text);
        EXPECT_FALSE(load->loading());
        load->dispose();
        load->retry(); // disposed: nothing
        EXPECT_FALSE(load->loading());
    }
    // Cancelling completes with false.
    ScriptedLoader script;
    auto load = PetSceneTransitionLoad::create(script.loader());
    // Starts as true, so the false checked at the end can only have come from the result of
    // start().
    bool outcome = true;
    auto watch = [](std::shared_ptr<PetSceneTransitionLoad> l, bool *out) -> QCoro::Task<> {
        QCoro::Task<bool> started = l->start();
        *out = co_await std::move(started);
    };
    core::spawnDetached(watch(load, &outcome), QStringLiteral("test"));
    // The attempt's completer is still open here, so start() has to end through the cancellation
    // alone.
    load->cancel();
    vt->runPending();
    EXPECT_FALSE(outcome);
}

TEST(PetScenePreparation, NestsPicturesAndARepeatedPass)
{
    auto vt = testenv::VirtualTime::install();
    MotionPreferences::overrideDisableAnimations(true);
    // An empty wish stays empty, while an unknown name falls back to the paper nest.
    EXPECT_EQ(petPreparedNest(QString()), QString());
    EXPECT_EQ(petPreparedNest(QStringLiteral("no-such-nest")), QStringLiteral("paper-nest"));

    QWidget element;
    // The pictures are read on worker threads at once: the count is kept under a lock.
    QMutex readsLock;
    // Counts every read of a path, repeated ones included, so the number for one picture tells how
    // many passes the preparation made.
    QMap<QString, int> reads;
    // Atomic because the test thread flips it while the reader looks at it from worker threads.
    std::atomic<bool> brokenBackdrop = false;
    // The reader refers to locals of this test, so it must be taken out again before they go out
    // of scope.
    PetAssets::setReader([&](const QString &path) -> std::optional<QByteArray> {
        {
            const QMutexLocker locked(&readsLock);
            ++reads[path];
        }
        // Bytes that arrive but cannot be decoded are a different case from the nullopt below,
        // which reports a file that could not be opened.
        if (brokenBackdrop && path.endsWith(QLatin1String("day.webp"))) return QByteArray("not a picture");
        QFile file(QStringLiteral(":/") + path);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.readAll();
    });
    PetSceneVisual wanted{QStringLiteral("idle"), QString(), QString(), QStringLiteral("no-such-nest")};
    int asked = 0;
    // The outfit changes after the first look at the wishes: the preparation runs twice.
    auto visual = [&] {
        ++asked;
        // The first call returns no head and the second "ink-beret", so the visual that was
        // prepared no longer matches and a second pass starts. Later calls return the same value,
        // which lets the preparation settle.
        if (asked == 2) wanted.head = QStringLiteral("ink-beret");
        return wanted;
    };
    bool done = false;
    auto run = [](QWidget *e, std::function<PetSceneVisual()> v, bool *d) -> QCoro::Task<> {
        QCoro::Task<> preparing = preparePetScene(e, v, [] { return true; });
        co_await std::move(preparing);
        *d = true;
    };
    core::spawnDetached(run(&element, visual, &done), QStringLiteral("test"));
    ASSERT_TRUE(testenv::pumpFrames(*vt, [&] { return done; }, 30000));
    // Two passes give two reads of the backdrop and of the nest. The nest is counted under the
    // paper nest's path although the visual asked for "no-such-nest".
    EXPECT_EQ(reads.value(QStringLiteral("assets/pet/courtyard/day.webp")), 2);
    EXPECT_EQ(reads.value(QStringLiteral("assets/pet/quillo-nests-v01/paper-nest-back.webp")), 2);

    // An undecodable backdrop.
    brokenBackdrop = true;
    QString failure;
    auto failing = [](QWidget *e, QString *text) -> QCoro::Task<> {
        try {
            QCoro::Task<> preparing = preparePetScene(
                e, [] { return PetSceneVisual{QStringLiteral("idle"), {}, {}, {}}; }, [] { return true; });
            co_await std::move(preparing);
        } catch (const StateError &error) {
            *text = error.message();
        }
    };
    core::spawnDetached(failing(&element, &failure), QStringLiteral("test"));
    // The wait ends only on a non-empty text, so a preparation that wrongly succeeded would use up
    // the limit and fail here.
    ASSERT_TRUE(testenv::pumpFrames(*vt, [&] { return !failure.isEmpty(); }, 30000));
    EXPECT_EQ(failure, QStringLiteral("场景图片暂未准备好，请重试。"));

    // No longer wanted: "请返回后重新进入小院。".
    brokenBackdrop = false;
    // Needed before the next run: the old text would end the wait at once and be compared in place
    // of the new one.
    failure.clear();
    auto gone = [](QWidget *e, QString *text) -> QCoro::Task<> {
        try {
            QCoro::Task<> preparing = preparePetScene(
                e, [] { return PetSceneVisual{QStringLiteral("idle"), {}, {}, {}}; }, [] { return false; });
            co_await std::move(preparing);
        } catch (const StateError &error) {
            *text = error.message();
        }
    };
    core::spawnDetached(gone(&element, &failure), QStringLiteral("test"));
    // The result is not checked here, because a wait that runs out leaves the text empty and the
    // comparison below fails.
    testenv::pumpFrames(*vt, [&] { return !failure.isEmpty(); }, 1000);
    EXPECT_EQ(failure, QStringLiteral("请返回后重新进入小院。"));
    PetAssets::setReader(nullptr);
    PetAssets::release();
    MotionPreferences::overrideDisableAnimations(std::nullopt);
}
