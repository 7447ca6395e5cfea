/*
 * Declares coroutine mappers, one class per table, each taking its constructors from TBBase.
 * Characters, groups and relations travel as entities, while mentions and scan state go in as
 * plain values and come out as raw rows. The two scan classes depend on each other through the
 * generation number: the scan row says which generation is current, and the caller passes that
 * number to the mention methods itself. The static helpers need no mapper object, so bulk writers
 * can use them directly.
 */
#pragma once

// The character tables: cards (book_character), their groups, the relations between
// characters, the mentions found by the mention scan and each book's scan state.
//
// Mention rows are read in the book's current generation only: the scan row's
// activeGeneration, or 1 when the book has no scan row.

#include "data/local/tb_base.h"
#include "entity/character/book_character_entity.h"
#include "entity/character/book_character_group_entity.h"
#include "entity/character/book_character_relation_entity.h"

#include <QList>

#include <optional>

class TBBookCharacter : public TBBase {
public:
    using TBBase::TBBase;

    // The entity is taken by non-const reference, so the caller's object can be changed by the
    // call and has to stay alive until the returned task has finished.
    QCoro::Task<qint64> createCharacter(BookCharacterEntity &entity, bool isSyncData = false) const;
    QCoro::Task<qint64> updateCharacter(BookCharacterEntity &entity, bool isSyncData = false) const;
    // With mentionCount, chapterCount and characterScanStatus.
    QCoro::Task<std::optional<BookCharacterEntity>> findCharacter(QString id) const;
    // Each flag has three states: an empty optional is a different argument from false. Pass false
    // to ask for rows without the flag, and leave it empty to say nothing about it.
    QCoro::Task<QList<BookCharacterEntity>> findCharacterList(std::optional<QString> bookId = {},
                                                              std::optional<bool> isDeleted = {},
                                                              std::optional<bool> isDirty = {},
                                                              std::optional<bool> isExpunged = {}) const;
    QCoro::Task<qint64> getMaxSort(QString bookId) const;
    QCoro::Task<qint64> softDeleteCharacter(QString id) const;
    QCoro::Task<qint64> restoreCharacter(QString id) const;
    // isFromDB has no default here, so each caller has to choose; hardDeleteRelation below
    // defaults it to false.
    QCoro::Task<qint64> hardDeleteCharacter(QString id, bool isFromDB) const;
    QCoro::Task<qint64> deleteCharacterFromDB(QString id) const;
    QCoro::Task<qint64> clearGroupBinding(QString groupId) const;
    QCoro::Task<qint64> clearOutlineBinding(QString outlineChapterId) const;
    QCoro::Task<qint64> deleteByBookId(QString bookId) const;
    QCoro::Task<qint64> getTotalRow() const;

    // Bulk writers bind these to _insertStatement() by position, so a new column needs the same
    // place in both.
    static core::SqlArgs _values(const BookCharacterEntity &e);
    // The insert createCharacter runs (bulk writers that prepare it once).
    static QString _insertStatement();
    static BookCharacterEntity _characterFromRow(const core::SqlRow &row);
};

// Groups have no soft delete or restore, and findGroupList accordingly offers no isDeleted filter.
// This interface has no way to bring a group back after hardDeleteGroup.
class TBBookCharacterGroup : public TBBase {
public:
    using TBBase::TBBase;

    QCoro::Task<qint64> createGroup(BookCharacterGroupEntity &entity, bool isSyncData = false) const;
    QCoro::Task<qint64> updateGroup(BookCharacterGroupEntity &entity, bool isSyncData = false) const;
    QCoro::Task<std::optional<BookCharacterGroupEntity>> findGroup(QString id) const;
    QCoro::Task<QList<BookCharacterGroupEntity>> findGroupList(std::optional<QString> bookId = {},
                                                               std::optional<bool> isDirty = {},
                                                               std::optional<bool> isExpunged = {}) const;
    QCoro::Task<qint64> getMaxSort(QString bookId) const;
    QCoro::Task<qint64> hardDeleteGroup(QString id, bool isFromDB) const;
    QCoro::Task<qint64> deleteGroupFromDB(QString id) const;
    QCoro::Task<qint64> deleteByBookId(QString bookId) const;
    QCoro::Task<qint64> getTotalRow() const;

    static core::SqlArgs _values(const BookCharacterGroupEntity &e);
    // The insert createGroup runs (bulk writers that prepare it once).
    static QString _insertStatement();
};

