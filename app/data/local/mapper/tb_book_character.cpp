/*
 * Stores a book's characters, their groups, the relations between them, and the mention counts
 * found by scanning chapters. Characters, groups and relations are synced rows: each has a table
 * description, and SyncedRowLifeCycle uses it for inserts, updates, deletes and dirty counts,
 * while the SQL written here covers what that shared path lacks. Mention rows carry a generation
 * number, and the scan meta row of a book names the active one, which is the generation character
 * reads count. A new generation can therefore be filled beside the old one, made active through
 * saveMeta, and the rest then removed with deleteOtherGenerations.
 */
#include "data/local/mapper/tb_book_character.h"

#include "data/local/mapper/mapper_support.h"
#include "data/local/mapper/synced_row_life_cycle.h"

namespace {

// Head of the character reads; the caller must append its WHERE and then GROUP BY c.id, or the
// aggregates fold all characters into one row. Both joins are LEFT so that a character without
// mentions, or a book without a scan row, still appears, with generation 1 and status 2 assumed.
// With mention rows of 3, 0 and 5 in three chapters, mentionCount is 8 and chapterCount is 2,
// because the CASE turns the zero row into NULL and COUNT skips it.
const QString kCharacterRead = QStringLiteral(
    "SELECT c.*, COALESCE(SUM(m.mentionCount),0) mentionCount, "
    "COUNT(DISTINCT CASE WHEN m.mentionCount>0 THEN m.chapterId END) chapterCount, "
    "COALESCE(scan.scanStatus,2) characterScanStatus FROM book_character c "
    "LEFT JOIN character_scan_meta scan ON scan.bookId=c.bookId "
    "LEFT JOIN book_character_mention m ON m.characterId=c.id AND m.generation=COALESCE(scan.activeGeneration,1)");

// The column list and the value function are matched by position only, so a column added or moved
// here needs the same change in _values; a mismatch shifts values into neighbouring columns. The
// three figures computed by kCharacterRead are not stored and so are absent.
constexpr SyncedTable<BookCharacterEntity> kCharacterRows{
    "book_character",
    "id,bookId,groupId,name,aliasesJson,summary,tagsJson,attributesJson,outlineChapterId,highlightColor,sort,usn,dirty,"
    "expunged,createdAt,updatedAt,deletedAt",
    &TBBookCharacter::_values};

constexpr SyncedTable<BookCharacterGroupEntity> kCharacterGroupRows{
    "book_character_group", "id,bookId,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt",
    &TBBookCharacterGroup::_values};

// There is no sort column here, unlike the two tables above, which is why relations are listed by
// updatedAt and have no getMaxSort.
constexpr SyncedTable<BookCharacterRelationEntity> kCharacterRelationRows{
    "book_character_relation",
    "id,bookId,characterAId,characterBId,aToBLabel,bToALabel,description,color,usn,dirty,expunged,createdAt,updatedAt,"
    "deletedAt",
    &TBBookCharacterRelation::_values};

} // namespace

// ---- TBBookCharacter ---------------------------------------------------------------

core::SqlArgs TBBookCharacter::_values(const BookCharacterEntity &e)
{
    // Must follow the column order of kCharacterRows, from id to deletedAt, 17 values in all.
    return core::sqlArgs(e.id, e.bookId, e.groupId, e.name, e.aliasesJson, e.summary, e.tagsJson, e.attributesJson,
                         e.outlineChapterId, e.highlightColor, e.sort, e.usn, e.dirty, e.expunged, e.createdAt,
                         e.updatedAt, e.deletedAt);
}

// Takes only rows read through kCharacterRead, since it relies on the computed columns of that
// query.
BookCharacterEntity TBBookCharacter::_characterFromRow(const core::SqlRow &row)
{
    BookCharacterEntity e = BookCharacterEntity::fromJson(row.toJson());
    // The three figures are set by hand after fromJson because they come from the aggregates, not
    // from the character's own columns. The fallbacks 0, 0 and 2 equal the COALESCE defaults in
    // the query, so both levels agree on what a book without a scan looks like.
    e.mentionCount = mapper::parsedInteger(row.value(QStringLiteral("mentionCount")), 0);
    e.chapterCount = mapper::parsedInteger(row.value(QStringLiteral("chapterCount")), 0);
    e.characterScanStatus = mapper::parsedInteger(row.value(QStringLiteral("characterScanStatus")), 2);
    return e;
}

