// The book archive format with a 10,000,000-character book (3,000 chapters, about 30 MB
// of JSON): encoding the payload map in the worker, and decoding and reading the
// archive text in the worker. Reported: wall time, the worker's CPU time, and the
// longest stall of this thread's event loop meanwhile (a 1 ms timer). Targets: encode
// under 4 s, decode and read under 3 s, no stall of 16 ms or more. An inflation bomb
// (400 MB of zeros) is refused; its peak memory growth is reported (target: under
// 300 MB).

#include "bench_support.h"

#include "core/worker_task.h"
#include "utils/book_io/book_archive_codec.h"
#include "utils/format_error.h"
#include "utils/gzip_util.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <random>

namespace {

// Chinese text from 3,000 common characters, which deflates about as well as prose.
BookArchiveData largeArchive(qint64 characters, int chapters)
{
    std::mt19937 random(7);
    BookArchiveData data;
    data.name = QStringLiteral("长篇");
    data.author = QStringLiteral("某人");
    const qint64 perChapter = characters / chapters;
    BookArchiveVolumeData volume;
    volume.title = QStringLiteral("第一卷");
    for (int i = 0; i < chapters; ++i) {
        BookArchiveChapterData chapter;
        chapter.title = QStringLiteral("第%1章").arg(i + 1);
        chapter.content = QString(perChapter, Qt::Uninitialized);
        for (QChar &c : chapter.content) c = QChar(char16_t(0x4E00 + random() % 3000));
        // Paragraphs.
        for (qint64 at = 300; at < perChapter; at += 300) chapter.content[at] = u'\n';
        chapter.sort = i + 1;
        (i % 2 == 0 ? volume.chapters : data.chapters) << chapter;
    }
    data.volumes << volume;
    return data;
}

qint64 processStatusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qsizetype(strlen(field))).trimmed().split(' ').front().toLongLong();
    return 0;
}

// Runs `work` in the worker while this thread's loop turns; gives the wall time, the
// worker's CPU time and the longest stall, in milliseconds.
struct WorkerRun {
    double wallMs = 0;
    double cpuMs = 0;
    qint64 maxStallMs = 0;
};

WorkerRun runInWorkerMeasured(std::function<void()> work)
{
    WorkerRun run;
    qint64 cpuNs = 0;
    auto measured = [&work, &cpuNs]() {
        const qint64 start = bench::threadCpuNs();
        work();
        cpuNs = bench::threadCpuNs() - start;
    };
    QElapsedTimer wall;
    wall.start();
    bench::UiStallProbe probe;
    bench::runTask(core::runInWorker(measured));
    run.maxStallMs = probe.stop();
    run.wallMs = double(wall.nsecsElapsed()) / 1e6;
    run.cpuMs = double(cpuNs) / 1e6;
    return run;
}

void reportRun(benchmark::State &state, const char *name, const WorkerRun &run)
{
    state.counters[std::string(name) + "_wall_ms"] = run.wallMs;
    state.counters[std::string(name) + "_cpu_ms"] = run.cpuMs;
    state.counters[std::string(name) + "_max_ui_stall_ms"] = double(run.maxStallMs);
}

void BM_ArchiveOfTenMillionCharacters(benchmark::State &state)
{
    const BookArchiveData data = largeArchive(state.range(0), 3000);
    for (auto _ : state) {
        QElapsedTimer mapping;
        mapping.start();
        core::Json json = data.toJson();
        state.counters["payload_map_ms"] = double(mapping.nsecsElapsed()) / 1e6;
        state.counters["payload_mib"] = double(json.dump().size()) / 1048576.0;
        QString text;
        const WorkerRun encoding = runInWorkerMeasured([&text, json = std::move(json)]() mutable {
            text = _encodeBookArchive(std::move(json));
        });
        reportRun(state, "encode", encoding);
        state.counters["archive_mib"] = double(text.size()) / 1048576.0;
        text.prepend(QLatin1String(BookArchiveCodec::kMagicLine) + u'\n');

        std::optional<BookArchiveData> read;
        const WorkerRun decoding = runInWorkerMeasured([&read, &text]() { read = BookArchiveCodec::decode(text); });
        reportRun(state, "decode", decoding);
        if (!read || read->chapters.size() != data.chapters.size()) state.SkipWithError("the archive did not read back");
    }
}

void BM_InflationBombIsRefused(benchmark::State &state)
{
    const QByteArray bomb = GZipUtil::gzipEncode(QByteArray(qsizetype(400) << 20, '\0'));
    const QByteArray base64 = bomb.toBase64();
    QString text = QLatin1String(BookArchiveCodec::kMagicLine) + QStringLiteral("\n#VREK-BOOK-ARCHIVE-BEGIN#\n")
                   + QStringLiteral("#VREK-BOOK-ARCHIVE-VERSION#1\n#VREK-BOOK-ARCHIVE-SHA256#")
                   + QString::fromLatin1(QCryptographicHash::hash(bomb, QCryptographicHash::Sha256).toHex()) + u'\n';
    text += QStringLiteral("#VREK-BOOK-ARCHIVE-DATA#1/1#") + QString::fromLatin1(base64)
            + QStringLiteral("\n#VREK-BOOK-ARCHIVE-END#\n");
    for (auto _ : state) {
        malloc_trim(0);
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly)) clear.write("5");
        clear.close();
        const qint64 base = processStatusKiB("VmRSS:");
        QString error;
        const WorkerRun run = runInWorkerMeasured([&text, &error]() {
            try {
                BookArchiveCodec::decode(text);
            } catch (const FormatError &e) {
                error = e.message();
            }
        });
        reportRun(state, "bomb", run);
        state.counters["peak_growth_mib"] = double(processStatusKiB("VmHWM:") - base) / 1024.0;
        if (error != QStringLiteral("书籍归档解压数据过大")) state.SkipWithError("the bomb was not refused");
    }
}

} // namespace

BENCHMARK(BM_ArchiveOfTenMillionCharacters)->Arg(10'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflationBombIsRefused)->Iterations(1)->Unit(benchmark::kMillisecond);
