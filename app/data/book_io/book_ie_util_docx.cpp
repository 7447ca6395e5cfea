// Word export: the template's first content control takes the text as runs of one
// paragraph, separated by line breaks and formatted like the control's first run.

#include "data/book_io/book_ie_util.h"

#include "core/worker_task.h"
#include "utils/log_util.h"
#include "utils/text_file_util.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>

#include <stdexcept>

namespace {

// The ZIP entry that holds the main text of a Word document; it is the one entry rewritten below.
constexpr const char *kDocxDocumentEntry = "word/document.xml";

// Characters XML 1.0 allows in a document (the tab kept, the line breaks are split off
// before): anything else would make Word refuse the whole file.
bool isXmlCharacter(char32_t c)
{
    // The gap between 0xD7FF and 0xE000 is the surrogate range, which XML does not allow as
    // characters.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

QString docxTextRun(const QString &line, const QString &runProperties)
{
    // Without xml:space="preserve" Word may drop spaces at the ends of the line. The properties
    // are inserted as ready markup and must stand before the text element; only the line is
    // escaped.
    return QStringLiteral("<w:r>") + runProperties + QStringLiteral("<w:t xml:space=\"preserve\">")
           + BookIEUtil::_escapeXml(line) + QStringLiteral("</w:t></w:r>");
}

// Carries the reason a build stopped; _generateDocxBytes catches it as a std::exception and logs
// its message.
struct DocxFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the archive's current entry, so the caller selects it first. With raw the bytes stay
// compressed, and method and level report how, for writing them back unchanged; without raw they
// come out unpacked and both pointers may be null.
QByteArray readDocxEntry(QuaZip &zip, bool raw, int *method, int *level)
{
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly, method, level, raw))
        throw DocxFailure("cannot read entry " + zip.getCurrentFileName().toStdString());
    const QByteArray bytes = file.readAll();
    file.close();
    // Checked after close() because the checksum of an unpacked entry is compared only when the
    // entry is closed.
    if (file.getZipError() != UNZ_OK) throw DocxFailure("damaged entry " + zip.getCurrentFileName().toStdString());
    return bytes;
}

// With raw the bytes are taken as already compressed, so the caller has to supply the CRC and size
// of the unpacked data, which cannot be worked out here.
void writeDocxEntry(QuaZip &zip, const QuaZipNewInfo &info, const QByteArray &bytes, bool raw, quint32 crc, int method,
                    int level)
{
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::WriteOnly, info, nullptr, crc, method, level, raw))
        throw DocxFailure("cannot write entry " + info.name.toStdString());
    if (file.write(bytes) != bytes.size()) throw DocxFailure("short write of " + info.name.toStdString());
    // Closing flushes the compressor and completes the entry, so a failure can still appear after
    // every byte was accepted.
    file.close();
    if (file.getZipError() != ZIP_OK) throw DocxFailure("cannot finish entry " + info.name.toStdString());
}

QByteArray buildDocx(const QByteArray &templateBytes, const QString &text)
{
    // QBuffer needs a non-const array; the copy shares its data with the template until one of
    // them is changed.
    QByteArray source = templateBytes;
    QBuffer in(&source);
    QuaZip templateZip(&in);
    if (!templateZip.open(QuaZip::mdUnzip)) throw DocxFailure("the template is no ZIP archive");
    const QString documentName = QString::fromLatin1(kDocxDocumentEntry);
    if (!templateZip.setCurrentFile(documentName)) throw DocxFailure("the template has no word/document.xml");
    const QByteArray document = readDocxEntry(templateZip, false, nullptr, nullptr);
    // Done before the target is created, so a template without a content control fails before any
    // output exists.
    const QByteArray replaced = BookIEUtil::_replaceDocxPlaceholder(QString::fromUtf8(document), text).toUtf8();

    QByteArray target;
    QBuffer out(&target);
    QuaZip targetZip(&out);
    if (!targetZip.open(QuaZip::mdCreate)) throw DocxFailure("cannot create the document");
    // Starts again from the first entry, since the lookup above moved the current position.
    // Entries keep the template's order.
    for (bool more = templateZip.goToFirstFile(); more; more = templateZip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!templateZip.getCurrentFileInfo(&info)) throw DocxFailure("unreadable entry information");
        QuaZipNewInfo newInfo(info); // name, time, attributes and extra fields as they were
        if (info.name == documentName) {
            // The copied information still has the size of the template's document, which no
            // longer fits the replaced one.
            newInfo.uncompressedSize = ulong(replaced.size());
            // The fastest level: a whole book's text is tens of megabytes of XML, and a
            // stronger level costs seconds for a few percent of the file.
            writeDocxEntry(targetZip, newInfo, replaced, false, 0, Z_DEFLATED, Z_BEST_SPEED);
            continue;
        }
        int method = 0;
        int level = 0;
        // Other entries pass through in compressed form with their recorded CRC, so nothing is
        // unpacked or packed again.
        const QByteArray raw = readDocxEntry(templateZip, true, &method, &level);
        writeDocxEntry(targetZip, newInfo, raw, true, info.crc, method, level);
    }
    // goToNextFile() returns false both at the end of the list and on an error; the error code
    // tells them apart.
    if (templateZip.getZipError() != UNZ_OK) throw DocxFailure("the template's entries cannot be listed");
    templateZip.close();
    // Closing writes the ZIP central directory, without which the bytes in target are no readable
    // archive.
    targetZip.close();
    if (targetZip.getZipError() != ZIP_OK) throw DocxFailure("cannot finish the document");
    return target;
}

} // namespace

