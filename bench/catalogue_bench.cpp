// The catalogue of a long serial on a seeded writer database: one book of 10,000
// chapters of 3,000 characters (30 M characters) in 50 volumes, all expanded, plus
// 1,000 outlines.
//
// Targets: from the click that opens the book to the painted catalogue under 100 ms
// (the read of the whole catalogue without texts, the chapter tab's layout and the
// first paint of the side bar's list); a scrolling frame under 16 ms with only the
// visible rows painted; the reveal of the last row from the top in one scroll step.
// Before the catalogue's covering index the list query alone took about 150 ms,
// because each row keeps its text in front of the list columns.
//
// The side pages on the same book: the order pass after a drop on the chapter sorting
// page under 200 ms (a chapter moved between two volumes, and the worst case where
// every stored number is off and all 10,050 rows are rewritten, also measured on a copy
// of the serial with empty texts); "全选" on the batch page under 50 ms.
//
// "全书排版" of the whole serial (11,000 texts) in one transaction under 5 s, with no
// stall of the UI thread's event loop over 16 ms.

#include "bench_support.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/tb_base.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/catalogue/list/book_menu_layout.h"
#include "pages/book/catalogue/list/book_menu_list_widget.h"
#include "pages/book/catalogue/batch/book_menu_batch_logic.h"
#include "pages/book/catalogue/sort/book_menu_sort_logic.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <stdexcept>
#include <ctime>

#include <sys/resource.h>

namespace {

constexpr int kCatalogueVolumes = 50;
constexpr int kCatalogueChapters = 10000;
constexpr int kCatalogueOutlines = 1000;
constexpr int kCatalogueChapterChars = 3000;

using bench::runTask;

// One serial of the catalogue's shape under `bookId`, its ids led by `idPrefix`, each
// chapter `chapterChars` characters long.
void seedCatalogueSerial(const QString &bookId, const QString &idPrefix, int chapterChars)
{
    const bool ok = runTask(TBBase::runTransaction([&](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBase db(txn);
        const QString book = QStringLiteral(
            "INSERT INTO book(id,groupId,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
            "VALUES(?,'','长篇连载',1,1,0,0,1700000000000,1700000000000,0)");
        co_await db.rawInsert(book, core::sqlArgs(bookId));
        const QString volumes = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
            "INSERT INTO book_volume(id,bookId,title,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
            "SELECT printf('%svol%02d',?,i),?,printf('第%d卷',i+1),i+1,0,0,0,1700000000000,1700000000000,0 FROM n");
        co_await db.rawInsert(volumes, core::sqlArgs(kCatalogueVolumes - 1, idPrefix, bookId));
        const QString chapters = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
            "INSERT INTO book_chapter(id,bookId,volumeId,title,content,lastInputPosition,wordCount,type,sort,usn,"
            "conflict,dirty,expunged,createdAt,updatedAt,deletedAt) "
            "SELECT printf('%schap%05d',?,i),?,printf('%svol%02d',?,i/?),printf('第%d章',i+1),"
            "replace(hex(zeroblob(?)),'00','字'),-1,?,0,i+1,0,0,0,0,1700000000000,1700000000000,0 FROM n");
        co_await db.rawInsert(chapters, core::sqlArgs(kCatalogueChapters - 1, idPrefix, bookId, idPrefix,
                                                      kCatalogueChapters / kCatalogueVolumes, chapterChars,
                                                      chapterChars));
        const QString outlines = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
            "INSERT INTO book_chapter(id,bookId,volumeId,title,content,lastInputPosition,wordCount,type,sort,usn,"
            "conflict,dirty,expunged,createdAt,updatedAt,deletedAt) "
            "SELECT printf('%soutl%04d',?,i),?,'',printf('大纲%d',i+1),'大纲正文',-1,4,1+i%6,i+1,0,0,0,0,"
            "1700000000000,1700000000000,0 FROM n");
        co_await db.rawInsert(outlines, core::sqlArgs(kCatalogueOutlines - 1, idPrefix, bookId));
    }, {.session = WriterSession::capture()}));
    if (!ok) throw std::runtime_error("seeding failed");
}

