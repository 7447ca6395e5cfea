/*
 * Settles a refused character relation by putting the service's row in place of the local one
 * inside a single transaction. The local row is found by the conflict's id and checked to be about
 * the same pair; if it says something different its texts go into a memo note, then the service's
 * row is stored and the local one removed. Backup, insert and removal commit or roll back
 * together, so the local row cannot vanish without its note.
 */
#include "data/sync/relation_sync_conflict.h"

#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_memo_note.h"
#include "data/local/tb_base.h"
#include "entity/memo/memo_note_entity.h"
#include "utils/id_util.h"

#include "core/json/json.h"

#include <QSet>

#include <stdexcept>

namespace {

QCoro::Task<bool> relationReconcileIn(WriterTransaction transaction, QString conflictId,
                                      BookCharacterRelationEntity cloud)
{
    const TBBookCharacterRelation relations(transaction);
    QCoro::Task<std::optional<BookCharacterRelationEntity>> finding = relations.findRelation(conflictId);
    const std::optional<BookCharacterRelationEntity> local = co_await finding;
    // Nothing to settle counts as success, so a repeated call for a conflict already settled
    // returns true without writing.
    if (!local || local->id == cloud.id) co_return true;

    // The reply must be about the same pair of the same book.
    const QSet<QString> cloudPair{cloud.characterAId, cloud.characterBId};
    // The pair is compared as a set, so order does not matter: local (1, 2) accepts a cloud pair
    // (2, 1) but throws for (1, 3). The throw comes before the first write.
    if (local->bookId != cloud.bookId || !cloudPair.contains(local->characterAId) ||
        !cloudPair.contains(local->characterBId))
        throw std::runtime_error(RelationSyncConflict::kMismatch);

    // A local relation that was already deleted gets no note, even when its content differs.
    if (!RelationSyncConflict::sameContent(*local, cloud) && !local->isExpunged()) {
        const QString text = RelationSyncConflict::backupText(*local);
        // The note's document is an array with one insert operation holding the same text as
        // plainText.
        core::Json delta = core::Json::array();
        delta.push_back(core::Json{{"insert", text.toStdString()}});
        MemoNoteEntity note;
        note.id = IDUtil::getId();
        note.groupId = QString();
        note.title = QString::fromUtf8(RelationSyncConflict::kBackupTitle);
        note.plainText = text;
        note.contentDelta = QString::fromStdString(delta.dump());
        QCoro::Task<qint64> noting = TBMemoNote(transaction).createMemoNote(note);
        co_await noting;
    }

    QCoro::Task<std::optional<BookCharacterRelationEntity>> findingCloud = relations.findRelation(cloud.id);
    const std::optional<BookCharacterRelationEntity> stored = co_await findingCloud;
    // If the service's row is already here, it is left as it stands.
    if (!stored) {
        // The service's own row is clean; one it never numbered is local news.
        const bool synced = cloud.usn > 0;
        QCoro::Task<qint64> inserting = relations.createRelation(cloud, !synced, synced);
        co_await inserting;
    }

    // Never uploaded: it simply goes. Otherwise its deletion goes up.
    QCoro::Task<qint64> retiring = local->usn < 1 ? relations.deleteRelationFromDB(local->id)
                                                  : relations.hardDeleteRelation(local->id, false);
    co_await retiring;
    co_return true;
}

} // namespace

bool RelationSyncConflict::sameContent(const BookCharacterRelationEntity &local, const BookCharacterRelationEntity &cloud)
{
    // Looking at character A alone is enough once the pair is known to match. With local (1, 2)
    // labelled "teacher"/"pupil" and cloud (2, 1) labelled "pupil"/"teacher", the cloud labels are
    // swapped before comparing and the two are equal.
    const bool reversed = local.characterAId != cloud.characterAId;
    const QString &cloudAToB = reversed ? cloud.bToALabel : cloud.aToBLabel;
    const QString &cloudBToA = reversed ? cloud.aToBLabel : cloud.bToALabel;
    // deletedAt takes part, so a live and a deleted relation differ even with the same texts.
    return local.aToBLabel == cloudAToB && local.bToALabel == cloudBToA && local.description == cloud.description &&
           local.color == cloud.color && local.deletedAt == cloud.deletedAt;
}

// Writes the labels in the local row's own direction, next to the ids of A and B, so the text
// reads correctly even if the service stores the pair reversed.
QString RelationSyncConflict::backupText(const BookCharacterRelationEntity &local)
{
    return QStringLiteral("角色关系同步冲突，本地版本已保留。\n书籍：") + local.bookId + QStringLiteral("\n角色 A：") +
           local.characterAId + QStringLiteral("\n角色 B：") + local.characterBId + QStringLiteral("\nA 对 B 的称谓：") +
           local.aToBLabel + QStringLiteral("\nB 对 A 的称谓：") + local.bToALabel + QStringLiteral("\n说明：") +
           local.description + QStringLiteral("\n颜色：") + local.color + QStringLiteral("\n");
}

QCoro::Task<bool> RelationSyncConflict::reconcile(QString conflictId, BookCharacterRelationEntity cloudRelation,
                                                  WriterSession session)
{
    auto body = [conflictId, cloudRelation](WriterTransaction transaction) {
        return relationReconcileIn(transaction, conflictId, cloudRelation);
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, {.rollbackOnFalse = true, .session = session});
    co_return co_await running;
}