QString TBBookCharacter::_insertStatement()
{
    // Uses the same description as the life cycle, so a caller that runs this statement itself can
    // bind the result of _values to it.
    return syncedRowInsertStatement(kCharacterRows);
}

QCoro::Task<qint64> TBBookCharacter::createCharacter(BookCharacterEntity &entity, bool isSyncData) const
{
    // This is a plain function, not a coroutine: it passes on the life cycle's task for the caller
    // to await. The other one-line methods of these classes work the same way.
    return SyncedRowLifeCycle(*this, kCharacterRows).insert(entity, isSyncData);
}

QCoro::Task<qint64> TBBookCharacter::updateCharacter(BookCharacterEntity &entity, bool isSyncData) const
{
    return SyncedRowLifeCycle(*this, kCharacterRows).update(entity, isSyncData);
}

QCoro::Task<std::optional<BookCharacterEntity>> TBBookCharacter::findCharacter(QString id) const
{
    // A member coroutine keeps only the this pointer in its frame, not the object. The local copy
    // keeps the mapper usable after a suspension even when the method was called on a temporary.
    const TBBookCharacter self = *this;
    // GROUP BY matters even for a single id: without it an aggregate query returns one row of
    // NULLs and defaults for an unknown id, and the rows.empty() test below would never see a
    // missing character.
    const QString sql = kCharacterRead + QStringLiteral(" WHERE c.id=? GROUP BY c.id");
    auto args = core::sqlArgs(id);
    const auto rows = co_await self.rawQuery(sql, std::move(args));
    if (rows.empty()) co_return std::nullopt;
    co_return _characterFromRow(rows.front());
}

QCoro::Task<QList<BookCharacterEntity>> TBBookCharacter::findCharacterList(std::optional<QString> bookId,
                                                                           std::optional<bool> isDeleted,
                                                                           std::optional<bool> isDirty,
                                                                           std::optional<bool> isExpunged) const
{
    const TBBookCharacter self = *this;
    QueryConditionBuilder builder;
    // The "c." prefix is required because bookId also exists in both joined tables, and an
    // unqualified name would be ambiguous. The fields are filled by position and three of them
    // have the same type, so swapping two flags would still compile.
    SyncedRowFilter{bookId, isDeleted, isDirty, isExpunged}.addTo(builder, "c.");
    // createdAt and then id break ties between equal sort values, which keeps the order the same
    // from one read to the next.
    const QString sql = kCharacterRead + QStringLiteral(" WHERE ") + builder.joinConditions()
        + QStringLiteral(" GROUP BY c.id ORDER BY c.sort,c.createdAt,c.id");
    auto args = builder.arguments;
    const auto rows = co_await self.rawQuery(sql, std::move(args));
    QList<BookCharacterEntity> out;
    for (const auto &row : rows) out.append(_characterFromRow(row));
    co_return out;
}

QCoro::Task<qint64> TBBookCharacter::getMaxSort(QString bookId) const
{
    return SyncedRowLifeCycle(*this, kCharacterRows).maxSort(std::move(bookId), 0);
}

QCoro::Task<qint64> TBBookCharacter::softDeleteCharacter(QString id) const
{
    return SyncedRowLifeCycle(*this, kCharacterRows).softDelete(std::move(id));
}

QCoro::Task<qint64> TBBookCharacter::restoreCharacter(QString id) const
{
    return SyncedRowLifeCycle(*this, kCharacterRows).restore(std::move(id));
}

QCoro::Task<qint64> TBBookCharacter::hardDeleteCharacter(QString id, bool isFromDB) const
{
    return SyncedRowLifeCycle(*this, kCharacterRows).erase(std::move(id), isFromDB);
}

