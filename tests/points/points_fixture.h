#pragma once

// A main window with a dialog layer on the offscreen platform, on virtual time, the
// settings store open, the fake service as the API server and user 7 (mobile
// 13800000007) restored as a start-up finds it. The service's sockets run on the real
// event loop: waits for replies spin it while virtual time stands.

#include "await.h"
#include "restored_account.h"
#include "test_env.h"
#include "virtual_time.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_service.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/http/http_settings.h"
#include "utils/hive_util.h"
#include "utils/package_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace pointstest {

class PointsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        testenv::await(PackageUtil::instance().init());
        service = std::make_unique<fake::Service>();
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
        accounts = std::make_unique<fake::AccountService>(*service);
        nlohmann::ordered_json user{{"id", 7}, {"mobile", "13800000007"}, {"nick", "青山"}};
        accounts->addAccount(QStringLiteral("13800000007"), QStringLiteral("pw"), user);
        account = testenv::restoreAccount(7, accounts->issueToken(7));
        refreshUser();
        window = std::make_unique<QWidget>();
        window->resize(1150, 800);
        host = new DialogLayerHost(window.get());
        page = new QWidget;
        host->setPage(page);
        window->show();
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
    }

    void TearDown() override
    {
        window.reset();
        vt->runPending();
        account.reset();
        accounts.reset();
        service.reset();
    }

    // Reads the user record again from the service (after a test changed a field there).
    void refreshUser()
    {
        auto done = std::make_shared<bool>(false);
        auto runner = [](std::shared_ptr<Account> a, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            QCoro::Task<std::optional<QString>> updating = a->updateUserInfo();
            co_await std::move(updating);
            *flag = true;
        };
        core::spawnDetached(runner(account, done), QStringLiteral("points test"));
        ASSERT_TRUE(until([&] { return *done; })) << "the user record was not read";
    }

    void advance(qint64 ms)
    {
        vt->advance(ms);
        QCoreApplication::sendPostedEvents();
    }

    // Spins the event loop (sockets) and runs due virtual work until `predicate` holds.
    bool until(const std::function<bool()> &predicate)
    {
        return testenv::waitUntil([&] {
            advance(0);
            return predicate();
        });
    }

    static QString toastText()
    {
        auto *t = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return t ? t->message() : QString();
    }

    // Whether the toast `text` comes up within a few seconds of virtual time.
    bool toastShows(const QString &text)
    {
        for (int i = 0; i < 60; ++i) {
            if (toastText() == text) return true;
            advance(50);
        }
        return toastText() == text;
    }

    template<typename T>
    void settle(QCoro::Task<T> &&task)
    {
        auto done = std::make_shared<bool>(false);
        auto runner = [](QCoro::Task<T> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await std::move(t);
            *flag = true;
        };
        core::spawnDetached(runner(std::move(task), done), QStringLiteral("points test"));
        for (int i = 0; i < 400 && !*done; ++i) {
            testenv::waitUntil([&] { return *done; }, 5);
            advance(50);
        }
        ASSERT_TRUE(*done) << "the task did not finish";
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
            *into = std::move(value);
        };
        core::spawnDetached(runner(std::move(task), started.result), QStringLiteral("points test"));
        return started;
    }

    void shoot(const QString &name)
    {
        advance(300);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/%1_%2.png").arg(name, suffix)));
    }

    void setDark(bool dark)
    {
        if (ThemeUtil::isDarkMode() != dark) settle(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<fake::Service> service;
    std::unique_ptr<fake::AccountService> accounts;
    std::shared_ptr<Account> account;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    QWidget *page = nullptr;
};

} // namespace pointstest
