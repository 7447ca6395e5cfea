// The book-tree sync of a long novel against the fake service over loopback: 5,000
// chapters of 3,000 Chinese characters (about 9 KB each, 45 MB in all) in one book.
//
// BM_FirstChapterPush: the parent check and both chapter passes of a first upload (every
// chapter new). Targets: under 60 s; no stall of the UI thread's event loop over
// 100 ms (a 1 ms heartbeat; counter "maxStallMs"). The fake service runs in a thread of
// its own, so its inflating and parsing is not counted as the app's stall.
//
// BM_FirstChapterPull: the same 5,000 chapters pulled into an empty database from 0.
// Target: under 60 s.
//
// BM_SyncNothingDirty: a whole sync run with nothing to pull or push: device check,
// sequence number, pull, the push steps of groups, books, volumes, chapters and
// statistics, the second pull. Targets: at most 6 requests (counter "requests"),
// under 300 ms. Push steps of kinds outside the book tree stand in as done, and the
// content-visibility sync is left out (the test double answers it without a request).
//
// BM_SplitChapterBatches: splitting the 5,000 payloads into upload batches, each
// measured by its JSON length, off the UI thread. Targets: under 500 ms, no UI stall
// over 16 ms ("maxStallMs"); the CPU column is the UI thread's.
//
// BM_PrepareChapterBatches: what the push does before its first request, all off the
// UI thread: the 5,000 stored rows made into payloads, measured and split. No target
// of its own; it is part of the first push above.

#include "bench_support.h"
#include "bench_sync_service.h"
#include "sync_neighbours_double.h"

#include "fake_service/fake_service.h"
#include "fake_service/fake_sync_records.h"

#include "data/http/http_settings.h"
#include "data/local/account_session_source.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_enums.h"
#include "data/sync/sync_pull_driver.h"
#include "data/sync/sync_push_book_tree.h"
#include "data/sync/sync_run_steps.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/hive_util.h"
#include "utils/list_util.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace {

constexpr qint64 kBookBenchUser = 7;
constexpr int kBookBenchChapters = 5000;
constexpr int kBookBenchChars = 3000;

using bench::runTask;

// The production steps; the push steps of kinds outside the book tree stand in as done.
class BookBenchSteps final : public SyncRunSteps {
public:
    QCoro::Task<bool> runPushStep(std::shared_ptr<SyncUtil> engine, SyncPushStep step, WriterSession session) override
    {
        switch (step) {
        case SyncPushStep::pushGroup:
        case SyncPushStep::repairCloudDeletedLocalBooks:
        case SyncPushStep::pushBook:
        case SyncPushStep::pullBooksAfterPush:
        case SyncPushStep::repairOrphanVolumes:
        case SyncPushStep::pushVolume:
        case SyncPushStep::repairOrphanChapters:
        case SyncPushStep::pushDeletedChapters:
        case SyncPushStep::pushLiveChapters:
        case SyncPushStep::pushStatistic:
        case SyncPushStep::pushBookAgain: {
            QCoro::Task<bool> running = SyncRunSteps::runPushStep(engine, step, session);
            co_return co_await running;
        }
        default: co_return true;
        }
    }
    QCoro::Task<bool> pullKind(std::shared_ptr<SyncUtil> engine, SyncPullKind kind, qint64 afterUsn, bool isFull,
                               WriterSession session) override
    {
        if (!syncPullKindEntry(kind).pull) co_return true;
        QCoro::Task<bool> pulling = SyncRunSteps::pullKind(engine, kind, afterUsn, isFull, session);
        co_return co_await pulling;
    }
};

struct BookBenchWorld {
    ~BookBenchWorld()
    {
        if (!service) return;
        service->quit();
        service->wait();
    }
    std::unique_ptr<bench::SyncServiceThread> service;
    std::shared_ptr<testenv::SyncNeighboursDouble> neighbours = std::make_shared<testenv::SyncNeighboursDouble>();
};


