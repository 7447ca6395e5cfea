#pragma once

// The writing pet's feed against the fake service: virtual time, the settings store
// open, the fake service as the API server with its pet routes, and user 7 restored as
// a start-up finds it (its own database, a real file in the test's folders). The
// service's sockets run on the real event loop; waits spin it while virtual time stands.

#include "await.h"
#include "restored_account.h"
#include "test_env.h"
#include "virtual_time.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_pet.h"
#include "fake_service/fake_service.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/http/cancel_token.h"
#include "data/http/http_settings.h"
#include "data/local/mapper/tb_pet_outbox.h"
#include "data/local/tb_base.h"
#include "data/local/writer_session.h"
#include "data/pet/pet_async.h"
#include "data/pet/pet_clock.h"
#include "utils/hive_util.h"
#include "utils/package_util.h"
#include "utils/state_error.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace pettest {

class PetWritingFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        testenv::await(PackageUtil::instance().init());
        service = std::make_unique<fake::Service>();
        testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
        accounts = std::make_unique<fake::AccountService>(*service);
        accounts->addAccount(QStringLiteral("13800000007"), QStringLiteral("pw"), {{"id", 7}, {"nick", "青山"}});
        accounts->addAccount(QStringLiteral("13800000008"), QStringLiteral("pw"), {{"id", 8}, {"nick", "远山"}});
        pet = std::make_unique<fake::PetService>(*service, *accounts);
        account = testenv::restoreAccount(7, accounts->issueToken(7));
    }

    void TearDown() override
    {
        vt->runPending();
        pet.reset();
        account.reset();
        accounts.reset();
        service.reset();
    }

    // ---- the outbox ----------------------------------------------------------------------
    static PetWritingEventEntity event(const QString &id, qint64 capturedAt, const QString &device = QStringLiteral("devA"),
                                       qint64 words = 2, const QString &anchorId = QStringLiteral("a1"),
                                       const QString &clockId = QStringLiteral("c0"), qint64 owner = 7)
    {
        PetWritingEventEntity e;
        e.eventId = id;
        e.ownerId = owner;
        e.anchorId = anchorId;
        e.clockId = clockId;
        e.deviceId = device;
        e.anchorTime = 1'700'000'000'000;
        e.offsetMillis = capturedAt;
        e.words = words;
        return e;
    }
    static void append(const QList<PetWritingEventEntity> &events)
    {
        for (const PetWritingEventEntity &e : events)
            testenv::await(TBBase(WriterSession::capture())
                               .rawUpdate(QStringLiteral("INSERT INTO pet_writing_outbox(eventId,ownerId,payload,capturedAt) "
                                                         "VALUES(?,?,?,?)"),
                                          core::sqlArgs(e.eventId, e.ownerId, QString::fromStdString(e.toJson().dump()),
                                                        e.capturedAt())));
    }
    // Event ids still in the table (waiting or set aside), in id order.
    static QStringList storedIds()
    {
        QStringList ids;
        const auto rows = testenv::await(
            TBBase(WriterSession::capture()).rawQuery(QStringLiteral("SELECT eventId FROM pet_writing_outbox ORDER BY eventId")));
        for (const auto &r : rows) ids << r.value(0).toString();
        return ids;
    }

    // ---- running ---------------------------------------------------------------------------
    // Spins the event loop (sockets) and runs due virtual work until `predicate` holds.
    bool until(const std::function<bool()> &predicate)
    {
        return testenv::waitUntil([&] {
            vt->advance(0);
            QCoreApplication::sendPostedEvents();
            return predicate();
        });
    }

    // The error message of a task that must fail with a state error.
    template<typename T>
    static QString failure(QCoro::Task<T> &&task)
    {
        try {
            testenv::await(std::move(task));
        } catch (const StateError &e) {
            return e.message();
        } catch (const std::exception &e) {
            return QStringLiteral("other: ") + QString::fromUtf8(e.what());
        }
        return QStringLiteral("no error");
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<fake::Service> service;
    std::unique_ptr<fake::AccountService> accounts;
    std::unique_ptr<fake::PetService> pet;
    std::shared_ptr<Account> account;
};

} // namespace pettest
