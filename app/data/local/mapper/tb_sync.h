#pragma once

// The local side of cloud sync's progress: the last update sequence number (usn) up
// to which this database has been synced (the one-row table book_sync), and the state
// of an account's first full pull (the "initialFullPull" row of feature_sync_state).

#include "data/local/migration/writer_schema_sql.h"
#include "data/local/tb_base.h"

class TBSync : public TBBase {
public:
    using TBBase::TBBase;

    static QString createIndexSQL() { return QString::fromUtf8(writer_schema::kSyncIndexSQL); }

    // The 14 synced tables whose lowest positive usn bounds a first full pull.
    static const QStringList &syncedTables();

    // The stored last sync usn; 0 when none (creating the row on first use).
    QCoro::Task<qint64> findLastSyncUsn() const;
    // Stores `usn` (and the time) in every row; gives the statement's integer result.
    QCoro::Task<qint64> updateSyncUsn(qint64 usn) const;
    // Creates the row with usn 0 when the table is empty.
    QCoro::Task<void> tryCreateSyncUsn() const;
    QCoro::Task<qint64> getTotalRow() const;

    // The usn from which a first full pull starts: the stored one of an interrupted
    // pull, else the lower of the service's usn and the lowest positive usn stored.
    QCoro::Task<qint64> prepareInitialPull(qint64 serviceUsn) const;
    QCoro::Task<qint64> completeInitialPull() const;

    static constexpr const char *kInitialFullPull = "initialFullPull";
};
