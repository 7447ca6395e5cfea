#pragma once

// Gives local records new identifiers and rewrites every place of the local database
// that refers to the old ones, inside one transaction. The rows with new identifiers
// (usn 0, dirty 1) and every synced row whose reference changed are then uploaded by
// the push steps as dirty rows.
//
// Three callers: the sync engine after the service refused identifiers (`repair`,
// which opens its own transaction), the pull's keeping of locally changed rows the
// cloud deleted (`repairInTransaction`, inside the pull's transaction), and the
// renumbering of the guest's working copy before it is merged into an account
// (`regenerateOfflineDatabaseIdentities`, in offline_identity_regeneration.cpp).
//
// Safe SQL: table and column names come only from the fixed tables below (a name
// outside them is refused); optional tables and columns are looked up in
// sqlite_master and pragma_table_info; every value is bound. Each step runs as one
// job of the database thread whose statements are prepared once and run per pair.
//
// Everything is static; run it on the thread that owns the database handles.

#include "core/sqlite/sqlite_database.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_identity_conflict.h"
#include "data/sync/sync_identity_repair_result.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class ResponseEntity;

// A repair refused or failed; the message is Chinese and names the table or kind.
class SyncIdentityRepairError : public std::runtime_error {
public:
    explicit SyncIdentityRepairError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Old id → new id of one kind, in the order the old ids were given.
class SyncIdentityReplacements {
public:
    void insert(const QString &oldId, const QString &newId);
    bool isEmpty() const { return m_pairs.isEmpty(); }
    int size() const { return int(m_pairs.size()); }
    bool contains(const QString &oldId) const { return m_index.contains(oldId); }
    // The new id of `oldId`; empty when it was not replaced.
    QString value(const QString &oldId) const { return m_index.value(oldId); }
    const QList<QPair<QString, QString>> &pairs() const { return m_pairs; }
    QStringList newIds() const;
    SyncIdentityRepairResult::Replacements toMap() const;

private:
    QList<QPair<QString, QString>> m_pairs;
    QHash<QString, QString> m_index;
};

// Replacements by kind, in the order the kinds were handled; a kind handled without
// any replacement keeps its (empty) place.
class SyncIdentityReplacementsByKind {
public:
    // Adds the kind at the end, or replaces its map where it already stands.
    void set(const QString &kind, const SyncIdentityReplacements &replacements);
    // The kind's replacements; empty when absent.
    SyncIdentityReplacements of(const QString &kind) const;
    QStringList kinds() const;
    // "{book: 1, volume: 0}": each kind in order with its number of replacements.
    QString countsText() const;
    SyncIdentityRepairResult toResult() const;

private:
    QList<QPair<QString, SyncIdentityReplacements>> m_kinds;
};

class SyncIdentityRepairUtil {
public:
    SyncIdentityRepairUtil() = delete;

    using Replacements = SyncIdentityReplacements;
    using ReplacementsByKind = SyncIdentityReplacementsByKind;

    // The fourteen kinds in walk order, and their tables.
    static const QStringList &kinds();
    // The kind's table; empty for a kind outside the fourteen.
    static QString tableOf(const QString &kind);

    // ---- the callers ---------------------------------------------------------------
    // The refused ids of an upload of `kind` that carried `pushedIds`, when the reply is
    // an identity conflict (see sync_identity_conflict.h); none for anything else.
    static std::optional<SyncIdentityConflict> parseConflict(const ResponseEntity &reply, const QString &kind,
                                                             const QStringList &pushedIds);
    // New ids for `ids` of `kind`, in one transaction of the current database of
    // `session`. None, without touching the database, for a kind outside the
    // fourteen, an empty list or a repeated id; none after any failure (rolled back).
    static QCoro::Task<std::optional<SyncIdentityRepairResult>> repair(QStringList ids, QString kind,
                                                                        WriterSession session);
    // The same inside the caller's transaction; throws on any failure so that the
    // caller rolls back. The book path also renews the book's live child rows, the
    // memo-note path the notes' live images.
    static QCoro::Task<SyncIdentityRepairResult> repairInTransaction(WriterTransaction transaction, QString kind,
                                                                     QStringList ids);
    // As repairInTransaction, with every kind the path handled (empty ones too) in
    // the order handled.
    static QCoro::Task<SyncIdentityReplacementsByKind> _repairKinds(WriterTransaction transaction, QString kind,
                                                                    QStringList ids);

