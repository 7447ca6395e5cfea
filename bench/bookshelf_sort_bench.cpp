// Ordering a full desk: 500 books and 50 groups side by side on the top level of a
// seeded writer database.
//
// Target: storing a drop (the seen order merged into the stored one and renumbered in
// one transaction) under 100 ms, with every row's number changing: the stored rows are
// read as ids and numbers only (no counts), and only rows whose number changes are
// written, each with one parameterised statement.

#include "bench_support.h"
#include "data/local/tb_base.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "pages/bookshelf/logics/bookshelf_sort_logic.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

constexpr int kSortBooks = 500;
constexpr int kSortGroups = 50;

using bench::runTask;

void seedSortShelf()
{
    static bool done = false;
    if (done) return;
    done = true;
    const bool ok = runTask(TBBase::runTransaction([&](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        // Books and groups interleaved in one sequence: every 11th number is a group.
        const QString groups = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
            "INSERT INTO book_group(id,name,sort,usn,dirty,expunged,createdAt,updatedAt) "
            "SELECT printf('grp%02d',i),printf('分组%d',i+1),i*11+11,1,0,0,1700000000000,1700000000000 FROM n");
        co_await db.rawInsert(groups, core::sqlArgs(kSortGroups - 1));
        const QString books = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
            "INSERT INTO book(id,groupId,name,author,coverPreset,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
            "SELECT printf('book%03d',i),'',printf('长篇连载第%d部',i+1),'笔名','book_cover_01',i+i/10+1,1,0,0,"
            "1700000000000,1700000000000,0 FROM n");
        co_await db.rawInsert(books, core::sqlArgs(kSortBooks - 1));
    }, {.session = WriterSession::capture()}));
    if (!ok) throw std::runtime_error("seeding failed");
}

class SortBenchEnvironment final : public BookshelfEnvironment {
public:
    QString resolveIdentity(const QString &, const QString &id) const override { return id; }
};

// The desk as the sort page shows it, then a drop that reverses it: every row gets a new
// number. Each round reverses the stored order again.
void BM_BookshelfSortStoreDrop(benchmark::State &state)
{
    seedSortShelf();
    const auto environment = std::make_shared<SortBenchEnvironment>();
    QList<ShelfItem> items = runTask(bookshelf_sort_data::loadItems(environment, QString()));
    if (items.size() != kSortBooks + kSortGroups) state.SkipWithError("items missing");
    for (auto _ : state) {
        std::reverse(items.begin(), items.end());
        if (!runTask(bookshelf_sort_data::saveItems(environment, QString(), items))) state.SkipWithError("not stored");
    }
    state.counters["rows"] = double(items.size());
}
BENCHMARK(BM_BookshelfSortStoreDrop)->Unit(benchmark::kMillisecond)->UseRealTime();

// The merge alone, 550 stored items with 50 of them hidden from the author.
void BM_BookshelfSortMerge(benchmark::State &state)
{
    QList<BookshelfSortEntry> stored;
    QStringList seen;
    for (int i = 0; i < kSortBooks + kSortGroups; ++i) {
        const QString key = bookshelfSortKey(i % 11 == 10, QStringLiteral("item%1").arg(i));
        stored.append(BookshelfSortEntry{key, i + 1});
        if (i % 11 != 10) seen.prepend(key);
    }
    for (auto _ : state) benchmark::DoNotOptimize(mergeBookshelfSortOrder(stored, seen));
}
BENCHMARK(BM_BookshelfSortMerge)->Unit(benchmark::kMicrosecond);

} // namespace
