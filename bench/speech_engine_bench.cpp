// The neural speech engine's own work, beside its targets:
//   normalise + encode of an 80-character sentence                  < 0.2 ms
//   loading a 100,000-entry lexicon (the front end of one voice)     < 150 ms
//   hashing and patching a 114 MB model (the CPU copy, written once) < 1.5 s
//   a worker round trip without inference (a warm-up of the loaded voice) < 1 ms
// The model files are made here; the round trip needs the ONNX Runtime of scripts/setup
// (VREK_ONNX_LIBRARY) and is skipped without it.

#include "data/speech/kokoro_worker.h"
#include "vrek_onnxruntime/kokoro_cpu_model.h"
#include "vrek_onnxruntime/kokoro_engine.h"
#include "vrek_onnxruntime/kokoro_frontend.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// tokens.txt of 200 phonemes and the punctuation; a Chinese lexicon of `entries` words
// (every CJK character alone, then words of two to four characters) and a small English one.
void writeLexicons(const QString &dir, int entries)
{
    QByteArray tokens = ". 1\n, 2\n! 3\n? 4\n; 5\n: 6\n- 7\n  8\n";
    for (int i = 0; i < 200; ++i) tokens += "p" + QByteArray::number(i) + " " + QByteArray::number(100 + i) + "\n";
    writeFile(dir + "/tokens.txt", tokens);
    QString zh;
    zh.reserve(entries * 16);
    int made = 0;
    for (char32_t c = 0x4E00; c <= 0x9FFF && made < entries; ++c, ++made)
        zh += QString::fromUcs4(&c, 1) + QStringLiteral(" p%1 p%2\n").arg(made % 200).arg((made * 7) % 200);
    for (int i = 0; made < entries; ++i, ++made) {
        char32_t word[4];
        const int length = 2 + i % 3;
        for (int k = 0; k < length; ++k) word[k] = char32_t(0x4E00 + (i * 31 + k * 977) % 20000);
        zh += QString::fromUcs4(word, length) + QStringLiteral(" p%1 p%2 p%3\n").arg(i % 200).arg((i + 3) % 200).arg((i + 9) % 200);
    }
    writeFile(dir + "/lexicon-zh.txt", zh.toUtf8());
    QByteArray en;
    for (char c = 'a'; c <= 'z'; ++c) en += QByteArray(1, c) + " p" + QByteArray::number(c - 'a') + "\n";
    en += "hello p10 p11\nworld p12 p13\n";
    writeFile(dir + "/lexicon-us-en.txt", en);
}

