/*
 * Builds a fresh surrounding for each test: virtual time, settings, a fake service with accounts
 * and a learning library, and a shown window whose layer host carries the dialogs. Tests move it
 * on with advance(), which steps the virtual clock and delivers posted events, and with until(),
 * which repeats a zero step until a condition holds. A test starts logged out and calls signIn()
 * if it needs the account.
 */
#pragma once

// The learning centre against the fake service's learning library on loopback, with a
// main window holding a dialog layer (toasts, the login dialog), virtual time and the
// settings store (the appearance lives there).

#include "await.h"
#include "restored_account.h"
#include "test_env.h"
#include "virtual_time.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_learning.h"
#include "fake_service/fake_service.h"

#include "core/async.h"
#include "data/http/http_settings.h"
#include "utils/hive_util.h"
#include "utils/package_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace learningtest {

class LearningFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        testenv::await(PackageUtil::instance().init());
        service = std::make_unique<fake::Service>();
        // Points the HTTP settings at the fake service. The store has to be initialised and the
        // service created before this, and it must be done before a request is made.
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
        accounts = std::make_unique<fake::AccountService>(*service);
        learning = std::make_unique<fake::LearningService>(*service);
        accounts->addAccount(QStringLiteral("13800000011"), QStringLiteral("pw"), {{"id", 11}, {"nick", "青柳"}});
        window = std::make_unique<QWidget>();
        window->resize(1200, 820);
        host = new DialogLayerHost(window.get());
        page = new QWidget;
        host->setPage(page);
        window->show();
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
    }

    void TearDown() override
    {
        // The window goes first, so the dialogs die while the service still stands, and pending
        // work runs before the account is released. The service goes last because the other two
        // were built on it.
        window.reset();
        vt->runPending();
        account.reset();
        learning.reset();
        accounts.reset();
        service.reset();
    }

    void signIn() { account = testenv::restoreAccount(11, accounts->issueToken(11)); }

    void advance(qint64 ms)
    {
        vt->advance(ms);
        QCoreApplication::sendPostedEvents();
    }

    bool until(const std::function<bool()> &predicate)
    {
        return testenv::waitUntil([&] {
            advance(0);
            return predicate();
        });
    }

    template<typename T>
    T finish(QCoro::Task<T> &&task)
    {
        // Shared with the runner, so that a task still running after the wait has given up writes
        // into live memory.
        auto result = std::make_shared<std::optional<T>>();
        auto runner = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> into) -> QCoro::Task<> {
            T value = co_await std::move(t);
            *into = std::move(value);
        };
        core::spawnDetached(runner(std::move(task), result), QStringLiteral("learning test"));
        EXPECT_TRUE(until([&] { return result->has_value(); })) << "the task did not finish";
        return result->has_value() ? **result : T{};
    }

    static void setDark(bool dark)
    {
        // The switch flips the mode rather than setting it, so it is called just when the mode
        // differs.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    }

    // Puts `content` in the window's page.
    void showPage(QWidget *content)
    {
        QWidget *previous = page;
        host->setPage(content);
        page = content;
        // The old page is deleted once the host holds the new one. `content` must therefore not be
        // the current page.
        delete previous;
        content->show();
        advance(0);
    }

    // Saves the window as build/shots/<name>.png.
    void shoot(const QString &name)
    {
        advance(400);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        window->grab().toImage().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<fake::Service> service;
    std::unique_ptr<fake::AccountService> accounts;
    std::unique_ptr<fake::LearningService> learning;
    std::shared_ptr<Account> account;
    std::unique_ptr<QWidget> window;
    // Owned by `window` as its child, so it dangles after TearDown has reset the window.
    DialogLayerHost *host = nullptr;
    QWidget *page = nullptr;
};

} // namespace learningtest
