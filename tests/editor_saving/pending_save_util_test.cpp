// The registry every open editor hands its save to: order, errors raised after all
// callbacks ran, and flushes queued one behind the other.

#include "core/async.h"
#include "core/singletons.h"
#include "utils/pending_save_util.h"

#include "support/await.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class PendingSaveUtilTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const int &owner : owners) PendingSaveUtil::unregister(&owner);
    }

    // A callback that records its name, waits on `gate` when given, then fails with
    // `error` when not empty.
    PendingSaveUtil::Callback recorder(const QString &name, std::optional<core::Completer<void>> gate = std::nullopt,
                                       const QString &error = QString())
    {
        return [this, name, gate, error]() -> QCoro::Task<> {
            calls << name + QStringLiteral(":start");
            if (gate) co_await *gate;
            calls << name + QStringLiteral(":end");
            if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
        };
    }

    int owners[3] = {0, 0, 0};
    QStringList calls;
};

QString errorOf(QCoro::Task<> &&task)
{
    try {
        testenv::await(std::move(task));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

TEST_F(PendingSaveUtilTest, RunsCallbacksInRegistrationOrderAndRaisesTheFirstErrorAfterAll)
{
    PendingSaveUtil::registerSave(&owners[0], recorder(QStringLiteral("a"), std::nullopt, QStringLiteral("first")));
    PendingSaveUtil::registerSave(&owners[1], recorder(QStringLiteral("b"), std::nullopt, QStringLiteral("second")));
    PendingSaveUtil::registerSave(&owners[2], recorder(QStringLiteral("c")));

    EXPECT_EQ(errorOf(PendingSaveUtil::flushAll()), QStringLiteral("first"));
    EXPECT_EQ(calls, (QStringList{"a:start", "a:end", "b:start", "b:end", "c:start", "c:end"}));

    // The failure does not stick: the next flush runs every callback again.
    PendingSaveUtil::unregister(&owners[0]);
    PendingSaveUtil::unregister(&owners[1]);
    calls.clear();
    EXPECT_EQ(errorOf(PendingSaveUtil::flushAll()), QString());
    EXPECT_EQ(calls, (QStringList{"c:start", "c:end"}));
}

TEST_F(PendingSaveUtilTest, NoCallbacksCompletesAtOnce)
{
    EXPECT_EQ(errorOf(PendingSaveUtil::flushAll()), QString());
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(PendingSaveUtilTest, ReRegistrationKeepsItsPlaceWithTheNewerCallback)
{
    PendingSaveUtil::registerSave(&owners[0], recorder(QStringLiteral("old")));
    PendingSaveUtil::registerSave(&owners[1], recorder(QStringLiteral("b")));
    PendingSaveUtil::registerSave(&owners[0], recorder(QStringLiteral("new")));
    EXPECT_TRUE(PendingSaveUtil::isRegistered(&owners[0]));

    testenv::await(PendingSaveUtil::flushAll());
    EXPECT_EQ(calls, (QStringList{"new:start", "new:end", "b:start", "b:end"}));
}

TEST_F(PendingSaveUtilTest, ASecondFlushWaitsForTheFirstEvenWhenItFails)
{
    core::Completer<void> gate;
    PendingSaveUtil::registerSave(&owners[0], recorder(QStringLiteral("a"), gate, QStringLiteral("disk full")));
    PendingSaveUtil::registerSave(&owners[1], recorder(QStringLiteral("b")));

    QCoro::Task<> first = PendingSaveUtil::flushAll();
    // Registered after the first flush began: only the second flush sees it.
    PendingSaveUtil::registerSave(&owners[2], recorder(QStringLiteral("c")));
    QCoro::Task<> second = PendingSaveUtil::flushAll();
    EXPECT_EQ(calls, (QStringList{"a:start"}));

    // A callback that leaves while a flush runs still runs in that flush.
    PendingSaveUtil::unregister(&owners[1]);
    gate.complete();
    EXPECT_EQ(errorOf(std::move(first)), QStringLiteral("disk full"));
    EXPECT_EQ(errorOf(std::move(second)), QStringLiteral("disk full"));
    EXPECT_EQ(calls, (QStringList{"a:start", "a:end", "b:start", "b:end", "a:start", "a:end", "c:start", "c:end"}));
}

} // namespace