void BM_SpeechNormaliseAndEncode80Characters(benchmark::State &state)
{
    QTemporaryDir dir;
    writeLexicons(dir.path(), 100'000);
    const vrek::KokoroFrontend frontend = vrek::KokoroFrontend::load(dir.path());
    // 80 UTF-16 units: Chinese with a date, a time, a percentage, a number and an English word.
    const QString sentence = QStringLiteral("二〇二四年的春天，我们在2024-03-15的9:30出发，走了12.5%的路程，"
                                            "hello，一共花去了1050元，还剩下许多的故事没有讲完。所以明天继续。");
    for (auto _ : state) {
        auto chunks = frontend.encode(sentence, 64);
        benchmark::DoNotOptimize(chunks.data());
    }
    state.counters["chars"] = double(sentence.size());
    state.counters["target_ms"] = 0.2;
}
BENCHMARK(BM_SpeechNormaliseAndEncode80Characters)->Unit(benchmark::kMicrosecond);

void BM_SpeechLoadLexicon100k(benchmark::State &state)
{
    QTemporaryDir dir;
    writeLexicons(dir.path(), 100'000);
    for (auto _ : state) {
        const vrek::KokoroFrontend frontend = vrek::KokoroFrontend::load(dir.path());
        benchmark::DoNotOptimize(frontend.lexiconSize());
    }
    state.counters["target_ms"] = 150;
}
BENCHMARK(BM_SpeechLoadLexicon100k)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The size of the published model build and a patch table of 271 records in its first
// 1.23 MB, as the real one is laid out; the copy is checked against its digest.
void BM_SpeechHashAndPatch114MB(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString model = dir.path() + "/model.int8.onnx";
    QByteArray source(114'299'010, Qt::Uninitialized);
    for (qsizetype i = 0; i < source.size(); i += 4096) source[i] = char(i / 4096);
    writeFile(model, source);
    std::vector<vrek::KokoroCpuPatch> patches;
    for (int i = 0; i < 271; ++i) {
        const qint64 offset = 24 + qint64(i) * 4500;
        patches.push_back({i % 3 == 0 ? QByteArray(480, char(i)) : QByteArray(), 280, offset});
    }
    QByteArray patched;
    qint64 position = 0;
    for (const auto &p : patches) {
        patched += source.mid(position, p.offset - position);
        patched += p.data;
        position = p.offset + p.length;
    }
    patched += source.mid(position);
    vrek::KokoroCpuPatchPlan plan;
    plan.sourceSize = source.size();
    plan.sourceDigest = QCryptographicHash::hash(source, QCryptographicHash::Sha256).toHex();
    plan.patchedSize = patched.size();
    plan.patchedDigest = QCryptographicHash::hash(patched, QCryptographicHash::Sha256).toHex();
    plan.table = vrek::KokoroCpuModel::encodeTable(patches);
    source = QByteArray();
    patched = QByteArray();
    const vrek::KokoroCpuModel cpu(plan, [](const QString &) { return qint64(1) << 40; });
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(cpu.patchedPath(model));
        state.ResumeTiming();
        // The first load of the voice: the copy's check, the source's digest, the copy
        // written and checked.
        const QString path = cpu.prepare(model);
        benchmark::DoNotOptimize(path.size());
    }
    state.counters["target_ms"] = 1500;
}
BENCHMARK(BM_SpeechHashAndPatch114MB)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);

void BM_SpeechWorkerRoundTripWithoutInference(benchmark::State &state)
{
    const QByteArray library = qgetenv("VREK_ONNX_LIBRARY");
    if (library.isEmpty() || !QFile::exists(QString::fromLocal8Bit(library))) {
        state.SkipWithError("VREK_ONNX_LIBRARY names no ONNX Runtime (scripts/setup installs it)");
        return;
    }
    QTemporaryDir dir;
    writeLexicons(dir.path(), 1'000);
    QFile::copy(QStringLiteral(SORV_SOURCE_DIR "/tests/fixtures/speech/echo.onnx"), dir.path() + "/model.int8.onnx");
    QFile voices(dir.path() + "/voices.bin");
    voices.open(QIODevice::WriteOnly);
    voices.resize(vrek::KokoroEngine::kVoicesBytes);
    voices.close();
    KokoroWorker worker;
    const auto run = [&worker](const QString &modelDir) {
        QEventLoop loop;
        bool done = false;
        auto body = [](KokoroWorker *w, QString modelDir, bool *done, QEventLoop *loop) -> QCoro::Task<> {
            auto task = w->warmUp(modelDir);
            co_await std::move(task);
            *done = true;
            loop->quit();
        }(&worker, modelDir, &done, &loop);
        if (!done) loop.exec();
    };
    run(dir.path()); // loads the voice once
    for (auto _ : state) run(dir.path());
    state.counters["target_ms"] = 1;
    QEventLoop loop;
    bool closed = false;
    auto closing = [](KokoroWorker *w, bool *closed, QEventLoop *loop) -> QCoro::Task<> {
        auto task = w->close();
        co_await std::move(task);
        *closed = true;
        loop->quit();
    }(&worker, &closed, &loop);
    if (!closed) loop.exec();
}
BENCHMARK(BM_SpeechWorkerRoundTripWithoutInference)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
