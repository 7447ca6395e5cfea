// The daily backup of one large book, and the diagnostics package of a gigabyte of
// database files. Reported beside the time: the growth of the process's peak resident
// memory while the operation runs ("peak_mib", from VmHWM after resetting it), and the
// longest stall of the UI thread's event loop ("max_ui_stall_ms", a 1 ms heartbeat).
// Targets: the 5,000,000-character book in under 10 s with a peak under three times its
// text; the gigabyte packed in under 64 MiB with no stall over 16 ms. On a shared,
// loaded machine the UI thread is sometimes not scheduled whatever it runs: the package
// benchmark also measures the same heartbeat idle and beside a worker that only
// compresses memory, for comparison.

#include "bench_support.h"

#include "core/clock.h"
#include "core/sqlite/sqlite_connection.h"
#include "core/worker_task.h"
#include "data/local/account_session_source.h"
#include "data/local/bak_util.h"
#include "data/book_io/book_archive_exporter.h"
#include "data/book_io/book_ie_util.h"
#include "data/local/database_diagnostic_export.h"
#include "data/local/tb_base.h"
#include "data/local/writer_db.h"
#include "utils/file_util.h"
#include "utils/book_io/book_archive_codec.h"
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

#include <map>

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

// A long-serving author's shelf, as bench/ui_stalls seeds it: 20 books, the first with
// 300 chapters (one of 1,000,000 characters, the rest 3,000-6,000), the others with 20
// chapters each; prose-like Chinese text.
void seedAuthorsShelf()
{
    static const QString han = QStringLiteral("夜色城南灯火他握紧手中那封没有署名的信李四推开客栈木门只见柜台后坐着一个瘦削老人"
                                              "掌柜还有空房吗风雨江湖少年剑客长街尽头马蹄声远处山峦云雾之间隐约可见一座古寺钟声"
                                              "悠扬她回头望了一眼眼底满是不舍却终究没有开口说话天光渐亮街上行人多了起来叫卖声此起彼伏");
    static const QString punct = QStringLiteral("，，，。！？；：、");
    std::mt19937 random(20240601);
    const auto prose = [&random](qsizetype units) {
        QString text;
        text.reserve(units + units / 200);
        while (text.size() < units) {
            const int paragraph = 200 + int(random() % 1800);
            for (int i = 0; i < paragraph && text.size() < units; ++i) {
                if (random() % 12 == 0) text.append(punct.at(int(random() % punct.size())));
                else text.append(han.at(int(random() % han.size())));
            }
            text.append(QLatin1Char('\n'));
        }
        return text;
    };
    auto raw = core::SqliteConnection::open(WriterDB::databasePath(0));
    raw->executeScript(QStringLiteral("BEGIN"));
    raw->execute(QStringLiteral("DELETE FROM book"));
    raw->execute(QStringLiteral("DELETE FROM book_chapter"));
    for (int b = 0; b < 20; ++b) {
        const QString bookId = QStringLiteral("shelf%1").arg(b);
        raw->execute(QStringLiteral("INSERT INTO book(id, groupId, name, author, sort, usn, dirty, expunged, createdAt, "
                                    "updatedAt, deletedAt) VALUES(?, '', ?, '某人', ?, 0, 1, 0, 1, 1, 0)"),
                     core::sqlArgs(bookId, b == 0 ? QStringLiteral("百万字长篇") : QStringLiteral("旧作%1").arg(b), b));
        const int chapters = b == 0 ? 300 : 20;
        for (int c = 0; c < chapters; ++c) {
            const qsizetype units = b == 0 && c == 0 ? 1'000'000 : 3000 + qsizetype(random() % 3000);
            raw->execute(QStringLiteral("INSERT INTO book_chapter(id, bookId, volumeId, title, content, type, sort, usn, "
                                        "dirty, expunged, deletedAt) VALUES(?, ?, '', ?, ?, 0, ?, 0, 1, 0, 0)"),
                         core::sqlArgs(QStringLiteral("%1c%2").arg(bookId).arg(c), bookId,
                                       QStringLiteral("第%1章").arg(c + 1), prose(units), c));
        }
    }
    raw->executeScript(QStringLiteral("COMMIT"));
}

void clearShelf()
{
    auto raw = core::SqliteConnection::open(WriterDB::databasePath(0));
    raw->execute(QStringLiteral("DELETE FROM book_chapter WHERE bookId LIKE 'shelf%'"));
    raw->execute(QStringLiteral("DELETE FROM book WHERE id LIKE 'shelf%'"));
}

// The Qt scheduler with every delay cut to nothing, which notes the process's CPU time
// whenever a timer is asked for: during the automatic backup the only timer is its pause
// between two books, so the notes cut the run into its slices.
class SliceNotingScheduler final : public core::Scheduler {
public:
    std::vector<qint64> pauseCpuNs;
    std::vector<qint64> pauseWallMs;
    QElapsedTimer wall;
    bool isActive(quint64 id) const override { return m_handles.contains(id) && m_handles.at(id).isActive(); }
    void cancel(quint64 id) override { m_handles.erase(id); }

protected:
    quint64 schedule(Kind kind, qint64, Callback fn) override
    {
        const quint64 id = ++m_next;
        if (kind == Kind::Post || kind == Kind::Frame) {
            m_inner->post(std::move(fn));
            return id;
        }
        pauseCpuNs.push_back(bench::processCpuNs());
        pauseWallMs.push_back(wall.elapsed());
        if (kind == Kind::Once) m_handles.emplace(id, m_inner->after(0, std::move(fn)));
        else m_handles.emplace(id, m_inner->every(1, std::move(fn)));
        return id;
    }

private:
    std::shared_ptr<core::Scheduler> m_inner = core::makeQtScheduler();
    std::map<quint64, core::TimerHandle> m_handles;
    quint64 m_next = 0;
};

