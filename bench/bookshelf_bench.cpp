// The writing desk of a prolific author on a seeded writer database: 500 books in 50
// groups of 10, 20,000 chapters of 3,000 characters (10,000 of them in one serial, the
// rest spread over the other books), with a preset cover on every book.
//
// Targets: the desk's load with every book's five counts under 100 ms (the counts are
// aggregated in SQL from the catalogue's covering index, and all groups' books come
// from one query), and the first paint of the grid under 100 ms (covers are decoded
// off the UI thread into a bounded pixmap cache, so the first paint draws what is
// there and never waits for a picture).

#include "bench_support.h"
#include "data/local/tb_base.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "pages/bookshelf/logics/bookshelf_logic.h"
#include "pages/bookshelf/widgets/book_cover_image_cache.h"
#include "pages/bookshelf/widgets/bookshelf_grid_view.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

constexpr int kShelfBooks = 500;
constexpr int kShelfGroups = 50;
constexpr int kShelfChapters = 20000;
constexpr int kShelfSerialChapters = 10000;
constexpr int kShelfChapterChars = 3000;

using bench::runTask;

// True for the call that seeded.
bool seedShelf()
{
    static bool done = false;
    if (done) return false;
    done = true;
    const bool ok = runTask(TBBase::runTransaction([&](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        const QString groups = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
            "INSERT INTO book_group(id,name,sort,usn,dirty,expunged,createdAt,updatedAt) "
            "SELECT printf('grp%02d',i),printf('分组%d',i+1),i*2+1,1,0,0,1700000000000,1700000000000 FROM n");
        co_await db.rawInsert(groups, core::sqlArgs(kShelfGroups - 1));
        // Every book in a group; the groups' books numbered within their group.
        const QString books = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
            "INSERT INTO book(id,groupId,name,author,coverPreset,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
            "SELECT printf('book%03d',i),printf('grp%02d',i%?),printf('长篇连载第%d部',i+1),'笔名',"
            "printf('book_cover_%02d',i%10+1),i/?+1,1,0,0,1700000000000,1700000000000,0 FROM n");
        co_await db.rawInsert(books, core::sqlArgs(kShelfBooks - 1, kShelfGroups, kShelfGroups));
        // The serial's chapters first (every 20th an outline), then the rest, one per book in turn.
        const QString chapters = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
            "INSERT INTO book_chapter(id,bookId,volumeId,title,content,lastInputPosition,wordCount,type,sort,usn,"
            "conflict,dirty,expunged,createdAt,updatedAt,deletedAt) "
            "SELECT printf('chap%05d',i),CASE WHEN i<? THEN 'book000' ELSE printf('book%03d',(i-?)%?+1) END,'',"
            "printf('第%d章',i+1),replace(hex(zeroblob(?)),'00','字'),-1,?,CASE WHEN i<? THEN (i%20=0) ELSE 0 END,"
            "i+1,0,0,0,0,1700000000000,1700000000000,0 FROM n");
        co_await db.rawInsert(chapters, core::sqlArgs(kShelfChapters - 1, kShelfSerialChapters, kShelfSerialChapters,
                                                      kShelfBooks - 1, kShelfChapterChars, kShelfChapterChars,
                                                      kShelfSerialChapters));
    }, {.session = WriterSession::capture()}));
    if (!ok) throw std::runtime_error("seeding failed");
    return true;
}

// The account as a logged-out guest whose local content may always open.
class BenchShelfEnvironment final : public BookshelfEnvironment {
public:
    qint64 sessionGeneration() const override { return 0; }
    bool canOpenLocalContent() const override { return true; }
    void registerIdentityRepair(QObject *, std::function<void(const SyncIdentityRepairResult &)>) override {}
    void unregisterIdentityRepair(QObject *) override {}
};

std::shared_ptr<BookshelfLogic> loadedShelf()
{
    auto logic = BookshelfLogic::create(std::make_shared<BenchShelfEnvironment>());
    runTask(logic->load());
    return logic;
}

void waitForCovers()
{
    while (BookCoverImageCache::instance().pendingCount() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// The desk's grid in a 1200 × 800 viewport: about 14 cards on the first screen.
std::unique_ptr<BookshelfGridView> shelfGrid(const std::shared_ptr<BookshelfLogic> &logic)
{
    auto grid = std::make_unique<BookshelfGridView>();
    grid->resize(1200, 800);
    grid->setItems(logic->shelfItems(), true);
    return grid;
}

void BM_BookshelfLoadWithCounts(benchmark::State &state)
{
    // The library calls this function again for each trial size and reports only the last
    // call's counters, so the first list's figures are kept across calls.
    static double firstWallMs = 0;
    static double firstCpuMs = 0;
    const bool seeded = seedShelf();
    auto logic = BookshelfLogic::create(std::make_shared<BenchShelfEnvironment>());
    if (seeded) {
        // The first list right after the large seeding write: what an author's first
        // screen pays when the last session (or an import) left a large log behind.
        QElapsedTimer first;
        first.start();
        const qint64 cpu = bench::threadCpuNs();
        runTask(logic->load());
        firstWallMs = double(first.nsecsElapsed()) / 1e6;
        firstCpuMs = double(bench::threadCpuNs() - cpu) / 1e6;
    }
    state.counters["first_wall_ms"] = firstWallMs;
    state.counters["first_cpu_ms"] = firstCpuMs;
    for (auto _ : state) {
        runTask(logic->load());
        if (logic->groupList().size() != kShelfGroups) state.SkipWithError("groups missing");
    }
    qint64 chapters = 0;
    for (const GroupEntityPtr &group : logic->groupList())
        for (const BookEntityPtr &book : group->bookList) chapters += book->chapterCount + book->outlineCount;
    if (chapters != kShelfChapters) state.SkipWithError("wrong chapter counts");
    state.counters["books"] = kShelfBooks;
    state.counters["chapters"] = double(chapters);
}
BENCHMARK(BM_BookshelfLoadWithCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first paint of the grid with an empty cover cache: what the author sees when the
// desk appears (groups with 4 thumbnails each).
void BM_BookshelfFirstGridPaint(benchmark::State &state)
{
    seedShelf();
    const auto grid = shelfGrid(loadedShelf());
    QImage target(grid->size(), QImage::Format_ARGB32_Premultiplied);
    // The fonts and the painter's first use belong to the program's start, not to the grid.
    grid->render(&target);
    waitForCovers();
    double decodeMs = 0;
    int rounds = 0;
    for (auto _ : state) {
        BookCoverImageCache::instance().clear();
        grid->render(&target);
        state.PauseTiming();
        // Until every cover of the first screen is decoded (off the UI thread).
        QElapsedTimer decoding;
        decoding.start();
        waitForCovers();
        decodeMs += decoding.elapsed();
        ++rounds;
        state.ResumeTiming();
    }
    state.counters["coversDecodedAfterMs"] = rounds ? decodeMs / rounds : 0;
    state.counters["cachedPictures"] = BookCoverImageCache::instance().count();
}
BENCHMARK(BM_BookshelfFirstGridPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// A repaint once the covers are in the cache (scrolling, hovering).
void BM_BookshelfWarmGridPaint(benchmark::State &state)
{
    seedShelf();
    const auto grid = shelfGrid(loadedShelf());
    QImage target(grid->size(), QImage::Format_ARGB32_Premultiplied);
    grid->render(&target);
    waitForCovers();
    for (auto _ : state) grid->render(&target);
}
BENCHMARK(BM_BookshelfWarmGridPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
