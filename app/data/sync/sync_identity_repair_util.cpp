/*
 * Gives records new ids and rewrites what points to the old ones, all through one writer
 * transaction. A repair draws the new ids while the old rows still stand, then moves the primary
 * keys, then rewrites the references; a book repair also drops deleted child rows and clears
 * leftovers in local tables. Functions ending in On do the SQL on the database thread, the
 * coroutines set the order of the steps, and the class methods wrap both. repair opens its own
 * transaction, while repairInTransaction joins the caller's.
 */
#include "data/sync/sync_identity_repair_util.h"

#include "core/json/json.h"
#include "core/singletons.h"
#include "data/local/mapper/tb_chapter_replay.h"
#include "data/local/mapper/tb_content_visibility.h"
#include "utils/argument_error.h"
#include "utils/id_util.h"
#include "utils/log_util.h"
#include "utils/mind_map/mind_map_document_util.h"
#include "utils/time_util.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

using IdentityRepairJson = nlohmann::ordered_json;

// The table below is read by kinds, tableOf and the table name check. A kind added there also
// needs an entry among the direct references or among the kinds without references, or its repair
// throws after its keys have moved.
struct IdentityRepairKindTable {
    const char *kind;
    const char *table;
};

// The synced kinds and their tables, in the order a walk over all kinds takes.
constexpr IdentityRepairKindTable kIdentityRepairKindTables[] = {
    {"group", "book_group"},
    {"book", "book"},
    {"volume", "book_volume"},
    {"chapter", "book_chapter"},
    {"statistic", "book_statistic"},
    {"codeWordPlan", "code_word_plan"},
    {"memoGroup", "memo_group"},
    {"memoNote", "memo_note"},
    {"memoAsset", "memo_asset"},
    {"characterGroup", "book_character_group"},
    {"character", "book_character"},
    {"characterRelation", "book_character_relation"},
    {"foreshadow", "book_foreshadow"},
    {"mindMap", "book_mind_map"},
};

// Local tables that hold references or are cleared besides the fourteen. Every table
// name that reaches the SQL text is one of these or of the fourteen.
constexpr const char *kIdentityRepairLocalTables[] = {
    "book_chapter_conflict", "book_chapter_history",   "book_chapter_replay", "book_chapter_replay_step",
    "book_reader_progress",  "book_character_mention", "character_scan_meta", "content_visibility",
};

// One referencing column. Synced columns change only on live rows, which are marked
// dirty with the repair time; local columns change on every row and nothing else.
// A step without a table stands for the chapter rewrite or the memo image rewrite.
struct IdentityReference {
    // Null for a step that rewrites ids inside documents or runs a whole group of columns; the
    // loop over all references then goes by the kind alone.
    const char *table;
    const char *column;
    // The kind whose ids the column holds, not the kind of the row that carries it:
    // book_chapter.volumeId belongs to "volume".
    const char *kind;
    // Passed on both as "mark dirty" and as "live rows only", so the two go together for a column
    // listed here.
    bool synced;
};

// Used by the repair of single chapters and by the chapter step of a whole rewrite, so a new
// column that holds a chapter id belongs here. A conflict copy carries its chapter's id as its
// own, which is why its id column counts as a reference.
constexpr IdentityReference kIdentityChapterReferences[] = {
    {"book_chapter_conflict", "id", "chapter", false},
    {"book_chapter_history", "chapterId", "chapter", false},
    {"book_chapter_replay", "chapterId", "chapter", false},
    {"book_reader_progress", "chapterId", "chapter", false},
    {"book", "recentChapterId", "chapter", true},
    {"book_character", "outlineChapterId", "chapter", true},
    {"book_character_mention", "chapterId", "chapter", false},
    {"book_foreshadow", "plantChapterId", "chapter", true},
    {"book_foreshadow", "payoffChapterId", "chapter", true},
};

// The references of each kind, as a single-kind repair rewrites them.
constexpr IdentityReference kIdentityDirectReferences[] = {
    {"book", "groupId", "group", true},
    {"book_volume", "bookId", "book", true},
    {"book_chapter", "bookId", "book", true},
    {"book_character_group", "bookId", "book", true},
    {"book_character", "bookId", "book", true},
    {"book_character_relation", "bookId", "book", true},
    {"book_foreshadow", "bookId", "book", true},
    {"book_mind_map", "bookId", "book", true},
    {"book_chapter_conflict", "bookId", "book", false},
    {"book_character_mention", "bookId", "book", false},
    {"character_scan_meta", "bookId", "book", false},
    {"book_reader_progress", "bookId", "book", false},
    {"book_chapter", "volumeId", "volume", true},
    {"book_chapter_conflict", "volumeId", "volume", false},
    {"memo_note", "groupId", "memoGroup", true},
    {"memo_asset", "noteId", "memoNote", true},
    {"book_character", "groupId", "characterGroup", true},
    {"book_character_relation", "characterAId", "character", true},
    {"book_character_relation", "characterBId", "character", true},
    {"book_character_mention", "characterId", "character", false},
};

// Every reference of every kind, in the order of a whole rewrite.
constexpr IdentityReference kIdentityAllReferences[] = {
    {"book", "groupId", "group", true},
    {"book", "recentChapterId", "chapter", true},
    {"book_volume", "bookId", "book", true},
    {"book_chapter", "bookId", "book", true},
    {"book_chapter", "volumeId", "volume", true},
    {"book_chapter_conflict", "bookId", "book", false},
    {"book_chapter_conflict", "volumeId", "volume", false},
    {"book_character_group", "bookId", "book", true},
    {"book_character", "bookId", "book", true},
    {"book_character", "groupId", "characterGroup", true},
    {"book_character_relation", "bookId", "book", true},
    {"book_character_relation", "characterAId", "character", true},
    {"book_character_relation", "characterBId", "character", true},
    {"book_foreshadow", "bookId", "book", true},
    {"book_mind_map", "bookId", "book", true},
    {"memo_note", "groupId", "memoGroup", true},
    {"memo_asset", "noteId", "memoNote", true},
    {nullptr, nullptr, "chapter", false},
    {"book_character_mention", "bookId", "book", false},
    {"book_character_mention", "characterId", "character", false},
    {"character_scan_meta", "bookId", "book", false},
    {"book_reader_progress", "bookId", "book", false},
    {nullptr, nullptr, "memoAsset", false},
};

// Kinds whose single repair rewrites nothing else.
constexpr const char *kIdentityKindsWithoutReferences[] = {"statistic", "codeWordPlan", "characterRelation",
                                                           "foreshadow", "mindMap"};

