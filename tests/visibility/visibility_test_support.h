#pragma once

// Shared set-up of the content-visibility tests: virtual time, the settings store, the
// fake service with its accounts and sync store, a connectivity source the test
// drives, and the real account session restored as user 7 on a real database file.

#include "await.h"
#include "log_capture.h"
#include "restored_account.h"
#include "virtual_time.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_service.h"
#include "fake_service/fake_sync_store.h"

#include "data/local/mapper/tb_content_visibility.h"
#include "data/local/writer_session.h"
#include "event/app_events.h"
#include "utils/network_state_util.h"

#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace visibilitytest {

// The connectivity reports of the platform, sent when the test says so.
class DrivenConnectivity final : public ConnectivitySource {
public:
    void start(Listener listener) override;
    // Reports `results` to the listening NetworkStateUtil.
    static void report(const QList<ConnectivityResult> &results);
};

class VisibilityTest : public ::testing::Test {
protected:
    static constexpr qint64 kUser = 7;

    void SetUp() override;
    void TearDown() override;

    // Delivers queued bus events and posted work.
    void deliver() { vt->runPending(); }

    // Rows of the logged-in user's database.
    void exec(const QString &sql);
    qint64 queryInt(const QString &sql);
    void addBook(const QString &id, const QString &groupId = QString(), bool expunged = false);
    void addGroup(const QString &id, bool expunged = false);
    void addMemo(const QString &id);
    // A local hide or unhide, as the screens write it.
    void setHidden(const QString &type, const QString &id, bool hidden);
    std::optional<ContentVisibilityEntity> row(const QString &type, const QString &id);
    ContentVisibilityEntity rowOf(const QString &type, const QString &id);
    qint64 cursor();
    qint64 contentSyncUsn();

    // One run through the scheduler, to its end.
    bool sync(bool push = false);
    // Requests the sync store received on `path` ("push" or "pull").
    QList<fake::Request> requestsTo(const QString &kind) const;
    // The ids sent in each push request, in order.
    QList<QStringList> pushedIds() const;
    // Runs the event loop until `count` requests reached the service in all.
    void waitForRequests(int count);

    // A login of another account through the account session (the service knows it).
    void switchTo(qint64 userId);

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<testenv::LogCapture> log;
    std::unique_ptr<fake::Service> service;
    std::unique_ptr<fake::AccountService> accounts;
    std::unique_ptr<fake::SyncStore> store;
    std::shared_ptr<Account> account;
    // displayChanged of every ContentVisibilityChangedEvent, in order (delivered ones).
    QList<bool> visibilityEvents;

private:
    EventSubscription m_visibilityEvents;
};

} // namespace visibilitytest