// The automatic daily backup of that shelf in the archive form, book by book: the process's
// CPU time (every thread) of each slice, the largest, the most any 11 s after a start can
// hold, and the whole run's. The run's pauses are cut to nothing here; the 11 s figure
// lays the slices out as the program would, each slice's pause after it by the run's
// own rule from the slice's wall time.
void BM_AutomaticDailyBackupSlices(benchmark::State &state)
{
    finish(prepareStores());
    finish([]() -> QCoro::Task<int> {
        co_await BakUtil::modifyBakFormat(true);
        co_return 0;
    }());
    seedAuthorsShelf();
    for (auto _ : state) {
        finish([]() -> QCoro::Task<int> {
            co_await HiveUtil().remove(QString::fromLatin1(BakUtil::kLastBakTimeKey));
            co_return 0;
        }());
        auto noting = std::make_shared<SliceNotingScheduler>();
        const std::shared_ptr<core::Scheduler> before = core::Scheduler::instancePtr();
        core::Scheduler::setInstance(noting);
        QElapsedTimer wall;
        wall.start();
        noting->wall.start();
        const qint64 start = bench::processCpuNs();
        const BookBackupResult result = finish(BakUtil::doOnceBak(true));
        const qint64 end = bench::processCpuNs();
        core::Scheduler::setInstance(before);
        if (result.succeeded != 20) state.SkipWithError(result.message().toStdString().c_str());
        const qint64 endWall = wall.elapsed();
        std::vector<double> slices;
        std::vector<qint64> sliceWall;
        qint64 from = start;
        qint64 fromWall = 0;
        for (size_t i = 0; i < noting->pauseCpuNs.size(); ++i) {
            slices.push_back(double(noting->pauseCpuNs[i] - from) / 1e6);
            sliceWall.push_back(noting->pauseWallMs[i] - fromWall);
            from = noting->pauseCpuNs[i];
            fromWall = noting->pauseWallMs[i];
        }
        slices.push_back(double(end - from) / 1e6);
        sliceWall.push_back(endWall - fromWall);
        // Each slice's start on the program's time line.
        std::vector<qint64> startsAt;
        qint64 at = 0;
        for (size_t i = 0; i < slices.size(); ++i) {
            startsAt.push_back(at);
            at += sliceWall[i]
                  + std::max(BakUtil::kAutomaticBookPauseMs, BakUtil::kAutomaticPauseFactor * sliceWall[i]);
        }
        double window = 0;
        for (size_t i = 0; i < slices.size(); ++i) {
            double sum = 0;
            for (size_t j = i; j < slices.size() && startsAt[j] < startsAt[i] + 11000; ++j) sum += slices[j];
            window = std::max(window, sum);
        }
        state.counters["run_s_with_pauses"] = double(at) / 1000.0;
        state.counters["slices"] = double(slices.size());
        state.counters["slice_cpu_ms_max"] = *std::max_element(slices.begin(), slices.end());
        state.counters["slice_cpu_ms_median"] = bench::percentile(slices, 0.5);
        state.counters["cpu_ms_in_11s_max"] = window;
        state.counters["total_cpu_ms"] = double(end - start) / 1e6;
        state.counters["wall_ms_without_pauses"] = double(wall.elapsed());
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Sorvantine备份"))
            .removeRecursively();
    }
    clearShelf();
}

// The archive text of each book of that shelf at a compression level (Arg): the backup's
// former level 9 against its level now. The process's CPU time of reading and encoding
// every book, the largest book's, and the archive bytes.
void BM_DailyBackupArchiveLevel(benchmark::State &state)
{
    const int level = int(state.range(0));
    finish(prepareStores());
    seedAuthorsShelf();
    const WriterSession session = WriterSession::capture();
    for (auto _ : state) {
        double total = 0, largest = 0, bytes = 0;
        for (int b = 0; b < 20; ++b) {
            const qint64 start = bench::processCpuNs();
            std::optional<BookEntity> book = finish(BookIEUtil::readBookWithTexts(QStringLiteral("shelf%1").arg(b), session));
            const QString text = finish(BookArchiveExporter().encode(std::move(*book), session, level));
            const double ms = double(bench::processCpuNs() - start) / 1e6;
            total += ms;
            largest = std::max(largest, ms);
            bytes += double(text.size());
        }
        state.counters["total_cpu_ms"] = total;
        state.counters["largest_book_cpu_ms"] = largest;
        state.counters["archive_mib"] = bytes / 1048576.0;
    }
    clearShelf();
}

} // namespace

BENCHMARK(BM_AutomaticDailyBackupSlices)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DailyBackupArchiveLevel)->Arg(9)->Arg(BookArchiveCodec::kBackupCompressionLevel)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DailyBackupOfOneLargeBook)->Arg(5'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiagnosticsPackOfOneGigabyte)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);
