#include "data/local/mapper/tb_book.h"

#include "data/local/mapper/mapper_support.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_volume.h"
#include "data/local/query_condition_builder.h"

#include <QHash>
#include <QSet>


// Statement texts and argument lists are built before each co_await: GCC 12 cannot
// keep an initializer list alive across a suspension inside one expression.


namespace {

const QString kMain = QStringLiteral("main");

// Where the rows of a catalogue read go, filled on the database thread while the
// statement steps: each chapter record and the list it belongs to (`catalogueKind`).
struct BookCatalogueRead {
    explicit BookCatalogueRead(ChapterRowReader::Columns columns) : reader(columns) {}

    ChapterRowReader reader;
    QList<ChapterEntityPtr> chapters;
    QList<qint64> kinds;
};

struct BookQuery {
    QString sql;
    core::SqlArgs args;
};

// The book rows with their five counts: the live volumes from one aggregate, and the
// four chapter figures from one aggregate over the live chapter rows, both grouped by
// book and joined once.
//
// A chapter row keeps its text before the columns the counts need (type, deletedAt,
// wordCount), so reading those from the row walks the whole text. The counts read them
// from indexes instead: the live rows (bookId, type) from the covering index on
// (bookId, deletedAt, type), the word counts from the one on wordCount, matched by
// rowid. The unary "+" keeps the planner off the deletedAt index, which would send it
// to the rows. Only the plan changes with this; the figures are the same.
//
// `onlyBookId` narrows the aggregates to that book: a single read counts that book's
// chapters (and takes their word counts from its rows) instead of every chapter.
BookQuery bookQuery(const QueryConditionBuilder &where, bool withVisibility, const std::optional<QString> &onlyBookId)
{
    BookQuery q;
    QString sql;
    QString volumeRows = QStringLiteral("deletedAt = 0");
    QString chapterSource;
    if (onlyBookId) {
        volumeRows += QStringLiteral(" AND bookId = ?");
        q.args.push_back(*onlyBookId);
        // One book's live chapters with their word counts, all of it inside the catalogue's
        // covering index: a look-up of each row by rowid would walk every chapter's text
        // (it is stored before the word count) on every open of the book.
        chapterSource = QStringLiteral("(SELECT bookId, type, wordCount FROM book_chapter WHERE bookId = ? AND deletedAt = 0)");
        q.args.push_back(*onlyBookId);
    } else {
        sql += QStringLiteral(
            "WITH liveChapter AS MATERIALIZED (SELECT rowid AS rid, bookId, type FROM book_chapter "
            "WHERE +deletedAt = 0), "
            "chapterWords AS MATERIALIZED (SELECT rowid AS rid, wordCount FROM book_chapter) ");
        chapterSource = QStringLiteral(
            "(SELECT liveChapter.bookId AS bookId, liveChapter.type AS type, chapterWords.wordCount AS wordCount "
            "FROM liveChapter JOIN chapterWords ON chapterWords.rid = liveChapter.rid)");
    }
    sql += QStringLiteral("SELECT main.*, ");
    if (withVisibility) sql += ContentVisibilityQuery::bookFields() + QStringLiteral(", ");
    sql += QStringLiteral(
        "COALESCE(v.volumeCount, 0) AS volumeCount, COALESCE(c.chapterCount, 0) AS chapterCount, "
        "COALESCE(c.outlineCount, 0) AS outlineCount, COALESCE(c.chapterWordCount, 0) AS chapterWordCount, "
        "COALESCE(c.outlineWordCount, 0) AS outlineWordCount FROM book AS main");
    sql += QStringLiteral(" LEFT JOIN (SELECT bookId, COUNT(*) AS volumeCount FROM book_volume WHERE ") + volumeRows
        + QStringLiteral(" GROUP BY bookId) AS v ON main.id = v.bookId");
    sql += QStringLiteral(
        " LEFT JOIN (SELECT bookId, SUM(type = 0) AS chapterCount, SUM(type > 0) AS outlineCount, "
        "SUM(CASE WHEN type = 0 THEN wordCount END) AS chapterWordCount, "
        "SUM(CASE WHEN type > 0 THEN wordCount END) AS outlineWordCount FROM ")
        + chapterSource + QStringLiteral(" GROUP BY bookId) AS c ON main.id = c.bookId");
    sql += QStringLiteral(" WHERE ") + where.joinConditions() + QStringLiteral(" ORDER BY main.sort");
    for (const auto &a : where.arguments) q.args.push_back(a);
    q.sql = sql;
    return q;
}

void addDeleted(QueryConditionBuilder &where, const std::optional<bool> &isDeleted)
{
    if (!isDeleted) return;
    where.add(*isDeleted ? QStringLiteral("main.deletedAt > ?") : QStringLiteral("main.deletedAt = ?"),
              core::sqlArgs(0));
}

} // namespace

