/*
 * Adds the catalogue, sync and memo search indexes through the caller's connection, one statement
 * after another, stopping at the first that throws.
 */
#include "data/local/writer_extra_indexes.h"

QStringList WriterExtraIndexes::statements()
{
    // SQLite uses a partial index only for queries whose WHERE implies the index's own, so those
    // conditions must stay in step.
    return {
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON book_chapter(bookId, deletedAt, expunged, type, volumeId, "
                       "sort, id, title, lastInputPosition, wordCount, usn, conflict, dirty, createdAt, updatedAt)")
            .arg(QLatin1String(kChapterCatalogueIndex)),
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON book_chapter(dirty) WHERE dirty = 1")
            .arg(QLatin1String(kChapterDirtyIndex)),
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON book_chapter(conflict) WHERE conflict = 1")
            .arg(QLatin1String(kChapterConflictIndex)),
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON memo_note(-COALESCE(updatedAt, 0), id) "
                       "WHERE deletedAt = 0 AND expunged = 0")
            .arg(QLatin1String(kMemoNoteSearchIndex)),
    };
}

void WriterExtraIndexes::ensure(core::SqliteConnection &db)
{
    // IF NOT EXISTS compares names only: a changed definition needs a new name to reach existing
    // files.
    for (const QString &statement : statements()) db.execute(statement);
}
