#pragma once

// The youth home against the fake service's youth routes on loopback, with virtual
// time, the settings store and a window holding a dialog layer (the login dialog).

#include "await.h"
#include "restored_account.h"
#include "test_env.h"
#include "virtual_time.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_service.h"
#include "fake_service/fake_youth.h"

#include "core/async.h"
#include "data/http/http_settings.h"
#include "pages/youth/data/youth_home_repository.h"
#include "utils/hive_util.h"
#include "utils/network_state_util.h"
#include "utils/package_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QWidget>

#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <optional>

namespace youthtest {

// Another connection holding the settings file's write lock: while it lives every
// commit of the settings store fails (the values on disk stay as they were).
class SettingsWriteLock {
public:
    SettingsWriteLock()
    {
        if (sqlite3_open(QFile::encodeName(HiveUtil::filePath()).constData(), &m_db) != SQLITE_OK
            || sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "the settings file could not be locked";
    }
    ~SettingsWriteLock()
    {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    SettingsWriteLock(const SettingsWriteLock &) = delete;
    SettingsWriteLock &operator=(const SettingsWriteLock &) = delete;

private:
    sqlite3 *m_db = nullptr;
};

// Connectivity the test sets by hand (online until told otherwise).
class YouthConnectivity final : public ConnectivitySource {
public:
    explicit YouthConnectivity(Listener *slot) : m_slot(slot) {}
    void start(Listener listener) override
    {
        *m_slot = std::move(listener);
        (*m_slot)({ConnectivityResult::ethernet});
    }

private:
    Listener *m_slot;
};

// How a task ended: its value, a youth error, or another error's text.
template<typename T>
struct Outcome {
    std::optional<T> value;
    std::optional<YouthApiException> youthError;
    std::optional<QString> otherError;
    bool finished = false;
};

class YouthFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        NetworkStateUtil::setSourceFactory([this] { return std::make_unique<YouthConnectivity>(&network); });
        vt = testenv::VirtualTime::install();
        // A settings file held by another connection fails a commit at once.
        HiveUtil::setBusyTimeoutMs(20);
        testenv::await(HiveUtil::init());
        HiveUtil::setBusyTimeoutMs(2000);
        testenv::await(PackageUtil::instance().init());
        service = std::make_unique<fake::Service>();
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
        accounts = std::make_unique<fake::AccountService>(*service);
        youth = std::make_unique<fake::YouthService>(*service, HttpSettings::signingSecret());
        accounts->addAccount(QStringLiteral("13800000021"), QStringLiteral("pw"), {{"id", 21}, {"nick", "青禾"}});
        window = std::make_unique<QWidget>();
        window->resize(1200, 820);
        host = new DialogLayerHost(window.get());
        page = new QWidget;
        host->setPage(page);
        window->show();
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
        NetworkStateUtil::instance();
    }

    void TearDown() override
    {
        window.reset();
        vt->runPending();
        account.reset();
        youth.reset();
        accounts.reset();
        service.reset();
        NetworkStateUtil::setSourceFactory(nullptr);
    }

    void signIn() { account = testenv::restoreAccount(21, accounts->issueToken(21)); }
    void setOnline(bool online)
    {
        network({online ? ConnectivityResult::ethernet : ConnectivityResult::none});
    }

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

    // Starts `task`; the outcome fills in when it ends.
    template<typename T>
    std::shared_ptr<Outcome<T>> start(QCoro::Task<T> &&task)
    {
        auto outcome = std::make_shared<Outcome<T>>();
        auto runner = [](QCoro::Task<T> t, std::shared_ptr<Outcome<T>> into) -> QCoro::Task<> {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await std::move(t);
                } else {
                    T value = co_await std::move(t);
                    into->value = std::move(value);
                }
            } catch (const YouthApiException &e) {
                into->youthError = e;
            } catch (const std::exception &e) {
                into->otherError = QString::fromUtf8(e.what());
            }
            into->finished = true;
        };
        core::spawnDetached(runner(std::move(task), outcome), QStringLiteral("youth test"));
        return outcome;
    }

    // Runs `task` to its end.
    template<typename T>
    Outcome<T> finish(QCoro::Task<T> &&task)
    {
        auto outcome = start(std::move(task));
        EXPECT_TRUE(until([&] { return outcome->finished; })) << "the task did not finish";
        return *outcome;
    }

    // Starts a task without a value; the flag turns true when it ends.
    std::shared_ptr<bool> startVoid(QCoro::Task<> &&task)
    {
        auto done = std::make_shared<bool>(false);
        auto runner = [](QCoro::Task<> t, std::shared_ptr<bool> into) -> QCoro::Task<> {
            co_await std::move(t);
            *into = true;
        };
        core::spawnDetached(runner(std::move(task), done), QStringLiteral("youth test"));
        return done;
    }

    void finishVoid(QCoro::Task<> &&task)
    {
        auto done = startVoid(std::move(task));
        EXPECT_TRUE(until([&] { return *done; })) << "the task did not finish";
    }

    static void setDark(bool dark)
    {
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    }

    // Puts `content` in the window's page.
    void showPage(QWidget *content)
    {
        QWidget *previous = page;
        host->setPage(content);
        page = content;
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

    // The toast on screen now ("" without one).
    static QString toast()
    {
        auto *shown = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return shown ? shown->message() : QString();
    }

    // The content of the open dialog `tag`, as a `W`.
    template<typename W>
    static W *dialogContent(const QString &tag)
    {
        const DialogHandle handle = DialogLayer::find(tag);
        return handle.isOpen() && handle.content() ? handle.content()->findChild<W *>() : nullptr;
    }

    const YouthHomeRepository &repo() const { return YouthHomeRepository::instance(); }

    ConnectivitySource::Listener network;
    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<fake::Service> service;
    std::unique_ptr<fake::AccountService> accounts;
    std::unique_ptr<fake::YouthService> youth;
    std::shared_ptr<Account> account;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    QWidget *page = nullptr;
};

} // namespace youthtest