void seedCatalogueBook()
{
    static bool done = false;
    if (done) return;
    done = true;
    seedCatalogueSerial(QStringLiteral("serial"), QString(), kCatalogueChapterChars);
}

// The same serial with its chapters' texts empty: what rewriting a row costs once the
// text is kept out of it.
void seedBareCatalogueBook()
{
    static bool done = false;
    if (done) return;
    done = true;
    seedCatalogueSerial(QStringLiteral("bare"), QStringLiteral("bare-"), 0);
}

BookFindOptions liveCatalogue()
{
    BookFindOptions options;
    options.isDeleted = false;
    options.isExpunged = false;
    return options;
}

// CPU time of the whole process (the database thread included), in milliseconds: on a
// shared machine the wall time also holds the time spent waiting for a core.
double catalogueProcessCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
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

// Where the read's time goes: the catalogue's list query alone (0), the same rows
// counted inside SQLite without handing them over (1), and its plan once.
void BM_CatalogueListQuery(benchmark::State &state)
{
    seedCatalogueBook();
    const TBBase db(WriterSession::capture());
    const QString columns = QStringLiteral(
        "id,bookId,volumeId,title,lastInputPosition,wordCount,type,sort,usn,conflict,dirty,expunged,createdAt,"
        "updatedAt,deletedAt");
    const QString from = QStringLiteral(" FROM book_chapter WHERE bookId = ? AND deletedAt = ? AND expunged = 0");
    const QString sql = state.range(0) == 0
        ? QStringLiteral("SELECT ") + columns + from + QStringLiteral(" ORDER BY sort, rowid")
        : QStringLiteral("SELECT count(*), sum(length(title)) FROM (SELECT ") + columns + from
              + QStringLiteral(" ORDER BY sort, rowid)");
    static bool planShown = false;
    if (!planShown) {
        planShown = true;
        for (const auto &row : runTask(db.rawQuery(QStringLiteral("EXPLAIN QUERY PLAN ") + sql,
                                                   core::sqlArgs(QStringLiteral("serial"), 0))))
            fprintf(stderr, "plan: %s\n", qPrintable(row.value(QStringLiteral("detail")).toString()));
        const QString counts = QStringLiteral(
            "EXPLAIN QUERY PLAN SELECT bookId, SUM(type = 0), SUM(CASE WHEN type = 0 THEN wordCount END) "
            "FROM book_chapter WHERE bookId = ? AND deletedAt = 0 GROUP BY bookId");
        for (const auto &row : runTask(db.rawQuery(counts, core::sqlArgs(QStringLiteral("serial")))))
            fprintf(stderr, "count plan: %s\n", qPrintable(row.value(QStringLiteral("detail")).toString()));
    }
    double cpuMs = 0;
    for (auto _ : state) {
        const double start = catalogueProcessCpuMs();
        const auto rows = runTask(db.rawQuery(sql, core::sqlArgs(QStringLiteral("serial"), 0)));
        cpuMs += catalogueProcessCpuMs() - start;
        benchmark::DoNotOptimize(rows.size());
    }
    state.counters["process_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CatalogueListQuery)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The open book as the side bar sees it, without an editor around it.
class BenchMenuEditor final : public BookMenuEditor {
public:
    explicit BenchMenuEditor(BookEntity book) : m_book(std::move(book)) {}
    BookEntity &book() override { return m_book; }
    bool hasSearchTarget() const override { return false; }
    bool isJumpToRecentChapter() const override { return false; }
    bool isFormatIntent() const override { return true; }
    QCoro::Task<bool> openChapterInActivePane(QString) override { co_return true; }
    QCoro::Task<bool> openChapterInNewPane(QString) override { co_return true; }
    bool activatePaneOf(const QString &) override { return false; }
    QCoro::Task<> updateBookRecentChapterId(QString) override { co_return; }
    QCoro::Task<> reloadBook() override { co_return; }
    QCoro::Task<bool> deleteChapters(QSet<QString>, std::function<QCoro::Task<bool>()>) override { co_return false; }
    QCoro::Task<bool> savePendingEdits() override { co_return true; }
    QCoro::Task<> exitEditor() override { co_return; }
    QCoro::Task<> reloadPanesShowing(QString) override { co_return; }
    QCoro::Task<> reloadPanesOfBook(QString) override { co_return; }
    BookMenuFormatOptions formatOptions() const override { return {1, true, true}; }

private:
    BookEntity m_book;
};

constexpr int kCatalogueListWidth = 250;
constexpr int kCatalogueListHeight = 712;

// The side bar's controller over a read catalogue with every volume open.
std::shared_ptr<BookMenuLogic> catalogueLogicFor(std::optional<BookEntity> book)
{
    if (!book) throw std::runtime_error("the book was not read");
    for (const auto &v : book->volumeList) v->isExpanded = true;
    auto logic = std::make_shared<BookMenuLogic>(std::make_shared<BenchMenuEditor>(std::move(*book)));
    logic->onInit();
    return logic;
}

// The chapter list at the side bar's size in a window of the editor's height.
void showCatalogueList(BookMenuListWidget &list)
{
    list.resize(kCatalogueListWidth, kCatalogueListHeight);
    list.show();
}

// Paints the list's viewport as the window would.
void paintCatalogueList(BookMenuListWidget &list, QImage &target)
{
    QPainter p(&target);
    list.viewport()->render(&p);
}

void BM_CatalogueOpenToFirstPaint(benchmark::State &state)
{
    seedCatalogueBook();
    const TBBook mapper(WriterSession::capture());
    QImage target(kCatalogueListWidth, kCatalogueListHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto book = runTask(mapper.findBook(QStringLiteral("serial"), true, liveCatalogue()));
        auto logic = catalogueLogicFor(std::move(book));
        BookMenuListWidget list(logic, BookMenuListWidget::Kind::chapters);
        showCatalogueList(list);
        paintCatalogueList(list, target);
        if (list.lastPaintedRows() == 0 || list.layout()->size() != kCatalogueChapters + 2 * kCatalogueVolumes + 2)
            state.SkipWithError("nothing painted");
        logic->onClose();
    }
}
BENCHMARK(BM_CatalogueOpenToFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts of the open, one by one, in one pass (printed as counters).
void BM_CatalogueOpenParts(benchmark::State &state)
{
    seedCatalogueBook();
    const TBBook mapper(WriterSession::capture());
    QImage target(kCatalogueListWidth, kCatalogueListHeight, QImage::Format_ARGB32_Premultiplied);
    double readMs = 0, layoutMs = 0, paintMs = 0, readCpuMs = 0, totalCpuMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const double cpuStart = catalogueProcessCpuMs();
        auto book = runTask(mapper.findBook(QStringLiteral("serial"), true, liveCatalogue()));
        readMs += t.nsecsElapsed() / 1e6;
        readCpuMs += catalogueProcessCpuMs() - cpuStart;
        auto logic = catalogueLogicFor(std::move(book));
        t.restart();
        benchmark::DoNotOptimize(logic->chapterLayout().contentExtent());
        layoutMs += t.nsecsElapsed() / 1e6;
        t.restart();
        BookMenuListWidget list(logic, BookMenuListWidget::Kind::chapters);
        showCatalogueList(list);
        paintCatalogueList(list, target);
        paintMs += t.nsecsElapsed() / 1e6;
        totalCpuMs += catalogueProcessCpuMs() - cpuStart;
        logic->onClose();
    }
    state.counters["read_process_cpu_ms"] = benchmark::Counter(readCpuMs, benchmark::Counter::kAvgIterations);
    state.counters["open_process_cpu_ms"] = benchmark::Counter(totalCpuMs, benchmark::Counter::kAvgIterations);
    state.counters["read_ms"] = benchmark::Counter(readMs, benchmark::Counter::kAvgIterations);
    state.counters["layout_ms"] = benchmark::Counter(layoutMs, benchmark::Counter::kAvgIterations);
    state.counters["first_paint_ms"] = benchmark::Counter(paintMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CatalogueOpenParts)->Unit(benchmark::kMillisecond)->UseRealTime();

// One scrolling frame: the offset moves by a wheel notch and the viewport is painted.
void BM_CatalogueScrollFrame(benchmark::State &state)
{
    seedCatalogueBook();
    auto book = runTask(TBBook(WriterSession::capture()).findBook(QStringLiteral("serial"), true, liveCatalogue()));
    auto logic = catalogueLogicFor(std::move(book));
    BookMenuListWidget list(logic, BookMenuListWidget::Kind::chapters);
    showCatalogueList(list);
    QImage target(kCatalogueListWidth, kCatalogueListHeight, QImage::Format_ARGB32_Premultiplied);
    const double extent = list.layout()->contentExtent();
    double offset = 0;
    int maxRows = 0;
    for (auto _ : state) {
        offset += 150;
        if (offset > extent - kCatalogueListHeight) offset = 0;
        list.setOffset(offset);
        paintCatalogueList(list, target);
        maxRows = std::max(maxRows, list.lastPaintedRows());
    }
    state.counters["max_rows_painted"] = maxRows;
    if (maxRows > kCatalogueListHeight / 22 + 2) state.SkipWithError("painted rows outside the viewport");
    logic->onClose();
}
BENCHMARK(BM_CatalogueScrollFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a save of the open chapter costs the catalogue: the chapter's word count and time
// change in the book's record, then the list takes them and paints what changed. Before,
// every save rebuilt the list (0: its layout and scroll state taken again, every row in
// view compared); now a save that changes only the text and its figures looks at the
// chapter's row and the volume rows in view and repaints those that changed (1). UI-thread
// CPU per save, the paint of the changed rows (most of it) included.
//
//   per save   < 0.5 ms
void BM_CatalogueAfterASave(benchmark::State &state)
{
    const bool figuresOnly = state.range(0) == 1;
    seedCatalogueBook();
    auto book = runTask(TBBook(WriterSession::capture()).findBook(QStringLiteral("serial"), true, liveCatalogue()));
    auto logic = catalogueLogicFor(std::move(book));
    BookMenuListWidget list(logic, BookMenuListWidget::Kind::chapters);
    showCatalogueList(list);
    QCoreApplication::processEvents();
    // The tenth row in view is the chapter being written.
    const ChapterEntityPtr written = logic->book().volumeList.first()->chapterList.value(8);
    if (!written) {
        state.SkipWithError("no chapter");
        return;
    }
    auto threadCpuMs = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
    };
    double cpuMs = 0;
    for (auto _ : state) {
        const double start = threadCpuMs();
        written->wordCount += 1;
        written->updatedAt += 1000;
        if (figuresOnly) list.refreshRowTexts(written->id.value());
        else list.rebuild();
        QCoreApplication::processEvents();
        cpuMs += threadCpuMs() - start;
    }
    state.counters["ui_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    state.counters["target_ms"] = 0.5;
    logic->onClose();
}
BENCHMARK(BM_CatalogueAfterASave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reveal of the last row from the top: one jump on the next frame.
void BM_CatalogueRevealLastRow(benchmark::State &state)
{
    seedCatalogueBook();
    auto book = runTask(TBBook(WriterSession::capture()).findBook(QStringLiteral("serial"), true, liveCatalogue()));
    const ChapterEntity last = *book->volumeList.last()->chapterList.last();
    auto logic = catalogueLogicFor(std::move(book));
    BookMenuListWidget list(logic, BookMenuListWidget::Kind::chapters);
    showCatalogueList(list);
    QImage target(kCatalogueListWidth, kCatalogueListHeight, QImage::Format_ARGB32_Premultiplied);
    int steps = 0;
    for (auto _ : state) {
        list.setOffset(0);
        logic->autoScrollToChapter(last);
        list.rebuild();
        double before = list.offset();
        steps = 0;
        for (int turn = 0; turn < 50 && (list.isAnimating() || list.offset() == 0); ++turn) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (list.offset() != before) {
                ++steps;
                before = list.offset();
            }
        }
        paintCatalogueList(list, target);
    }
    state.counters["scroll_steps"] = steps;
    const auto index = list.layout()->indexOf(BookMenuRow::chapterRowId(last.id.value()));
    const QRect row = list.rowRect(index.value_or(0));
    if (steps != 1 || row.top() < 0 || row.bottom() > kCatalogueListHeight) state.SkipWithError("not revealed in one step");
    logic->onClose();
}
BENCHMARK(BM_CatalogueRevealLastRow)->Unit(benchmark::kMillisecond)->UseRealTime();

// A side page's controller on a book, loaded.
template<typename T, typename... Args>
std::shared_ptr<T> cataloguePageOf(const QString &bookId, Args... args)
{
    auto book = runTask(TBBook(WriterSession::capture()).findBook(bookId, true, liveCatalogue()));
    auto page = std::make_shared<T>(args..., bookId, std::make_shared<BenchMenuEditor>(std::move(*book)), [] {});
    page->open();
    runTask(page->load());
    if (!page->isLoaded()) throw std::runtime_error("the page did not load");
    return page;
}

// A side page's controller on the serial, loaded.
template<typename T, typename... Args>
std::shared_ptr<T> cataloguePageFor(Args... args)
{
    return cataloguePageOf<T>(QStringLiteral("serial"), args...);
}

// What the database connection wrote since the last look: pages handed to the log (each
// one a 4 KB frame) and rows changed by statements.
class CatalogueWriteCounter : public TBBase {
public:
    using TBBase::TBBase;
    struct Written {
        qint64 pages = 0;
        qint64 rows = 0;
    };
    Written take()
    {
        auto out = std::make_shared<Written>();
        const qint64 rowsBefore = m_rows;
        std::function<void(core::SqliteConnection &)> job = [out](core::SqliteConnection &c) {
            int current = 0, highest = 0;
            sqlite3_db_status(c.handle(), SQLITE_DBSTATUS_CACHE_WRITE, &current, &highest, 1);
            out->pages = current;
            out->rows = sqlite3_total_changes64(c.handle());
        };
        runTask(_withDatabase([job](core::SqliteExecutor &db) { return db.withConnection(job); }));
        m_rows = out->rows;
        return {out->pages, out->rows - rowsBefore};
    }

private:
    qint64 m_rows = 0;
};

// The order pass after one drop: Arg 0 moves the last chapter of one volume onto the
// first of the next (and back on the next drop), so two volumes' chapters change;
// Arg 1 first puts every stored number out of place, so every row is written; Arg 2 does
// the same on the serial with empty texts.
//
// Where the time of Arg 1 goes: a renumbered row's record changes size (its `sort` takes
// fewer bytes), so SQLite writes the row anew, its 9 KB text with it, into fresh overflow
// pages: about 22,800 pages (90 MB) per pass, the whole table. A row whose record keeps
// its size is overwritten in place, and only its changed pages are written. Arg 2 is the
// same pass once the text is kept out of the row.
void BM_CatalogueSortDropPass(benchmark::State &state)
{
    const bool bare = state.range(0) == 2;
    const QString bookId = bare ? QStringLiteral("bare") : QStringLiteral("serial");
    if (bare) seedBareCatalogueBook();
    else seedCatalogueBook();
    auto logic = cataloguePageOf<BookMenuSortLogic>(bookId, BookMenuSortLogic::Kind::chapters);
    const auto volumeAt = [&logic](int i) { return std::get<VolumeEntityPtr>(logic->items()[i]); };
    CatalogueWriteCounter counter(WriterSession::capture());
    double cpuMs = 0, pages = 0, rows = 0;
    bool forward = true;
    for (auto _ : state) {
        if (state.range(0) >= 1) {
            state.PauseTiming();
            bench::runSql(QStringLiteral("UPDATE book_chapter SET sort=sort+100000 WHERE bookId=?"), core::sqlArgs(bookId));
            bench::runSql(QStringLiteral("UPDATE book_volume SET sort=sort+100000 WHERE bookId=?"), core::sqlArgs(bookId));
            state.ResumeTiming();
        }
        counter.take();
        const double start = catalogueProcessCpuMs();
        const VolumeEntityPtr from = volumeAt(forward ? 0 : 1);
        const VolumeEntityPtr to = volumeAt(forward ? 1 : 0);
        const ChapterEntityPtr dragged = forward ? from->chapterList.last() : from->chapterList.first();
        const ChapterEntityPtr onto = forward ? to->chapterList.first() : to->chapterList.last();
        if (!logic->onReorder(*dragged->key, *onto->key)) state.SkipWithError("the drop was refused");
        logic->onReorderDone(*dragged->key);
        runTask(logic->whenWritten());
        cpuMs += catalogueProcessCpuMs() - start;
        const CatalogueWriteCounter::Written written = counter.take();
        pages += double(written.pages);
        rows += double(written.rows);
        forward = !forward;
    }
    state.counters["process_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    state.counters["pages_written"] = benchmark::Counter(pages, benchmark::Counter::kAvgIterations);
    state.counters["rows_written"] = benchmark::Counter(rows, benchmark::Counter::kAvgIterations);
    logic->close();
}
BENCHMARK(BM_CatalogueSortDropPass)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// "全选" on the batch page, and the rows and boxes the page then draws from.
void BM_CatalogueBatchSelectAll(benchmark::State &state)
{
    seedCatalogueBook();
    auto logic = cataloguePageFor<BookMenuBatchLogic>();
    for (const auto &v : logic->book()->volumeList) v->isExpanded = true;
    double cpuMs = 0;
    for (auto _ : state) {
        const double start = catalogueProcessCpuMs();
        logic->switchSelectedAllStatus();
        benchmark::DoNotOptimize(logic->isSelectedAll());
        benchmark::DoNotOptimize(logic->rows().size());
        for (const auto &v : logic->book()->volumeList) benchmark::DoNotOptimize(logic->volumeCheck(v));
        cpuMs += catalogueProcessCpuMs() - start;
    }
    if (logic->rows().size() != kCatalogueChapters + kCatalogueVolumes) state.SkipWithError("wrong row count");
    state.counters["process_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    logic->close();
}
BENCHMARK(BM_CatalogueBatchSelectAll)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

namespace {

// A chapter as typed before any layout: 30 paragraphs of 100 characters with stray
// spaces and no indent, one line break apart.
QString catalogueUnformattedChapter()
{
    QString text;
    for (int i = 0; i < kCatalogueChapterChars / 100; ++i) {
        text += QStringLiteral("  ");
        for (int j = 0; j < 98; ++j) text += (j % 25 == 24) ? QChar(u' ') : QChar(u'字');
        text += u'\n';
    }
    return text;
}

// "全书排版" over the serial with the editor's settings one empty line, indent and spaces
// collapsed: every chapter changes and is written (the texts are put back between runs).
void BM_CatalogueFormatWholeBook(benchmark::State &state)
{
    seedCatalogueBook();
    auto book = runTask(TBBook(WriterSession::capture()).findBook(QStringLiteral("serial"), true, liveCatalogue()));
    auto logic = catalogueLogicFor(std::move(book));
    double cpuMs = 0;
    qint64 maxStallMs = 0;
    qint64 maxStepCpuNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::runSql(QStringLiteral("UPDATE book_chapter SET content=?, dirty=0 WHERE bookId='serial' AND type=0"),
                      core::sqlArgs(catalogueUnformattedChapter()));
        state.ResumeTiming();
        const double start = catalogueProcessCpuMs();
        bench::UiStallProbe probe;
        // The UI thread's own CPU time between two turns of its loop: a stall on a
        // loaded machine may be time spent waiting for a core, this one is not.
        QTimer stepProbe;
        qint64 lastStepNs = bench::threadCpuNs();
        stepProbe.setInterval(1);
        QObject::connect(&stepProbe, &QTimer::timeout, [&] {
            const qint64 now = bench::threadCpuNs();
            maxStepCpuNs = std::max(maxStepCpuNs, now - lastStepNs);
            lastStepNs = now;
        });
        stepProbe.start();
        if (!runTask(logic->formatAllChapters())) state.SkipWithError("the formatting failed");
        stepProbe.stop();
        maxStallMs = std::max(maxStallMs, probe.stop());
        cpuMs += catalogueProcessCpuMs() - start;
    }
    const auto written = runTask(TBBase(WriterSession::capture())
                                     .rawQuery(QStringLiteral("SELECT count(*) FROM book_chapter WHERE bookId='serial' "
                                                              "AND type=0 AND dirty=1")));
    if (written.empty() || written.front().value(0).toInt64() != kCatalogueChapters)
        state.SkipWithError("not every chapter was written");
    state.counters["process_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    state.counters["max_ui_stall_ms"] = double(maxStallMs);
    state.counters["max_ui_step_cpu_ms"] = double(maxStepCpuNs) / 1e6;
    logic->onClose();
}
BENCHMARK(BM_CatalogueFormatWholeBook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