QCoro::Task<qint64> TBBookCharacter::deleteCharacterFromDB(QString id) const
{
    return SyncedRowLifeCycle(*this, kCharacterRows).deleteFromDB(std::move(id));
}

QCoro::Task<qint64> TBBookCharacter::clearGroupBinding(QString groupId) const
{
    const TBBookCharacter self = *this;
    // Matches on the group alone, whatever the character's book or state, so trashed and expunged
    // characters are unbound too. Setting dirty and updatedAt marks each one as a local change. An
    // empty groupId would match characters that have no group and mark them dirty as well.
    const QString sql = QStringLiteral("UPDATE book_character SET groupId='',dirty=1,updatedAt=? WHERE groupId=?");
    auto args = core::sqlArgs(mapper::now(), groupId);
    co_return co_await self.rawUpdate(sql, std::move(args));
}

QCoro::Task<qint64> TBBookCharacter::clearOutlineBinding(QString outlineChapterId) const
{
    const TBBookCharacter self = *this;
    // Same pattern as clearGroupBinding, for characters tied to an outline chapter: the character
    // stays and only the link is emptied. Here too an empty id would match characters that have no
    // link.
    const QString sql =
        QStringLiteral("UPDATE book_character SET outlineChapterId='',dirty=1,updatedAt=? WHERE outlineChapterId=?");
    auto args = core::sqlArgs(mapper::now(), outlineChapterId);
    co_return co_await self.rawUpdate(sql, std::move(args));
}

QCoro::Task<qint64> TBBookCharacter::deleteByBookId(QString bookId) const
{
    return SyncedRowLifeCycle(*this, kCharacterRows).deleteByBook(std::move(bookId));
}

QCoro::Task<qint64> TBBookCharacter::getTotalRow() const
{
    // Despite the name this asks for the number of dirty rows, as TBBook::getTotalRow does for
    // books, not for the size of the table.
    return SyncedRowLifeCycle(*this, kCharacterRows).countDirty();
}

// ---- TBBookCharacterGroup ----------------------------------------------------------

core::SqlArgs TBBookCharacterGroup::_values(const BookCharacterGroupEntity &e)
{
    // Ten values in the column order of kCharacterGroupRows.
    return core::sqlArgs(e.id, e.bookId, e.name, e.sort, e.usn, e.dirty, e.expunged, e.createdAt, e.updatedAt,
                         e.deletedAt);
}

QString TBBookCharacterGroup::_insertStatement()
{
    return syncedRowInsertStatement(kCharacterGroupRows);
}

QCoro::Task<qint64> TBBookCharacterGroup::createGroup(BookCharacterGroupEntity &entity, bool isSyncData) const
{
    return SyncedRowLifeCycle(*this, kCharacterGroupRows).insert(entity, isSyncData);
}

QCoro::Task<qint64> TBBookCharacterGroup::updateGroup(BookCharacterGroupEntity &entity, bool isSyncData) const
{
    return SyncedRowLifeCycle(*this, kCharacterGroupRows).update(entity, isSyncData);
}

QCoro::Task<std::optional<BookCharacterGroupEntity>> TBBookCharacterGroup::findGroup(QString id) const
{
    return SyncedRowLifeCycle(*this, kCharacterGroupRows).find(std::move(id));
}

QCoro::Task<QList<BookCharacterGroupEntity>> TBBookCharacterGroup::findGroupList(std::optional<QString> bookId,
                                                                                 std::optional<bool> isDirty,
                                                                                 std::optional<bool> isExpunged) const
{
    QueryConditionBuilder builder;
    // Named fields are used because isDeleted is skipped: groups are listed without a choice on
    // deletion. Filled by position, isDirty would land in the isDeleted slot.
    SyncedRowFilter{.bookId = bookId, .isDirty = isDirty, .isExpunged = isExpunged}.addTo(builder);
    return SyncedRowLifeCycle(*this, kCharacterGroupRows).list(std::move(builder), "sort ASC,createdAt ASC,id ASC");
}

