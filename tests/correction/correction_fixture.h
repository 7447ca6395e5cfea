#pragma once

// AI correction against the fake service: user 7 restored as a start-up finds it, with
// points; the correction routes; virtual time for the poll, the balance time-out and
// quote expiry; the real event loop for the service's sockets; a chapter attached.

#include "await.h"
#include "restored_account.h"
#include "running_task.h"
#include "test_env.h"
#include "virtual_time.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_correction.h"
#include "fake_service/fake_service.h"

#include "core/async.h"
#include "data/correction/correction_session.h"
#include "data/http/http_settings.h"
#include "utils/hive_util.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace correctiontest {

constexpr qint64 kUser = 7;
const QString kBook = QStringLiteral("book-1");
const QString kChapter = QStringLiteral("chapter-1");

class CorrectionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        service = std::make_unique<fake::Service>();
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
        accounts = std::make_unique<fake::AccountService>(*service);
        correction = std::make_unique<fake::CorrectionService>(*service, *accounts);
        correction->now = [this] { return vt->nowMs(); };
        accounts->addAccount(QStringLiteral("13800000007"), QStringLiteral("pw"),
                             nlohmann::ordered_json{{"id", kUser}, {"nick", "青山"}});
        accounts->setGold(kUser, 100);
        account = testenv::restoreAccount(kUser, accounts->issueToken(kUser));
        core::setUncaughtErrorHook([this](std::exception_ptr error, const QString &where) {
            uncaught << where + QStringLiteral(": ") + core::describeException(error);
        });
    }

    void TearDown() override
    {
        EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(QStringLiteral("\n")).toStdString();
        core::setUncaughtErrorHook({});
        vt->runPending();
        account.reset();
        correction.reset();
        accounts.reset();
        service.reset();
    }

    CorrectionSession &session() { return CorrectionSession::instance(); }

    // Moves virtual time and lets the loop deliver what is due.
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

    // Runs a task to its end on the real loop, virtual time standing still.
    void finish(QCoro::Task<> &&task)
    {
        auto done = std::make_shared<bool>(false);
        auto runner = [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await std::move(t);
            *flag = true;
        };
        core::spawnDetached(runner(std::move(task), done), QStringLiteral("correction test"));
        EXPECT_TRUE(until([&] { return *done; })) << "the task did not finish";
    }

    // Lets a poll fall due and waits until the service has answered it.
    void pollOnce()
    {
        const qsizetype before = service->requests().size();
        advance(CorrectionSession::kPollIntervalMs);
        until([&] { return service->requests().size() > before && !session().refreshing(); });
    }

    void attach(const QString &text)
    {
        chapterText = text;
        finish(session().attach(kBook, kChapter, text));
    }

    void startCheck() { finish(session().start(kBook, kChapter, chapterText)); }

    QString storedRecord() const
    {
        const auto value = HiveUtil().value(QString::fromLatin1(CorrectionCurrentTaskStore::kKey));
        if (!value) return QString();
        return std::get<QString>(value->storage());
    }
    std::optional<CorrectionPendingEntity> storedPending() const
    {
        if (storedRecord().isEmpty()) return std::nullopt;
        return CorrectionPendingEntity::fromJson(core::Json::parse(storedRecord().toStdString()));
    }

    int userInfoRequests() const
    {
        int n = 0;
        for (const auto &r : service->requests())
            if (r.path == QLatin1String("/app/user/info")) ++n;
        return n;
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<fake::Service> service;
    std::unique_ptr<fake::AccountService> accounts;
    std::unique_ptr<fake::CorrectionService> correction;
    std::shared_ptr<Account> account;
    QStringList uncaught;
    QString chapterText;
};

} // namespace correctiontest
