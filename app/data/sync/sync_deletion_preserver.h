#pragma once

// Keeps local work that a cloud deletion would destroy. A pull page may report rows
// deleted on another device while this machine still holds changes to them that were
// never uploaded, or unsynced rows under them. Inside the page's transaction, before
// the page is applied, each such row moves to a fresh id (a book with all its rows, a
// memo note with its images), its name or title gets "（本机保留）", and the cloud
// deletion then finds nothing under the old id. The copy is uploaded later as new data.
//
// Stateless; it writes only through the transaction it is given, and any failure
// throws so that the whole page rolls back.

#include "data/local/tb_base.h"
#include "data/sync/sync_identity_repair_result.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <vector>

class SyncDeletionPreserver {
public:
    SyncDeletionPreserver() = delete;

    static constexpr const char *kPreservedSuffix = "（本机保留）";

    // Kind name → the ids the cloud reports deleted in one pull page.
    using DeletedIds = QMap<QString, QStringList>;

    struct KindTable {
        const char *kind;
        const char *table;
    };
    // The kinds that are kept, in the order they are processed (parents first, so a
    // book moves its volumes before the volumes are looked at).
    static const std::vector<KindTable> &preservedKinds();

    // Moves every listed live row that is dirty, in conflict or has a pending child to
    // a new id; gives every replacement made, merged over all kept rows (empty when
    // nothing was kept).
    static QCoro::Task<SyncIdentityRepairResult> preserve(WriterTransaction transaction, DeletedIds deletedIds);
    // Moves the row `id` of `kind` to a new id (a book with all its rows, a memo note
    // with its images) and puts "（本机保留）" after its name, else its title; gives the
    // replacements made. Throws when the row could not be moved.
    static QCoro::Task<SyncIdentityRepairResult> keepUnderNewId(WriterTransaction transaction, QString kind,
                                                                QString id);
    // A live row of the kind's child tables points to `id` and is not uploaded yet
    // (dirty; a chapter also when in conflict).
    static QCoro::Task<bool> _hasPendingChildren(WriterTransaction transaction, QString kind, QString id);
};