QCoro::Task<qint64> TBBookCharacterGroup::getMaxSort(QString bookId) const
{
    return SyncedRowLifeCycle(*this, kCharacterGroupRows).maxSort(std::move(bookId), 0);
}

QCoro::Task<qint64> TBBookCharacterGroup::hardDeleteGroup(QString id, bool isFromDB) const
{
    return SyncedRowLifeCycle(*this, kCharacterGroupRows).erase(std::move(id), isFromDB);
}

QCoro::Task<qint64> TBBookCharacterGroup::deleteGroupFromDB(QString id) const
{
    return SyncedRowLifeCycle(*this, kCharacterGroupRows).deleteFromDB(std::move(id));
}

QCoro::Task<qint64> TBBookCharacterGroup::deleteByBookId(QString bookId) const
{
    return SyncedRowLifeCycle(*this, kCharacterGroupRows).deleteByBook(std::move(bookId));
}

QCoro::Task<qint64> TBBookCharacterGroup::getTotalRow() const
{
    return SyncedRowLifeCycle(*this, kCharacterGroupRows).countDirty();
}

// ---- TBBookCharacterRelation -------------------------------------------------------

core::SqlArgs TBBookCharacterRelation::_values(const BookCharacterRelationEntity &e)
{
    // Fourteen values in the column order of kCharacterRelationRows. The A and B ids and the two
    // labels are directional, so exchanging the ids without exchanging the labels would reverse
    // the meaning of the relation.
    return core::sqlArgs(e.id, e.bookId, e.characterAId, e.characterBId, e.aToBLabel, e.bToALabel, e.description,
                         e.color, e.usn, e.dirty, e.expunged, e.createdAt, e.updatedAt, e.deletedAt);
}

QString TBBookCharacterRelation::_insertStatement()
{
    return syncedRowInsertStatement(kCharacterRelationRows);
}

QCoro::Task<qint64> TBBookCharacterRelation::createRelation(BookCharacterRelationEntity &entity, bool isMergeData,
                                                            bool isSyncData) const
{
    // The two flags change places here: this method takes isMergeData first, while insert takes
    // isSyncData first. Both are bool, so passing them in the wrong order compiles without a
    // warning.
    return SyncedRowLifeCycle(*this, kCharacterRelationRows).insert(entity, isSyncData, isMergeData);
}

QCoro::Task<qint64> TBBookCharacterRelation::updateRelation(BookCharacterRelationEntity &entity, bool isSyncData) const
{
    return SyncedRowLifeCycle(*this, kCharacterRelationRows).update(entity, isSyncData);
}

QCoro::Task<std::optional<BookCharacterRelationEntity>> TBBookCharacterRelation::findRelation(QString id) const
{
    return SyncedRowLifeCycle(*this, kCharacterRelationRows).find(std::move(id));
}

QCoro::Task<QList<BookCharacterRelationEntity>> TBBookCharacterRelation::findRelationList(
    std::optional<QString> bookId, std::optional<QString> characterId, std::optional<bool> isDeleted,
    std::optional<bool> isDirty, std::optional<bool> isExpunged) const
{
    // Relations have no trash: only the live filter exists.
    if (isDeleted && *isDeleted) isDeleted.reset();
    QueryConditionBuilder builder;
    // Runs after the reset above, so isDeleted = true gives the same filter as leaving it unset,
    // while false still narrows the list.
    SyncedRowFilter{bookId, isDeleted, isDirty, isExpunged}.addTo(builder);
    // A character can stand at either end of a relation, so both columns are tested and the id is
    // bound twice, once per placeholder. The parentheses keep the OR together when it is joined
    // with the other conditions.
    if (characterId)
        builder.add(QStringLiteral("(characterAId=? OR characterBId=?)"), core::sqlArgs(*characterId, *characterId));
    return SyncedRowLifeCycle(*this, kCharacterRelationRows).list(std::move(builder), "updatedAt DESC");
}

