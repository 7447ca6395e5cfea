// Reading a plain-text book of 10,000,000 characters in 300,000 lines with 3,000
// chapter headings, stored as GBK (about 20 MiB), as the book import does in its
// worker: the bytes to text (encoding detection: strict UTF-8 fails, GBK decodes, the
// plausibility scan), then the text to chapters (header, heading candidates of every
// line, selection). Reported: wall time, the worker's CPU time, and the longest stall
// of this thread's event loop meanwhile. Targets: decoding under 300 ms, chapters under
// 1.5 s.

#include "bench_support.h"

#include "utils/book_io/book_import_text_decoder.h"
#include "utils/book_io/common_book_text_codec.h"

#include <QStringEncoder>

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int kBookTextLines = 300'000;
constexpr int kBookTextHeadings = 3'000;
// With 300,000 LF bytes this makes 20 MiB of GBK.
constexpr qint64 kBookTextCharacters = 10'340'000;

// Paragraph lines of common characters behind two ideographic spaces, a heading every
// hundred lines, now and then a numbered paragraph or a chapter reference, which the
// reader must not take for headings.
QString largeBookText()
{
    std::mt19937 random(11);
    const int linesPerChapter = kBookTextLines / kBookTextHeadings;
    QString text;
    text.reserve(kBookTextCharacters + kBookTextLines);
    text += QStringLiteral("《长夜》\n作者：某人\n\n");
    const int lines = kBookTextLines - 3;
    const double perLine = double(kBookTextCharacters - text.size()) / lines;
    double written = 0;
    for (int line = 0; line < lines; ++line) {
        // Prose lines share out what the short lines leave.
        const qint64 length = qint64((line + 1) * perLine - written);
        QString piece;
        if (line % linesPerChapter == 0) {
            piece = QStringLiteral("第%1章 风起云涌").arg(line / linesPerChapter + 1);
        } else if (line % 97 == 0) {
            piece = QStringLiteral("%1. 他想起了那天的事。").arg(line % 9 + 1);
        } else if (line % 1999 == 0) {
            piece = QStringLiteral("第 %1 章 请参见附录。").arg(line % 50 + 1);
        } else {
            piece = QStringLiteral("\u3000\u3000");
            for (qint64 i = 3; i < length; ++i) piece += QChar(char16_t(0x4E00 + random() % 3000));
            piece += QStringLiteral("。");
        }
        text += piece;
        text += u'\n';
        written += double(piece.size());
    }
    return text;
}

void reportBookTextRun(benchmark::State &state, const char *name, const bench::WorkerRun &run)
{
    state.counters[std::string(name) + "_wall_ms"] = run.wallMs;
    state.counters[std::string(name) + "_cpu_ms"] = run.cpuMs;
    state.counters[std::string(name) + "_max_ui_stall_ms"] = double(run.maxStallMs);
}

void BM_GbkBookOfTenMillionCharacters(benchmark::State &state)
{
    const QString source = largeBookText();
    QStringEncoder gbk("GBK");
    const QByteArray bytes = gbk.encode(source);
    state.counters["file_mib"] = double(bytes.size()) / 1048576.0;
    state.counters["characters"] = double(source.size());
    for (auto _ : state) {
        std::optional<QString> text;
        const bench::WorkerRun decoding =
            bench::runInWorkerMeasured([&text, &bytes]() { text = BookImportTextDecoder::decode(bytes); });
        reportBookTextRun(state, "decode", decoding);
        if (!text || *text != source) {
            state.SkipWithError("the GBK bytes did not decode to the text");
            return;
        }
        BookEntity book;
        const bench::WorkerRun reading =
            bench::runInWorkerMeasured([&book, &text]() { book = CommonBookTextCodec::decode(*text); });
        reportBookTextRun(state, "chapters", reading);
        state.counters["chapter_count"] = double(book.chapterList.size());
        if (book.chapterList.size() != kBookTextHeadings) state.SkipWithError("the headings were not all found");
    }
}

} // namespace

BENCHMARK(BM_GbkBookOfTenMillionCharacters)->Iterations(1)->Unit(benchmark::kMillisecond);
