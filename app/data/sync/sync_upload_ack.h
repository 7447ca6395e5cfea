#pragma once

// Writes the service's acknowledgement of an upload back to the rows that were sent,
// without losing what the author changed while the upload was on its way.
//
// Every payload is checked against the reply before anything is written: each id
// needs an integer usn that is not negative, and 0 is accepted only for a deletion.
// Then, in one transaction, each row is compared with what was sent: a row unchanged
// since the upload takes the new usn and is clean (a deletion is removed); a row
// edited meanwhile takes the new usn and stays dirty, so the edit goes up next time.
// A usn never goes down. A live row that vanished during the upload rolls the whole
// acknowledgement back: its rows stay dirty and the next run sends them again.

#include "data/local/tb_base.h"

#include "core/json/json.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class SyncUploadAck : public TBBase {
public:
    using TBBase::TBBase;

    // A stored row (its column map) in the shape of an uploaded payload.
    using ToPayload = std::function<core::Json(const core::Json &row)>;
    // Run inside the transaction just before an acknowledged deletion removes its row.
    using BeforeDelete = std::function<QCoro::Task<void>(WriterTransaction transaction, QString id)>;

    struct Options {
        BeforeDelete beforeDelete = {};
        // Keys sent emptied for deletions (a deleted chapter's text): not compared for
        // payloads whose "expunged" is 1.
        QSet<QString> deletedPayloadFields = {};
    };

    // Fails the transaction when a live row is gone (the text reaches the log only).
    static constexpr const char *kRowDeletedDuringUpload = "本地记录在上传期间已删除，请重新同步";

    // True when every payload was acknowledged in one committed transaction of
    // `session`; false (nothing written) for a reply that does not cover every payload
    // or a transaction that did not commit. `table` is one of the engine's own table
    // names, never outside input.
    static QCoro::Task<bool> apply(ToPayload toPayload, QList<core::Json> payloads, QString table,
                                   core::Json usnById, Options options, WriterSession session);

    // Whether the reply holds an acceptable usn for every payload (the check before
    // any write).
    static bool covers(const QList<core::Json> &payloads, const core::Json &usnById);
};