QString BookIEUtil::_escapeXml(const QString &text)
{
    QString out;
    // The extra eighth is room for escapes; a text that needs more simply makes the string grow.
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A valid pair is copied whole and the index moves past its second half. Taken singly,
        // both halves would be dropped by the default case.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default:
            // A lone surrogate, a control character other than the tab, U+FFFE, U+FFFF.
            if (isXmlCharacter(c.unicode()) && !c.isSurrogate()) out += c;
            break;
        }
    }
    return out;
}

QString BookIEUtil::_buildDocxTextRuns(const QString &text, const QString &runProperties)
{
    const QString normalized = TextFileUtil::normalizeLineEnds(text);
    const QStringList lines = normalized.split(QLatin1Char('\n'));
    // Empty text still gives one empty run, so the control keeps a run with the template's
    // formatting.
    if (lines.size() == 1 && lines.front().isEmpty()) return docxTextRun(QString(), runProperties);
    const QString lineBreak = QStringLiteral("<w:r>") + runProperties + QStringLiteral("<w:br/></w:r>");
    QString runs;
    runs.reserve(normalized.size() + lines.size() * (lineBreak.size() + runProperties.size() + 48));
    // Breaks stand between lines and an empty line adds no text run: "a", an empty line and "b"
    // become run a, break, break, run b.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) runs += lineBreak;
        if (!lines[i].isEmpty() || lines.size() == 1) runs += docxTextRun(lines[i], runProperties);
    }
    return runs;
}

QString BookIEUtil::_replaceDocxPlaceholder(const QString &document, const QString &text)
{
    // The lazy match ends at the first closing tag, and [\s\S] also matches line breaks, which a
    // plain dot would not.
    static const QRegularExpression control(QStringLiteral("<w:sdtContent>([\\s\\S]*?)</w:sdtContent>"));
    static const QRegularExpression runProperties(QStringLiteral("<w:rPr>[\\s\\S]*?</w:rPr>"));
    const QRegularExpressionMatch match = control.match(document);
    if (!match.hasMatch()) throw std::runtime_error("template.docx 缺少可替换的内容控件");
    // Searched only inside the control, so formatting from elsewhere in the document is not picked
    // up. Without a match the runs carry no properties.
    const QRegularExpressionMatch properties = runProperties.match(match.captured(1));
    const QString format = properties.hasMatch() ? properties.captured(0) : QString();
    // Put together by hand: a replacement text would read "\1" in the book as a group.
    return document.left(match.capturedStart()) + QStringLiteral("<w:sdtContent>") + _buildDocxTextRuns(text, format)
           + QStringLiteral("</w:sdtContent>") + document.mid(match.capturedEnd());
}

std::optional<QByteArray> BookIEUtil::_generateDocxBytes(const QByteArray &templateBytes, const QString &text)
{
    try {
        // Failures thrown while building end here as nullopt, which keeps exceptions from leaving
        // the worker's job.
        return buildDocx(templateBytes, text);
    } catch (const std::exception &e) {
        LogUtil::d(QStringLiteral("生成DOCX文件失败: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

QCoro::Task<std::optional<QByteArray>> BookIEUtil::archiveToDocx(QString text, QString templatePath)
{
    QFile asset(templatePath);
    std::optional<QByteArray> document;
    if (asset.open(QIODevice::ReadOnly)) {
        const QByteArray templateBytes = asset.readAll();
        // The template bytes and the text belong to the lambda; only document is shared, and it is
        // read after the await.
        auto work = [&document, templateBytes, text = std::move(text)]() {
            document = _generateDocxBytes(templateBytes, text);
        };
        QCoro::Task<void> building = core::runInWorker(std::move(work));
        co_await building;
    } else {
        LogUtil::d(QStringLiteral("生成DOCX文件失败: 模板不可读"));
    }
    // Reached by both failures, an unreadable template and a failed build, so the error is logged
    // once while the debug line before it gives the cause.
    if (!document) LogUtil::e(QStringLiteral("生成DOCX文件失败"));
    co_return document;
}