// The child kinds a book repair renews, in order.
constexpr const char *kIdentityBookChildKinds[] = {"volume",    "chapter",           "characterGroup", "character",
                                                   "characterRelation", "foreshadow", "mindMap"};

// Tables whose visibility row follows the record (the table name is the target type).
constexpr const char *kIdentityVisibilityTables[] = {"book", "book_group", "memo_note"};

// What follows the prefix is taken whole as the asset id.
constexpr const char *kIdentityMemoImagePrefix = "memo-image://";

// Bound to SQLite's lowest limit of variables in one statement, with room to spare.
constexpr int kIdentityInListSlice = 500;

// A broken id source must not spin for ever.
constexpr int kIdentityMaxDraws = 1000;

// SQL cannot bind a table name as a parameter, so names are joined into the statement text; this
// fixed list decides which ones may be. The comparison is exact, including case.
bool identityRepairKnownTable(const QString &table)
{
    for (const auto &entry : kIdentityRepairKindTables)
        if (table == QLatin1String(entry.table)) return true;
    for (const char *name : kIdentityRepairLocalTables)
        if (table == QLatin1String(name)) return true;
    return false;
}

// The table name, when it is one of the fixed tables; anything else is refused before
// it could reach the SQL text.
const QString &identityRepairCheckedTable(const QString &table)
{
    if (!identityRepairKnownTable(table))
        throw ArgumentError(QStringLiteral("table"), QStringLiteral("不支持的数据表"), table);
    return table;
}

// Columns are checked by shape, not against a list: a letter or underscore, then letters, digits
// or underscores. "bookId" passes, "book id" throws. Whether the table has the column is a
// separate question, answered by identityRepairColumnsOn.
const QString &identityRepairCheckedColumn(const QString &column)
{
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plainName.match(column).hasMatch())
        throw ArgumentError(QStringLiteral("column"), QStringLiteral("不支持的数据列"), column);
    return column;
}

// ---- work on the database thread ---------------------------------------------------

bool identityRepairTableExistsOn(core::SqliteConnection &db, const QString &table)
{
    const QString sql = QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=? LIMIT 1");
    return !db.query(sql, core::sqlArgs(table)).empty();
}

QSet<QString> identityRepairColumnsOn(core::SqliteConnection &db, const QString &table)
{
    QSet<QString> columns;
    const QString sql = QStringLiteral("SELECT name FROM pragma_table_info(?)");
    for (const core::SqlRow &row : db.query(sql, core::sqlArgs(table))) {
        const QString name = row.value(0).toString();
        if (!name.isEmpty()) columns.insert(name);
    }
    return columns;
}

// Answers whether an id is taken in one table (for chapters also by a conflict copy),
// with its statements prepared once.
class IdentityTakenProbe {
public:
    // The lookup has no filter on expunged, so a row marked as deleted still occupies its id. The
    // conflict statement is prepared only when its table exists, as preparing it against a missing
    // table would fail.
    IdentityTakenProbe(core::SqliteConnection &db, const QString &table)
        : m_own(db.prepare(QStringLiteral("SELECT 1 FROM ") + identityRepairCheckedTable(table)
                           + QStringLiteral(" WHERE id=? LIMIT 1")))
    {
        if (table == QLatin1String("book_chapter")
            && identityRepairTableExistsOn(db, QStringLiteral("book_chapter_conflict")))
            m_conflict.emplace(db.prepare(QStringLiteral("SELECT 1 FROM book_chapter_conflict WHERE id=? LIMIT 1")));
    }

    // Asks about the record's own table only. A source id must be found here, since a conflict
    // copy alone is no record whose key could be moved; taken is the wider test, meant for
    // candidates.
    bool inTable(const QString &id) { return !m_own.query(core::sqlArgs(id)).empty(); }
    bool taken(const QString &id) { return inTable(id) || (m_conflict && !m_conflict->query(core::sqlArgs(id)).empty()); }

private:
    core::SqliteStatement m_own;
    std::optional<core::SqliteStatement> m_conflict;
};

// Draws one unused id for each given id and writes nothing. The result keeps the order of the
// input. Callers must run it before the keys move, because each source id has to be found in the
// table.
SyncIdentityReplacements identityCreateReplacementsOn(core::SqliteConnection &db, const QString &table,
                                                      const QStringList &ids, const QSet<QString> &forbiddenIds)
{
    SyncIdentityReplacements replacements;
    if (ids.isEmpty()) return replacements;
    // The old ids count as taken from the start, so no new id equals an old one. Without that, a
    // batch could hold a→b and b→c, and the updates that run pair by pair would carry the first
    // row on to c.
    QSet<QString> taken(ids.cbegin(), ids.cend());
    // A set drops repeats: for ["a", "a"] it holds one entry against two in the list, and the
    // repair stops before anything is drawn.
    if (taken.size() != ids.size()) throw SyncIdentityRepairError(table + QStringLiteral(" 待修复标识重复"));
    taken.unite(forbiddenIds);
    IdentityTakenProbe probe(db, table);
    for (const QString &id : ids) {
        if (!probe.inTable(id)) throw SyncIdentityRepairError(table + QStringLiteral(" 标识修复源记录不存在"));
        QString candidate;
        // Each id gets at most 1000 draws, numbered 0 to 999; reaching 1000 throws. An empty
        // candidate counts as a failed draw like a taken one.
        for (int draw = 0;; ++draw) {
            if (draw == kIdentityMaxDraws)
                throw SyncIdentityRepairError(table + QStringLiteral(" 标识修复无法生成新标识"));
            candidate = IDUtil::getId();
            if (!candidate.isEmpty() && !taken.contains(candidate) && !probe.taken(candidate)) break;
        }
        // The table does not know this id yet, so the probe could not stop a second record of the
        // same batch from receiving it.
        taken.insert(candidate);
        replacements.insert(id, candidate);
    }
    return replacements;
}

