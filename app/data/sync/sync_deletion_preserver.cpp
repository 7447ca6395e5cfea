#include "data/sync/sync_deletion_preserver.h"

#include "data/sync/sync_identity_repair_util.h"

#include <QSet>

namespace {

struct DeletionPreserverChild {
    const char *table;
    const char *column;
};

// The rows whose pending state keeps a deleted parent alive, in the order they are
// asked about.
std::vector<DeletionPreserverChild> deletionPreserverChildrenOf(const QString &kind)
{
    if (kind == QLatin1String("book"))
        return {{"book_volume", "bookId"},          {"book_chapter", "bookId"},
                {"book_character_group", "bookId"}, {"book_character", "bookId"},
                {"book_character_relation", "bookId"}, {"book_foreshadow", "bookId"},
                {"book_mind_map", "bookId"}};
    if (kind == QLatin1String("volume")) return {{"book_chapter", "volumeId"}};
    if (kind == QLatin1String("memoNote")) return {{"memo_asset", "noteId"}};
    if (kind == QLatin1String("character"))
        return {{"book_character_relation", "characterAId"}, {"book_character_relation", "characterBId"}};
    return {};
}

bool deletionPreserverFlag(const core::SqlRow &row, const char *column)
{
    return row.contains(QString::fromLatin1(column)) && row.value(QString::fromLatin1(column)).toInt64() == 1;
}

void deletionPreserverMerge(QMap<QString, SyncIdentityRepairResult::Replacements> &merged,
                            const SyncIdentityRepairResult &result)
{
    const auto &byKind = result.byKind();
    for (auto it = byKind.cbegin(); it != byKind.cend(); ++it) {
        SyncIdentityRepairResult::Replacements &into = merged[it.key()];
        for (auto pair = it.value().cbegin(); pair != it.value().cend(); ++pair) into.insert(pair.key(), pair.value());
    }
}

// Whether a live memo note with unsent changes refers to the picture `assetId`.
QCoro::Task<bool> deletionPreserverShownByUnsentNote(TBBase mapper, QString assetId)
{
    const QString reference = QStringLiteral("\"memo-image://") + assetId + QLatin1Char('"');
    QCoro::Task<core::SqlRows> asking = mapper.rawQuery(
        QStringLiteral("SELECT 1 FROM memo_note WHERE dirty=1 AND expunged=0 AND instr(contentDelta, ?)>0 LIMIT 1"),
        core::sqlArgs(reference));
    const core::SqlRows rows = co_await asking;
    co_return !rows.empty();
}

} // namespace

const std::vector<SyncDeletionPreserver::KindTable> &SyncDeletionPreserver::preservedKinds()
{
    static const std::vector<KindTable> kinds = {
        {"group", "book_group"},
        {"book", "book"},
        {"volume", "book_volume"},
        {"memoGroup", "memo_group"},
        {"memoNote", "memo_note"},
        {"characterGroup", "book_character_group"},
        {"character", "book_character"},
        {"chapter", "book_chapter"},
        {"memoAsset", "memo_asset"},
        {"characterRelation", "book_character_relation"},
        {"foreshadow", "book_foreshadow"},
        {"mindMap", "book_mind_map"},
    };
    return kinds;
}

QCoro::Task<bool> SyncDeletionPreserver::_hasPendingChildren(WriterTransaction transaction, QString kind, QString id)
{
    const TBBase mapper(transaction);
    for (const DeletionPreserverChild &child : deletionPreserverChildrenOf(kind)) {
        const QString table = QString::fromLatin1(child.table);
        const QString pending = table == QLatin1String("book_chapter") ? QStringLiteral("(dirty=1 OR conflict=1)")
                                                                       : QStringLiteral("dirty=1");
        // Table and column names come from the fixed list above; the id is bound.
        const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2=? AND expunged=0 AND %3 LIMIT 1")
                                .arg(table, QString::fromLatin1(child.column), pending);
        QCoro::Task<core::SqlRows> asking = mapper.rawQuery(sql, core::sqlArgs(id));
        const core::SqlRows rows = co_await asking;
        if (!rows.empty()) co_return true;
    }
    co_return false;
}

