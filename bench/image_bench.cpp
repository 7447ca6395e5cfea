// Image preparation against its targets:
// - reading a picture's header from a file: under 5 ms;
// - validating a 24-megapixel JPEG: under 200 ms and under 64 MB of extra memory
//   ("extra_rss_mb": the peak resident size above the level before);
// - re-encoding a 12-megapixel picture: under 1.5 s with no stall of the UI thread's
//   event loop over 16 ms ("max_ui_stall_ms");
// - repairing a sound JPEG file: at most 4 bytes read ("bytes_read").

#include "bench_support.h"

#include "utils/image/image_compress_util.h"
#include "utils/image/image_validation_util.h"
#include "utils/image/jpeg_integrity_util.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

// A photograph-like picture: smooth gradients with mild noise, so JPEG data is realistic.
QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    quint32 state = 12345;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int((state >> 27) & 7);
            line[x] = qRgb((x * 255 / width + noise) & 0xFF, (y * 255 / height + noise) & 0xFF, ((x + y) / 16 + noise) & 0xFF);
        }
    }
    return image;
}

QByteArray jpeg(const QImage &image, int quality = 85)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return out;
}

QString writeTemp(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.path() + QLatin1Char('/') + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// A size field of /proc/self/status in kB: "VmRSS:" now, "VmHWM:" the peak (resetting
// it makes the next reading the peak since).
long statusKb(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    return 0;
}

void resetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

template<typename T>
T run(QCoro::Task<T> &&task)
{
    std::optional<T> value;
    auto runner = [](QCoro::Task<T> t, std::optional<T> *out) -> QCoro::Task<> { out->emplace(co_await std::move(t)); }(
        std::move(task), &value);
    while (!value) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return *value;
}

void BM_ReadHeaderFromFile(benchmark::State &state)
{
    QTemporaryDir dir;
    // A 12-megapixel JPEG whose file is larger than the 1 MiB read.
    const QString path = writeTemp(dir, QStringLiteral("photo.jpg"), jpeg(photo(4000, 3000), 92));
    for (auto _ : state) {
        auto metadata = run(ImageCompressUtil::readImageFileMetadata(path));
        benchmark::DoNotOptimize(metadata);
    }
    state.counters["file_mb"] = double(QFileInfo(path).size()) / 1e6;
}

void BM_Validate24MegapixelJpeg(benchmark::State &state)
{
    const QByteArray bytes = jpeg(photo(6000, 4000));
    double extraMb = 0;
    for (auto _ : state) {
        const long before = statusKb("VmRSS:");
        resetPeakRss();
        auto result = run(ImageValidationUtil::validateBytes(bytes));
        benchmark::DoNotOptimize(result);
        extraMb = std::max(extraMb, double(statusKb("VmHWM:") - before) / 1024.0);
    }
    state.counters["extra_rss_mb"] = extraMb;
}

void BM_Reencode12Megapixel(benchmark::State &state)
{
    const QByteArray bytes = jpeg(photo(4000, 3000), 95);
    for (auto _ : state) {
        bench::UiStallProbe stalls;
        auto result = run(ImageCompressUtil::tryCompressJpgInQueue(bytes));
        const qint64 maxStall = stalls.stop();
        benchmark::DoNotOptimize(result);
        state.counters["max_ui_stall_ms"] = double(maxStall);
    }
}

void BM_RepairSoundFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = writeTemp(dir, QStringLiteral("sound.jpg"), jpeg(photo(2000, 1500)));
    quint64 read = 0;
    for (auto _ : state) {
        const quint64 before = JpegIntegrityUtil::bytesReadFromDisk();
        auto repaired = run(JpegIntegrityUtil::repairFile(path));
        benchmark::DoNotOptimize(repaired);
        read = JpegIntegrityUtil::bytesReadFromDisk() - before;
    }
    state.counters["bytes_read"] = double(read);
}

} // namespace

BENCHMARK(BM_ReadHeaderFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Validate24MegapixelJpeg)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Reencode12Megapixel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RepairSoundFile)->Unit(benchmark::kMillisecond);
