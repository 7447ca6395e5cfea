/*
 * Keeps the saved versions of chapters in book_chapter_history and reads them back. A query that
 * yields versions goes through readHistories, which turns rows into HistoryEntity records;
 * readFirstHistory narrows that to one optional record. The other methods run their statement
 * directly and take a number or a flag from the result. Trimming, paging and the newest-version
 * lookups share one sort order, createdAt and then id, both descending, and must keep sharing it:
 * otherwise trimming could delete the version that a lookup calls newest.
 */
#include "data/local/mapper/tb_chapter_history.h"

#include "data/local/mapper/mapper_values.h"
#include "utils/argument_error.h"

#include <memory>

namespace {

// The rows read into records on the database thread: a version's text can be megabytes,
// and turning it into a record is no work for the UI thread.
QCoro::Task<QList<HistoryEntity>> readHistories(TBChapterHistory self, QString sql, core::SqlArgs args)
{
    // The callback and this coroutine both own the list, so the callback appends to valid memory
    // whichever of the two ends first.
    auto out = std::make_shared<QList<HistoryEntity>>();
    auto onRow = [out](const core::SqliteRowCursor &row) { out->append(HistoryEntity::fromJson(row.row().toJson())); };
    QCoro::Task<void> reading = self.rawQueryEach(std::move(sql), std::move(args), std::move(onRow));
    // The list is read only after this await has finished, so the appends made on the database
    // thread and the read below do not overlap and need no lock.
    co_await reading;
    co_return *out;
}

// Builds a record for each row the statement gives and keeps the first, so the callers' statements
// carry LIMIT 1; without it the texts of all matching versions would be loaded.
QCoro::Task<std::optional<HistoryEntity>> readFirstHistory(TBChapterHistory self, QString sql, core::SqlArgs args)
{
    QCoro::Task<QList<HistoryEntity>> reading = readHistories(std::move(self), std::move(sql), std::move(args));
    QList<HistoryEntity> rows = co_await reading;
    // takeFirst needs a list that is not empty.
    if (rows.isEmpty()) co_return std::nullopt;
    co_return std::optional<HistoryEntity>(rows.takeFirst());
}

} // namespace

QCoro::Task<qint64> TBChapterHistory::createHistory(HistoryEntity entity) const
{
    // The copy lives in the coroutine's frame, so the method can go on after a suspension even if
    // the mapper it was called on is gone by then. The other methods do the same.
    const TBChapterHistory self = *this;
    // The clock is read once so that both stamps are equal. They replace what the entity carried,
    // and since the entity came by value the caller's own object does not show them.
    const qint64 t = mapper::now();
    entity.createdAt = t;
    entity.updatedAt = t;
    // The entity's id is not among the columns; the database gives the row its id.
    const QString sql = QStringLiteral(
        "INSERT INTO book_chapter_history(chapterId, title, content, wordCount, createdAt, updatedAt) "
        "VALUES(?, ?, ?, ?, ?, ?)");
    auto args = core::sqlArgs(entity.chapterId, entity.title, entity.content, entity.wordCount, entity.createdAt,
                              entity.updatedAt);
    co_return co_await self.rawInsert(sql, std::move(args));
}

QCoro::Task<qint64> TBChapterHistory::setHistoryTime(qint64 id, qint64 time) const
{
    const TBChapterHistory self = *this;
    // Changing createdAt moves the version within the newest-first order, and so changes which
    // versions a later trim keeps.
    const QString sql = QStringLiteral("UPDATE book_chapter_history SET createdAt=?, updatedAt=? WHERE id=?");
    auto args = core::sqlArgs(time, time, id);
    co_return co_await self.rawUpdate(sql, std::move(args));
}

QCoro::Task<qint64> TBChapterHistory::clearExcessHistory(QString chapterId, qint64 reservedCount) const
{
    // Zero is allowed here and removes the chapter's whole history. The exception reaches the
    // caller when the task is awaited.
    if (reservedCount < 0)
        throw ArgumentError(QStringLiteral("reservedCount"), QStringLiteral("保留数量不能为负数"),
                            QString::number(reservedCount));
    const TBChapterHistory self = *this;
    // The inner SELECT skips the newest reservedCount ids and names the rest. SQLite takes OFFSET
    // only after a LIMIT, so the chapter's row count serves as a limit that cuts nothing off. With
    // 5 versions and 3 to keep, LIMIT 5 OFFSET 3 names the 2 oldest, and 5 > 3 lets them be
    // deleted; with 3 versions the last condition is false and nothing goes.
    const QString sql = QStringLiteral(
        "DELETE FROM book_chapter_history WHERE id IN ("
        "SELECT id FROM book_chapter_history WHERE chapterId=? ORDER BY createdAt DESC, id DESC "
        "LIMIT (SELECT COUNT(*) FROM book_chapter_history WHERE chapterId=?) OFFSET ?) "
        "AND (SELECT COUNT(*) FROM book_chapter_history WHERE chapterId=?) > ?");
    auto args = core::sqlArgs(chapterId, chapterId, reservedCount, chapterId, reservedCount);
    co_return co_await self.rawDelete(sql, std::move(args));
}