// Moves each row to its new id and, in the same statement, sets usn to 0, marks it dirty and
// stamps the repair time. Columns that point to the row are not touched; until the reference step
// has run they still hold the old id.
void identityReplacePrimaryKeysOn(core::SqliteConnection &db, const QString &table,
                                  const SyncIdentityReplacements &replacements, qint64 time)
{
    if (replacements.isEmpty()) return;
    core::SqliteStatement update = db.prepare(QStringLiteral("UPDATE ") + identityRepairCheckedTable(table)
                                              + QStringLiteral(" SET id=?, usn=0, dirty=1, updatedAt=? WHERE id=?"));
    for (const auto &[oldId, newId] : replacements.pairs()) {
        // The id was found when the replacements were made, so exactly one row must change. Any
        // other count throws instead of letting a partly moved batch pass as done.
        if (update.update(core::sqlArgs(newId, time, oldId)) != 1)
            throw SyncIdentityRepairError(table + QStringLiteral(" 标识修复写入失败"));
    }
}

// Replaces old ids by new ones in one column. An unknown table or a malformed column name throws,
// but a known table that is absent from this database, or one without the column, is skipped
// silently. A pair that matches no row is no error either, as a record need not be referenced.
void identityReplaceColumnOn(core::SqliteConnection &db, const QString &table, const QString &column,
                             const SyncIdentityReplacements &replacements, qint64 time, bool markDirty,
                             bool activeOnly)
{
    if (replacements.isEmpty()) return;
    identityRepairCheckedTable(table);
    identityRepairCheckedColumn(column);
    if (!identityRepairTableExistsOn(db, table)) return;
    const QSet<QString> columns = identityRepairColumnsOn(db, table);
    if (!columns.contains(column)) return;
    // The bookkeeping columns are set only where the table has them, so one routine serves synced
    // and local tables alike.
    const bool setDirty = markDirty && columns.contains(QStringLiteral("dirty"));
    const bool setTime = markDirty && columns.contains(QStringLiteral("updatedAt"));
    // For book_volume.bookId as a synced reference, with the bookkeeping columns present, the text
    // becomes: UPDATE book_volume SET bookId=?, dirty=1, updatedAt=? WHERE bookId=? AND
    // expunged=0.
    QString sql = QStringLiteral("UPDATE %1 SET %2=?").arg(table, column);
    if (setDirty) sql += QStringLiteral(", dirty=1");
    if (setTime) sql += QStringLiteral(", updatedAt=?");
    sql += QStringLiteral(" WHERE %1=?").arg(column);
    if (activeOnly && columns.contains(QStringLiteral("expunged"))) sql += QStringLiteral(" AND expunged=0");
    core::SqliteStatement update = db.prepare(sql);
    for (const auto &[oldId, newId] : replacements.pairs()) {
        // The number of bound values has to follow the SQL built above: three when updatedAt is
        // set, otherwise two.
        if (setTime)
            update.update(core::sqlArgs(newId, time, oldId));
        else
            update.update(core::sqlArgs(newId, oldId));
    }
}

void identityReplaceReferenceOn(core::SqliteConnection &db, const IdentityReference &reference,
                                const SyncIdentityReplacements &replacements, qint64 time)
{
    identityReplaceColumnOn(db, QString::fromLatin1(reference.table), QString::fromLatin1(reference.column),
                            replacements, time, reference.synced, reference.synced);
}

// Chapter ids also sit inside the JSON of a mind map, where no column comparison finds them, so
// the document of each live map is read and handed to the rewriter. The rows are fetched in full
// before the first update is written.
void identityRewriteMindMapTargetsOn(core::SqliteConnection &db, const SyncIdentityReplacements &chapters,
                                     qint64 time)
{
    if (chapters.isEmpty()) return;
    if (!identityRepairTableExistsOn(db, QStringLiteral("book_mind_map"))) return;
    QHash<QString, QString> map;
    const SyncIdentityRepairResult::Replacements replacements = chapters.toMap();
    for (auto it = replacements.cbegin(); it != replacements.cend(); ++it) map.insert(it.key(), it.value());
    const core::SqlRows maps = db.query(QStringLiteral("SELECT id, documentJson FROM book_mind_map WHERE expunged=0"));
    // Prepared at the first document that changes, so a run without a change prepares no update.
    std::optional<core::SqliteStatement> update;
    for (const core::SqlRow &row : maps) {
        const std::optional<QString> rewritten = MindMapDocumentUtil::replaceTargetBindings(row.value(1).toString(), map);
        // No rewritten text means no update: a map without any of these chapters keeps its time
        // and does not become dirty.
        if (!rewritten) continue;
        if (!update)
            update.emplace(
                db.prepare(QStringLiteral("UPDATE book_mind_map SET documentJson=?, dirty=1, updatedAt=? WHERE id=?")));
        update->update(core::sqlArgs(*rewritten, time, row.value(0).toString()));
    }
}

// Does for images in memo notes what the mind-map rewrite does for chapters: the asset ids stand
// inside contentDelta, so live notes are read one by one and only those whose text changed are
// written back and marked dirty.
void identityRewriteMemoImagesOn(core::SqliteConnection &db, const SyncIdentityReplacements &assets, qint64 time)
{
    if (assets.isEmpty()) return;
    if (!identityRepairTableExistsOn(db, QStringLiteral("memo_note"))) return;
    const core::SqlRows notes = db.query(QStringLiteral("SELECT id, contentDelta FROM memo_note WHERE expunged=0"));
    std::optional<core::SqliteStatement> update;
    for (const core::SqlRow &row : notes) {
        // A missing content reads as the empty text, which does not decode.
        const std::optional<QString> rewritten =
            SyncIdentityRepairUtil::_replaceMemoImageValues(row.value(1).toString(), assets);
        if (!rewritten) continue;
        if (!update)
            update.emplace(
                db.prepare(QStringLiteral("UPDATE memo_note SET contentDelta=?, dirty=1, updatedAt=? WHERE id=?")));
        update->update(core::sqlArgs(*rewritten, time, row.value(0).toString()));
    }
}

void identityRewriteChapterReferencesOn(core::SqliteConnection &db, const SyncIdentityReplacements &chapters,
                                        qint64 time)
{
    if (chapters.isEmpty()) return;
    for (const IdentityReference &reference : kIdentityChapterReferences)
        identityReplaceReferenceOn(db, reference, chapters, time);
    identityRewriteMindMapTargetsOn(db, chapters, time);
}

