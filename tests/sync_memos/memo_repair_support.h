#pragma once

// Shared set-up of the memo sync tests: virtual time, the fake service with its sync
// records and upload routes, the object storage on a second loopback server, a
// logged-in account with its real database file, and the engine with its production
// steps (the real deletion preserver).

#include "await.h"
#include "log_capture.h"
#include "sync_neighbours_double.h"
#include "test_env.h"
#include "virtual_time.h"

#include "fake_service/fake_qny.h"
#include "fake_service/fake_service.h"
#include "fake_service/fake_storage_host.h"
#include "fake_service/fake_sync_records.h"

#include "data/local/writer_session.h"
#include "entity/memo/memo_asset_entity.h"
#include "entity/memo/memo_note_entity.h"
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

// The double's neighbours, with a content-visibility step that succeeds: a run of these
// tests ends as the content kinds leave it.
class MemoSyncNeighbours final : public SyncEngineNeighbours {
public:
    explicit MemoSyncNeighbours(std::shared_ptr<testenv::SyncNeighboursDouble> inner) : m_inner(std::move(inner)) {}
    bool isLogin() const override { return m_inner->isLogin(); }
    std::optional<qint64> userId() const override { return m_inner->userId(); }
    qint64 sessionGeneration() const override { return m_inner->sessionGeneration(); }
    bool isSessionReady() const override { return m_inner->isSessionReady(); }
    bool isAccountDataReady() const override { return m_inner->isAccountDataReady(); }
    bool canSyncAccountData() const override { return m_inner->canSyncAccountData(); }
    QCoro::Task<void> flushPendingSaves() override { return m_inner->flushPendingSaves(); }
    void startContentVisibilitySync() override { m_inner->startContentVisibilitySync(); }
    QCoro::Task<ContentVisibilityRunOutcome> runContentVisibilitySync(bool) override
    {
        co_return ContentVisibilityRunOutcome{true, QString()};
    }

private:
    std::shared_ptr<testenv::SyncNeighboursDouble> m_inner;
};

struct MemoNoteRow {
    QString id;
    QString groupId;
    QString title = QStringLiteral("条目");
    qint64 usn = 0;
    int dirty = 1;
    int expunged = 0;
    QString contentDelta = QStringLiteral("[]");
    qint64 updatedAt = 1;
    qint64 pinnedAt = 0;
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
    // A picture stored for the note as the memo editor stores it (a real file in the data
    // folder, the row waiting for upload); the row as inserted.
    MemoAssetEntity addPickedImage(const QString &noteId, const QByteArray &bytes, const QString &name);
    // Live records in the cloud; their usn.
    qint64 putCloudGroup(const QString &id, const QString &name = QStringLiteral("云端分组"));
    qint64 putCloudNote(const QString &id, const QString &groupId = {}, const QString &title = QStringLiteral("云端条目"));

    // A cloud note of any shape (the usn is the service's).
    qint64 putCloudNoteRecord(const MemoNoteEntity &note);
    qint64 putCloudAsset(const MemoAssetEntity &asset);

    // The paths of the service's requests since `from` ("/app/sync/push/memoNote", …).
    QStringList requestPaths(qsizetype from = 0) const;

    qint64 queryInt(const QString &sql, core::SqlArgs args = {});
    QString queryText(const QString &sql, core::SqlArgs args = {});
    void exec(const QString &sql, core::SqlArgs args = {});
    // Every memo row, for "nothing changed" checks.
    QString memoTables();

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<fake::Service> service;
    fake::SyncUsnCounter usn;
    std::unique_ptr<fake::SyncRecords> records;
    std::unique_ptr<fake::Service> storageService;
    std::unique_ptr<fake::StorageHost> storage;
    std::unique_ptr<fake::QnyService> qny;
    std::shared_ptr<testenv::SyncNeighboursDouble> neighbours = std::make_shared<testenv::SyncNeighboursDouble>();
};

} // namespace memosynctest
