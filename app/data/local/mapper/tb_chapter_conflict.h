#pragma once

// The server's copy of a chapter whose local row is in conflict (table
// book_chapter_conflict, same columns as book_chapter and the same id as the local
// chapter). findChapter, findChapterList, createChapter, updateChapter and
// deleteChapterFromDB address this table; the other operations stay on book_chapter.

#include "data/local/mapper/tb_chapter.h"

class TBChapterConflict : public TBChapter {
public:
    static constexpr const char *kTable = "book_chapter_conflict";

    explicit TBChapterConflict(WriterSession session) : TBChapter(kTable, std::move(session)) {}
    explicit TBChapterConflict(WriterTransaction transaction) : TBChapter(kTable, std::move(transaction)) {}
};
