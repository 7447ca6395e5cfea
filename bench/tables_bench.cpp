// The writing tables on a seeded writer database: 200 books and 20,000 chapters, one
// book holding 10,001 of them (a long serial), every chapter with its text.
//
// Targets: the bookshelf list with its five counts under 50 ms; the whole chapter list
// (without texts) of the 10,001-chapter book under 200 ms.

#include "bench_support.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/tb_base.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <optional>
#include <stdexcept>

namespace {

constexpr int kBooks = 200;
constexpr int kChapters = 20000;
constexpr int kLargeBookChapters = 10001;
constexpr int kChapterChars = 3000; // a typical chapter of a web serial

using bench::runTask;

// Seeds the guest database once per process (it lives in the benchmark's own HOME).
void seed()
{
    static bool done = false;
    if (done) return;
    done = true;
    const bool ok = runTask(TBBase::runTransaction([&](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        const QString books = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
            "INSERT INTO book(id,groupId,recentChapterId,cover,coverPreset,mindMapMarkerJson,name,author,tag,"
            "quickInput,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
            "SELECT printf('book%03d',i),'','','','book_cover_01','',printf('第%d本书',i),'作者','简介','',"
            "i,i,0,0,1700000000000,1700000000000,0 FROM n");
        co_await db.rawInsert(books, core::sqlArgs(kBooks - 1));
        const QString volumes = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
            "INSERT INTO book_volume(id,bookId,title,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
            "SELECT printf('vol%04d',i),printf('book%03d',i%?),printf('第%d卷',i),i,'0',0,'0',0,0,0 FROM n");
        co_await db.rawInsert(volumes, core::sqlArgs(kBooks * 3 - 1, kBooks));
        // Chapters 0 … 10000 belong to book000; the rest spread over the other books.
        // Every tenth chapter of the large book shares its sort with its neighbours.
        const QString chapters = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
            "INSERT INTO book_chapter(id,bookId,volumeId,title,content,lastInputPosition,wordCount,type,sort,usn,"
            "conflict,dirty,expunged,createdAt,updatedAt,deletedAt) "
            "SELECT printf('chap%05d',i), CASE WHEN i<? THEN 'book000' ELSE printf('book%03d',1+i%?) END, '', "
            "printf('第%d章',i), replace(hex(zeroblob(?)),'00','字'), -1, ?, CASE WHEN i%50=49 THEN 1 ELSE 0 END, "
            "i/10, i, 0, 0, 0, 1700000000000, 1700000000000, CASE WHEN i%97=0 THEN 1700000000001 ELSE 0 END FROM n");
        co_await db.rawInsert(chapters, core::sqlArgs(kChapters - 1, kLargeBookChapters, kBooks - 1, kChapterChars,
                                                      kChapterChars));
    }, {.session = WriterSession::capture()}));
    // No ANALYZE: the application never gathers statistics, so the planner works
    // without them here too.
    if (!ok) throw std::runtime_error("seeding failed");
}

void BM_BookshelfListWithCounts(benchmark::State &state)
{
    seed();
    BookListFilter filter;
    filter.groupId = QString();
    filter.includeOrphanedGroups = true;
    filter.isDeleted = false;
    filter.isExpunged = false;
    filter.visibility = ContentVisibilityScope(false);
    for (auto _ : state) {
        const auto books = runTask(TBBook(WriterSession::capture()).findBookList(filter));
        if (books.size() != kBooks) state.SkipWithError("wrong number of books");
        benchmark::DoNotOptimize(books);
    }
}
BENCHMARK(BM_BookshelfListWithCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholeChapterListOfLargeBook(benchmark::State &state)
{
    seed();
    ChapterListFilter filter;
    filter.bookId = QStringLiteral("book000");
    for (auto _ : state) {
        const auto chapters = runTask(TBChapter(WriterSession::capture()).findChapterList(filter));
        if (chapters.size() != kLargeBookChapters) state.SkipWithError("wrong number of chapters");
        benchmark::DoNotOptimize(chapters);
    }
}
BENCHMARK(BM_WholeChapterListOfLargeBook)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the editor reads when it opens the large book: the book, its counts and its
// catalogue (live rows, without texts).
void BM_OpenLargeBookWithCatalogue(benchmark::State &state)
{
    seed();
    BookFindOptions options;
    options.isDeleted = false;
    options.isExpunged = false;
    for (auto _ : state) {
        const auto book = runTask(TBBook(WriterSession::capture()).findBook(QStringLiteral("book000"), true, options));
        if (!book) state.SkipWithError("book missing");
        benchmark::DoNotOptimize(book);
    }
}
BENCHMARK(BM_OpenLargeBookWithCatalogue)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
