// The memo save coordinator with a scripted persist: each persist call waits until the
// test completes or fails it, so the cases can act while a persist is in flight.

#include "memo_test_support.h"

#include "core/async.h"
#include "pages/memo/memo_save_coordinator.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace memotest;

namespace {

class ScriptedPersist {
public:
    MemoSaveCoordinator::Persist callback()
    {
        return [this]() -> QCoro::Task<> {
            core::Completer<void> call;
            m_calls.append(call);
            co_await call;
        };
    }
    qsizetype calls() const { return m_calls.size(); }
    bool pending() const { return !m_calls.isEmpty() && !m_calls.back().isCompleted(); }
    void finish() { m_calls.back().complete(); }
    void fail(const char *message) { m_calls.back().fail(std::make_exception_ptr(std::runtime_error(message))); }

private:
    QList<core::Completer<void>> m_calls;
};

struct SaveCoordinatorFixture {
    ScriptedPersist persist;
    int failures = 0;
    int saves = 0;
    MemoSaveCoordinator coordinator{persist.callback(), [this](std::exception_ptr) { ++failures; },
                                    [this] { ++saves; }};
};

// Starts an awaited call and reports whether it ended and how.
struct Watched {
    bool done = false;
    QString error;
};

QCoro::Task<> memoWatch(QCoro::Task<> task, std::shared_ptr<Watched> watched)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        watched->error = QString::fromUtf8(e.what());
    }
    watched->done = true;
}

std::shared_ptr<Watched> watch(QCoro::Task<> task)
{
    auto watched = std::make_shared<Watched>();
    core::spawnDetached(memoWatch(std::move(task), watched), QStringLiteral("test"));
    return watched;
}

} // namespace

TEST(MemoSaveCoordinator, ChangesDuringAPersistAreFoldedIntoOneMore)
{
    SaveCoordinatorFixture f;
    f.coordinator.markChanged();
    ASSERT_EQ(f.persist.calls(), 1);
    for (int i = 0; i < 10; ++i) f.coordinator.markChanged();
    EXPECT_EQ(f.persist.calls(), 1); // one persist at a time
    f.persist.finish();
    EXPECT_EQ(f.persist.calls(), 2);
    EXPECT_EQ(f.coordinator.savedRevision(), 1);
    f.persist.finish();
    EXPECT_EQ(f.persist.calls(), 2);
    EXPECT_EQ(f.coordinator.savedRevision(), 11);
    EXPECT_EQ(f.saves, 2);
    EXPECT_FALSE(f.coordinator.isSaving());
}

TEST(MemoSaveCoordinator, AFlushAlwaysPersistsAndWaitsForTheRunningOne)
{
    SaveCoordinatorFixture f;
    auto flushed = watch(f.coordinator.flush());
    ASSERT_EQ(f.persist.calls(), 1);
    f.persist.finish();
    EXPECT_TRUE(flushed->done);
    EXPECT_TRUE(flushed->error.isEmpty());

    // During a running persist a flush waits for it and then persists its own change.
    f.coordinator.markChanged();
    auto second = watch(f.coordinator.flush());
    EXPECT_EQ(f.persist.calls(), 2);
    f.persist.finish();
    EXPECT_FALSE(second->done);
    EXPECT_EQ(f.persist.calls(), 3);
    f.persist.finish();
    EXPECT_TRUE(second->done);
    EXPECT_EQ(f.coordinator.savedRevision(), f.coordinator.changeRevision());
}

TEST(MemoSaveCoordinator, AResetDuringAPersistIsNotCountedAsSaved)
{
    SaveCoordinatorFixture f;
    f.coordinator.markChanged();
    f.coordinator.markChanged();
    ASSERT_TRUE(f.persist.pending());
    f.coordinator.reset();
    f.persist.finish();
    // The old note's run stops after its persist; nothing counts, nothing more runs.
    EXPECT_EQ(f.persist.calls(), 1);
    EXPECT_EQ(f.coordinator.savedRevision(), 0);
    EXPECT_EQ(f.coordinator.changeRevision(), 0);
    EXPECT_EQ(f.saves, 0);
    EXPECT_FALSE(f.coordinator.isSaving());

    auto flushed = watch(f.coordinator.flush());
    EXPECT_EQ(f.persist.calls(), 2);
    f.persist.finish();
    EXPECT_TRUE(flushed->done);
    EXPECT_EQ(f.coordinator.savedRevision(), 1);
}

TEST(MemoSaveCoordinator, AFailureIsReportedOnceSwallowedByChangesAndRaisedByFlush)
{
    SaveCoordinatorFixture f;
    f.coordinator.markChanged();
    auto flushed = watch(f.coordinator.flush());
    f.persist.fail("磁盘已满");
    EXPECT_EQ(f.failures, 1);
    EXPECT_TRUE(flushed->done);
    EXPECT_EQ(flushed->error, QStringLiteral("磁盘已满"));
    EXPECT_EQ(f.coordinator.savedRevision(), 0);
    EXPECT_EQ(f.persist.calls(), 1);

    // The next notice tries again; success re-arms the page's failure toast.
    f.coordinator.markChanged();
    EXPECT_EQ(f.persist.calls(), 2);
    f.persist.finish();
    EXPECT_EQ(f.coordinator.savedRevision(), f.coordinator.changeRevision());
    EXPECT_EQ(f.saves, 1);
    EXPECT_EQ(f.failures, 1);
}

TEST(MemoSaveCoordinator, ARunOutlivesItsCoordinator)
{
    ScriptedPersist persist;
    {
        MemoSaveCoordinator coordinator(persist.callback(), [](std::exception_ptr) {});
        coordinator.markChanged();
    }
    persist.finish();
    EXPECT_EQ(persist.calls(), 1);
}

TEST(MemoSaveCoordinator, NoCallbackReachesAnOwnerThatIsGone)
{
    // The owner's callbacks see its memory: once the coordinator is gone (its owner is
    // being destroyed) a persist still in flight must call none of them, nor persist the
    // changes noticed meanwhile.
    ScriptedPersist persist;
    auto alive = std::make_shared<bool>(true);
    int calledWhileGone = 0;
    {
        auto scripted = persist.callback();
        MemoSaveCoordinator coordinator(
            [scripted, alive, &calledWhileGone]() -> QCoro::Task<> {
                if (!*alive) ++calledWhileGone;
                return scripted();
            },
            [alive, &calledWhileGone](std::exception_ptr) {
                if (!*alive) ++calledWhileGone;
            },
            [alive, &calledWhileGone] {
                if (!*alive) ++calledWhileGone;
            });
        coordinator.markChanged();
        coordinator.markChanged();
        ASSERT_TRUE(persist.pending());
        *alive = false;
    }
    persist.finish();
    EXPECT_EQ(calledWhileGone, 0);
    EXPECT_EQ(persist.calls(), 1);

    // A failure after the owner went is not reported to it either.
    ScriptedPersist failing;
    {
        MemoSaveCoordinator coordinator(failing.callback(), [&calledWhileGone](std::exception_ptr) { ++calledWhileGone; });
        coordinator.markChanged();
    }
    failing.fail("磁盘已满");
    EXPECT_EQ(calledWhileGone, 0);
}
