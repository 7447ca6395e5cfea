// The catalogue of a long serial on a seeded writer database: one book of 10,000
// chapters of 3,000 characters (30 M characters) in 50 volumes, all expanded, plus
// 1,000 outlines.
//
// Targets: from the click that opens the book to the painted catalogue under 100 ms;
// this measures the read of the whole catalogue (the book with every volume's chapter
// list and the outlines, without texts) and the chapter tab's layout. Before the
// catalogue's covering index the list query alone took about 150 ms, because each row
// keeps its text in front of the list columns.

#include "bench_support.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/tb_base.h"
#include "pages/book/utils/book_menu_layout.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

constexpr int kCatalogueVolumes = 50;
constexpr int kCatalogueChapters = 10000;
constexpr int kCatalogueOutlines = 1000;
constexpr int kCatalogueChapterChars = 3000;

using bench::runTask;

void seedCatalogueBook()
{
    static bool done = false;
    if (done) return;
    done = true;
    const bool ok = runTask(TBBase::runTransaction([&](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        const QString book = QStringLiteral(
            "INSERT INTO book(id,groupId,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
            "VALUES('serial','','长篇连载',1,1,0,0,1700000000000,1700000000000,0)");
        co_await db.rawInsert(book);
        const QString volumes = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
            "INSERT INTO book_volume(id,bookId,title,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
            "SELECT printf('vol%02d',i),'serial',printf('第%d卷',i+1),i+1,0,0,0,1700000000000,1700000000000,0 FROM n");
        co_await db.rawInsert(volumes, core::sqlArgs(kCatalogueVolumes - 1));
        const QString chapters = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
            "INSERT INTO book_chapter(id,bookId,volumeId,title,content,lastInputPosition,wordCount,type,sort,usn,"
            "conflict,dirty,expunged,createdAt,updatedAt,deletedAt) "
            "SELECT printf('chap%05d',i),'serial',printf('vol%02d',i/?),printf('第%d章',i+1),"
            "replace(hex(zeroblob(?)),'00','字'),-1,?,0,i+1,0,0,0,0,1700000000000,1700000000000,0 FROM n");
        co_await db.rawInsert(chapters, core::sqlArgs(kCatalogueChapters - 1, kCatalogueChapters / kCatalogueVolumes,
                                                      kCatalogueChapterChars, kCatalogueChapterChars));
        const QString outlines = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
            "INSERT INTO book_chapter(id,bookId,volumeId,title,content,lastInputPosition,wordCount,type,sort,usn,"
            "conflict,dirty,expunged,createdAt,updatedAt,deletedAt) "
            "SELECT printf('outl%04d',i),'serial','',printf('大纲%d',i+1),'大纲正文',-1,4,1+i%6,i+1,0,0,0,0,"
            "1700000000000,1700000000000,0 FROM n");
        co_await db.rawInsert(outlines, core::sqlArgs(kCatalogueOutlines - 1));
    }, {.session = WriterSession::capture()}));
    if (!ok) throw std::runtime_error("seeding failed");
}

BookFindOptions liveCatalogue()
{
    BookFindOptions options;
    options.isDeleted = false;
    options.isExpunged = false;
    return options;
}

void BM_CatalogueRead(benchmark::State &state)
{
    seedCatalogueBook();
    const TBBook mapper(WriterSession::capture());
    for (auto _ : state) {
        const auto book = runTask(mapper.findBook(QStringLiteral("serial"), true, liveCatalogue()));
        if (!book || book->volumeList.size() != kCatalogueVolumes || book->outlineList.size() != kCatalogueOutlines)
            state.SkipWithError("the catalogue is incomplete");
    }
}
BENCHMARK(BM_CatalogueRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CatalogueReadAndLayout(benchmark::State &state)
{
    seedCatalogueBook();
    const TBBook mapper(WriterSession::capture());
    for (auto _ : state) {
        auto book = runTask(mapper.findBook(QStringLiteral("serial"), true, liveCatalogue()));
        for (const auto &v : book->volumeList) v->isExpanded = true;
        const BookMenuLayout layout = BookMenuLayout::chapters(*book, false);
        if (layout.size() != kCatalogueChapters + 2 * kCatalogueVolumes + 2) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(layout.contentExtent());
    }
}
BENCHMARK(BM_CatalogueReadAndLayout)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CatalogueLayoutOnly(benchmark::State &state)
{
    seedCatalogueBook();
    auto book = runTask(TBBook(WriterSession::capture()).findBook(QStringLiteral("serial"), true, liveCatalogue()));
    for (const auto &v : book->volumeList) v->isExpanded = true;
    for (auto _ : state) benchmark::DoNotOptimize(BookMenuLayout::chapters(*book, false).contentExtent());
}
BENCHMARK(BM_CatalogueLayoutOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
