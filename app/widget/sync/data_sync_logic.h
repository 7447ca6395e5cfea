#pragma once

// The state and work of the data sync dialog: the local last sync serial, how many
// local rows of each kind wait for upload, the cloud storage figures, and the
// cloud-fragment cleanup. The dialog's view reads the state and calls these; every
// wait re-checks that the dialog is still open, that the account session is the one
// the work began in and, for storage requests, that no newer request was made.

#include "entity/account/storage_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class DataSyncLogic : public std::enable_shared_from_this<DataSyncLogic> {
public:
    // Local rows marked dirty, by kind.
    struct Pending {
        qint64 groups = 0;
        qint64 books = 0;
        qint64 volumes = 0;
        qint64 chapters = 0;
        qint64 statistics = 0;
        qint64 characters = 0;
        qint64 relations = 0;
        bool operator==(const Pending &) const = default;
    };

    static std::shared_ptr<DataSyncLogic> create() { return std::shared_ptr<DataSyncLogic>(new DataSyncLogic); }

    // ---- state --------------------------------------------------------------------
    const std::optional<StorageEntity> &storage() const { return m_storage; }
    bool isClearing() const { return m_clearing; }
    qint64 storageRequestSerial() const { return m_storageSerial; }
    // Storage requests that have ended, whether their answer was kept or dropped.
    qint64 storageRequestsEnded() const { return m_storageEnded; }
    qint64 lastSyncUsn() const { return m_lastSyncUsn; }
    const Pending &pending() const { return m_pending; }
    // The kinds with rows waiting, in the dialog's order: label and count.
    QList<QPair<QString, qint64>> pendingRows() const;

    // "12SP/500SP"; a missing value reads "-".
    QString storageText() const;
    // "3SP"; "-SP" when missing.
    QString fragmentText() const;

    // Called after every change the view must show.
    std::function<void()> onChanged;

    // ---- work ---------------------------------------------------------------------
    // The serial and the dirty counts of the current database, read one after another.
    QCoro::Task<void> loadFigures();
    // The storage figures of the logged-in account; failed replies change nothing.
    QCoro::Task<void> loadStorage();
    // Clears the cloud fragments for the session `generation` was taken in (the
    // confirmation was answered in it), tells the outcome as a toast and reloads.
    QCoro::Task<void> clearFragments(qint64 generation);

    // The dialog went: nothing is applied or announced any more.
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

    static constexpr const char *kCleanupDone = "清理完成，可重新同步";
    static constexpr const char *kCleanupIncomplete = "清理未完成，请稍后重试";

private:
    DataSyncLogic() = default;
    void changed();

    std::optional<StorageEntity> m_storage;
    bool m_clearing = false;
    qint64 m_storageSerial = 0;
    qint64 m_storageEnded = 0;
    qint64 m_figuresSerial = 0;
    qint64 m_lastSyncUsn = 0;
    Pending m_pending;
    bool m_closed = false;
};
