#pragma once

// The hidden flags of books, bookshelf groups and memo notes (table
// content_visibility), one row per target, kept apart from the content rows so that
// hiding never changes them. A row is in step with the service (dirty 0), waiting for
// upload (dirty 1) or blocked (dirty 2: the service refused it or holds another value;
// the refusal word is in syncError). A void row (expunged 1) hides nothing.
//
// The first part is what the screens and the identity repair use; the second part is
// what the content-visibility sync reads and writes, each step meant to run inside one
// of its transactions. The pull cursor is the "contentVisibility" row of
// feature_sync_state.
//
// Table names in the SQL come only from the three fixed target types; every value is
// bound.

#include "data/local/tb_base.h"
#include "entity/visibility/content_visibility_entity.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace core {
class SqliteConnection;
}

// One answer of the service to an uploaded setting: the row as it was sent, the
// cloud's setting and the status word.
struct ContentVisibilityReceipt {
    ContentVisibilityEntity sent;
    ContentVisibilityEntity state;
    QString status;
};

class TBContentVisibility : public TBBase {
public:
    using TBBase::TBBase;

    // The feature_sync_state row of the pull cursor.
    static constexpr const char *kCursorFeature = "contentVisibility";
    // Refusal words of the service (syncError of a blocked row).
    static constexpr const char *kConflict = "conflict";
    static constexpr const char *kForbidden = "forbidden";
    static constexpr const char *kMissing = "missing";
    static constexpr const char *kInvalidTarget = "无效的内容标识";

    // "book", "book_group" or "memo_note".
    static bool isTargetType(const QString &targetType);

    QCoro::Task<std::optional<ContentVisibilityEntity>> find(QString targetType, QString targetId) const;
    // Rows waiting for upload (dirty 1), with the blocked ones (dirty 2) when asked,
    // ordered by targetType, then targetId.
    QCoro::Task<QList<ContentVisibilityEntity>> pending(bool includeBlocked = false) const;
    // Any row waiting for upload or blocked.
    QCoro::Task<bool> hasDirty() const;
    // Moves the row of a re-keyed target to its new id and marks it for upload; nothing
    // when the old id has no row.
    QCoro::Task<void> replaceIdentity(QString targetType, QString oldId, QString newId) const;
    // A local hide or unhide: the row becomes pending with a raised localRevision and
    // no refusal. Throws ArgumentError "无效的内容标识" for a type outside the three or
    // an empty id.
    QCoro::Task<void> setHidden(QString targetType, QString targetId, bool hidden) const;
    // The same change for each of `targetIds` whose target is live here (not erased
    // and, except a group, not in the trash); the others are skipped. One step of the
    // database thread. Gives how many were written. ArgumentError "无效的内容标识" for
    // a type outside the three.
    QCoro::Task<int> setHiddenWhereLive(QString targetType, QStringList targetIds, bool hidden) const;

    // ---- the sync's steps ----------------------------------------------------------
    // Pending and blocked rows whose target is gone locally (missing or erased) become
    // void and clean: they are never uploaded.
    QCoro::Task<void> discardDeletedLocalTargets() const;
    // The service's answer `status` with its `state` for `sent` (the row as read
    // before the upload). A row changed during the upload only takes the higher usn
    // and stays pending.
    QCoro::Task<void> acknowledge(ContentVisibilityEntity sent, ContentVisibilityEntity state, QString status) const;
    // The answers of one uploaded page, in order, as one step of the database thread.
    QCoro::Task<void> acknowledgePage(QList<ContentVisibilityReceipt> receipts) const;
    // The pull cursor; 0 before the first pull.
    QCoro::Task<qint64> cursor() const;
    // A downloaded setting: older than the local row, ignored; a local pending change
    // with the same value becomes clean, with another, newer value blocked "conflict".
    QCoro::Task<void> applyCloud(ContentVisibilityEntity state) const;
    // A downloaded page, in order, as one step of the database thread.
    QCoro::Task<void> applyCloudPage(QList<ContentVisibilityEntity> states) const;
    // Stores the cloud's setting as it is, clean; localRevision stays.
    QCoro::Task<void> _saveCloud(ContentVisibilityEntity state) const;
    // The cursor never moves back and the initialised mark is never lost.
    QCoro::Task<void> saveCursor(qint64 lastUsn, bool initialized) const;
    // Moves the content sync's last usn over the run of consecutive usns of visibility
    // settings directly after it; a gap stops it.
    QCoro::Task<void> advanceContentSyncUsn() const;

private:
    // Runs `job` on the database thread (inside the mapper's transaction, if any).
    QCoro::Task<void> onConnection(std::function<void(core::SqliteConnection &)> job) const;
};
