#include "data/local/mapper/tb_chapter.h"

#include "core/text_utf8.h"
#include "data/local/mapper/tb_chapter_edit_journal.h"
#include "data/local/mapper/mapper_support.h"
#include "data/local/query_condition_builder.h"
#include "utils/string_util.h"

#include <cstring>

// Statement texts and argument lists are built before each co_await: GCC 12 cannot
// keep an initializer list alive across a suspension inside one expression.

using mapper::flag;

namespace {

// `columnPrefix` "+" keeps the planner off the indexes of the filter columns (a unary
// plus changes nothing else here: the filters compare with bound values of the
// columns' own storage classes).
QueryConditionBuilder listConditions(const ChapterListFilter &filter, const QString &columnPrefix = {})
{
    const auto column = [&columnPrefix](const char *name) { return columnPrefix + QString::fromUtf8(name); };
    QueryConditionBuilder where;
    if (filter.bookId) where.add(column("bookId") + QStringLiteral(" = ?"), core::sqlArgs(*filter.bookId));
    if (filter.volumeId) where.add(column("volumeId") + QStringLiteral(" = ?"), core::sqlArgs(*filter.volumeId));
    if (filter.isConflict) where.addBool(column("conflict"), *filter.isConflict);
    if (filter.isDirty) where.addBool(column("dirty"), *filter.isDirty);
    if (filter.isOutline)
        where.add(column("type") + (*filter.isOutline ? QStringLiteral(" > ?") : QStringLiteral(" = ?")),
                  core::sqlArgs(0));
    if (filter.isDeleted)
        where.add(column("deletedAt") + (*filter.isDeleted ? QStringLiteral(" > ?") : QStringLiteral(" = ?")),
                  core::sqlArgs(0));
    if (filter.isExpunged) where.addBool(column("expunged"), *filter.isExpunged);
    return where;
}

// A list read's columns for its filter.
ChapterRowReader::Columns chapterListColumns(const ChapterListFilter &filter)
{
    return filter.containsContent ? ChapterRowReader::Columns::all : ChapterRowReader::Columns::withoutContent;
}

} // namespace

QString ChapterRowReader::selectList(Columns columns)
{
    return columns == Columns::all
        ? QStringLiteral("id,bookId,volumeId,title,content,lastInputPosition,wordCount,type,sort,usn,conflict,dirty,"
                         "expunged,createdAt,updatedAt,deletedAt")
        : QStringLiteral("id,bookId,volumeId,title,lastInputPosition,wordCount,type,sort,usn,conflict,dirty,"
                         "expunged,createdAt,updatedAt,deletedAt");
}

bool ChapterRowReader::isPlain(const core::SqliteRowCursor &row) const
{
    using Type = core::SqlValue::Type;
    // The texts lead (id, bookId, volumeId, title and, when read, content); integers follow.
    const int texts = m_columns == Columns::all ? 5 : 4;
    const int count = columnCount(m_columns);
    for (int i = 0; i < count; ++i)
        if (row.type(i) != (i < texts ? Type::Text : Type::Integer)) return false;
    return true;
}

void ChapterRowReader::fill(const core::SqliteRowCursor &row, ChapterEntity &chapter)
{
    int i = 0;
    chapter.id = row.text(i++);
    chapter.bookId = sharedText(row, i++, m_bookIdUtf8, m_bookId);
    chapter.volumeId = sharedText(row, i++, m_volumeIdUtf8, m_volumeId);
    chapter.title = row.text(i++);
    if (m_columns == Columns::all) chapter.content = row.text(i++);
    chapter.lastInputPosition = row.integer(i++);
    chapter.wordCount = row.integer(i++);
    chapter.type = row.integer(i++);
    chapter.sort = row.integer(i++);
    chapter.usn = row.integer(i++);
    chapter.conflict = row.integer(i++);
    chapter.dirty = row.integer(i++);
    chapter.expunged = row.integer(i++);
    chapter.createdAt = row.integer(i++);
    chapter.updatedAt = row.integer(i++);
    chapter.deletedAt = row.integer(i++);
}