// The first call starts the service, logs in and writes the book with its chapters
// (all of them new) and the cloud's copy of the book.
BookBenchWorld &bookBenchWorld()
{
    static BookBenchWorld world;
    if (world.service) return world;
    world.service = std::make_unique<bench::SyncServiceThread>([](fake::Service &service) {
        service.route("POST", QStringLiteral("/app/device/check"), fake::Reply::envelope(200, QStringLiteral("ok")));
    });
    world.service->start();
    world.service->waitReady();
    runTask(HiveUtil::init());
    runTask(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), world.service->baseUrl()));
    AccountSessionSource::install(world.neighbours->account);
    SyncUtil::installNeighbours(world.neighbours);
    SyncUtil::installRunSteps(std::make_shared<BookBenchSteps>());
    SyncUtil::setToastPresenter([](const QString &) {});
    world.neighbours->account->login(kBookBenchUser, QStringLiteral("token-%1").arg(kBookBenchUser));
    eventBus.fire(AccountSessionChangedEvent(world.neighbours->account->sessionGeneration()));
    QCoreApplication::processEvents();

    world.service->inService([](fake::Service &, fake::SyncRecords &records) {
        records.put(kBookBenchUser, QStringLiteral("book"),
                    {{"id", "book1"}, {"groupId", ""}, {"name", "长篇"}, {"sort", 0}, {"dirty", 0}, {"expunged", 0},
                     {"createdAt", 1}, {"updatedAt", 1}, {"deletedAt", 0}});
    });
    bench::runSql(QStringLiteral("INSERT INTO book(id,groupId,name,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                                 "VALUES('book1','','长篇',0,1,0,0,1,1,0)"));
    return world;
}

void bookBenchSeedNewChapters()
{
    bench::runSql(QStringLiteral("DELETE FROM book_chapter"));
    bench::runSql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<?) "
                                 "INSERT INTO book_chapter(id,bookId,volumeId,title,content,lastInputPosition,wordCount,"
                                 "type,sort,usn,conflict,dirty,expunged,createdAt,updatedAt,deletedAt) "
                                 "SELECT printf('chap%05d',i), 'book1', '', printf('第%d章',i), "
                                 "replace(hex(zeroblob(?)),'00','字'), -1, ?, 0, i, 0, 0, 1, 0, 1700000000000, "
                                 "1700000000000, 0 FROM n"),
                  core::sqlArgs(kBookBenchChapters - 1, kBookBenchChars, kBookBenchChars));
}

qint64 bookBenchCount(const QString &sql)
{
    const core::SqlRows rows = runTask(TBBase(WriterSession::capture()).rawQuery(sql));
    return rows.empty() ? -1 : rows.front().value(0).toInt64();
}