// Rewrites what points to records of one kind, after their keys have moved. Chapters and memo
// assets leave early because their ids also stand inside documents; the other kinds are looked up
// in the direct list.
void identityRepairDirectReferencesOn(core::SqliteConnection &db, const QString &kind,
                                      const SyncIdentityReplacements &replacements, qint64 time)
{
    if (kind == QLatin1String("chapter")) {
        identityRewriteChapterReferencesOn(db, replacements, time);
        return;
    }
    if (kind == QLatin1String("memoAsset")) {
        identityRewriteMemoImagesOn(db, replacements, time);
        return;
    }
    bool known = false;
    for (const IdentityReference &reference : kIdentityDirectReferences) {
        if (kind != QLatin1String(reference.kind)) continue;
        known = true;
        identityReplaceReferenceOn(db, reference, replacements, time);
    }
    // These kinds are valid but have nothing to rewrite. Listing them separates "no references"
    // from "unknown kind", which throws below instead of ending as a repair that quietly did
    // nothing.
    for (const char *quiet : kIdentityKindsWithoutReferences)
        if (kind == QLatin1String(quiet)) known = true;
    if (!known) throw SyncIdentityRepairError(QStringLiteral("不支持的同步实体类型: ") + kind);
}

// Goes through the fixed list once and skips kinds without replacements. After a memo note repair,
// for example, only two entries can act: memo_asset.noteId for the notes and the image step for
// the assets.
void identityRewriteAllReferencesOn(core::SqliteConnection &db, const SyncIdentityReplacementsByKind &byKind,
                                    qint64 time)
{
    for (const IdentityReference &reference : kIdentityAllReferences) {
        const SyncIdentityReplacements replacements = byKind.of(QString::fromLatin1(reference.kind));
        if (replacements.isEmpty()) continue;
        if (reference.table) {
            identityReplaceReferenceOn(db, reference, replacements, time);
        } else if (QLatin1String(reference.kind) == QLatin1String("chapter")) {
            // This group includes book.recentChapterId, which has an entry of its own earlier in
            // the list; by now that column holds the new ids, so the second pass matches nothing
            // there.
            identityRewriteChapterReferencesOn(db, replacements, time);
        } else {
            identityRewriteMemoImagesOn(db, replacements, time);
        }
    }
}

