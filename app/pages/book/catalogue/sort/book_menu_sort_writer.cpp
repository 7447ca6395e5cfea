/*
 * Writes row positions into the volume and chapter tables, touching only rows whose stored place
 * differs from the wanted one. Both coroutines pack their work into a job that holds its inputs by
 * value, run it on one connection and return a count shared with the job through a pointer.
 * Ordering compares with a snapshot of the stored places first, while appending leaves the
 * comparison to its WHERE clause.
 */
#include "pages/book/catalogue/sort/book_menu_sort_writer.h"

#include "data/local/mapper/mapper_values.h"

#include <memory>

#include <QHash>

namespace {

// Where the live rows of the book stand now: one pass over the catalogue's index, so
// that only the rows that move are looked up again to be written.
QHash<QString, std::pair<QString, qint64>> bookMenuStoredPlaces(core::SqliteConnection &c, const QString &sql,
                                                                const QString &bookId)
{
    // Keyed by row id, holding the volume id and the sort number. The query must select those
    // three columns in that order, which is why the one for volumes puts a literal in the middle.
    QHash<QString, std::pair<QString, qint64>> places;
    c.forEachRow(sql, core::sqlArgs(bookId), [&places](const core::SqliteRowCursor &row) {
        places.insert(row.text(0), {row.text(1), row.integer(2)});
    });
    return places;
}

} // namespace

QCoro::Task<qint64> BookMenuOrderWriter::writeOrder(QString bookId, QList<BookMenuOrderRow> volumes,
                                                    QList<BookMenuOrderRow> chapters) const
{
    // A copy in the coroutine's own frame, so the work does not depend on the object it was called
    // on outliving the wait.
    const BookMenuOrderWriter self = *this;
    // Stamped here: the clock belongs to this thread.
    const qint64 now = mapper::now();
    // Shared because the job adds to it on the database side while the coroutine reads it after
    // the wait.
    auto written = std::make_shared<qint64>(0);
    std::function<void(core::SqliteConnection &)> job = [written, bookId, volumes, chapters, now](core::SqliteConnection &c) {
        const auto storedVolumes = bookMenuStoredPlaces(
            c,
            QStringLiteral("SELECT id, '', sort FROM book_volume WHERE bookId=? AND deletedAt=0 "
                           "AND CAST(expunged AS INTEGER)=0"),
            bookId);
        // IS NOT also holds when the stored sort is NULL; with <> the comparison would give NULL
        // and the row would be skipped.
        core::SqliteStatement volume = c.prepare(QStringLiteral(
            "UPDATE book_volume SET sort=?, dirty=1, updatedAt=? WHERE id=? AND sort IS NOT ?"));
        for (const BookMenuOrderRow &row : volumes) {
            const auto it = storedVolumes.constFind(row.id);
            // The UPDATE names only the row's id, so this lookup is what keeps out rows of other
            // books and rows that are trashed or erased.
            if (it == storedVolumes.cend() || it->second == row.sort) continue;
            *written += volume.update(core::sqlArgs(row.sort, now, row.id, row.sort));
        }
        const auto storedChapters = bookMenuStoredPlaces(
            c,
            QStringLiteral("SELECT id, volumeId, sort FROM book_chapter WHERE bookId=? AND deletedAt=0 AND expunged=0"),
            bookId);
        // A row that stays in its volume is written without its volume, so SQLite leaves
        // alone the index that holds the volume but not the number.
        core::SqliteStatement renumber = c.prepare(QStringLiteral(
            "UPDATE book_chapter SET sort=?, dirty=1, updatedAt=? WHERE id=? AND volumeId IS ? AND sort IS NOT ?"));
        core::SqliteStatement move = c.prepare(QStringLiteral(
            "UPDATE book_chapter SET volumeId=?, sort=?, dirty=1, updatedAt=? WHERE id=? "
            "AND (volumeId IS NOT ? OR sort IS NOT ?)"));
        for (const BookMenuOrderRow &row : chapters) {
            const auto it = storedChapters.constFind(row.id);
            // For a chapter stored as volume A, sort 3: A and 3 is skipped here, A and 5 is
            // renumbered, and B and 3 goes straight to the full move.
            if (it == storedChapters.cend() || (it->first == row.volumeId && it->second == row.sort)) continue;
            if (it->first == row.volumeId) {
                const qint64 changed = renumber.update(core::sqlArgs(row.sort, now, row.id, row.volumeId, row.sort));
                // The stored volume reads alike but is spelled otherwise (NULL for
                // none): written whole below.
                if (changed > 0) {
                    *written += changed;
                    continue;
                }
            }
            *written += move.update(core::sqlArgs(row.volumeId, row.sort, now, row.id, row.volumeId, row.sort));
        }
    };
    QCoro::Task<void> running = self._withDatabase([job](core::SqliteExecutor &db) { return db.withConnection(job); });
    // The count is final only after this wait, when the job has run.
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
        // An aggregate without GROUP BY gives one row even when no chapter matches, and that row
        // then holds NULL.
        const core::SqlRows top = c.query(
            QStringLiteral("SELECT MAX(sort) FROM book_chapter WHERE bookId=? AND volumeId=? AND type=0"),
            core::sqlArgs(bookId, volumeId));
        qint64 sort = top.empty() ? 0 : top.front().value(0).toInt64();
        core::SqliteStatement move = c.prepare(QStringLiteral(
            "UPDATE book_chapter SET volumeId=?, sort=?, dirty=1, updatedAt=? WHERE id=? AND bookId=? "
            "AND volumeId IS NOT ? AND deletedAt=0 AND expunged=0"));
        for (const QString &id : chapterIds) {
            // The number advances only when a row was really changed. With a maximum of 7 and
            // chapters a, b, c, of which b is already in the volume, a gets 8, b changes nothing
            // and c gets 9. An id listed twice is moved once, since by the second time it is in
            // the volume.
            const qint64 changed = move.update(core::sqlArgs(volumeId, sort + 1, now, id, bookId, volumeId));
            sort += changed;
            *moved += changed;
        }
    };
    QCoro::Task<void> running = self._withDatabase([job](core::SqliteExecutor &db) { return db.withConnection(job); });
    co_await std::move(running);
    co_return *moved;
}