QCoro::Task<qint64> TBBookCharacterRelation::hardDeleteRelation(QString id, bool isFromDB) const
{
    return SyncedRowLifeCycle(*this, kCharacterRelationRows).erase(std::move(id), isFromDB);
}

QCoro::Task<void> TBBookCharacterRelation::hardDeleteByCharacter(QString characterId) const
{
    // Works row by row, unlike deleteByCharacter, because the way a relation is erased depends on
    // its own usn.
    const TBBookCharacterRelation self = *this;
    // The final false leaves out relations that are already expunged, so they are not processed a
    // second time.
    auto listing = self.findRelationList(std::nullopt, characterId, std::nullopt, std::nullopt, false);
    const auto relations = co_await std::move(listing);
    for (const auto &relation : relations) {
        // A usn of 0 is what findActiveSyncParents treats as not synced. Such a row is erased with
        // isFromDB = true, while one with usn 7, for example, passes false.
        auto erase = self.hardDeleteRelation(relation.id, relation.usn == 0);
        co_await std::move(erase);
    }
}

QCoro::Task<qint64> TBBookCharacterRelation::deleteByCharacter(QString characterId) const
{
    const TBBookCharacterRelation self = *this;
    // Deletes the rows outright in one statement, including expunged ones and whatever their usn,
    // so nothing of them remains to be synced. hardDeleteByCharacter is the variant that takes the
    // sync state into account.
    const QString sql = QStringLiteral("DELETE FROM book_character_relation WHERE characterAId=? OR characterBId=?");
    auto args = core::sqlArgs(characterId, characterId);
    co_return co_await self.rawDelete(sql, std::move(args));
}

QCoro::Task<qint64> TBBookCharacterRelation::deleteRelationFromDB(QString id) const
{
    return SyncedRowLifeCycle(*this, kCharacterRelationRows).deleteFromDB(std::move(id));
}

QCoro::Task<qint64> TBBookCharacterRelation::deleteByBookId(QString bookId) const
{
    return SyncedRowLifeCycle(*this, kCharacterRelationRows).deleteByBook(std::move(bookId));
}

QCoro::Task<qint64> TBBookCharacterRelation::getTotalRow() const
{
    return SyncedRowLifeCycle(*this, kCharacterRelationRows).countDirty();
}

// ---- TBBookCharacterMention --------------------------------------------------------

QCoro::Task<core::SqlRows> TBBookCharacterMention::findChapterMentions(QString chapterId, qint64 generation) const
{
    const TBBookCharacterMention self = *this;
    // Rows with a mentionCount of 0 are returned too; findMentionsByCharacter filters them out.
    const QString sql = QStringLiteral(
        "SELECT characterId, mentionCount, positionsJson FROM book_character_mention WHERE chapterId=? AND generation=?");
    auto args = core::sqlArgs(chapterId, generation);
    co_return co_await self.rawQuery(sql, std::move(args));
}

QCoro::Task<std::optional<core::SqlRow>> TBBookCharacterMention::findChapterScan(QString chapterId,
                                                                                 qint64 generation) const
{
    const TBBookCharacterMention self = *this;
    // One row is enough because the hash describes the chapter's text, not a character, and
    // updateChapterContentHash sets it on all rows of the chapter and generation. nullopt means
    // that no such row exists; a row whose hash is NULL is still returned.
    const QString sql = QStringLiteral(
        "SELECT contentHash FROM book_character_mention WHERE chapterId=? AND generation=? LIMIT 1");
    auto args = core::sqlArgs(chapterId, generation);
    const auto rows = co_await self.rawQuery(sql, std::move(args));
    if (rows.empty()) co_return std::nullopt;
    co_return rows.front();
}

QCoro::Task<core::SqlRows> TBBookCharacterMention::findMentionsByCharacter(QString characterId, qint64 generation) const
{
    const TBBookCharacterMention self = *this;
    const QString sql = QStringLiteral(
        "SELECT * FROM book_character_mention WHERE characterId=? AND generation=? AND mentionCount>0");
    auto args = core::sqlArgs(characterId, generation);
    co_return co_await self.rawQuery(sql, std::move(args));
}