// " IN (?,?,…)" for `count` values.
QString identityInList(qsizetype count)
{
    // A count of 3 gives " IN (?,?,?)". Callers pass the size of a slice, which holds at least one
    // value.
    QStringList marks;
    marks.reserve(count);
    for (qsizetype i = 0; i < count; ++i) marks << QStringLiteral("?");
    return QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

core::SqlArgs identityArgsOf(const QStringList &values)
{
    core::SqlArgs args;
    args.reserve(size_t(values.size()));
    for (const QString &value : values) args.emplace_back(value);
    return args;
}

// Keeps the first occurrence of each value, in order. A value repeated in two slices would return
// its rows twice, and the doubled ids would then be refused when replacements are drawn.
QStringList identityNonEmpty(const QStringList &values)
{
    QStringList kept;
    for (const QString &value : values)
        if (!value.isEmpty() && !kept.contains(value)) kept << value;
    return kept;
}

// Gives the ids of live rows whose column holds one of the values. The table must have an expunged
// column. Without any usable value the answer is empty and no statement runs.
QStringList identityQueryByValuesOn(core::SqliteConnection &db, const QString &table, const QString &column,
                                    const QStringList &values)
{
    const QStringList wanted = identityNonEmpty(values);
    QStringList ids;
    if (wanted.isEmpty()) return ids;
    identityRepairCheckedTable(table);
    identityRepairCheckedColumn(column);
    // 1200 values run as slices of 500, 500 and 200. Rows are sorted by rowid within one slice, so
    // across slices the order follows the input values first.
    for (qsizetype start = 0; start < wanted.size(); start += kIdentityInListSlice) {
        const QStringList slice = wanted.mid(start, kIdentityInListSlice);
        const QString sql = QStringLiteral("SELECT id FROM %1 WHERE %2").arg(table, column) + identityInList(slice.size())
            + QStringLiteral(" AND expunged=0 ORDER BY rowid");
        for (const core::SqlRow &row : db.query(sql, identityArgsOf(slice))) {
            const QString id = row.value(0).toString();
            if (!id.isEmpty()) ids << id;
        }
    }
    return ids;
}

// Removes rows marked as deleted that belong to the given books. A synced bookId is rewritten on
// live rows only, so after a book moved these rows would go on naming a book id that no longer
// exists.
void identityDeleteExpungedOn(core::SqliteConnection &db, const QString &table, const QStringList &bookIds)
{
    const QStringList books = identityNonEmpty(bookIds);
    if (books.isEmpty()) return;
    identityRepairCheckedTable(table);
    for (qsizetype start = 0; start < books.size(); start += kIdentityInListSlice) {
        const QStringList slice = books.mid(start, kIdentityInListSlice);
        const QString sql = QStringLiteral("DELETE FROM %1 WHERE bookId").arg(table) + identityInList(slice.size())
            + QStringLiteral(" AND expunged=1");
        db.update(sql, identityArgsOf(slice));
    }
}

// The braces in the static array below create the lists of names, and their storage lives as long
// as that array. A local array built in the same way would lose them at the end of its scope.
struct IdentityOrphanStatement {
    // Every table the statement names; it runs only when all of them exist.
    std::initializer_list<const char *> tables;
    const char *sql;
};

// Deletes rows of local tables whose chapter, book or character is gone. It covers the whole
// database, not just the repaired books, so it must run only after the references hold their new
// ids.
void identityRemoveOrphansOn(core::SqliteConnection &db, bool replayExists)
{
    // Replay steps go before replays, because an orphaned step is recognised through its replay
    // row; with that row deleted first, the step would stay behind. Reading progress with a null
    // or empty chapterId is kept as long as its book exists.
    static const IdentityOrphanStatement statements[] = {
        {{"book_chapter_replay_step", "book_chapter_replay", "book_chapter"},
         "DELETE FROM book_chapter_replay_step WHERE segmentId IN (SELECT id FROM book_chapter_replay WHERE chapterId "
         "NOT IN (SELECT id FROM book_chapter))"},
        {{"book_chapter_replay", "book_chapter"},
         "DELETE FROM book_chapter_replay WHERE chapterId NOT IN (SELECT id FROM book_chapter)"},
        {{"book_chapter_history", "book_chapter"},
         "DELETE FROM book_chapter_history WHERE chapterId NOT IN (SELECT id FROM book_chapter)"},
        {{"book_chapter_conflict", "book_chapter"},
         "DELETE FROM book_chapter_conflict WHERE id NOT IN (SELECT id FROM book_chapter)"},
        {{"book_character_mention", "book", "book_chapter", "book_character"},
         "DELETE FROM book_character_mention WHERE bookId NOT IN (SELECT id FROM book) OR chapterId NOT IN (SELECT id "
         "FROM book_chapter) OR characterId NOT IN (SELECT id FROM book_character)"},
        {{"character_scan_meta", "book"}, "DELETE FROM character_scan_meta WHERE bookId NOT IN (SELECT id FROM book)"},
        {{"book_reader_progress", "book", "book_chapter"},
         "DELETE FROM book_reader_progress WHERE bookId NOT IN (SELECT id FROM book) OR (chapterId IS NOT NULL AND "
         "chapterId != '' AND chapterId NOT IN (SELECT id FROM book_chapter))"},
    };
    for (const IdentityOrphanStatement &statement : statements) {
        // The text search matches both replay statements, since the name of the step table begins
        // with that of the replay table. Both are skipped when the caller found no replay table.
        const bool replayStatement = QByteArray(statement.sql).contains("book_chapter_replay");
        if (replayStatement && !replayExists) continue;
        // One absent table is enough to skip a statement, as SQLite would refuse to prepare it.
        const bool present = std::all_of(statement.tables.begin(), statement.tables.end(), [&db](const char *table) {
            return identityRepairTableExistsOn(db, QString::fromLatin1(table));
        });
        if (present) db.update(QString::fromLatin1(statement.sql));
    }
}

// ---- jobs -------------------------------------------------------------------------

template<typename R>
QCoro::Task<R> identityAwaitJob(QCoro::Task<void> running, std::shared_ptr<std::optional<R>> result)
{
    // The slot is filled by the job, so it may be read only once the job has finished. When the
    // job throws, the exception leaves here and the empty slot is never opened.
    co_await running;
    R value = std::move(**result);
    co_return value;
}

// Runs `work` as one job of the database thread inside the transaction. Not a
// coroutine: the job is posted at once and owns `work`.
template<typename R>
QCoro::Task<R> identityJob(const WriterTransaction &transaction, std::function<R(core::SqliteConnection &)> work)
{
    // An ended session writes nothing further.
    transaction.session.check();
    // A job without a result needs no slot, so its task is returned directly.
    if constexpr (std::is_void_v<R>) {
        return transaction.transaction->withConnection(std::move(work));
    } else {
        // Shared between the job and the awaiting coroutine, because this function returns while
        // the job may still be waiting or running; a local variable would be gone by then.
        auto result = std::make_shared<std::optional<R>>();
        QCoro::Task<void> running = transaction.transaction->withConnection(
            [work = std::move(work), result](core::SqliteConnection &db) { result->emplace(work(db)); });
        return identityAwaitJob<R>(std::move(running), result);
    }
}

// Asks the same question as identityRepairTableExistsOn, but through an executor, for coroutines
// that do not run on the database thread. It makes no session check of its own.
QCoro::Task<bool> identityTableExistsTask(std::shared_ptr<core::SqliteExecutor> executor, QString table)
{
    const QString sql = QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=? LIMIT 1");
    const core::SqlArgs args = core::sqlArgs(table);
    QCoro::Task<core::SqlRows> query = executor->query(sql, args);
    const core::SqlRows rows = co_await query;
    co_return !rows.empty();
}

bool identityIsVisibilityTable(const QString &table)
{
    return std::any_of(std::begin(kIdentityVisibilityTables), std::end(kIdentityVisibilityTables),
                       [&table](const char *name) { return table == QLatin1String(name); });
}

// Moves the keys of one table. For the three tables with visibility rows, those rows are carried
// over first, pair by pair, with the table name as the target type; a database without
// content_visibility goes straight to the keys.
QCoro::Task<void> identityReplacePrimaryKeysTask(WriterTransaction transaction, QString table,
                                                 SyncIdentityReplacements replacements, qint64 time)
{
    if (replacements.isEmpty()) co_return;
    // Checked before the first write, so an unknown table throws while the visibility rows are
    // still untouched.
    identityRepairCheckedTable(table);
    if (identityIsVisibilityTable(table)) {
        const QString visibilityTable = QStringLiteral("content_visibility");
        const std::shared_ptr<core::SqliteExecutor> executor = transaction.transaction;
        QCoro::Task<bool> probing = identityTableExistsTask(executor, visibilityTable);
        const bool visibilityExists = co_await probing;
        if (visibilityExists) {
            const TBContentVisibility visibility(transaction);
            for (const auto &[oldId, newId] : replacements.pairs()) {
                QCoro::Task<void> moving = visibility.replaceIdentity(table, oldId, newId);
                co_await moving;
            }
        }
    }
    // The job owns copies of the table name and the pairs, as it runs on another thread and must
    // not depend on this coroutine's variables.
    QCoro::Task<void> updating = identityJob<void>(transaction, [table, replacements, time](core::SqliteConnection &db) {
        identityReplacePrimaryKeysOn(db, table, replacements, time);
    });
    co_await updating;
}

// The presence of the replay table is found out first and handed to the job as a plain flag.
QCoro::Task<void> identityRemoveOrphansTask(WriterTransaction transaction)
{
    const std::shared_ptr<core::SqliteExecutor> executor = transaction.transaction;
    QCoro::Task<bool> probing = TBChapterReplay::exists(executor);
    const bool replayExists = co_await probing;
    QCoro::Task<void> removing = identityJob<void>(
        transaction, [replayExists](core::SqliteConnection &db) { identityRemoveOrphansOn(db, replayExists); });
    co_await removing;
}

// Renews books together with their volumes, chapters, characters, relations, foreshadows and mind
// maps. It runs in two phases: first the ids of all these kinds are drawn, then keys and
// references are rewritten. A book id that is repeated or not in the table throws before anything
// is deleted or moved.
QCoro::Task<SyncIdentityReplacementsByKind> identityRepairBookAggregatesTask(WriterTransaction transaction,
                                                                             QStringList bookIds, qint64 time)
{
    SyncIdentityReplacementsByKind byKind;
    const QString bookTable = QStringLiteral("book");
    const QSet<QString> none;
    QCoro::Task<SyncIdentityReplacements> booksMade =
        SyncIdentityRepairUtil::_createReplacements(transaction, bookTable, bookIds, none);
    const SyncIdentityReplacements books = co_await booksMade;
    byKind.set(bookTable, books);

    const QString bookColumn = QStringLiteral("bookId");
    for (const char *childKind : kIdentityBookChildKinds) {
        const QString kind = QString::fromLatin1(childKind);
        const QString table = SyncIdentityRepairUtil::tableOf(kind);
        // Children are found by the old book id, so this has to happen before any bookId is
        // rewritten.
        QCoro::Task<QStringList> live = SyncIdentityRepairUtil::_queryByValues(transaction, table, bookColumn, bookIds);
        const QStringList ids = co_await live;
        QCoro::Task<SyncIdentityReplacements> made =
            SyncIdentityRepairUtil::_createReplacements(transaction, table, ids, none);
        const SyncIdentityReplacements children = co_await made;
        byKind.set(kind, children);
        // Runs after the new ids of this kind were drawn, so the deleted rows still counted as
        // taken and none of their ids is handed out again here.
        QCoro::Task<void> removing = SyncIdentityRepairUtil::_deleteExpungedRowsByValues(transaction, table, bookIds);
        co_await removing;
    }

    // Goes in the order the kinds were set: the book first, then its children. A kind without rows
    // has no pairs and passes through without a write.
    for (const QString &kind : byKind.kinds()) {
        const QString table = SyncIdentityRepairUtil::tableOf(kind);
        QCoro::Task<void> moving =
            SyncIdentityRepairUtil::_replacePrimaryKeys(transaction, table, byKind.of(kind), time);
        co_await moving;
    }
    // Needs the complete set, because one row can point to several kinds. With book b1→b9 and
    // volume v1→v7, a chapter that held b1 and v1 ends with bookId b9 and volumeId v7.
    QCoro::Task<void> rewriting = SyncIdentityRepairUtil::_rewriteAllReferences(transaction, byKind, time);
    co_await rewriting;
    // Must stay last. Until the rewrite is done, history, replays and mentions of a live chapter
    // still name its old id, which is no longer in book_chapter, and the cleanup would delete them
    // as orphans. What it does remove includes local rows of the deleted chapters dropped above.
    QCoro::Task<void> cleaning = SyncIdentityRepairUtil::_removeOrphanAuxiliaryRows(transaction);
    co_await cleaning;
    co_return byKind;
}

// Picks the scope of a repair by kind: a book takes its children along, a memo note its live
// images, and any other kind only the listed records. A failure is thrown, so the transaction's
// owner learns of it.
QCoro::Task<SyncIdentityReplacementsByKind> identityRepairKindsTask(WriterTransaction transaction, QString kind,
                                                                    QStringList ids)
{
    // Read once, so that the rows changed by one repair carry the same updatedAt.
    const qint64 time = TimeUtil::currentMilliseconds();
    if (kind == QLatin1String("book")) {
        QCoro::Task<SyncIdentityReplacementsByKind> book =
            SyncIdentityRepairUtil::_repairBookAggregates(transaction, ids, time);
        co_return co_await book;
    }

    const QSet<QString> none;
    SyncIdentityReplacementsByKind byKind;
    if (kind == QLatin1String("memoNote")) {
        const QString noteTable = QStringLiteral("memo_note");
        const QString assetTable = QStringLiteral("memo_asset");
        const QString noteColumn = QStringLiteral("noteId");
        QCoro::Task<SyncIdentityReplacements> notesMade =
            SyncIdentityRepairUtil::_createReplacements(transaction, noteTable, ids, none);
        const SyncIdentityReplacements notes = co_await notesMade;
        // The images are looked up by the old note ids, so this comes before the reference
        // rewrite.
        QCoro::Task<QStringList> liveAssets =
            SyncIdentityRepairUtil::_queryByValues(transaction, assetTable, noteColumn, ids);
        const QStringList assetIds = co_await liveAssets;
        QCoro::Task<SyncIdentityReplacements> assetsMade =
            SyncIdentityRepairUtil::_createReplacements(transaction, assetTable, assetIds, none);
        const SyncIdentityReplacements assets = co_await assetsMade;
        QCoro::Task<void> notesMoved = SyncIdentityRepairUtil::_replacePrimaryKeys(transaction, noteTable, notes, time);
        co_await notesMoved;
        QCoro::Task<void> assetsMoved =
            SyncIdentityRepairUtil::_replacePrimaryKeys(transaction, assetTable, assets, time);
        co_await assetsMoved;
        byKind.set(QStringLiteral("memoNote"), notes);
        byKind.set(QStringLiteral("memoAsset"), assets);
        QCoro::Task<void> rewriting = SyncIdentityRepairUtil::_rewriteAllReferences(transaction, byKind, time);
        co_await rewriting;
        co_return byKind;
    }

    const QString table = SyncIdentityRepairUtil::tableOf(kind);
    // An unknown kind has no table and is refused before an id is drawn or a row written.
    if (table.isEmpty()) throw SyncIdentityRepairError(QStringLiteral("不支持的同步实体类型: ") + kind);
    QCoro::Task<SyncIdentityReplacements> made = SyncIdentityRepairUtil::_createReplacements(transaction, table, ids, none);
    const SyncIdentityReplacements replacements = co_await made;
    QCoro::Task<void> moved = SyncIdentityRepairUtil::_replacePrimaryKeys(transaction, table, replacements, time);
    co_await moved;
    QCoro::Task<void> rewriting = SyncIdentityRepairUtil::_repairDirectReferences(transaction, kind, replacements, time);
    co_await rewriting;
    byKind.set(kind, replacements);
    co_return byKind;
}

QCoro::Task<SyncIdentityRepairResult> identityAwaitResult(QCoro::Task<SyncIdentityReplacementsByKind> made)
{
    const SyncIdentityReplacementsByKind byKind = co_await made;
    co_return byKind.toResult();
}

// The standalone repair. An unsynced kind, an empty list or a repeated id gives no result without
// opening a transaction; a missing source record is noticed only inside it and throws there.
QCoro::Task<std::optional<SyncIdentityRepairResult>> identityRepairTask(QStringList ids, QString kind,
                                                                        WriterSession session)
{
    const QSet<QString> distinct(ids.cbegin(), ids.cend());
    if (SyncIdentityRepairUtil::tableOf(kind).isEmpty() || ids.isEmpty() || distinct.size() != ids.size())
        co_return std::nullopt;

    // The action returns nothing, so the replacements leave the transaction through this shared
    // slot. It is filled before the commit, which is why a filled slot alone does not yet mean
    // success.
    auto made = std::make_shared<std::optional<SyncIdentityReplacementsByKind>>();
    // The captures of a coroutine lambda live in the closure, not in the coroutine's frame, so the
    // closure has to outlive the run; as a local variable here it lasts until the await below is
    // over.
    auto action = [made, kind, ids](WriterTransaction transaction) -> QCoro::Task<void> {
        QCoro::Task<SyncIdentityReplacementsByKind> work =
            SyncIdentityRepairUtil::_repairKinds(transaction, kind, ids);
        made->emplace(co_await work);
    };
    const TBTransactionOptions options{.session = session};
    QCoro::Task<bool> running = TBBase::runTransaction(action, options);
    const bool committed = co_await running;
    // Without a commit the new ids do not exist in the database, so they are withheld even though
    // the slot may hold them.
    if (!committed || !*made) co_return std::nullopt;

    LogUtil::w(QStringLiteral("已安全重建同步实体标识: dataType=%1, counts=%2").arg(kind, (*made)->countsText()));
    co_return (*made)->toResult();
}

} // namespace

