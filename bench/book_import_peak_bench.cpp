// The memory an import takes, from the picked file to its last toast, for the three
// kinds of file at their largest: a 20 MiB text file of Chinese (UTF-8, some 7,000,000
// characters, imported), a 13 MB Word document whose text (21,000,000 letters) is longer
// than any import takes (refused as too long once the reader reaches the limit), and the
// archive of a 10,000,000-character book (about 25 MB, over 20 MiB, imported), and a Word
// document whose styles part inflates to 200 MB (left out unread). Reported:
// wall time, the process's CPU time and the growth of its peak resident memory beside
// three times the file's cap (the import's budget: 60 MiB for text and Word files, some
// 84 MiB for archives).

#include "book_io_bench_support.h"

#include "data/book_io/book_ie_util.h"
#include "data/local/tb_base.h"
#include "data/local/writer_session.h"
#include "utils/book_io/book_archive_codec.h"
#include "utils/hive_util.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <benchmark/benchmark.h>

namespace {

QCoro::Task<int> preparePeakStores()
{
    if (!HiveUtil::isOpen()) co_await HiveUtil::init();
    co_await TBBase(WriterSession::capture()).rawQuery(QStringLiteral("SELECT 1"));
    co_return 0;
}

// `length` characters drawn from `alphabet` characters from U+4E00 on, in paragraphs of
// two ideographic spaces and two hundred characters.
QString peakBenchText(quint32 &seed, qsizetype length, int alphabet)
{
    QString text;
    text.reserve(length);
    while (text.size() < length) {
        if (!text.isEmpty()) text += u'\n';
        text += QStringLiteral("\u3000\u3000");
        for (int i = 0; i < 200 && text.size() < length; ++i) {
            seed = seed * 1664525u + 1013904223u;
            text += QChar(char16_t(0x4E00 + (seed >> 16) % alphabet));
        }
    }
    text.truncate(length);
    return text;
}

QByteArray peakBenchWord()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    zip.open(QuaZip::mdCreate);
    QuaZipFile types(&zip);
    types.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("[Content_Types].xml")), nullptr, 0, Z_DEFLATED, 6);
    types.write("<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    types.close();
    QuaZipFile document(&zip);
    document.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("word/document.xml")), nullptr, 0, Z_DEFLATED, 6);
    document.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
                   "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>");
    quint32 seed = 42;
    QByteArray line(10'000, 'a');
    for (int p = 0; p < 2100; ++p) {
        for (char &c : line) {
            seed = seed * 1664525u + 1013904223u;
            c = char('a' + (seed >> 16) % 26);
        }
        document.write("<w:p><w:r><w:t>" + line + "</w:t></w:r></w:p>");
    }
    document.write("</w:body></w:document>");
    document.close();
    zip.close();
    return bytes;
}

// A Word document of 100 chapters (some 1,000,000 characters) in some 16 MB whose styles
// part inflates to 200 MB (within the package's caps, 256 MiB and 400 times its deflated
// size): the styles are left out unread and the chapters are cut at their heading
// styles' ids.
QByteArray peakBenchWordWithStyles()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    zip.open(QuaZip::mdCreate);
    QuaZipFile types(&zip);
    types.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("[Content_Types].xml")), nullptr, 0, Z_DEFLATED, 6);
    types.write("<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    types.close();
    const QByteArray ns = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    QuaZipFile styles(&zip);
    styles.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("word/styles.xml")), nullptr, 0, Z_DEFLATED, 6);
    styles.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles " + ns + ">");
    quint32 seed = 99;
    QByteArray block;
    qint64 written = 0;
    while (written < (qint64(200) << 20)) {
        block.clear();
        for (int i = 0; i < 4096; ++i) {
            seed = seed * 1664525u + 1013904223u;
            block += "<w:style w:type=\"paragraph\" w:styleId=\"s" + QByteArray::number(seed % 256, 36) + "\"><w:name w:val=\"n"
                     + QByteArray::number((seed >> 7) % 256, 36) + "\"/></w:style>";
        }
        styles.write(block);
        written += block.size();
    }
    styles.write("</w:styles>");
    styles.close();
    QuaZipFile document(&zip);
    document.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("word/document.xml")), nullptr, 0, Z_DEFLATED, 6);
    document.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document " + ns + "><w:body>");
    quint32 textSeed = 5;
    for (int c = 0; c < 100; ++c) {
        document.write("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>第" + QByteArray::number(c + 1)
                       + "章</w:t></w:r></w:p>");
        for (int p = 0; p < 50; ++p)
            document.write("<w:p><w:r><w:t>" + peakBenchText(textSeed, 200, 3000).toUtf8() + "</w:t></w:r></w:p>");
    }
    document.write("</w:body></w:document>");
    document.close();
    zip.close();
    return bytes;
}

