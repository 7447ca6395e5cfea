// The daily backup of one large book, and the diagnostics package of a gigabyte of
// database files. Reported beside the time: the growth of the process's peak resident
// memory while the operation runs ("peak_mib", from VmHWM after resetting it), and the
// longest stall of the UI thread's event loop ("max_ui_stall_ms", a 1 ms heartbeat).
// Targets: the 5,000,000-character book in under 10 s with a peak under three times its
// text; the gigabyte packed in under 64 MiB with no stall over 16 ms. On a shared,
// loaded machine the UI thread is sometimes not scheduled whatever it runs: the package
// benchmark also measures the same heartbeat idle and beside a worker that only
// compresses memory, for comparison.

#include "core/sqlite/sqlite_connection.h"
#include "core/worker_task.h"
#include "data/local/account_session_source.h"
#include "data/local/bak_util.h"
#include "data/local/database_diagnostic_export.h"
#include "data/local/tb_base.h"
#include "data/local/writer_db.h"
#include "utils/file_util.h"
#include "utils/hive_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <random>

#include <zlib.h>

namespace {

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field)) return line.mid(qsizetype(strlen(field))).trimmed().split(' ').front().toLongLong();
    }
    return 0;
}

// Resets the peak to the present and gives the present resident size.
qint64 resetPeakKiB()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    return statusKiB("VmRSS:");
}

struct Stalls {
    qint64 max = 0;
    int over16ms = 0;
};

// The same heartbeat on an idle event loop: on a shared, loaded machine the thread is
// sometimes not scheduled for a while, whatever it runs.
Stalls idleStalls(qint64 ms)
{
    Stalls stalls;
    QElapsedTimer tick;
    tick.start();
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 gap = tick.restart();
        stalls.max = std::max(stalls.max, gap);
        if (gap > 16) ++stalls.over16ms;
    });
    heartbeat.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return stalls;
}

template<typename T>
T drive(QCoro::Task<T> task, qint64 &maxStall, int *over16ms = nullptr)
{
    std::optional<T> value;
    bool done = false;
    auto body = [&]() -> QCoro::Task<void> {
        value = co_await std::move(task);
        done = true;
    };
    QElapsedTimer tick;
    tick.start();
    QTimer heartbeat;
    heartbeat.setInterval(1);
    maxStall = 0;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 gap = tick.restart();
        maxStall = std::max(maxStall, gap);
        if (over16ms && gap > 16) ++*over16ms;
    });
    heartbeat.start();
    auto running = body();
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    heartbeat.stop();
    return std::move(*value);
}

QCoro::Task<int> burnDeflate(qint64 ms)
{
    auto work = [ms]() {
        std::mt19937 random(3);
        QByteArray in(1 << 20, Qt::Uninitialized);
        for (char &c : in) c = char(0xE4 + random() % 3);
        QByteArray out(int(compressBound(uLong(in.size()))), Qt::Uninitialized);
        QElapsedTimer wall;
        wall.start();
        while (wall.elapsed() < ms) {
            uLongf n = uLongf(out.size());
            compress2(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(in.constData()),
                      uLong(in.size()), Z_BEST_SPEED);
        }
    };
    co_await core::runInWorker(work);
    co_return 0;
}

template<typename T>
T finish(QCoro::Task<T> task)
{
    qint64 ignored = 0;
    return drive(std::move(task), ignored);
}

QCoro::Task<int> prepareStores()
{
    if (!HiveUtil::isOpen()) co_await HiveUtil::init();
    co_await BakUtil::modifyBakFormat(false);
    // Creates the guest database with its schema.
    co_await TBBase(WriterSession::capture()).rawQuery(QStringLiteral("SELECT 1"));
    co_return 0;
}