// ---- replacements -------------------------------------------------------------------

void SyncIdentityReplacements::insert(const QString &oldId, const QString &newId)
{
    // The list keeps the order and the index answers lookups, so both must change together.
    // Inserting a→x and later a→y leaves one pair at its first position, now with y.
    if (m_index.contains(oldId)) {
        for (auto &pair : m_pairs)
            if (pair.first == oldId) pair.second = newId;
    } else {
        m_pairs.append({oldId, newId});
    }
    m_index.insert(oldId, newId);
}

QStringList SyncIdentityReplacements::newIds() const
{
    QStringList ids;
    ids.reserve(m_pairs.size());
    for (const auto &pair : m_pairs) ids << pair.second;
    return ids;
}

// The map sorts by old id, so the order of insertion is lost; code that depends on the order uses
// pairs.
SyncIdentityRepairResult::Replacements SyncIdentityReplacements::toMap() const
{
    SyncIdentityRepairResult::Replacements map;
    for (const auto &[oldId, newId] : m_pairs) map.insert(oldId, newId);
    return map;
}

// Setting a kind again replaces its pairs but keeps its place. Since kinds reports that order, the
// first call for a kind decides when its keys are moved.
void SyncIdentityReplacementsByKind::set(const QString &kind, const SyncIdentityReplacements &replacements)
{
    for (auto &entry : m_kinds) {
        if (entry.first == kind) {
            entry.second = replacements;
            return;
        }
    }
    m_kinds.append({kind, replacements});
}

