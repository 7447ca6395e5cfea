// Verification and extraction of a downloaded voice package, beside its target:
//   verify (SHA-256 of the archive) + extract a 400 MB archive            < 3 s
//   with the UI thread unaffected (longest stall of its loop shown as max_stall_ms)

#include "bench_support.h"
#include "speech_package_bench_support.h"

#include "data/speech/speech_archive.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_SpeechArchiveVerifyExtract400MB(benchmark::State &state)
{
    QTemporaryDir dir;
    const bench::SpeechBenchPackage package =
        bench::writeSpeechBenchPackage(dir.filePath(QStringLiteral("package.zip")), 400'000'000 - 1'000'000);
    const QString staging = dir.filePath(QStringLiteral("package.staging"));
    bench::WorkerRun last;
    for (auto _ : state) {
        QDir(staging).removeRecursively();
        QElapsedTimer wall;
        wall.start();
        const qint64 cpuStart = bench::processCpuNs();
        bench::UiStallProbe probe;
        bench::runTask(SpeechArchive::inBackground(package.path, staging, package.sha256, package.sizeBytes,
                                                   package.unpackedBytes));
        last.maxStallMs = probe.stop();
        last.wallMs = double(wall.nsecsElapsed()) / 1e6;
        last.cpuMs = double(bench::processCpuNs() - cpuStart) / 1e6;
        state.SetIterationTime(last.wallMs / 1000.0);
    }
    state.counters["archive_MB"] = double(package.sizeBytes) / 1e6;
    state.counters["wall_ms"] = last.wallMs;
    state.counters["cpu_ms"] = last.cpuMs;
    state.counters["max_stall_ms"] = double(last.maxStallMs);
    state.counters["target_ms"] = 3000;
}
BENCHMARK(BM_SpeechArchiveVerifyExtract400MB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
