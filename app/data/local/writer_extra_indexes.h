#pragma once

// Indexes the writer files get at every open, outside the numbered schema ladder:
// each is created IF NOT EXISTS, so older releases (which know nothing of them) and
// later opens leave the file's version as it is.

#include "core/sqlite/sqlite_connection.h"

#include <QStringList>

class WriterExtraIndexes {
public:
    // The catalogue's covering index: led by bookId, over every chapter column but the
    // text, so list queries never walk a row's text overflow pages to reach the list
    // columns behind it.
    static constexpr const char *kChapterCatalogueIndex = "idx_book_chapter_catalogue";
    // Partial indexes holding only the chapters that wait for upload or are in
    // conflict, so the sync engine's EXISTS checks stop at an (almost always empty)
    // index instead of scanning every chapter.
    static constexpr const char *kChapterDirtyIndex = "idx_book_chapter_dirty_pending";
    static constexpr const char *kChapterConflictIndex = "idx_book_chapter_conflict_pending";
    // The memo search's keyset order over the live notes only: (-COALESCE(updatedAt, 0),
    // id) where deletedAt = 0 and expunged = 0, so each window of candidates is read in
    // order and stops at its limit.
    static constexpr const char *kMemoNoteSearchIndex = "idx_memo_note_global_search";

    static QStringList statements();
    // Runs every statement; throws what the connection throws.
    static void ensure(core::SqliteConnection &db);
};