    // Renumbers the guest's working copy before it is merged into an account (see
    // offline_identity_regeneration.cpp). `copy` is the open working copy; `account`
    // the receiving account's open database, only read; `onPrepared` runs last inside
    // the copy's transaction; `userId` becomes every writing plan's owner. True when
    // committed; false after any failure, with the copy unchanged.
    using PreparedStep = std::function<QCoro::Task<void>(WriterTransaction)>;
    static QCoro::Task<bool> regenerateOfflineDatabaseIdentities(std::shared_ptr<core::SqliteDatabase> copy,
                                                                 std::shared_ptr<core::SqliteDatabase> account,
                                                                 PreparedStep onPrepared, qint64 userId,
                                                                 WriterSession session);
    // Every writing-plan series of the transaction's database gets a new series id
    // (outside `forbiddenSeries` and the series already there); rows without a series
    // get one each; every plan row is owned by `userId`, usn 0, dirty 1.
    static QCoro::Task<void> _regeneratePlanSeriesIds(WriterTransaction transaction, qint64 userId, qint64 time,
                                                      QSet<QString> forbiddenSeries);

    // ---- the steps (also used by the renumbering) -------------------------------------
    // New ids for `ids` of `table`: each differs from the ids given, from
    // `forbiddenIds`, and from every id the table holds (live or deleted; for chapters
    // also every conflict copy). Fails with "<table> 待修复标识重复" or
    // "<table> 标识修复源记录不存在".
    static QCoro::Task<Replacements> _createReplacements(WriterTransaction transaction, QString table, QStringList ids,
                                                         QSet<QString> forbiddenIds);
    static QCoro::Task<bool> _identityExists(WriterTransaction transaction, QString table, QString id);
    // Moves each row to its new id (usn 0, dirty 1, updatedAt `time`); the visibility
    // row of a book, bookshelf group or memo note moves along. Exactly one row must
    // change per pair, else "<table> 标识修复写入失败".
    static QCoro::Task<void> _replacePrimaryKeys(WriterTransaction transaction, QString table,
                                                 Replacements replacements, qint64 time);
    // Rewrites `table.column` from old to new ids. markDirty also sets dirty 1 and
    // updatedAt `time`; activeOnly limits it to live rows. Nothing when the table or
    // column is missing.
    static QCoro::Task<void> _replaceColumnReferences(WriterTransaction transaction, QString table, QString column,
                                                      Replacements replacements, qint64 time, bool markDirty = false,
                                                      bool activeOnly = false);
    // The references to one kind, after a single-kind repair.
    static QCoro::Task<void> _repairDirectReferences(WriterTransaction transaction, QString kind,
                                                     Replacements replacements, qint64 time);
    // Every reference of every kind, in the fixed order of twenty-three steps.
    static QCoro::Task<void> _rewriteAllReferences(WriterTransaction transaction, ReplacementsByKind byKind,
                                                   qint64 time);
    static QCoro::Task<void> _rewriteChapterReferences(WriterTransaction transaction, Replacements chapters,
                                                       qint64 time);
    // Node bindings inside live mind maps (their targets follow re-keyed chapters).
    static QCoro::Task<void> _rewriteMindMapTargets(WriterTransaction transaction, Replacements chapters,
                                                    qint64 time);
    // "memo-image://<asset id>" inside the content of live memo notes.
    static QCoro::Task<void> _rewriteMemoImageReferences(WriterTransaction transaction, Replacements assets,
                                                         qint64 time);
    // The content with its image references rewritten; none when it does not decode
    // as JSON or nothing changed.
    static std::optional<QString> _replaceMemoImageValues(const QString &content, const Replacements &assets);
    // The book path: the books and their live child rows renewed, their deleted child
    // rows removed, every reference rewritten, orphaned local rows removed.
    static QCoro::Task<ReplacementsByKind> _repairBookAggregates(WriterTransaction transaction, QStringList bookIds,
                                                                 qint64 time);
    static QCoro::Task<void> _deleteExpungedRowsByValues(WriterTransaction transaction, QString table,
                                                         QStringList bookIds);
    // History, replay, conflict, mention, scan and reading-progress rows whose
    // chapter, book or character no longer exists.
    static QCoro::Task<void> _removeOrphanAuxiliaryRows(WriterTransaction transaction);
    // Ids of the live rows of `table` whose `column` is one of `values`.
    static QCoro::Task<QStringList> _queryByValues(WriterTransaction transaction, QString table, QString column,
                                                   QStringList values);
    static QCoro::Task<bool> _tableExists(std::shared_ptr<core::SqliteExecutor> executor, QString table);
    static QCoro::Task<QSet<QString>> _tableColumns(WriterTransaction transaction, QString table);

};
