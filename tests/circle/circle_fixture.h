#pragma once

// The community against the fake service: the account of user 7 restored as a start-up
// finds it, the community world, virtual time for every timer, and the real event loop
// for the service's sockets.

#include "await.h"
#include "restored_account.h"
#include "test_env.h"
#include "virtual_time.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_circle.h"
#include "fake_service/fake_service.h"

#include "core/async.h"
#include "data/http/http_settings.h"
#include "utils/hive_util.h"
#include "utils/package_util.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace circletest {

// 2026-01-05 09:00 in UTC+8.
constexpr qint64 kCircleTestStartMs = 1767574800000;

class CircleFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install(kCircleTestStartMs);
        testenv::await(HiveUtil::init());
        testenv::await(PackageUtil::instance().init());
        service = std::make_unique<fake::Service>();
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
        accounts = std::make_unique<fake::AccountService>(*service);
        world = std::make_unique<fake::CircleWorld>(*service, *accounts);
        accounts->addAccount(QStringLiteral("13800000007"), QStringLiteral("pw"),
                             {{"id", 7}, {"mobile", "13800000007"}, {"nick", "青山"}, {"gold", 500}});
        if (restoreAtStart) account = testenv::restoreAccount(7, accounts->issueToken(7));
    }

    void TearDown() override
    {
        vt->runPending();
        account.reset();
        world.reset();
        accounts.reset();
        service.reset();
    }

    // `count` posts with ids from `firstId` on, in feed order.
    void addPosts(int count, qint64 firstId = 1)
    {
        for (int i = 0; i < count; ++i) world->addPost(fake::CircleWorld::post(firstId + i));
    }

    // Runs due virtual work (bus deliveries, timers at this instant) and Qt's posted events.
    void advance(qint64 ms)
    {
        vt->advance(ms);
        QCoreApplication::sendPostedEvents();
    }

    // Spins the real event loop (the service's sockets) without moving virtual time.
    bool until(const std::function<bool()> &predicate)
    {
        // Generous: picture work runs on workers, which a busy machine may hold back for seconds.
        return testenv::waitUntil([&] {
            advance(0);
            return predicate();
        }, 30000);
    }

    // A task started now; `done()` once it finished, `error` when it threw.
    template<typename T>
    struct Started {
        std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
        std::shared_ptr<std::exception_ptr> error = std::make_shared<std::exception_ptr>();
        bool done() const { return result->has_value() || *error; }
        const T &value() const { return **result; }
    };
    template<typename T>
    Started<T> start(QCoro::Task<T> &&task)
    {
        Started<T> started;
        auto runner = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> into,
                         std::shared_ptr<std::exception_ptr> error) -> QCoro::Task<> {
            try {
                T value = co_await std::move(t);
                *into = std::move(value);
            } catch (...) {
                *error = std::current_exception();
            }
        };
        core::spawnDetached(runner(std::move(task), started.result, started.error), QStringLiteral("circle test"));
        return started;
    }
    template<typename T>
    T finish(QCoro::Task<T> &&task)
    {
        Started<T> started = start(std::move(task));
        EXPECT_TRUE(until([&] { return started.done(); })) << "the task did not finish";
        if (*started.error) std::rethrow_exception(*started.error);
        return started.result->has_value() ? **started.result : T{};
    }
    void finishVoid(QCoro::Task<> &&task)
    {
        auto wrap = [](QCoro::Task<> t) -> QCoro::Task<bool> {
            co_await std::move(t);
            co_return true;
        };
        finish(wrap(std::move(task)));
    }

    // A new login of user 7 (a new token and session generation), ready afterwards.
    void loginAgain()
    {
        const std::optional<qint64> generation =
            finish(account->saveToken(accounts->issueToken(7), account->beginLoginAttempt()));
        ASSERT_TRUE(generation.has_value());
        if (!account->isSessionReadyNow()) finish(account->updateUserInfo(true));
        advance(0);
        ASSERT_TRUE(account->isSessionReadyNow());
    }
    void logout() { finishVoid(account->clear()); }

    bool restoreAtStart = true;
    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<fake::Service> service;
    std::unique_ptr<fake::AccountService> accounts;
    std::unique_ptr<fake::CircleWorld> world;
    std::shared_ptr<Account> account;
};

} // namespace circletest