void BM_DailyBackupOfOneLargeBook(benchmark::State &state)
{
    const qint64 characters = state.range(0);
    const int chapterLength = 5000;
    finish(prepareStores());
    {
        // Written beside the application's connection, one chapter at a time, so that
        // the seeding leaves nothing in this process's memory.
        auto raw = core::SqliteConnection::open(WriterDB::databasePath(0));
        raw->executeScript(QStringLiteral("BEGIN"));
        raw->execute(QStringLiteral("INSERT OR REPLACE INTO book(id, groupId, name, author, sort, usn, dirty, expunged, "
                                    "createdAt, updatedAt, deletedAt) VALUES('big', '', '长篇', '某人', 0, 0, 1, 0, 1, 1, 0)"));
        std::mt19937 random(7);
        for (qint64 i = 0; i * chapterLength < characters; ++i) {
            QString text(chapterLength, Qt::Uninitialized);
            for (QChar &c : text) c = QChar(char16_t(0x4E00 + random() % 3000));
            raw->execute(QStringLiteral("INSERT OR REPLACE INTO book_chapter(id, bookId, volumeId, title, content, type, "
                                        "sort, usn, dirty, expunged, deletedAt) VALUES(?, 'big', '', ?, ?, 0, ?, 0, 1, 0, 0)"),
                         core::sqlArgs(QStringLiteral("c%1").arg(i), QStringLiteral("第%1章").arg(i + 1), text, i));
        }
        raw->executeScript(QStringLiteral("COMMIT"));
    }
    for (auto _ : state) {
        const qint64 baseKiB = resetPeakKiB();
        QElapsedTimer wall;
        wall.start();
        qint64 maxStall = 0;
        const BookBackupResult result = drive(BakUtil::doOnceBak(false), maxStall);
        const double seconds = wall.elapsed() / 1000.0;
        const double peakMiB = (statusKiB("VmHWM:") - baseKiB) / 1024.0;
        if (result.succeeded != 1) state.SkipWithError(result.message().toStdString().c_str());
        state.counters["seconds"] = seconds;
        state.counters["peak_mib"] = peakMiB;
        state.counters["text_utf8_mib"] = characters * 3 / 1048576.0;
        state.counters["peak_over_utf8_text"] = peakMiB / (characters * 3 / 1048576.0);
        state.counters["peak_over_utf16_text"] = peakMiB / (characters * 2 / 1048576.0);
        state.counters["max_ui_stall_ms"] = double(maxStall);
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Sorvantine备份"))
            .removeRecursively();
    }
}

void BM_DiagnosticsPackOfOneGigabyte(benchmark::State &state)
{
    const qint64 totalBytes = state.range(0) << 20;
    finish(prepareStores());
    const QString folder = WriterDB::databaseFolder();
    // Four account databases' worth of pages: text-like bytes that deflate about as well
    // as real pages of Chinese text do.
    std::mt19937 random(11);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int file = 1; file <= 4; ++file) {
        QFile out(QDir(folder).filePath(QStringLiteral("writer_database_%1.db").arg(file)));
        out.open(QIODevice::WriteOnly);
        for (qint64 written = 0; written < totalBytes / 4; written += block.size()) {
            for (char &c : block) c = char(0xE4 + random() % 3);
            out.write(block);
        }
    }
    for (auto _ : state) {
        const qint64 baseKiB = resetPeakKiB();
        QElapsedTimer wall;
        wall.start();
        qint64 maxStall = 0;
        int over16ms = 0;
        const auto pkg = drive(DatabaseDiagnosticExport::create(AccountSessionSource::current().sessionGeneration(), 0),
                               maxStall, &over16ms);
        state.counters["seconds"] = wall.elapsed() / 1000.0;
        state.counters["peak_mib"] = (statusKiB("VmHWM:") - baseKiB) / 1024.0;
        state.counters["max_ui_stall_ms"] = double(maxStall);
        state.counters["stalls_over_16ms"] = over16ms;
        const Stalls idle = idleStalls(5000);
        state.counters["idle_max_stall_ms"] = double(idle.max);
        state.counters["idle_stalls_over_16ms"] = idle.over16ms;
        // Control: a worker that only deflates a buffer in memory for 10 s (no files,
        // no database). Stalls here come from the machine, not from the packing.
        qint64 controlStall = 0;
        int controlOver = 0;
        drive(burnDeflate(10000), controlStall, &controlOver);
        state.counters["control_max_stall_ms"] = double(controlStall);
        state.counters["control_stalls_over_16ms"] = controlOver;
        state.counters["zip_mib"] = QFileInfo(pkg->zipFile()).size() / 1048576.0;
        pkg->release();
    }
    for (int file = 1; file <= 4; ++file) QFile::remove(QDir(folder).filePath(QStringLiteral("writer_database_%1.db").arg(file)));
}

} // namespace

BENCHMARK(BM_DailyBackupOfOneLargeBook)->Arg(5'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiagnosticsPackOfOneGigabyte)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);
