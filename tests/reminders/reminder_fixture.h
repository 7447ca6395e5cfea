#pragma once

// The personal reminders against the fake service: the account of user 7 restored as
// a start-up finds it, the reminder routes, virtual time for every timer and the
// cache, and the real event loop for the service's sockets.

#include "await.h"
#include "restored_account.h"
#include "test_env.h"
#include "virtual_time.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_reminders.h"
#include "fake_service/fake_service.h"

#include "core/async.h"
#include "data/http/http_settings.h"
#include "data/reminder/personal_reminder_controller.h"
#include "utils/hive_util.h"
#include "utils/package_util.h"
#include "utils/theme_util.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace remindertest {

// 2026-01-05 09:00 in UTC+8.
constexpr qint64 kReminderTestStartMs = 1767574800000;

class ReminderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install(kReminderTestStartMs);
        testenv::await(HiveUtil::init());
        testenv::await(PackageUtil::instance().init());
        service = std::make_unique<fake::Service>();
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
        accounts = std::make_unique<fake::AccountService>(*service);
        reminders = std::make_unique<fake::ReminderService>(*service, *accounts);
        nlohmann::ordered_json user{{"id", 7}, {"mobile", "13800000007"}, {"nick", "青山"}};
        accounts->addAccount(QStringLiteral("13800000007"), QStringLiteral("pw"), user);
        account = testenv::restoreAccount(7, accounts->issueToken(7));
    }

    void TearDown() override
    {
        vt->runPending();
        account.reset();
        reminders.reset();
        accounts.reset();
        service.reset();
    }

    PersonalReminderController &controller() { return PersonalReminderController::instance(); }

    // Switches the appearance and applies it.
    static QCoro::Task<bool> themeSwitched()
    {
        co_await ThemeUtil::switchThemeMode();
        ThemeUtil::applyTheme();
        co_return true;
    }
    void showTheme(bool dark)
    {
        if (ThemeUtil::isDarkMode() != dark) finish(themeSwitched());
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
        return testenv::waitUntil([&] {
            advance(0);
            return predicate();
        });
    }

    // Starts a task now; `result` holds its value once it has finished.
    template<typename T>
    struct Started {
        std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
        bool done() const { return result->has_value(); }
    };
    template<typename T>
    Started<T> start(QCoro::Task<T> &&task)
    {
        Started<T> started;
        auto runner = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> into) -> QCoro::Task<> {
            T value = co_await std::move(t);
            *into = value;
        };
        core::spawnDetached(runner(std::move(task), started.result), QStringLiteral("reminder test"));
        return started;
    }

    // Runs a task to its end on the real event loop, virtual time standing still.
    template<typename T>
    T finish(QCoro::Task<T> &&task)
    {
        Started<T> started = start(std::move(task));
        EXPECT_TRUE(until([&] { return started.done(); })) << "the task did not finish";
        return started.done() ? **started.result : T{};
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<fake::Service> service;
    std::unique_ptr<fake::AccountService> accounts;
    std::unique_ptr<fake::ReminderService> reminders;
    std::shared_ptr<Account> account;
};

} // namespace remindertest