QCoro::Task<SyncIdentityRepairResult> SyncDeletionPreserver::keepUnderNewId(WriterTransaction transaction,
                                                                             QString kind, QString id)
{
    const TBBase mapper(transaction);
    const QString table = SyncIdentityRepairUtil::tableOf(kind);
    if (table.isEmpty()) throw SyncIdentityRepairError(QStringLiteral("%1 无法保留为本机副本").arg(kind));
    QCoro::Task<SyncIdentityRepairResult> repairing =
        SyncIdentityRepairUtil::repairInTransaction(transaction, kind, QStringList{id});
    const SyncIdentityRepairResult repaired = co_await repairing;
    const QString newId = repaired.replacementsFor(kind).value(id);
    if (newId.isEmpty()) throw SyncIdentityRepairError(QStringLiteral("%1 本机保留副本缺少新标识").arg(table));

    // The copy says what it is: its name, else its title, gets the mark (again when a
    // kept copy is kept once more). The table comes from the fixed list of kinds.
    const QString select = QStringLiteral("SELECT * FROM %1 WHERE id=? LIMIT 1").arg(table);
    QCoro::Task<core::SqlRows> reading = mapper.rawQuery(select, core::sqlArgs(newId));
    const core::SqlRows rows = co_await reading;
    if (rows.empty()) throw SyncIdentityRepairError(QStringLiteral("%1 本机保留副本缺少新标识").arg(table));
    const core::SqlRow &row = rows.front();
    const QString marked = row.contains(QStringLiteral("name"))    ? QStringLiteral("name")
                           : row.contains(QStringLiteral("title")) ? QStringLiteral("title")
                                                                   : QString();
    if (!marked.isEmpty()) {
        const QString update = QStringLiteral("UPDATE %1 SET %2=COALESCE(%2,'')||? WHERE id=?").arg(table, marked);
        QCoro::Task<qint64> marking = mapper.rawUpdate(update, core::sqlArgs(QString::fromUtf8(kPreservedSuffix), newId));
        co_await marking;
    }
    co_return repaired;
}

QCoro::Task<SyncIdentityRepairResult> SyncDeletionPreserver::preserve(WriterTransaction transaction,
                                                                      DeletedIds deletedIds)
{
    const TBBase mapper(transaction);
    QMap<QString, SyncIdentityRepairResult::Replacements> merged;

    for (const KindTable &entry : preservedKinds()) {
        const QString kind = QString::fromLatin1(entry.kind);
        const QString table = QString::fromLatin1(entry.table);
        const QStringList listed = deletedIds.value(kind);
        QSet<QString> done;
        for (const QString &id : listed) {
            if (done.contains(id)) continue;
            done.insert(id);

            const QString select = QStringLiteral("SELECT * FROM %1 WHERE id=? AND expunged=0 LIMIT 1").arg(table);
            QCoro::Task<core::SqlRows> reading = mapper.rawQuery(select, core::sqlArgs(id));
            const core::SqlRows rows = co_await reading;
            if (rows.empty()) continue;
            const core::SqlRow &row = rows.front();

            bool keep = deletionPreserverFlag(row, "dirty") || deletionPreserverFlag(row, "conflict");
            if (!keep) {
                QCoro::Task<bool> asking = _hasPendingChildren(transaction, kind, id);
                keep = co_await asking;
            }
            if (!keep && kind == QLatin1String("memoAsset")) {
                // A picture that a note's unsent text still shows: that text goes up as
                // the note's, so its picture stays with it.
                QCoro::Task<bool> asking = deletionPreserverShownByUnsentNote(mapper, id);
                keep = co_await asking;
            }
            if (!keep) continue;

            QCoro::Task<SyncIdentityRepairResult> keeping = keepUnderNewId(transaction, kind, id);
            const SyncIdentityRepairResult repaired = co_await keeping;
            deletionPreserverMerge(merged, repaired);
        }
    }

    // A kept chapter is new local work: the cloud chapter its conflict was about has been
    // deleted, so there is nothing left to decide against, and a copy still marked in
    // conflict would never be uploaded (and "take the cloud's" would overwrite the very
    // text the copy was made to keep). It leaves the conflict, and the cloud's last text
    // of the deleted chapter goes with the deletion.
    const SyncIdentityRepairResult::Replacements chapters = merged.value(QStringLiteral("chapter"));
    for (auto it = chapters.cbegin(); it != chapters.cend(); ++it) {
        QCoro::Task<qint64> settling =
            mapper.rawUpdate(QStringLiteral("UPDATE book_chapter SET conflict=0 WHERE id=?"), core::sqlArgs(it.value()));
        co_await settling;
        QCoro::Task<qint64> dropping =
            mapper.rawDelete(QStringLiteral("DELETE FROM book_chapter_conflict WHERE id=?"), core::sqlArgs(it.value()));
        co_await dropping;
    }

    // An image of a kept note is uploaded again under its new id.
    const SyncIdentityRepairResult::Replacements assets = merged.value(QStringLiteral("memoAsset"));
    for (auto it = assets.cbegin(); it != assets.cend(); ++it) {
        QCoro::Task<qint64> clearing = mapper.rawUpdate(
            QStringLiteral("UPDATE memo_asset SET qiniuKey='', status=0 WHERE id=? AND localPath IS NOT NULL AND "
                           "localPath!=''"),
            core::sqlArgs(it.value()));
        co_await clearing;
    }
    co_return SyncIdentityRepairResult(merged);
}
