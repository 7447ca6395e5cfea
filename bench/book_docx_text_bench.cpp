// Reading the text of a Word manuscript of about 20 MiB (some 150 MB of document.xml:
// 3,000 chapters whose titles carry a localised heading style, each of 100 paragraphs
// written as Word writes them, runs with their fonts, sizes and revision ids) as the
// book import does in its worker: the package opened, the styles read, the document
// streamed through the XML reader with the headings marked. Reported: wall time, the
// worker's CPU time, the longest stall of this thread's event loop, the text's size and
// the process's peak memory growth. Targets: under 3 s, and a peak growth under three
// times the text (UTF-16) plus 50 MB.

#include "book_io_bench_support.h"

#include "data/book_io/docx_text.h"

#include <QBuffer>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int kDocxBenchChapters = 3'000;
constexpr int kDocxBenchParagraphs = 100;
constexpr int kDocxBenchRunsPerParagraph = 2;
constexpr int kDocxBenchRunCharacters = 20;
// Word reuses the revision ids of its editing sessions.
constexpr int kDocxBenchRevisionIds = 4;
// The characters of the prose.
constexpr int kDocxBenchAlphabet = 200;

const QString kDocxBenchHeadingMark = QStringLiteral("\uE000VREK-HEADING\uE001");

QByteArray docxBenchRsid(std::mt19937 &random)
{
    const quint32 id = 0x00A1B2C3u + quint32(random() % kDocxBenchRevisionIds) * 0x010203u;
    return QByteArray::number(id, 16).toUpper().rightJustified(8, '0');
}

// The document's XML, written piece by piece into the archive entry.
void writeDocxBenchDocument(QuaZipFile &out, qint64 &xmlBytes, qint64 &characters)
{
    std::mt19937 random(7);
    const auto write = [&out, &xmlBytes](const QByteArray &bytes) {
        out.write(bytes);
        xmlBytes += bytes.size();
    };
    write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
          "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>");
    const QByteArray runProperties = "<w:rPr><w:rFonts w:hint=\"eastAsia\"/><w:sz w:val=\"24\"/></w:rPr>";
    QByteArray piece;
    for (int chapter = 0; chapter < kDocxBenchChapters; ++chapter) {
        piece.clear();
        const QByteArray title = QStringLiteral("第%1章 风起云涌").arg(chapter + 1).toUtf8();
        piece += "<w:p w:rsidR=\"" + docxBenchRsid(random) + "\" w:rsidRDefault=\"" + docxBenchRsid(random)
                 + "\"><w:pPr><w:pStyle w:val=\"a1\"/><w:jc w:val=\"center\"/></w:pPr><w:r w:rsidR=\"" + docxBenchRsid(random)
                 + "\">" + runProperties + "<w:t>" + title + "</w:t></w:r></w:p>";
        characters += QString::fromUtf8(title).size() + kDocxBenchHeadingMark.size() + 1;
        for (int p = 0; p < kDocxBenchParagraphs; ++p) {
            piece += "<w:p w:rsidR=\"" + docxBenchRsid(random) + "\" w:rsidRDefault=\"" + docxBenchRsid(random)
                     + "\" w:rsidP=\"" + docxBenchRsid(random)
                     + "\"><w:pPr><w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/><w:jc w:val=\"both\"/></w:pPr>";
            for (int r = 0; r < kDocxBenchRunsPerParagraph; ++r) {
                QString text;
                for (int c = 0; c < kDocxBenchRunCharacters; ++c) text += QChar(char16_t(0x4E00 + random() % kDocxBenchAlphabet));
                if (r == kDocxBenchRunsPerParagraph - 1) text += QStringLiteral("。");
                piece += "<w:r w:rsidR=\"" + docxBenchRsid(random) + "\">" + runProperties + "<w:t>" + text.toUtf8() + "</w:t></w:r>";
                characters += text.size();
            }
            piece += "</w:p>";
            characters += 1;
        }
        write(piece);
    }
    write("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>");
}

struct DocxBenchPackage {
    QByteArray bytes;
    qint64 documentBytes = 0;
    qint64 characters = 0;
};

DocxBenchPackage docxBenchPackage()
{
    DocxBenchPackage package;
    QBuffer buffer(&package.bytes);
    QuaZip zip(&buffer);
    zip.open(QuaZip::mdCreate);
    const auto entry = [&zip](const QString &name, const QByteArray &bytes) {
        QuaZipFile file(&zip);
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, Z_DEFLATED, 6);
        file.write(bytes);
        file.close();
    };
    entry(QStringLiteral("[Content_Types].xml"),
          "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    entry(QStringLiteral("word/styles.xml"),
          "<?xml version=\"1.0\"?><w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
          "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style>"
          "<w:style w:type=\"paragraph\" w:styleId=\"a1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"a\"/></w:style>"
          "</w:styles>");
    QuaZipFile document(&zip);
    document.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("word/document.xml")), nullptr, 0, Z_DEFLATED, 6);
    writeDocxBenchDocument(document, package.documentBytes, package.characters);
    document.close();
    zip.close();
    package.characters -= 1; // no line end after the last paragraph
    return package;
}

void BM_WordManuscriptOfTwentyMiB(benchmark::State &state)
{
    DocxBenchPackage package = docxBenchPackage();
    state.counters["file_mib"] = double(package.bytes.size()) / 1048576.0;
    state.counters["document_xml_mb"] = double(package.documentBytes) / 1e6;
    for (auto _ : state) {
        QString text;
        const qint64 base = bookiobench::restartPeakMemory();
        const bookiobench::WorkerRun run = bookiobench::runInWorkerMeasured(
            [&text, &package]() { text = DocxFileTextExtractor::extract(package.bytes, true); });
        const double growth = bookiobench::peakGrowthMiB(base);
        bookiobench::reportRun(state, "extract", run);
        const double textMb = double(text.size()) * 2 / 1048576.0;
        state.counters["text_characters"] = double(text.size());
        state.counters["text_utf16_mib"] = textMb;
        state.counters["peak_growth_mib"] = growth;
        state.counters["peak_budget_mib"] = 3 * textMb + 50;
        state.counters["headings"] = double(text.count(kDocxBenchHeadingMark));
        if (text.size() != package.characters || text.count(kDocxBenchHeadingMark) != kDocxBenchChapters)
            state.SkipWithError("the text is not the document's");
    }
}

} // namespace

BENCHMARK(BM_WordManuscriptOfTwentyMiB)->Iterations(1)->Unit(benchmark::kMillisecond);