QString peakBenchArchive()
{
    BookArchiveData data;
    data.name = QStringLiteral("长篇");
    data.author = QStringLiteral("某人");
    quint32 seed = 20260105;
    for (int i = 0; i < 200; ++i) {
        BookArchiveChapterData chapter;
        chapter.title = QStringLiteral("第%1章").arg(i + 1);
        chapter.content = peakBenchText(seed, 50'000, 2048);
        chapter.sort = i + 1;
        data.chapters << chapter;
    }
    return QLatin1String(BookArchiveCodec::kMagicLine) + u'\n' + BookArchiveCodec::encode(data);
}

void BM_ImportPeakMemory(benchmark::State &state)
{
    bench::runTask(preparePeakStores());
    QTemporaryDir folder;
    QString path;
    QString expected;
    qint64 cap = BookIEUtil::kMaxImportFileBytes;
    switch (state.range(0)) {
    case 0: {
        path = folder.path() + QStringLiteral("/长文.txt");
        quint32 seed = 7;
        QByteArray bytes = peakBenchText(seed, 7'000'000, 3000).toUtf8();
        bytes.truncate(BookIEUtil::kMaxImportFileBytes);
        while (!bytes.isEmpty() && (uchar(bytes.back()) & 0xC0) == 0x80) bytes.chop(1); // no cut character
        if (!bytes.isEmpty() && uchar(bytes.back()) >= 0xC0) bytes.chop(1);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        expected = QStringLiteral("导入《长文》成功");
        break;
    }
    case 1: {
        path = folder.path() + QStringLiteral("/长文.docx");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(peakBenchWord());
        expected = QStringLiteral("导入《长文》失败：文件内容过长");
        break;
    }
    case 3: {
        path = folder.path() + QStringLiteral("/样式.docx");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(peakBenchWordWithStyles());
        expected = QStringLiteral("导入《样式》成功");
        break;
    }
    default: {
        path = folder.path() + QStringLiteral("/长篇.vrekbook");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(peakBenchArchive().toLatin1());
        expected = QStringLiteral("导入《长篇》成功");
        cap = BookArchiveCodec::maxFileBytes();
        break;
    }
    }
    state.counters["file_mib"] = double(QFileInfo(path).size()) / 1048576.0;
    state.counters["peak_budget_mib"] = 3.0 * double(cap) / 1048576.0;
    for (auto _ : state) {
        QStringList toasts;
        BookImportFeedback feedback;
        feedback.showToast = [&toasts](const QString &message) { toasts << message; };
        const qint64 base = bookiobench::restartPeakMemory();
        const qint64 cpu = bookiobench::processCpuNs();
        QElapsedTimer wall;
        wall.start();
        bench::runTask(BookIEUtil::importBook(path, feedback));
        state.counters["wall_ms"] = double(wall.nsecsElapsed()) / 1e6;
        state.counters["cpu_ms"] = double(bookiobench::processCpuNs() - cpu) / 1e6;
        state.counters["peak_growth_mib"] = bookiobench::peakGrowthMiB(base);
        if (toasts != QStringList{expected}) {
            static std::string why;
            why = ("unexpected: " + toasts.join(u'|')).toStdString();
            state.SkipWithError(why.c_str());
        }
    }
}

} // namespace

// 0: a 20 MiB text file, 1: an over-long Word document, 2: a 10,000,000-character archive,
// 3: a Word document with styles as large as its package lets them be.
BENCHMARK(BM_ImportPeakMemory)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);