class TBBookCharacterRelation : public TBBase {
public:
    using TBBase::TBBase;

    // isMergeData comes before isSyncData, unlike in createCharacter and createGroup.
    // createRelation(e, true) therefore sets isMergeData, while createCharacter(e, true) sets
    // isSyncData; the compiler accepts either, so check the order when copying a call.
    QCoro::Task<qint64> createRelation(BookCharacterRelationEntity &entity, bool isMergeData = false,
                                       bool isSyncData = false) const;
    QCoro::Task<qint64> updateRelation(BookCharacterRelationEntity &entity, bool isSyncData = false) const;
    QCoro::Task<std::optional<BookCharacterRelationEntity>> findRelation(QString id) const;
    // isDeleted true is not offered: relations have no trash.
    QCoro::Task<QList<BookCharacterRelationEntity>> findRelationList(std::optional<QString> bookId = {},
                                                                     std::optional<QString> characterId = {},
                                                                     std::optional<bool> isDeleted = {},
                                                                     std::optional<bool> isDirty = {},
                                                                     std::optional<bool> isExpunged = {}) const;
    QCoro::Task<qint64> hardDeleteRelation(QString id, bool isFromDB = false) const;
    // Erases each relation of the character that is not erased yet, by its own usn.
    QCoro::Task<void> hardDeleteByCharacter(QString characterId) const;
    // Gives back a number, whereas hardDeleteByCharacter gives nothing that tells a caller how
    // many relations it reached.
    QCoro::Task<qint64> deleteByCharacter(QString characterId) const;
    QCoro::Task<qint64> deleteRelationFromDB(QString id) const;
    QCoro::Task<qint64> deleteByBookId(QString bookId) const;
    QCoro::Task<qint64> getTotalRow() const;

    static core::SqlArgs _values(const BookCharacterRelationEntity &e);
    // The insert createRelation runs (bulk writers that prepare it once).
    static QString _insertStatement();
};

// The deletes by chapter, character or book take no generation, so a caller cannot limit them to
// one scan's rows.
class TBBookCharacterMention : public TBBase {
public:
    using TBBase::TBBase;

    // The generation comes from the caller: a book whose activeGeneration is 3 is read with 3, and
    // a book without a scan row with 1.
    QCoro::Task<core::SqlRows> findChapterMentions(QString chapterId, qint64 generation) const;
    QCoro::Task<std::optional<core::SqlRow>> findChapterScan(QString chapterId, qint64 generation) const;
    QCoro::Task<core::SqlRows> findMentionsByCharacter(QString characterId, qint64 generation) const;
    QCoro::Task<qint64> saveMention(QString bookId, QString chapterId, QString characterId, qint64 mentionCount,
                                    QString positionsJson, QString contentHash, qint64 generation) const;
    QCoro::Task<qint64> updateChapterContentHash(QString chapterId, qint64 generation, QString contentHash) const;
    QCoro::Task<qint64> deleteChapterGeneration(QString chapterId, qint64 generation) const;
    // The generation passed here is the one to keep, the reverse of deleteChapterGeneration.
    QCoro::Task<qint64> deleteOtherGenerations(QString bookId, qint64 generation) const;
    QCoro::Task<qint64> deleteByChapter(QString chapterId) const;
    QCoro::Task<qint64> deleteByCharacter(QString characterId) const;
    QCoro::Task<qint64> deleteByBook(QString bookId) const;
};

// Readers of mentions follow activeGeneration, so storing a new targetGeneration alone does not
// change which mentions they see.
class TBCharacterScanMeta : public TBBase {
public:
    using TBBase::TBBase;

    QCoro::Task<std::optional<core::SqlRow>> findMeta(QString bookId) const;
    // Total comes before scanned, and active before target. All four are qint64, so a swapped pair
    // compiles unnoticed.
    QCoro::Task<qint64> saveMeta(QString bookId, qint64 activeGeneration, qint64 targetGeneration, QString matcherHash,
                                 qint64 scanStatus, qint64 totalChapters, qint64 scannedChapters,
                                 std::optional<qint64> lastScanAt = {}) const;
    // scanStatus 2, every other value kept (defaults for a book without a row).
    QCoro::Task<qint64> markStale(QString bookId) const;
    QCoro::Task<qint64> deleteByBook(QString bookId) const;
};
