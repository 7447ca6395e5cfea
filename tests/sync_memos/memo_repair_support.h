#pragma once

// Shared set-up of the memo sync tests: virtual time, the fake service with its sync
// records, a logged-in account with its real database file, and the engine with its
// production steps (the real deletion preserver).

#include "await.h"
#include "log_capture.h"
#include "sync_neighbours_double.h"
#include "test_env.h"
#include "virtual_time.h"

#include "fake_service/fake_service.h"
#include "fake_service/fake_sync_records.h"

#include "data/local/writer_session.h"
#include "data/sync/sync_run_steps.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace memosynctest {

// Every SyncStateUpdateEvent delivered while it lives.
class MemoSyncEvents {
public:
    MemoSyncEvents();
    QStringList errors() const;
    QList<std::shared_ptr<const SyncStateUpdateEvent>> events;

private:
    EventSubscription m_sync;
};

struct MemoNoteRow {
    QString id;
    QString groupId;
    QString title = QStringLiteral("条目");
    qint64 usn = 0;
    int dirty = 1;
    int expunged = 0;
};

struct MemoAssetRow {
    QString id;
    QString noteId;
    qint64 usn = 0;
    int dirty = 1;
    int expunged = 0;
    // Uploaded images carry a storage key; those waiting for upload a local file.
    QString qiniuKey = QStringLiteral("memo/key");
    QString localPath;
};

class MemoSyncTest : public ::testing::Test {
public:
    static constexpr qint64 kUser = 7;

    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<SyncUtil> engine() { return SyncUtil::instancePtr(); }
    void deliver() { vt->runPending(); }

    // One repair step of the push table to its end; its count.
    int repair(SyncPushStep step);
    // The step as the push runs it (production dispatch); whether the push goes on. The
    // virtual clock is moved over the pauses between tries of a read, which `log` sees.
    bool runPushStep(SyncPushStep step, const testenv::LogCapture &log);

    void addGroup(const QString &id, qint64 usn, int dirty, int expunged = 0,
                  const QString &name = QStringLiteral("分组"));
    void addNote(const MemoNoteRow &row);
    void addAsset(const MemoAssetRow &row);
    // Live records in the cloud; their usn.
    qint64 putCloudGroup(const QString &id, const QString &name = QStringLiteral("云端分组"));
    qint64 putCloudNote(const QString &id, const QString &groupId = {}, const QString &title = QStringLiteral("云端条目"));

    qint64 queryInt(const QString &sql);
    QString queryText(const QString &sql);
    // Every memo row, for "nothing changed" checks.
    QString memoTables();

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<fake::Service> service;
    fake::SyncUsnCounter usn;
    std::unique_ptr<fake::SyncRecords> records;
    std::shared_ptr<testenv::SyncNeighboursDouble> neighbours = std::make_shared<testenv::SyncNeighboursDouble>();
};

} // namespace memosynctest