QString ChapterRowReader::sharedText(const core::SqliteRowCursor &row, int column, QByteArray &lastUtf8,
                                     QString &last)
{
    if (row.utf8(column) != lastUtf8) {
        lastUtf8 = row.utf8(column).toByteArray();
        last = row.text(column);
    }
    return last;
}

ChapterEntity ChapterRowReader::readByRecordReader(const core::SqliteRowCursor &row) const
{
    // The column map SqlRow::toJson would give, with the keys made once per list.
    static const auto keysOf = [](Columns columns) {
        std::vector<std::string> keys;
        for (const QString &name : selectList(columns).split(QLatin1Char(','))) keys.push_back(name.toStdString());
        return keys;
    };
    static const std::vector<std::string> allKeys = keysOf(Columns::all);
    static const std::vector<std::string> keysWithoutContent = keysOf(Columns::withoutContent);
    const std::vector<std::string> &keys = m_columns == Columns::all ? allKeys : keysWithoutContent;
    core::Json map = core::Json::object();
    auto &entries = map.get_ref<core::Json::object_t &>();
    entries.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) entries.emplace_back(keys[i], row.value(int(i)).toJson());
    return ChapterEntity::fromJson(map);
}

ChapterEntity ChapterRowReader::read(const core::SqliteRowCursor &row)
{
    if (!isPlain(row)) return readByRecordReader(row);
    ChapterEntity chapter;
    fill(row, chapter);
    return chapter;
}

ChapterEntityPtr ChapterRowReader::readShared(const core::SqliteRowCursor &row)
{
    if (m_columns == Columns::all || !isPlain(row)) return std::make_shared<ChapterEntity>(read(row));
    if (!m_block || m_used == m_block->size()) {
        m_block = std::make_shared<std::vector<ChapterEntity>>(kBlockSize);
        m_used = 0;
    }
    ChapterEntityPtr chapter(m_block, &(*m_block)[m_used++]);
    fill(row, *chapter);
    return chapter;
}

QCoro::Task<qint64> TBChapter::createChapter(ChapterEntity &chapter, bool isSyncData) const
{
    const TBChapter self = *this;
    if (isSyncData) {
        chapter.dirty = 0;
    } else {
        chapter.dirty = 1;
        const qint64 now = mapper::now();
        chapter.createdAt = now;
        chapter.updatedAt = now;
    }
    const QString sql = _insertStatement(self.tableName());
    const core::SqlArgs args = _values(chapter);
    co_return co_await self.rawInsert(sql, args);
}

