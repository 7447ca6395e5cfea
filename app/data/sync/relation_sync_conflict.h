#pragma once

// Two devices can each give the same two characters a relation; the service keeps one
// relation per pair and refuses the second with a "pair" conflict that carries its own.
// The service's relation becomes the pair's relation here too and the local one is
// retired; when the local one said something else, its texts are kept in a memo note
// ("角色关系冲突备份") so that nothing the author wrote is lost.

#include "data/local/writer_session.h"
#include "entity/character/book_character_relation_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

class RelationSyncConflict {
public:
    RelationSyncConflict() = delete;

    static constexpr const char *kMismatch = "角色关系冲突响应不匹配";
    static constexpr const char *kBackupTitle = "角色关系冲突备份";

    // Settles the conflict of the local relation `conflictId` in one transaction. True
    // when settled, or when there was nothing to settle (no such local relation, or it is
    // the cloud's own); false when nothing was changed (a reply about another pair, or a
    // failed write).
    static QCoro::Task<bool> reconcile(QString conflictId, BookCharacterRelationEntity cloudRelation,
                                       WriterSession session);

    // Whether the two relations say the same, the pair possibly stored the other way round.
    static bool sameContent(const BookCharacterRelationEntity &local, const BookCharacterRelationEntity &cloud);
    // The text of the backup note of a local relation.
    static QString backupText(const BookCharacterRelationEntity &local);
};
