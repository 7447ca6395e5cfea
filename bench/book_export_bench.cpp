// Exporting a 10,000,000-character book of 3,000 chapters from the guest database: as an
// archive through the export loader (reading, payload, encoding), the daily backup in the
// archive form, and the book's text as a Word document. Reported: wall time, the
// process's CPU time (all threads: database, worker and this one) and the longest stall
// of this thread's event loop (a 1 ms timer). Targets: the archive export under 5 s and
// the Word export under 3 s, with no stall of 16 ms or more in any of the three.

#include "bench_support.h"

#include "core/sqlite/sqlite_connection.h"
#include "data/book_io/book_export_content_loader.h"
#include "data/book_io/book_ie_util.h"
#include "data/local/bak_util.h"
#include "data/local/writer_db.h"
#include "utils/hive_util.h"

#include <QDir>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <ctime>
#include <random>

namespace {

constexpr int kExportBenchChapters = 3000;

qint64 processCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

QCoro::Task<int> prepareExportStores()
{
    if (!HiveUtil::isOpen()) co_await HiveUtil::init();
    co_await BakUtil::modifyBakFormat(true);
    co_await TBBase(WriterSession::capture()).rawQuery(QStringLiteral("SELECT 1"));
    co_return 0;
}

// Chinese text from 3,000 common characters in paragraphs, half the chapters in a volume.
void seedLargeBook(qint64 characters)
{
    auto raw = core::SqliteConnection::open(WriterDB::databasePath(0));
    raw->executeScript(QStringLiteral("BEGIN"));
    raw->execute(QStringLiteral("INSERT OR REPLACE INTO book(id, groupId, name, author, sort, usn, dirty, expunged, "
                                "createdAt, updatedAt, deletedAt) VALUES('big', '', '长篇', '某人', 0, 0, 1, 0, 1, 1, 0)"));
    raw->execute(QStringLiteral("INSERT OR REPLACE INTO book_volume(id, bookId, title, sort, usn, dirty, expunged, "
                                "createdAt, updatedAt, deletedAt) VALUES('v1', 'big', '第一卷', 1, '0', 1, '0', 1, 1, 0)"));
    std::mt19937 random(7);
    const qint64 perChapter = characters / kExportBenchChapters;
    for (int i = 0; i < kExportBenchChapters; ++i) {
        QString text(perChapter, Qt::Uninitialized);
        for (QChar &c : text) c = QChar(char16_t(0x4E00 + random() % 3000));
        for (qint64 at = 300; at < perChapter; at += 300) text[at] = u'\n';
        raw->execute(QStringLiteral("INSERT OR REPLACE INTO book_chapter(id, bookId, volumeId, title, content, type, "
                                    "sort, usn, dirty, expunged, deletedAt) VALUES(?, 'big', ?, ?, ?, 0, ?, 0, 1, 0, 0)"),
                     core::sqlArgs(QStringLiteral("c%1").arg(i), i % 2 == 0 ? QStringLiteral("v1") : QString(),
                                   QStringLiteral("第%1章").arg(i + 1), text, i));
    }
    raw->executeScript(QStringLiteral("COMMIT"));
}

struct Measured {
    double wallMs = 0;
    double cpuMs = 0;
    qint64 maxStallMs = 0;
};

template<typename T>
T measure(QCoro::Task<T> task, Measured &measured)
{
    const qint64 cpu = processCpuNs();
    QElapsedTimer wall;
    wall.start();
    bench::UiStallProbe probe;
    T value = bench::runTask(std::move(task));
    measured.maxStallMs = probe.stop();
    measured.wallMs = double(wall.nsecsElapsed()) / 1e6;
    measured.cpuMs = double(processCpuNs() - cpu) / 1e6;
    return value;
}

void report(benchmark::State &state, const std::string &name, const Measured &m)
{
    state.counters[name + "_wall_ms"] = m.wallMs;
    state.counters[name + "_cpu_ms"] = m.cpuMs;
    state.counters[name + "_max_ui_stall_ms"] = double(m.maxStallMs);
}

void BM_ExportOfTenMillionCharacters(benchmark::State &state)
{
    bench::runTask(prepareExportStores());
    seedLargeBook(state.range(0));
    const WriterSession session = WriterSession::capture();
    for (auto _ : state) {
        Measured archive;
        const BookExportContentResult exported =
            measure(BookExportContentLoader::loadBook(QStringLiteral("big"), true, BookExportScope::all, session), archive);
        if (!exported.content) state.SkipWithError("the archive export failed");
        report(state, "archive_export", archive);
        state.counters["archive_mib"] = exported.content ? double(exported.content->size()) / 1048576.0 : 0;

        Measured backup;
        const BookBackupResult result = measure(BakUtil::doOnceBak(false), backup);
        if (result.succeeded != 1 || !result.textFormBooks.isEmpty()) state.SkipWithError("the backup was no archive");
        report(state, "daily_backup", backup);
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Sorvantine备份"))
            .removeRecursively();

        const BookExportContentResult text =
            bench::runTask(BookExportContentLoader::loadBook(QStringLiteral("big"), false, BookExportScope::all, session));
        Measured word;
        const std::optional<QByteArray> docx = measure(BookIEUtil::archiveToDocx(text.content.value_or(QString())), word);
        if (!docx) state.SkipWithError("the Word export failed");
        report(state, "word_export", word);
        state.counters["word_mib"] = docx ? double(docx->size()) / 1048576.0 : 0;
    }
}

} // namespace

BENCHMARK(BM_ExportOfTenMillionCharacters)->Arg(10'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);