void BM_FirstChapterPush(benchmark::State &state)
{
    bookBenchWorld();
    qint64 maxStall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bookBenchSeedNewChapters();
        const std::shared_ptr<SyncUtil> engine = SyncUtil::instancePtr();
        state.ResumeTiming();
        bench::UiStallProbe probe;
        const bool repaired = runTask(engine->_repairOrphanChaptersBeforePush(WriterSession::capture()));
        const bool deleted = runTask(engine->_pushChapter(true, WriterSession::capture()));
        const bool live = runTask(engine->_pushChapter(false, WriterSession::capture()));
        maxStall = std::max(maxStall, probe.stop());
        if (!repaired || !deleted || !live) state.SkipWithError("the push failed");
        state.PauseTiming();
        if (bookBenchCount(QStringLiteral("SELECT COUNT(*) FROM book_chapter WHERE dirty=1")) != 0)
            state.SkipWithError("chapters are left dirty");
        state.ResumeTiming();
    }
    state.counters["maxStallMs"] = double(maxStall);
}
BENCHMARK(BM_FirstChapterPush)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_FirstChapterPull(benchmark::State &state)
{
    BookBenchWorld &world = bookBenchWorld();
    // The cloud holds the novel (the push's own upload when it ran first).
    bool seeded = false;
    world.service->inService([&seeded](fake::Service &, fake::SyncRecords &records) {
        seeded = records.records(kBookBenchUser, QStringLiteral("chapter")).size() >= kBookBenchChapters;
    });
    if (!seeded) {
        bookBenchSeedNewChapters();
        runTask(SyncUtil::instancePtr()->_pushChapter(false, WriterSession::capture()));
    }
    qint64 maxStall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::runSql(QStringLiteral("DELETE FROM book_chapter"));
        const std::shared_ptr<SyncUtil> engine = SyncUtil::instancePtr();
        state.ResumeTiming();
        bench::UiStallProbe probe;
        const bool pulled = runTask(engine->_pullChapter(0, true, WriterSession::capture()));
        maxStall = std::max(maxStall, probe.stop());
        if (!pulled) state.SkipWithError("the pull failed");
        state.PauseTiming();
        if (bookBenchCount(QStringLiteral("SELECT COUNT(*) FROM book_chapter")) != kBookBenchChapters)
            state.SkipWithError("chapters are missing");
        state.ResumeTiming();
    }
    state.counters["maxStallMs"] = double(maxStall);
}
BENCHMARK(BM_FirstChapterPull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_SyncNothingDirty(benchmark::State &state)
{
    BookBenchWorld &world = bookBenchWorld();
    // A first run brings both sides level (not measured); then nothing is left to move.
    bench::runSql(QStringLiteral("UPDATE book_chapter SET dirty=0, usn=MAX(usn,1)"));
    runTask(SyncUtil::instancePtr()->doSync(SyncTriggerSource::manual));
    QCoreApplication::processEvents();
    qint64 requests = 0;
    for (auto _ : state) {
        qsizetype before = 0;
        state.PauseTiming();
        world.service->inService([&before](fake::Service &service, fake::SyncRecords &) { before = service.requests().size(); });
        const std::shared_ptr<SyncUtil> engine = SyncUtil::instancePtr();
        std::optional<QString> error;
        auto listening = eventBus.on<SyncStateUpdateEvent>([&error](const SyncStateUpdateEvent &event) {
            if (event.status == SyncStatus::error) error = event.message;
        });
        state.ResumeTiming();
        runTask(engine->doSync(SyncTriggerSource::manual));
        QCoreApplication::processEvents();
        state.PauseTiming();
        qsizetype after = 0;
        world.service->inService([&after](fake::Service &service, fake::SyncRecords &) { after = service.requests().size(); });
        requests = std::max<qint64>(requests, after - before);
        if (error) state.SkipWithError(error->toStdString().c_str());
        state.ResumeTiming();
    }
    state.counters["requests"] = double(requests);
}
BENCHMARK(BM_SyncNothingDirty)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The push lets its batches go in a worker when it is done with them (45 MB of text
// freed on the UI thread would be a stall of its own); so does the benchmark.
template<typename T>
void syncBenchReleaseInWorker(T value)
{
    auto release = [held = std::move(value)]() mutable { T gone = std::move(held); };
    (void)QtConcurrent::run(std::move(release));
}

void BM_SplitChapterBatches(benchmark::State &state)
{
    const QString text(kBookBenchChars, QChar(0x5B57));
    QList<core::Json> payloads;
    for (int i = 0; i < kBookBenchChapters; ++i) {
        ChapterEntity chapter;
        chapter.id = QStringLiteral("chap%1").arg(i, 5, 10, QLatin1Char('0'));
        chapter.bookId = QStringLiteral("book1");
        chapter.title = QStringLiteral("第%1章").arg(i);
        chapter.content = text;
        chapter.wordCount = kBookBenchChars;
        chapter.sort = i;
        chapter.dirty = 1;
        payloads << SyncPushBookTree::chapterPayload(chapter, kBookBenchUser);
    }
    qint64 maxStall = 0;
    qsizetype batches = 0;
    for (auto _ : state) {
        bench::UiStallProbe probe;
        QList<QList<core::Json>> split = runTask(ListUtil::splitListBySize(payloads));
        maxStall = std::max(maxStall, probe.stop());
        batches = split.size();
        syncBenchReleaseInWorker(std::move(split));
    }
    state.counters["batches"] = double(batches);
    state.counters["maxStallMs"] = double(maxStall);
}
BENCHMARK(BM_SplitChapterBatches)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrepareChapterBatches(benchmark::State &state)
{
    bookBenchWorld();
    bookBenchSeedNewChapters();
    const core::SqlRows rows = runTask(TBBase(WriterSession::capture())
                                           .rawQuery(QStringLiteral("SELECT * FROM book_chapter ORDER BY sort, rowid")));
    if (rows.size() != std::size_t(kBookBenchChapters)) state.SkipWithError("the chapters are not there");
    qint64 maxStall = 0;
    qsizetype batches = 0;
    for (auto _ : state) {
        bench::UiStallProbe probe;
        SyncPushBookTree::PreparedBatches prepared =
            runTask(SyncPushBookTree::prepareChapterBatches(rows, kBookBenchUser));
        maxStall = std::max(maxStall, probe.stop());
        batches = prepared.batches.size();
        syncBenchReleaseInWorker(std::move(prepared));
    }
    state.counters["batches"] = double(batches);
    state.counters["maxStallMs"] = double(maxStall);
}
BENCHMARK(BM_PrepareChapterBatches)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