QCoro::Task<qint64> TBBookCharacterMention::saveMention(QString bookId, QString chapterId, QString characterId,
                                                        qint64 mentionCount, QString positionsJson,
                                                        QString contentHash, qint64 generation) const
{
    const TBBookCharacterMention self = *this;
    // REPLACE removes a row that conflicts on a unique key and inserts a new one, so all columns
    // are given and nothing of the old row survives. A count of 0 may be stored: it adds nothing
    // to the character's figures, yet findChapterScan can still find the chapter's hash through
    // it.
    const QString sql = QStringLiteral(
        "INSERT OR REPLACE INTO book_character_mention(bookId,chapterId,characterId,mentionCount,positionsJson,"
        "contentHash,generation,updatedAt) VALUES(?,?,?,?,?,?,?,?)");
    auto args = core::sqlArgs(bookId, chapterId, characterId, mentionCount, positionsJson, contentHash, generation,
                              mapper::now());
    co_return co_await self.rawInsert(sql, std::move(args));
}

QCoro::Task<qint64> TBBookCharacterMention::updateChapterContentHash(QString chapterId, qint64 generation,
                                                                     QString contentHash) const
{
    const TBBookCharacterMention self = *this;
    // The IS NULL test is needed because NULL<>'x' yields NULL in SQL, which would leave rows
    // without a hash out. Rows that already hold this hash are not touched and keep their
    // updatedAt.
    const QString sql = QStringLiteral(
        "UPDATE book_character_mention SET contentHash=?, updatedAt=? WHERE chapterId=? AND generation=? "
        "AND (contentHash IS NULL OR contentHash<>?)");
    // The hash is bound twice, first for SET and last for the comparison.
    auto args = core::sqlArgs(contentHash, mapper::now(), chapterId, generation, contentHash);
    co_return co_await self.rawUpdate(sql, std::move(args));
}

QCoro::Task<qint64> TBBookCharacterMention::deleteChapterGeneration(QString chapterId, qint64 generation) const
{
    const TBBookCharacterMention self = *this;
    const QString sql = QStringLiteral("DELETE FROM book_character_mention WHERE chapterId=? AND generation=?");
    auto args = core::sqlArgs(chapterId, generation);
    co_return co_await self.rawDelete(sql, std::move(args));
}

QCoro::Task<qint64> TBBookCharacterMention::deleteOtherGenerations(QString bookId, qint64 generation) const
{
    const TBBookCharacterMention self = *this;
    // Keeps only the given generation: with 3, the book's rows of 1, 2 and 4 go. The scan meta
    // must already name that generation as active, because kCharacterRead counts the active one
    // and would show 0 mentions once its rows are gone.
    const QString sql = QStringLiteral("DELETE FROM book_character_mention WHERE bookId=? AND generation<>?");
    auto args = core::sqlArgs(bookId, generation);
    co_return co_await self.rawDelete(sql, std::move(args));
}

QCoro::Task<qint64> TBBookCharacterMention::deleteByChapter(QString chapterId) const
{
    const TBBookCharacterMention self = *this;
    // No generation in the condition, so the chapter leaves the active counts and any other
    // generation at once. The deletes by character and by book below are equally broad.
    const QString sql = QStringLiteral("DELETE FROM book_character_mention WHERE chapterId=?");
    auto args = core::sqlArgs(chapterId);
    co_return co_await self.rawDelete(sql, std::move(args));
}

QCoro::Task<qint64> TBBookCharacterMention::deleteByCharacter(QString characterId) const
{
    const TBBookCharacterMention self = *this;
    const QString sql = QStringLiteral("DELETE FROM book_character_mention WHERE characterId=?");
    auto args = core::sqlArgs(characterId);
    co_return co_await self.rawDelete(sql, std::move(args));
}