QCoro::Task<qint64> TBBook::createBook(BookEntity &book, bool isSyncData) const
{
    const TBBook self = *this;
    if (isSyncData) {
        book.dirty = 0;
    } else {
        book.dirty = 1;
        const qint64 now = mapper::now();
        book.createdAt = now;
        book.updatedAt = now;
    }
    const QString sql = _insertStatement();
    const core::SqlArgs args = _values(book);
    co_return co_await self.rawInsert(sql, args);
}

QString TBBook::_insertStatement()
{
    return QStringLiteral(
        "INSERT INTO book(id,groupId,recentChapterId,cover,coverPreset,mindMapMarkerJson,name,author,tag,quickInput,"
        "sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
}

core::SqlArgs TBBook::_values(const BookEntity &book)
{
    return core::sqlArgs(book.id.value(), book.groupId, book.recentChapterId, book.cover, book.coverPreset,
                         book.mindMapMarkerJson, book.name.value(), book.author, book.tag, book.quickInput, book.sort,
                         book.usn, book.dirty, book.expunged, book.createdAt, book.updatedAt, book.deletedAt);
}

QCoro::Task<bool> TBBook::checkIgnoreUpdate(BookEntity book) const
{
    const TBBook self = *this;
    auto stored = co_await self.findBook(book.id.value(), false);
    if (!stored) co_return false;
    stored->userId = book.userId;
    co_return mapper::sameJsonText(*stored, book);
}

QCoro::Task<qint64> TBBook::updateBook(BookEntity &book, bool isSyncData) const
{
    const TBBook self = *this;
    if (co_await self.checkIgnoreUpdate(book)) co_return 0;
    if (isSyncData) {
        book.dirty = 0;
    } else {
        book.dirty = 1;
        book.updatedAt = mapper::now();
    }
    const QString sql = QStringLiteral(
        "UPDATE book SET groupId=?,recentChapterId=?,cover=?,coverPreset=?,mindMapMarkerJson=?,name=?,author=?,"
        "tag=?,quickInput=?,sort=?,usn=?,dirty=?,expunged=?,updatedAt=?,deletedAt=? WHERE id=?");
    const core::SqlArgs args =
        core::sqlArgs(book.groupId, book.recentChapterId, book.cover, book.coverPreset, book.mindMapMarkerJson,
                      book.name.value(), book.author, book.tag, book.quickInput, book.sort, book.usn, book.dirty,
                      book.expunged, book.updatedAt, book.deletedAt, book.id.value());
    co_return co_await self.rawUpdate(sql, args);
}

QCoro::Task<std::optional<BookEntity>> TBBook::findBook(QString id, bool withCatalogue, BookFindOptions options) const
{
    const TBBook self = *this;
    QueryConditionBuilder where;
    if (options.visibility) where.add(options.visibility->bookCondition(kMain));
    where.add(QStringLiteral("main.id = ?"), core::sqlArgs(id));
    addDeleted(where, options.isDeleted);
    if (options.isExpunged) where.addBool(QStringLiteral("main.expunged"), *options.isExpunged);
    const BookQuery query = bookQuery(where, options.visibility.has_value(), id);
    const core::SqlRows rows = co_await self.rawQuery(query.sql, query.args);
    auto book = mapper::firstRecord<BookEntity>(rows);
    if (!book || !withCatalogue) co_return book;

    const auto volumes = mapper::boundLike<TBVolume>(self);
    VolumeListFilter volumeFilter;
    volumeFilter.bookId = id;
    volumeFilter.isDeleted = options.isDeleted;
    volumeFilter.isExpunged = options.isExpunged;
    book->volumeList = co_await volumes.findVolumeList(volumeFilter);

    // One list query for the whole catalogue, split per volume here: the same records
    // in the same order as one query per list, but the book's chapters are read once
    // (from the catalogue's covering index unless the text is asked for).
    // `catalogueKind` sorts each row the way the per-list filters did: 0 loose chapter
    // (volumeId '' or NULL), 1 chapter with a volume, 2 outline, -1 none of them (type NULL).
    // The column allows NULL and row-for-row copies (a guest's file, an older file) keep
    // it: such a chapter stays in the book's loose list instead of vanishing.
    QueryConditionBuilder chapterWhere;
    chapterWhere.add(QStringLiteral("bookId = ?"), core::sqlArgs(id));
    if (options.isDeleted)
        chapterWhere.add(options.isDeleted.value() ? QStringLiteral("deletedAt > ?") : QStringLiteral("deletedAt = ?"),
                         core::sqlArgs(0));
    if (options.isExpunged) chapterWhere.addBool(QStringLiteral("expunged"), *options.isExpunged);
    const ChapterRowReader::Columns columns =
        options.containsContent ? ChapterRowReader::Columns::all : ChapterRowReader::Columns::withoutContent;
    const QString chapterSql = QStringLiteral("SELECT ") + ChapterRowReader::selectList(columns)
        + QStringLiteral(", CASE WHEN type > 0 THEN 2 WHEN type = 0 AND COALESCE(volumeId, '') = '' THEN 0 "
                         "WHEN type = 0 THEN 1 ELSE -1 END AS catalogueKind FROM book_chapter WHERE ")
        + chapterWhere.joinConditions() + QStringLiteral(" ORDER BY sort, rowid");
    auto read = std::make_shared<BookCatalogueRead>(columns);
    read->chapters.reserve(4096);
    read->kinds.reserve(4096);
    auto onRow = [read](const core::SqliteRowCursor &row) {
        using Type = core::SqlValue::Type;
        const int kindColumn = ChapterRowReader::columnCount(read->reader.columns());
        read->chapters.append(read->reader.readShared(row));
        read->kinds.append(row.type(kindColumn) == Type::Integer ? row.integer(kindColumn) : -1);
    };
    QCoro::Task<void> reading = self.rawQueryEach(chapterSql, chapterWhere.arguments, onRow);
    co_await std::move(reading);

    QHash<QString, VolumeEntity *> volumeById;
    for (const VolumeEntityPtr &volume : book->volumeList) {
        volume->chapterList.clear();
        volumeById.insert(volume->id.value(), volume.get());
    }
    book->chapterList.clear();
    book->outlineList.clear();
    // Consecutive chapters of one volume: the volume is looked up once per run.
    VolumeEntity *lastVolume = nullptr;
    for (qsizetype i = 0; i < read->chapters.size(); ++i) {
        const ChapterEntityPtr &chapter = read->chapters[i];
        switch (read->kinds[i]) {
        case 0:
            book->chapterList.append(chapter);
            break;
        case 1:
            if (!lastVolume || lastVolume->id.value() != chapter->volumeId)
                lastVolume = volumeById.value(chapter->volumeId);
            if (lastVolume) lastVolume->chapterList.append(chapter);
            break; // a chapter of a volume not listed here belongs to no list
        case 2:
            book->outlineList.append(chapter);
            break;
        default:
            break;
        }
    }
    co_return book;
}

QCoro::Task<QList<BookEntityPtr>> TBBook::findBookList(BookListFilter filter) const
{
    const TBBook self = *this;
    QueryConditionBuilder where;
    if (filter.visibility) where.add(filter.visibility->bookCondition(kMain));
    if (filter.groupId) {
        if (filter.groupId->isEmpty() && filter.includeOrphanedGroups) {
            where.add(QStringLiteral("(main.groupId = '' OR NOT EXISTS (SELECT 1 FROM book_group bookGroup WHERE "
                                     "bookGroup.id = main.groupId AND bookGroup.expunged = 0))"));
        } else {
            where.add(QStringLiteral("main.groupId = ?"), core::sqlArgs(*filter.groupId));
        }
    }
    if (filter.isDirty) where.addBool(QStringLiteral("main.dirty"), *filter.isDirty);
    addDeleted(where, filter.isDeleted);
    if (filter.isExpunged) where.addBool(QStringLiteral("main.expunged"), *filter.isExpunged);
    const BookQuery query = bookQuery(where, filter.visibility.has_value(), std::nullopt);
    const core::SqlRows rows = co_await self.rawQuery(query.sql, query.args);
    co_return mapper::sharedRecords<BookEntity>(rows);
}

QCoro::Task<qint64> TBBook::getTotalRow() const
{
    const TBBook self = *this;
    const QString sql = QStringLiteral("SELECT COUNT(id) FROM book WHERE dirty = 1");
    const core::SqlRows rows = co_await self.rawQuery(sql);
    co_return mapper::firstInteger(rows);
}

QCoro::Task<qint64> TBBook::getBookMaxSort(QString groupId) const
{
    const TBBook self = *this;
    const QString sql = QStringLiteral("SELECT MAX(sort) FROM book WHERE groupId=?");
    const core::SqlArgs args = core::sqlArgs(groupId);
    const core::SqlRows rows = co_await self.rawQuery(sql, args);
    co_return mapper::firstInteger(rows);
}

QCoro::Task<qint64> TBBook::updateBookRecentChapterId(QString bookId, QString chapterId) const
{
    const TBBook self = *this;
    const QString sql = QStringLiteral("UPDATE book SET recentChapterId=?, dirty=1, updatedAt=? WHERE id=?");
    const core::SqlArgs args = core::sqlArgs(chapterId, mapper::now(), bookId);
    co_return co_await self.rawUpdate(sql, args);
}

QCoro::Task<qint64> TBBook::updateBookQuickInputList(QString bookId, QStringList phrases) const
{
    const TBBook self = *this;
    const QString sql = QStringLiteral("UPDATE book SET quickInput=?, dirty=1, updatedAt=? WHERE id=?");
    const core::SqlArgs args = core::sqlArgs(phrases.join(QLatin1Char(';')), mapper::now(), bookId);
    co_return co_await self.rawUpdate(sql, args);
}

QCoro::Task<QStringList> TBBook::findBookQuickInputList(QString bookId) const
{
    const TBBook self = *this;
    const QString sql = QStringLiteral("SELECT * FROM book WHERE id=?");
    const core::SqlArgs args = core::sqlArgs(bookId);
    const auto rows = co_await self.rawQuery(sql, args);
    if (rows.empty()) co_return QStringList();
    const QString stored = rows.front().value(QStringLiteral("quickInput")).toString();
    if (stored.trimmed().isEmpty()) co_return QStringList();
    co_return stored.split(QLatin1Char(';'));
}

QCoro::Task<qint64> TBBook::updateMindMapMarkerJson(QString bookId, QString json) const
{
    const TBBook self = *this;
    const QString sql = QStringLiteral("UPDATE book SET mindMapMarkerJson=?, dirty=1, updatedAt=? WHERE id=?");
    const core::SqlArgs args = core::sqlArgs(json, mapper::now(), bookId);
    co_return co_await self.rawUpdate(sql, args);
}

QCoro::Task<qint64> TBBook::softDeleteBook(QString id) const
{
    const TBBook self = *this;
    const qint64 now = mapper::now();
    const QString sql = QStringLiteral("UPDATE book SET groupId='', dirty=1, updatedAt=?, deletedAt=? WHERE id=?");
    const core::SqlArgs args = core::sqlArgs(now, now, id);
    co_return co_await self.rawUpdate(sql, args);
}

QCoro::Task<qint64> TBBook::restoreBook(QString id) const
{
    const TBBook self = *this;
    const QString sql = QStringLiteral("UPDATE book SET groupId='', dirty=1, updatedAt=?, deletedAt=0 WHERE id=?");
    const core::SqlArgs args = core::sqlArgs(mapper::now(), id);
    co_return co_await self.rawUpdate(sql, args);
}

QCoro::Task<qint64> TBBook::hardDeleteBook(QString id, bool isFromDB) const
{
    const TBBook self = *this;
    if (isFromDB) co_return co_await self.deleteBookFromDB(id);
    auto run = mapper::expungeRow(self, QStringLiteral("book"), id);
    co_return co_await std::move(run);
}

QCoro::Task<qint64> TBBook::deleteBookFromDB(QString id) const
{
    const TBBook self = *this;
    auto run = mapper::deleteRow(self, QStringLiteral("book"), id);
    co_return co_await std::move(run);
}

QCoro::Task<void> TBBook::deleteBatchBookFromDB(QStringList ids) const
{
    const TBBook self = *this;
    for (const QString &id : ids) co_await self.deleteBookFromDB(id);
}

QCoro::Task<qint64> TBBook::repairOrphanedGroupBindings() const
{
    const TBBook self = *this;
    const QString sql = QStringLiteral(
        "UPDATE book SET groupId='', dirty=1, updatedAt=? WHERE expunged = 0 AND (groupId IS NULL OR groupId <> '') "
        "AND NOT EXISTS (SELECT 1 FROM book_group g WHERE g.id = book.groupId AND g.expunged = 0)");
    const core::SqlArgs args = core::sqlArgs(mapper::now());
    co_return co_await self.rawUpdate(sql, args);
}

QCoro::Task<QHash<QString, SyncParentState>> TBBook::findActiveSyncParents(QStringList ids) const
{
    const TBBook self = *this;
    QStringList wanted;
    QSet<QString> seen;
    for (const QString &id : ids) {
        if (id.trimmed().isEmpty() || seen.contains(id)) continue;
        seen.insert(id);
        wanted << id;
    }
    QHash<QString, SyncParentState> parents;
    for (qsizetype start = 0; start < wanted.size(); start += kSyncParentSlice) {
        const QStringList slice = wanted.mid(start, kSyncParentSlice);
        QStringList marks;
        core::SqlArgs args;
        args.reserve(size_t(slice.size()));
        for (const QString &id : slice) {
            marks << QStringLiteral("?");
            args.push_back(id);
        }
        const QString sql = QStringLiteral("SELECT id, usn, dirty FROM book WHERE id IN (")
            + marks.join(QLatin1Char(',')) + QStringLiteral(") AND COALESCE(expunged, 0) <> 1");
        const auto rows = co_await self.rawQuery(sql, args);
        for (const auto &row : rows) {
            SyncParentState state;
            state.isDirty = row.value(QStringLiteral("dirty")).toInt64() == 1;
            state.isSynced = row.value(QStringLiteral("usn")).toInt64() != 0;
            parents.insert(row.value(QStringLiteral("id")).toString(), state);
        }
    }
    co_return parents;
}

QCoro::Task<void> TBBook::applySyncBook(BookEntity pulled) const
{
    const TBBook self = *this;
    const QString id = pulled.id.value();
    const auto local = co_await self.findBook(id, false);
    if (pulled.expunged == 1) {
        if (local) co_await self.deleteBookFromDB(id);
        co_return;
    }
    if (!local) {
        co_await self.createBook(pulled, true);
    } else if (local->isDirty()) {
        // The local change wins and is pushed later; only the usn moves, and only up.
        const QString sql = QStringLiteral("UPDATE book SET usn=MAX(COALESCE(usn,0),?) WHERE id=?");
        const core::SqlArgs args = core::sqlArgs(pulled.usn, id);
        co_await self.rawUpdate(sql, args);
    } else {
        co_await self.updateBook(pulled, true);
    }
}

QCoro::Task<void> TBBook::acknowledgeSync(BookEntity pushed, qint64 usn) const
{
    const TBBook self = *this;
    const QString id = pushed.id.value();
    auto acknowledge = mapper::acknowledgeSyncRow<BookEntity>(self, QStringLiteral("book"), pushed, usn);
    const bool erase = co_await std::move(acknowledge);
    if (erase) co_await self.deleteBookFromDB(id);
}
