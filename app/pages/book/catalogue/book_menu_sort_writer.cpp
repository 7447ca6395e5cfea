/*
 * Writes the order of volumes and chapters to the local database and returns how many rows
 * changed. Each method packs its statements into a job that _withDatabase runs on a connection.
 * The job may be copied on the way, so it counts into a shared number that the coroutine reads
 * after the await.
 */
#include "pages/book/catalogue/book_menu_sort_writer.h"

#include "data/local/mapper/mapper_values.h"

#include <memory>

namespace {

// Only where the stored place differs, and only on live rows.
const QString kBookMenuVolumeOrderSql = QStringLiteral(
    "UPDATE book_volume SET sort=?, dirty=1, updatedAt=? WHERE id=? AND sort IS NOT ? AND deletedAt=0 "
    "AND CAST(expunged AS INTEGER)=0");
// IS NOT compares NULL like a value, so a row whose volumeId or sort is still NULL is written too,
// which <> would skip. The new place is bound twice: once to set it, once to compare.
const QString kBookMenuChapterOrderSql = QStringLiteral(
    "UPDATE book_chapter SET volumeId=?, sort=?, dirty=1, updatedAt=? WHERE id=? AND (volumeId IS NOT ? OR "
    "sort IS NOT ?) AND deletedAt=0 AND expunged=0");

} // namespace

QCoro::Task<qint64> BookMenuOrderWriter::writeOrder(QList<BookMenuOrderRow> volumes,
                                                    QList<BookMenuOrderRow> chapters) const
{
    // The copy lives in the coroutine frame, so the work after a suspension does not need the
    // object the call was made on.
    const BookMenuOrderWriter self = *this;
    // Stamped here: the clock belongs to this thread.
    const qint64 now = mapper::now();
    auto written = std::make_shared<qint64>(0);
    std::function<void(core::SqliteConnection &)> job = [written, volumes, chapters, now](core::SqliteConnection &c) {
        if (!volumes.isEmpty()) {
            core::SqliteStatement statement = c.prepare(kBookMenuVolumeOrderSql);
            for (const BookMenuOrderRow &row : volumes)
                *written += statement.update(core::sqlArgs(row.sort, now, row.id, row.sort));
        }
        if (!chapters.isEmpty()) {
            core::SqliteStatement statement = c.prepare(kBookMenuChapterOrderSql);
            for (const BookMenuOrderRow &row : chapters)
                *written += statement.update(core::sqlArgs(row.volumeId, row.sort, now, row.id, row.volumeId, row.sort));
        }
    };
    QCoro::Task<void> running = self._withDatabase([job](core::SqliteExecutor &db) { return db.withConnection(job); });
    co_await std::move(running);
    co_return *written;
}

QCoro::Task<qint64> BookMenuOrderWriter::appendToVolume(QString bookId, QStringList chapterIds, QString volumeId) const
{
    const BookMenuOrderWriter self = *this;
    const qint64 now = mapper::now();
    auto moved = std::make_shared<qint64>(0);
    std::function<void(core::SqliteConnection &)> job = [moved, bookId, chapterIds, volumeId,
                                                         now](core::SqliteConnection &c) {
        // There is no deletedAt condition here, so the places of deleted chapters count towards
        // the maximum as well.
        const core::SqlRows top = c.query(
            QStringLiteral("SELECT MAX(sort) FROM book_chapter WHERE bookId=? AND volumeId=? AND type=0"),
            core::sqlArgs(bookId, volumeId));
        qint64 sort = top.empty() ? 0 : top.front().value(0).toInt64();
        core::SqliteStatement move = c.prepare(QStringLiteral(
            "UPDATE book_chapter SET volumeId=?, sort=?, dirty=1, updatedAt=? WHERE id=? AND bookId=? "
            "AND volumeId IS NOT ? AND deletedAt=0 AND expunged=0"));
        for (const QString &id : chapterIds) {
            // The place moves on only when a row was changed. With a maximum of 7 and the ids a,
            // b, c, where b is already in the volume, a gets 8, b changes nothing and c gets 9. An
            // id listed twice is likewise moved once.
            const qint64 changed = move.update(core::sqlArgs(volumeId, sort + 1, now, id, bookId, volumeId));
            sort += changed;
            *moved += changed;
        }
    };
    QCoro::Task<void> running = self._withDatabase([job](core::SqliteExecutor &db) { return db.withConnection(job); });
    co_await std::move(running);
    co_return *moved;
}