QCoro::Task<qint64> TBBookCharacterMention::deleteByBook(QString bookId) const
{
    const TBBookCharacterMention self = *this;
    const QString sql = QStringLiteral("DELETE FROM book_character_mention WHERE bookId=?");
    auto args = core::sqlArgs(bookId);
    co_return co_await self.rawDelete(sql, std::move(args));
}

// ---- TBCharacterScanMeta -----------------------------------------------------------

QCoro::Task<std::optional<core::SqlRow>> TBCharacterScanMeta::findMeta(QString bookId) const
{
    const TBCharacterScanMeta self = *this;
    const QString sql = QStringLiteral("SELECT * FROM character_scan_meta WHERE bookId=?");
    auto args = core::sqlArgs(bookId);
    const auto rows = co_await self.rawQuery(sql, std::move(args));
    // nullopt stands for a book with no scan record; markStale and kCharacterRead both treat that
    // as generation 1.
    if (rows.empty()) co_return std::nullopt;
    co_return rows.front();
}

QCoro::Task<qint64> TBCharacterScanMeta::saveMeta(QString bookId, qint64 activeGeneration, qint64 targetGeneration,
                                                  QString matcherHash, qint64 scanStatus, qint64 totalChapters,
                                                  qint64 scannedChapters, std::optional<qint64> lastScanAt) const
{
    const TBCharacterScanMeta self = *this;
    // Replaces the whole row, so a caller that wants to change one value must read the others
    // first and pass them back, as markStale does.
    const QString sql = QStringLiteral(
        "INSERT OR REPLACE INTO character_scan_meta(bookId,activeGeneration,targetGeneration,matcherHash,scanStatus,"
        "totalChapters,scannedChapters,lastScanAt) VALUES(?,?,?,?,?,?,?,?)");
    // Only an unset lastScanAt becomes the current time; an explicit 0 is stored as 0.
    auto args = core::sqlArgs(bookId, activeGeneration, targetGeneration, matcherHash, scanStatus, totalChapters,
                              scannedChapters, lastScanAt.value_or(mapper::now()));
    co_return co_await self.rawInsert(sql, std::move(args));
}

QCoro::Task<qint64> TBCharacterScanMeta::markStale(QString bookId) const
{
    // Sets the status to 2 and carries the other values over; mention rows are not touched, so the
    // existing counts stay readable. A row with generations 3 and 4 and 10 of 12 chapters scanned
    // keeps those figures.
    const TBCharacterScanMeta self = *this;
    auto finding = self.findMeta(bookId);
    const std::optional<core::SqlRow> meta = co_await std::move(finding);
    // The fallback is returned directly when the book has no meta row; otherwise it is passed on
    // to parsedInteger. Capturing meta by reference works because the lambda is used only while
    // this frame is alive.
    auto read = [&meta](const char *column, qint64 fallback) {
        if (!meta) return fallback;
        return mapper::parsedInteger(meta->value(QString::fromUtf8(column)), fallback);
    };
    const QString matcherHash = meta ? meta->value(QStringLiteral("matcherHash")).toString() : QString();
    // For a book without a row this creates one with generations 1 and 1, an empty hash and zero
    // chapters. Passing 0 for lastScanAt, rather than leaving it unset, keeps saveMeta from
    // recording the current time as a scan.
    auto save = self.saveMeta(bookId, read("activeGeneration", 1), read("targetGeneration", 1), matcherHash, 2,
                              read("totalChapters", 0), read("scannedChapters", 0), read("lastScanAt", 0));
    co_return co_await std::move(save);
}

QCoro::Task<qint64> TBCharacterScanMeta::deleteByBook(QString bookId) const
{
    const TBCharacterScanMeta self = *this;
    // Once the row is gone, character reads fall back to generation 1, so any mention rows of that
    // generation left behind would be counted again. Removing a book's scan data completely also
    // takes TBBookCharacterMention::deleteByBook.
    const QString sql = QStringLiteral("DELETE FROM character_scan_meta WHERE bookId=?");
    auto args = core::sqlArgs(bookId);
    co_return co_await self.rawDelete(sql, std::move(args));
}