SyncIdentityReplacements SyncIdentityReplacementsByKind::of(const QString &kind) const
{
    for (const auto &entry : m_kinds)
        if (entry.first == kind) return entry.second;
    // Absent kinds and kinds without pairs look the same to the caller; the whole rewrite relies
    // on this to pass over both.
    return {};
}

QStringList SyncIdentityReplacementsByKind::kinds() const
{
    QStringList kinds;
    for (const auto &entry : m_kinds) kinds << entry.first;
    return kinds;
}

// One book with two volumes gives "{book: 1, volume: 2}". Kinds without pairs appear with 0, and
// no record ids are written out.
QString SyncIdentityReplacementsByKind::countsText() const
{
    QStringList parts;
    for (const auto &[kind, replacements] : m_kinds) parts << QStringLiteral("%1: %2").arg(kind).arg(replacements.size());
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

SyncIdentityRepairResult SyncIdentityReplacementsByKind::toResult() const
{
    QMap<QString, SyncIdentityRepairResult::Replacements> byKind;
    for (const auto &[kind, replacements] : m_kinds) byKind.insert(kind, replacements.toMap());
    // The result's constructor leaves out kinds with an empty map, such as the chapters of a book
    // that has none.
    return SyncIdentityRepairResult(byKind);
}

// ---- the util ---------------------------------------------------------------------

const QStringList &SyncIdentityRepairUtil::kinds()
{
    static const QStringList all = [] {
        QStringList list;
        for (const auto &entry : kIdentityRepairKindTables) list << QString::fromLatin1(entry.kind);
        return list;
    }();
    return all;
}

// An empty string is the answer for a name that is no synced kind. Callers test for it before
// going on, since the table check would refuse an empty name.
QString SyncIdentityRepairUtil::tableOf(const QString &kind)
{
    for (const auto &entry : kIdentityRepairKindTables)
        if (kind == QLatin1String(entry.kind)) return QString::fromLatin1(entry.table);
    return {};
}

// The public operations are plain functions that hand their arguments to the
// coroutines above, so that callers may pass temporaries (see WriterDB).

QCoro::Task<std::optional<SyncIdentityRepairResult>> SyncIdentityRepairUtil::repair(QStringList ids, QString kind,
                                                                                     WriterSession session)
{
    return identityRepairTask(std::move(ids), std::move(kind), std::move(session));
}

// Joins a transaction that is already open and leaves the commit to its owner. Unlike repair it
// has no empty answer for bad input: an unknown kind or a repeated id throws. An empty list gives
// an empty result.
QCoro::Task<SyncIdentityRepairResult> SyncIdentityRepairUtil::repairInTransaction(WriterTransaction transaction,
                                                                                  QString kind, QStringList ids)
{
    QCoro::Task<SyncIdentityReplacementsByKind> made =
        identityRepairKindsTask(std::move(transaction), std::move(kind), std::move(ids));
    return identityAwaitResult(std::move(made));
}

QCoro::Task<SyncIdentityReplacementsByKind> SyncIdentityRepairUtil::_repairKinds(WriterTransaction transaction,
                                                                                 QString kind, QStringList ids)
{
    return identityRepairKindsTask(std::move(transaction), std::move(kind), std::move(ids));
}

QCoro::Task<SyncIdentityReplacements> SyncIdentityRepairUtil::_createReplacements(WriterTransaction transaction,
                                                                                  QString table, QStringList ids,
                                                                                  QSet<QString> forbiddenIds)
{
    // The name is checked in the caller, so a wrong one throws from the call itself, before a job
    // is posted.
    identityRepairCheckedTable(table);
    return identityJob<SyncIdentityReplacements>(
        transaction, [table, ids, forbiddenIds](core::SqliteConnection &db) {
            return identityCreateReplacementsOn(db, table, ids, forbiddenIds);
        });
}

// For book_chapter, an id held only by a conflict copy counts as existing too. Rows marked as
// deleted count as well.
QCoro::Task<bool> SyncIdentityRepairUtil::_identityExists(WriterTransaction transaction, QString table, QString id)
{
    identityRepairCheckedTable(table);
    return identityJob<bool>(transaction, [table, id](core::SqliteConnection &db) {
        IdentityTakenProbe probe(db, table);
        return probe.taken(id);
    });
}

QCoro::Task<void> SyncIdentityRepairUtil::_replacePrimaryKeys(WriterTransaction transaction, QString table,
                                                              Replacements replacements, qint64 time)
{
    return identityReplacePrimaryKeysTask(std::move(transaction), std::move(table), std::move(replacements), time);
}

QCoro::Task<void> SyncIdentityRepairUtil::_replaceColumnReferences(WriterTransaction transaction, QString table,
                                                                   QString column, Replacements replacements,
                                                                   qint64 time, bool markDirty, bool activeOnly)
{
    // Captures by value, because the job may run after this function has returned.
    return identityJob<void>(transaction, [=](core::SqliteConnection &db) {
        identityReplaceColumnOn(db, table, column, replacements, time, markDirty, activeOnly);
    });
}

QCoro::Task<void> SyncIdentityRepairUtil::_repairDirectReferences(WriterTransaction transaction, QString kind,
                                                                  Replacements replacements, qint64 time)
{
    return identityJob<void>(transaction, [kind, replacements, time](core::SqliteConnection &db) {
        identityRepairDirectReferencesOn(db, kind, replacements, time);
    });
}

QCoro::Task<void> SyncIdentityRepairUtil::_rewriteAllReferences(WriterTransaction transaction,
                                                                ReplacementsByKind byKind, qint64 time)
{
    return identityJob<void>(transaction, [byKind, time](core::SqliteConnection &db) {
        identityRewriteAllReferencesOn(db, byKind, time);
    });
}

QCoro::Task<void> SyncIdentityRepairUtil::_rewriteChapterReferences(WriterTransaction transaction,
                                                                    Replacements chapters, qint64 time)
{
    return identityJob<void>(transaction, [chapters, time](core::SqliteConnection &db) {
        identityRewriteChapterReferencesOn(db, chapters, time);
    });
}

QCoro::Task<void> SyncIdentityRepairUtil::_rewriteMindMapTargets(WriterTransaction transaction, Replacements chapters,
                                                                 qint64 time)
{
    return identityJob<void>(transaction, [chapters, time](core::SqliteConnection &db) {
        identityRewriteMindMapTargetsOn(db, chapters, time);
    });
}

QCoro::Task<void> SyncIdentityRepairUtil::_rewriteMemoImageReferences(WriterTransaction transaction,
                                                                      Replacements assets, qint64 time)
{
    return identityJob<void>(transaction, [assets, time](core::SqliteConnection &db) {
        identityRewriteMemoImagesOn(db, assets, time);
    });
}

// Replaces asset ids in a note's JSON text. No result means "leave the note alone", whether
// because there is nothing to replace, the text is not valid JSON, or no value matched.
std::optional<QString> SyncIdentityRepairUtil::_replaceMemoImageValues(const QString &content,
                                                                       const Replacements &assets)
{
    if (assets.isEmpty()) return std::nullopt;
    // Parsing without exceptions marks bad input as discarded instead of throwing, so one
    // unreadable note does not stop the repair. The ordered JSON type keeps object keys in the
    // order they were written.
    IdentityRepairJson document = IdentityRepairJson::parse(content.toStdString(), nullptr, false);
    if (document.is_discarded()) return std::nullopt;
    const QString prefix = QString::fromLatin1(kIdentityMemoImagePrefix);
    bool changed = false;
    // Depth first over lists and object values; object keys stay as they are.
    std::function<void(IdentityRepairJson &)> walk = [&](IdentityRepairJson &value) {
        if (value.is_string()) {
            const QString text = QString::fromStdString(value.get<std::string>());
            if (!text.startsWith(prefix)) return;
            const QString assetId = text.mid(prefix.size());
            if (!assets.contains(assetId)) return;
            value = (prefix + assets.value(assetId)).toStdString();
            changed = true;
        } else if (value.is_array() || value.is_object()) {
            // Iterating over an object yields its values, so nested lists and objects are reached
            // by the same call.
            for (auto &element : value) walk(element);
        }
    };
    walk(document);
    if (!changed) return std::nullopt;
    // Writes compact JSON with non-ASCII characters unescaped; invalid UTF-8 is replaced instead
    // of throwing. Spacing may therefore differ from the stored text, but only in notes that
    // change anyway.
    return QString::fromStdString(document.dump(-1, ' ', false, IdentityRepairJson::error_handler_t::replace));
}

QCoro::Task<SyncIdentityReplacementsByKind>
SyncIdentityRepairUtil::_repairBookAggregates(WriterTransaction transaction, QStringList bookIds, qint64 time)
{
    return identityRepairBookAggregatesTask(std::move(transaction), std::move(bookIds), time);
}

QCoro::Task<void> SyncIdentityRepairUtil::_deleteExpungedRowsByValues(WriterTransaction transaction, QString table,
                                                                      QStringList bookIds)
{
    // Checked even when no book id is given, a case in which the job would return before its own
    // check.
    identityRepairCheckedTable(table);
    return identityJob<void>(transaction, [table, bookIds](core::SqliteConnection &db) {
        identityDeleteExpungedOn(db, table, bookIds);
    });
}

QCoro::Task<void> SyncIdentityRepairUtil::_removeOrphanAuxiliaryRows(WriterTransaction transaction)
{
    return identityRemoveOrphansTask(std::move(transaction));
}

// The order of the ids given back is the order in which _createReplacements later assigns new
// ones. Empty and repeated values are ignored, and rows marked as deleted are left out.
QCoro::Task<QStringList> SyncIdentityRepairUtil::_queryByValues(WriterTransaction transaction, QString table,
                                                                QString column, QStringList values)
{
    identityRepairCheckedTable(table);
    identityRepairCheckedColumn(column);
    return identityJob<QStringList>(transaction, [table, column, values](core::SqliteConnection &db) {
        return identityQueryByValuesOn(db, table, column, values);
    });
}

// Takes an executor instead of a transaction, so it can be asked without a writer session.
QCoro::Task<bool> SyncIdentityRepairUtil::_tableExists(std::shared_ptr<core::SqliteExecutor> executor, QString table)
{
    return identityTableExistsTask(std::move(executor), std::move(table));
}

// The table name is bound as a value and not joined into the SQL, so a name outside the fixed
// tables is allowed; a table that does not exist gives an empty set.
QCoro::Task<QSet<QString>> SyncIdentityRepairUtil::_tableColumns(WriterTransaction transaction, QString table)
{
    return identityJob<QSet<QString>>(
        transaction, [table](core::SqliteConnection &db) { return identityRepairColumnsOn(db, table); });
}