QString TBChapter::_insertStatement(const QString &table)
{
    return QStringLiteral("INSERT INTO ") + table
           + QStringLiteral("(id,bookId,volumeId,title,content,lastInputPosition,wordCount,type,sort,usn,conflict,"
                            "dirty,expunged,createdAt,updatedAt,deletedAt) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
}

core::SqlArgs TBChapter::_values(const ChapterEntity &chapter)
{
    return core::sqlArgs(chapter.id.value(), chapter.bookId.value(), chapter.volumeId, chapter.title.value(),
                         chapter.content, chapter.lastInputPosition, chapter.wordCount, chapter.type, chapter.sort,
                         chapter.usn, chapter.conflict, chapter.dirty, chapter.expunged, chapter.createdAt,
                         chapter.updatedAt, chapter.deletedAt);
}

QCoro::Task<bool> TBChapter::checkIgnoreUpdate(ChapterEntity chapter) const
{
    const TBChapter self = *this;
    const auto stored = co_await self.findChapter(chapter.id.value());
    if (!stored) co_return false;
    co_return chapter.isEqualTo(*stored);
}

QCoro::Task<ChapterUpdateResult> TBChapter::updateChapter(ChapterEntity &chapter, ChapterUpdateOptions options) const
{
    using Kind = ChapterUpdateResult::Kind;
    const TBChapter self = *this;
    if (co_await self.checkIgnoreUpdate(chapter)) co_return Kind::unchanged;

    // Stamped on a copy: the caller's record takes the stamp only once a row took it.
    ChapterEntity stamped = chapter;
    if (options.isSyncData) {
        stamped.dirty = 0;
    } else {
        stamped.dirty = 1;
        stamped.updatedAt = mapper::now();
    }
    core::SqlArgs args;
    args.reserve(14);
    QStringList sets;
    const auto set = [&](const char *column, core::SqlValue value) {
        sets << QString::fromUtf8(column) + QStringLiteral("=?");
        args.push_back(std::move(value));
    };
    set("volumeId", stamped.volumeId);
    set("title", stamped.title.value());
    if (options.containsContent) set("content", stamped.content);
    set("lastInputPosition", stamped.lastInputPosition);
    set("wordCount", stamped.wordCount);
    set("type", stamped.type);
    set("sort", stamped.sort);
    set("usn", stamped.usn);
    set("conflict", stamped.conflict);
    set("dirty", stamped.dirty);
    set("expunged", stamped.expunged);
    set("updatedAt", stamped.updatedAt);
    set("deletedAt", stamped.deletedAt);
    args.push_back(stamped.id.value());
    const QString sql = QStringLiteral("UPDATE ") + self.tableName() + QStringLiteral(" SET ")
        + sets.join(QLatin1Char(',')) + QStringLiteral(" WHERE id=?");
    const qint64 changed = co_await self.rawUpdate(sql, args);
    if (changed == 0) {
        // A save that reached no row is not a save: the caller must not believe the
        // text is stored.
        LogUtil::w(QStringLiteral("保存章节失败，未找到章节: ") + stamped.id.value() + QStringLiteral(" (")
                   + self.tableName() + QLatin1Char(')'));
        co_return Kind::missing;
    }
    chapter.dirty = stamped.dirty;
    chapter.updatedAt = stamped.updatedAt;
    co_return Kind::updated;
}

bool chapterTextEqualsStored(QStringView text, QByteArrayView stored)
{
    // A unit is at most three bytes: a text of fewer units than a third of the bytes
    // cannot be their text.
    if (text.size() * 3 < stored.size() || text.size() > stored.size()) return false;
    QByteArray encoded(text.size() * 3, Qt::Uninitialized);
    const qsizetype bytes = core::utf8::encodeWellFormed(text, encoded.data());
    if (bytes < 0) return QString::fromUtf8(stored) == text;
    if (bytes == 0) return stored.isEmpty();
    return bytes == stored.size() && std::memcmp(encoded.constData(), stored.data(), size_t(bytes)) == 0;
}

QCoro::Task<ChapterEditorSaveResult> TBChapter::saveEditorText(ChapterEntity chapter, bool clearEditJournal) const
{
    using Kind = ChapterEditorSaveResult::Kind;
    const TBChapter self = *this;
    // Stamped here: the clock belongs to this thread.
    const qint64 now = mapper::now();
    const QString table = self.tableName();
    auto outcome = std::make_shared<ChapterEditorSaveResult>();
    std::function<void(core::SqliteConnection &)> save = [outcome, chapter, table, now](core::SqliteConnection &c) {
        // The row without its text first, with the text's size in bytes: a save after
        // typing changes the size, and reading a long chapter back to compare it costs
        // more than the write. The size comes from the row's header (SQL's length()
        // would read and count the whole text); only equal sizes read the text and
        // compare it.
        const QString select = QStringLiteral("SELECT ")
            + ChapterRowReader::selectList(ChapterRowReader::Columns::withoutContent)
            + QStringLiteral(",typeof(content),rowid FROM ") + table + QStringLiteral(" WHERE id=?");
        ChapterRowReader reader(ChapterRowReader::Columns::withoutContent);
        const int typeColumn = ChapterRowReader::columnCount(ChapterRowReader::Columns::withoutContent);
        std::optional<qint64> rowid;
        bool plainText = false;
        c.forEachRow(select, core::sqlArgs(chapter.id.value()),
                     [&outcome, &reader, &rowid, &plainText, typeColumn](const core::SqliteRowCursor &row) {
                         outcome->stored = reader.read(row);
                         plainText = row.text(typeColumn) == QLatin1String("text");
                         rowid = row.integer(typeColumn + 1);
                     });
        if (!outcome->stored) {
            outcome->kind = Kind::deleted;
            return;
        }
        const ChapterEntity &stored = *outcome->stored;
        if (stored.deletedAt != 0 || stored.expunged == 1) {
            outcome->kind = Kind::deleted;
            return;
        }
        // Texts of different sizes differ. A lone surrogate leaves the size unknown and
        // the text is compared; a stored size that is not the new text's never keeps a
        // changed text unwritten.
        bool sameContent = true;
        if (plainText && rowid) {
            const std::optional<qint64> storedBytes = c.storedBytes(table, QStringLiteral("content"), *rowid);
            // As SQLite stores a well-formed text; a lone surrogate leaves it unknown.
            const std::optional<qint64> newBytes = core::utf8::wellFormedLength(chapter.content);
            sameContent = !storedBytes || !newBytes || *storedBytes == *newBytes;
        }
        if (outcome->stored && !plainText) {
            // A text of another type (NULL, what an older release wrote): the whole row is
            // read as every reader reads it.
            ChapterRowReader full(ChapterRowReader::Columns::all);
            c.forEachRow(QStringLiteral("SELECT ") + ChapterRowReader::selectList(ChapterRowReader::Columns::all)
                             + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE id=?"),
                         core::sqlArgs(chapter.id.value()),
                         [&outcome, &full](const core::SqliteRowCursor &row) { outcome->stored = full.read(row); });
            sameContent = outcome->stored && outcome->stored->content == chapter.content;
        } else if (sameContent) {
            // Compared as stored, without decoding the stored text into a copy of its own:
            // the stored record then shares the saved text. Only a text of the same size
            // that differs is decoded.
            c.forEachRow(QStringLiteral("SELECT content FROM ") + table + QStringLiteral(" WHERE rowid=?"),
                         core::sqlArgs(*rowid), [&outcome, &chapter, &sameContent](const core::SqliteRowCursor &row) {
                             sameContent = chapterTextEqualsStored(chapter.content, row.utf8(0));
                             outcome->stored->content = sameContent ? chapter.content : row.text(0);
                         });
        }
        if (stored.title.optional() == chapter.title.optional() && sameContent
            && stored.lastInputPosition == chapter.lastInputPosition) {
            outcome->kind = Kind::sameText;
            return;
        }
        // Only what the editor owns is written; the rest stays as stored, so a pane's
        // older copy of the row can never roll back a sync's number, a move to another
        // volume or a conflict mark made while the author typed.
        ChapterEntity stamped = stored;
        stamped.title = chapter.title;
        stamped.content = chapter.content;
        stamped.lastInputPosition = chapter.lastInputPosition;
        stamped.wordCount = StringUtil::getTextContentCount(stamped.content);
        stamped.dirty = 1;
        stamped.updatedAt = now;
        const QString update = QStringLiteral("UPDATE ") + table
            + QStringLiteral(" SET title=?,content=?,lastInputPosition=?,wordCount=?,dirty=?,updatedAt=? WHERE id=?");
        const core::SqlArgs args =
            core::sqlArgs(stamped.title.value(), stamped.content, stamped.lastInputPosition, stamped.wordCount,
                          stamped.dirty, stamped.updatedAt, stamped.id.value());
        if (c.update(update, args) == 0) {
            // Read a moment ago on this connection: only a statement outside any
            // transaction could lose it in between. No save either way.
            outcome->stored.reset();
            outcome->kind = Kind::deleted;
            return;
        }
        outcome->contentChanged = !sameContent;
        outcome->written = std::move(stamped);
        outcome->kind = Kind::updated;
    };
    const QString chapterId = chapter.id.value();
    std::function<void(core::SqliteConnection &)> job = [save, clearEditJournal, chapterId](core::SqliteConnection &c) {
        save(c);
        if (clearEditJournal) TBChapterEditJournal::clearOn(c, chapterId);
    };
    QCoro::Task<void> running =
        self._withDatabase([job](core::SqliteExecutor &db) { return db.withConnection(job); });
    try {
        co_await std::move(running);
    } catch (const WriterDatabaseSessionChangedException &) {
        throw;
    } catch (const std::exception &e) {
        LogUtil::e(QStringLiteral("saveEditorText 失败: ") + QString::fromUtf8(e.what()));
        throw;
    }
    co_return std::move(*outcome);
}

QCoro::Task<TBChapter::ContentMatch> TBChapter::matchContent(QString id, QString content) const
{
    const TBChapter self = *this;
    const QString table = self.tableName();
    auto outcome = std::make_shared<ContentMatch>();
    std::function<void(core::SqliteConnection &)> job = [outcome, id, content, table](core::SqliteConnection &c) {
        ChapterRowReader reader(ChapterRowReader::Columns::withoutContent);
        const int typeColumn = ChapterRowReader::columnCount(ChapterRowReader::Columns::withoutContent);
        std::optional<qint64> rowid;
        bool plainText = false;
        c.forEachRow(QStringLiteral("SELECT ") + ChapterRowReader::selectList(ChapterRowReader::Columns::withoutContent)
                         + QStringLiteral(",typeof(content),rowid FROM ") + table + QStringLiteral(" WHERE id=?"),
                     core::sqlArgs(id), [&](const core::SqliteRowCursor &row) {
                         outcome->row = reader.read(row);
                         plainText = row.text(typeColumn) == QLatin1String("text");
                         rowid = row.integer(typeColumn + 1);
                     });
        if (!outcome->row || !rowid) return;
        if (plainText) {
            const std::optional<qint64> storedBytes = c.storedBytes(table, QStringLiteral("content"), *rowid);
            const std::optional<qint64> newBytes = core::utf8::wellFormedLength(content);
            if (storedBytes && newBytes && *storedBytes != *newBytes) return;
        }
        // A text of another type (NULL, what an older release wrote) is read as every
        // reader reads it; a text is compared as stored.
        ChapterRowReader full(ChapterRowReader::Columns::all);
        if (plainText) {
            c.forEachRow(QStringLiteral("SELECT content FROM ") + table + QStringLiteral(" WHERE rowid=?"),
                         core::sqlArgs(*rowid), [&](const core::SqliteRowCursor &row) {
                             outcome->sameContent = chapterTextEqualsStored(content, row.utf8(0));
                         });
            return;
        }
        c.forEachRow(QStringLiteral("SELECT ") + ChapterRowReader::selectList(ChapterRowReader::Columns::all)
                         + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE rowid=?"),
                     core::sqlArgs(*rowid), [&](const core::SqliteRowCursor &row) {
                         outcome->sameContent = full.read(row).content == content;
                     });
    };
    QCoro::Task<void> running =
        self._withDatabase([job](core::SqliteExecutor &db) { return db.withConnection(job); });
    co_await std::move(running);
    co_return std::move(*outcome);
}

QCoro::Task<std::optional<ChapterEntity>> TBChapter::findChapter(QString id) const
{
    const TBChapter self = *this;
    constexpr auto columns = ChapterRowReader::Columns::all;
    const QString sql = QStringLiteral("SELECT ") + ChapterRowReader::selectList(columns) + QStringLiteral(" FROM ")
        + self.tableName() + QStringLiteral(" WHERE id=?");
    const core::SqlArgs args = core::sqlArgs(id);
    auto found = std::make_shared<std::optional<ChapterEntity>>();
    auto onRow = [found, reader = ChapterRowReader(columns)](const core::SqliteRowCursor &row) mutable {
        *found = reader.read(row);
    };
    QCoro::Task<void> reading = self.rawQueryEach(sql, args, onRow);
    co_await std::move(reading);
    co_return *found;
}

QCoro::Task<QList<ChapterEntityPtr>> TBChapter::findChapterList(ChapterListFilter filter) const
{
    const TBChapter self = *this;
    QList<ChapterEntityPtr> out;
    std::optional<PageKey> after;
    for (;;) {
        QCoro::Task<Page> reading = self._findChapterPageAfter(filter, after);
        const Page page = co_await std::move(reading);
        out.append(page.chapters);
        if (page.chapters.size() < kPageSize) break;
        after = page.last;
    }
    co_return out;
}

QCoro::Task<TBChapter::Page> TBChapter::_findChapterPageAfter(ChapterListFilter filter,
                                                              std::optional<PageKey> after) const
{
    const TBChapter self = *this;
    // A page after the first continues behind the last row it gave, by (sort, rowid):
    // rows never repeat or go missing between pages, whatever changes in between. Such
    // a page only comes after a full one, so the result is large; walking the sort
    // index from the key is then far cheaper than reading and sorting every matching
    // row again (the columns after the text cost a walk through the whole text).
    QueryConditionBuilder where = listConditions(filter, after ? QStringLiteral("+") : QString());
    if (after) {
        if (after->sort.isNull()) {
            // NULL sorts first: the rest of the NULLs, then every other row.
            where.add(QStringLiteral("((sort IS NULL AND rowid > ?) OR sort IS NOT NULL)"),
                      core::sqlArgs(after->rowid));
        } else {
            where.add(QStringLiteral("(sort, rowid) > (?, ?)"), core::sqlArgs(after->sort, after->rowid));
        }
    }
    const ChapterRowReader::Columns columns = chapterListColumns(filter);
    // The page key (sort as stored, rowid) follows the reader's columns.
    const QString sql = QStringLiteral("SELECT ") + ChapterRowReader::selectList(columns)
        + QStringLiteral(", sort, rowid FROM ") + self.tableName() + QStringLiteral(" WHERE ")
        + where.joinConditions() + QStringLiteral(" ORDER BY sort, rowid LIMIT ?");
    core::SqlArgs args = where.arguments;
    args.push_back(kPageSize);
    auto page = std::make_shared<Page>();
    auto onRow = [page, reader = ChapterRowReader(columns)](const core::SqliteRowCursor &row) mutable {
        page->chapters.append(reader.readShared(row));
        const int key = ChapterRowReader::columnCount(reader.columns());
        page->last = PageKey{row.value(key), row.integer(key + 1)};
    };
    QCoro::Task<void> reading = self.rawQueryEach(sql, args, onRow);
    co_await std::move(reading);
    co_return std::move(*page);
}

QCoro::Task<QList<ChapterEntityPtr>> TBChapter::_findChapterList(ChapterListFilter filter, int page) const
{
    const TBChapter self = *this;
    QueryConditionBuilder where = listConditions(filter);
    const ChapterRowReader::Columns columns = chapterListColumns(filter);
    // rowid breaks ties of sort: with sort alone, rows of equal sort may come in another
    // order for each page, and a row could appear on two pages and another on none.
    const QString sql = QStringLiteral("SELECT ") + ChapterRowReader::selectList(columns) + QStringLiteral(" FROM ")
        + self.tableName() + QStringLiteral(" WHERE ") + where.joinConditions()
        + QStringLiteral(" ORDER BY sort, rowid LIMIT ?, ?");
    core::SqlArgs args = where.arguments;
    args.push_back(qint64(page - 1) * kPageSize);
    args.push_back(kPageSize);
    auto chapters = std::make_shared<QList<ChapterEntityPtr>>();
    auto onRow = [chapters, reader = ChapterRowReader(columns)](const core::SqliteRowCursor &row) mutable {
        chapters->append(reader.readShared(row));
    };
    QCoro::Task<void> reading = self.rawQueryEach(sql, args, onRow);
    co_await std::move(reading);
    co_return std::move(*chapters);
}

QCoro::Task<qint64> TBChapter::getChapterMaxSort(QString bookId, QString volumeId, bool isOutline) const
{
    const TBChapter self = *this;
    const QString sql = QStringLiteral("SELECT MAX(sort) FROM book_chapter WHERE bookId = ? AND volumeId = ? AND ")
        + (isOutline ? QStringLiteral("type > 0") : QStringLiteral("type = 0"));
    const core::SqlArgs args = core::sqlArgs(bookId, volumeId);
    const core::SqlRows rows = co_await self.rawQuery(sql, args);
    co_return mapper::firstInteger(rows);
}

QCoro::Task<qint64> TBChapter::getTotalRow(ChapterCountFilter filter) const
{
    const TBChapter self = *this;
    QueryConditionBuilder where;
    if (filter.volumeId) where.add(QStringLiteral("volumeId = ?"), core::sqlArgs(*filter.volumeId));
    if (filter.isConflict) where.addBool(QStringLiteral("conflict"), *filter.isConflict);
    if (filter.isDirty) where.addBool(QStringLiteral("dirty"), *filter.isDirty);
    const QString sql = QStringLiteral("SELECT COUNT(id) FROM book_chapter WHERE ") + where.joinConditions();
    const core::SqlRows rows = co_await self.rawQuery(sql, where.arguments);
    co_return mapper::firstInteger(rows);
}

QCoro::Task<qint64> TBChapter::softDeleteChapter(QString id) const
{
    const TBChapter self = *this;
    auto run = mapper::softDeleteRow(self, QStringLiteral("book_chapter"), id);
    co_return co_await std::move(run);
}

QCoro::Task<qint64> TBChapter::restoreChapter(QString id) const
{
    const TBChapter self = *this;
    auto run = mapper::restoreRow(self, QStringLiteral("book_chapter"), id);
    co_return co_await std::move(run);
}

QCoro::Task<qint64> TBChapter::hardDeleteChapter(QString id, bool isFromDB) const
{
    const TBChapter self = *this;
    if (isFromDB) co_return co_await self.deleteChapterFromDB(id);
    auto run = mapper::expungeRow(self, QStringLiteral("book_chapter"), id);
    co_return co_await std::move(run);
}

QCoro::Task<qint64> TBChapter::deleteChapterFromDB(QString id) const
{
    const TBChapter self = *this;
    const QString sql = QStringLiteral("DELETE FROM ") + self.tableName() + QStringLiteral(" WHERE id=?");
    const core::SqlArgs args = core::sqlArgs(id);
    co_return co_await self.rawDelete(sql, args);
}

QCoro::Task<void> TBChapter::deleteBatchChapterFromDB(QStringList ids) const
{
    const TBChapter self = *this;
    for (const QString &id : ids) co_await self.deleteChapterFromDB(id);
}

QCoro::Task<QStringList> TBChapter::pendingSyncChapterIds(QString bookId) const
{
    const TBChapter self = *this;
    const QString sql = QStringLiteral(
        "SELECT id FROM book_chapter WHERE dirty = 1 AND conflict = 0 AND expunged = 0 AND COALESCE(bookId, '') = ?");
    const core::SqlArgs args = core::sqlArgs(bookId);
    const auto rows = co_await self.rawQuery(sql, args);
    QStringList ids;
    ids.reserve(qsizetype(rows.size()));
    for (const auto &row : rows) ids << row.value(0).toString();
    co_return ids;
}

QCoro::Task<QHash<QString, qint64>> TBChapter::pendingSyncChapterCountsByBook() const
{
    const TBChapter self = *this;
    const QString sql = QStringLiteral(
        "SELECT COALESCE(bookId, '') AS parentId, COUNT(*) AS total FROM book_chapter "
        "WHERE dirty = 1 AND conflict = 0 AND expunged = 0 GROUP BY COALESCE(bookId, '')");
    const auto rows = co_await self.rawQuery(sql);
    QHash<QString, qint64> counts;
    for (const auto &row : rows)
        counts.insert(row.value(QStringLiteral("parentId")).toString(), row.value(QStringLiteral("total")).toInt64());
    co_return counts;
}