QCoro::Task<void> TBChapterHistory::clearAllExcessHistory(qint64 reservedCount) const
{
    // Stricter than clearExcessHistory: a zero would empty the history of all chapters at once.
    if (reservedCount <= 0)
        throw ArgumentError(QStringLiteral("reservedCount"), QStringLiteral("保留数量必须大于0"),
                            QString::number(reservedCount));
    const TBChapterHistory self = *this;
    // Chapters at or below the count are left out, so no delete is run for them. With 50 to keep,
    // a chapter with 50 versions is not listed and one with 51 is.
    const QString sql =
        QStringLiteral("SELECT chapterId FROM book_chapter_history GROUP BY chapterId HAVING COUNT(*) > ?");
    auto args = core::sqlArgs(reservedCount);
    const auto rows = co_await self.rawQuery(sql, std::move(args));
    // Chapters are trimmed one after another. clearExcessHistory counts the versions again, so a
    // list that has aged meanwhile does no harm. If one delete throws, the loop ends and the
    // remaining chapters are not trimmed.
    for (const auto &row : rows) {
        auto trim = self.clearExcessHistory(row.value(0).toString(), reservedCount);
        co_await std::move(trim);
    }
}

QCoro::Task<std::optional<HistoryEntity>> TBChapterHistory::findLatestHistoryByChapterId(QString chapterId) const
{
    const TBChapterHistory self = *this;
    const QString sql = QStringLiteral(
        "SELECT * FROM book_chapter_history WHERE chapterId=? ORDER BY createdAt DESC, id DESC LIMIT 1");
    auto args = core::sqlArgs(chapterId);
    QCoro::Task<std::optional<HistoryEntity>> reading = readFirstHistory(self, sql, std::move(args));
    co_return co_await reading;
}

QCoro::Task<std::optional<bool>> TBChapterHistory::isLatestHistoryEqual(QString chapterId, QString title,
                                                                        QString content, qint64 wordCount) const
{
    const TBChapterHistory self = *this;
    // The three comparisons are joined into one value, which is 1 only if all of them hold. Their
    // placeholders stand before the one in WHERE, so chapterId is bound last.
    const QString sql = QStringLiteral(
        "SELECT title=? AND content=? AND wordCount=? AS same FROM book_chapter_history WHERE chapterId=? "
        "ORDER BY createdAt DESC, id DESC LIMIT 1");
    auto args = core::sqlArgs(title, content, wordCount, chapterId);
    const auto rows = co_await self.rawQuery(sql, std::move(args));
    // A caller must look inside the optional: an engaged result only says that a version exists,
    // and it may hold false.
    if (rows.empty()) co_return std::nullopt;
    co_return rows.front().value(0).toInt64() == 1;
}

QCoro::Task<std::optional<HistoryEntity>> TBChapterHistory::findLatestHistoryHead(QString chapterId) const
{
    const TBChapterHistory self = *this;
    // Columns are named instead of * to leave the text in the database; the alias keeps a content
    // column in the row that the record is built from.
    const QString sql = QStringLiteral(
        "SELECT id, chapterId, title, '' AS content, wordCount, createdAt, updatedAt FROM book_chapter_history "
        "WHERE chapterId=? ORDER BY createdAt DESC, id DESC LIMIT 1");
    auto args = core::sqlArgs(chapterId);
    QCoro::Task<std::optional<HistoryEntity>> reading = readFirstHistory(self, sql, std::move(args));
    co_return co_await reading;
}

QCoro::Task<bool> TBChapterHistory::hasHistory(QString chapterId) const
{
    const TBChapterHistory self = *this;
    const QString sql = QStringLiteral("SELECT 1 FROM book_chapter_history WHERE chapterId=? LIMIT 1");
    auto args = core::sqlArgs(chapterId);
    const auto rows = co_await self.rawQuery(sql, std::move(args));
    co_return !rows.empty();
}

QCoro::Task<std::optional<HistoryEntity>> TBChapterHistory::findHistory(QString chapterId, qint64 id) const
{
    const TBChapterHistory self = *this;
    // Both values must match, so an id that belongs to another chapter gives none.
    const QString sql = QStringLiteral("SELECT * FROM book_chapter_history WHERE chapterId=? AND id=? LIMIT 1");
    auto args = core::sqlArgs(chapterId, id);
    QCoro::Task<std::optional<HistoryEntity>> reading = readFirstHistory(self, sql, std::move(args));
    co_return co_await reading;
}

QCoro::Task<QList<HistoryEntity>> TBChapterHistory::findHistoryPage(QString chapterId, qint64 limit,
                                                                     qint64 offset) const
{
    const TBChapterHistory self = *this;
    // Ordering by id after createdAt gives versions with equal times a fixed place, so pages read
    // from an unchanged table neither repeat nor skip one. Limit 40 with offset 40 gives the 41st
    // to 80th newest.
    const QString sql = QStringLiteral(
        "SELECT id, chapterId, title, '' AS content, wordCount, createdAt, updatedAt FROM book_chapter_history "
        "WHERE chapterId=? ORDER BY createdAt DESC, id DESC LIMIT ? OFFSET ?");
    auto args = core::sqlArgs(chapterId, limit, offset);
    QCoro::Task<QList<HistoryEntity>> reading = readHistories(self, sql, std::move(args));
    co_return co_await reading;
}

QCoro::Task<qint64> TBChapterHistory::usageBytes() const
{
    const TBChapterHistory self = *this;
    // length() counts characters in a text but bytes in a blob, hence the casts. In a UTF-8
    // database a title of 2 Chinese characters counts 6, so with 300 bytes of content the version
    // counts 6+300+96 = 402. SUM over an empty table is NULL, which COALESCE turns into 0.
    const QString sql = QStringLiteral(
        "SELECT COALESCE(SUM(length(CAST(content AS BLOB))+length(CAST(title AS BLOB))+96),0) AS bytes "
        "FROM book_chapter_history");
    const auto rows = co_await self.rawQuery(sql);
    co_return mapper::firstInteger(rows);
}
