// Word document text: the package opened, its document streamed through the scanner and
// each paragraph written as one line as soon as it (and every paragraph that began
// before it) is complete.

#include "data/book_io/docx_text.h"

#include "data/book_io/docx_xml_scanner.h"

#include "utils/book_io/common_book_text_reading.h"
#include "utils/book_io/import_text.h"
#include "utils/book_io/strict_decimal.h"
#include "utils/format_error.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QStringDecoder>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <algorithm>
#include <stdexcept>

namespace {

const QString kDocxContentTypesEntry = QStringLiteral("[Content_Types].xml");
const QString kDocxDocumentEntryName = QStringLiteral("word/document.xml");
const QString kDocxStylesEntry = QStringLiteral("word/styles.xml");

// Bytes handed to the XML reader at a time.
constexpr qint64 kDocxStreamChunk = 256 * 1024;

[[noreturn]] void throwDocxStructure()
{
    throw FormatError(QStringLiteral("DOCX文件结构无效"));
}

[[noreturn]] void throwDocxEncoding()
{
    throw FormatError(QStringLiteral("DOCX正文编码无效"));
}

// Strict UTF-8 checked as the bytes stream past (sequences may span chunks): no
// overlong forms, no surrogates, nothing above U+10FFFF.
class DocxUtf8Check {
public:
    bool feed(QByteArrayView bytes)
    {
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
        const uchar *const end = p + bytes.size();
        while (p < end) {
            if (m_need == 0) {
                while (p < end && *p < 0x80) ++p;
                if (p == end) break;
                const uchar b = *p++;
                m_lower = 0x80;
                m_upper = 0xBF;
                if (b >= 0xC2 && b <= 0xDF) {
                    m_need = 1;
                } else if (b == 0xE0) {
                    m_need = 2;
                    m_lower = 0xA0;
                } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
                    m_need = 2;
                } else if (b == 0xED) {
                    m_need = 2;
                    m_upper = 0x9F;
                } else if (b == 0xF0) {
                    m_need = 3;
                    m_lower = 0x90;
                } else if (b >= 0xF1 && b <= 0xF3) {
                    m_need = 3;
                } else if (b == 0xF4) {
                    m_need = 3;
                    m_upper = 0x8F;
                } else {
                    return false;
                }
            } else {
                const uchar b = *p++;
                if (b < m_lower || b > m_upper) return false;
                m_lower = 0x80;
                m_upper = 0xBF;
                --m_need;
            }
        }
        return true;
    }
    bool complete() const { return m_need == 0; }

private:
    int m_need = 0;
    uchar m_lower = 0x80;
    uchar m_upper = 0xBF;
};

struct DocxLine {
    bool heading = false;
    QString text;
};

// One paragraph between its start and its end tag.
struct DocxOpenParagraph {
    qint64 depth = 0;
    QString text;
    // Another paragraph began inside it (a text box, say).
    bool containsParagraph = false;
    // Its first "pPr" child: seen, and the depth while inside it.
    bool propertiesSeen = false;
    qint64 propertiesDepth = -1;
    bool levelSeen = false;
    std::optional<qint64> level;
    bool styleSeen = false;
    std::optional<QString> style;
    // Inside a "t": its characters are text.
    qint64 textDepth = -1;
    // Inside an element whose content adds nothing (properties, a tab, a break).
    qint64 quietDepth = -1;
    // Paragraphs that began inside this one and are complete, in the order they began.
    QList<DocxLine> inner;
};

// The walk over a document's elements, as the scanner reads them.
class DocxDocumentWalker {
public:
    DocxDocumentWalker(bool marks, QSet<QString> headingStyleIds, qsizetype maxLength)
        : m_marks(marks), m_headingStyleIds(std::move(headingStyleIds)), m_maxLength(maxLength)
    {
        // The text never passes the limit: room for all of it up front, so it never
        // moves as it grows (a grown copy beside the old one would double its peak).
        // Pages not written are not taken from the system.
        m_out.reserve(std::min(maxLength, ImportText::kMaxImportTextLength));
    }

    QString result()
    {
        if (!m_sawParagraph) return std::move(m_looseText);
        return std::move(m_out);
    }

    void startElement(QByteArrayView local, const DocxXmlTag &tag)
    {
        ++m_depth;
        // Word writes a text box twice: the drawing its own version reads ("Choice") and a
        // copy for older readers ("Fallback"). Reading both would import every line twice.
        if (m_fallbackDepth >= 0) return;
        if (docxNameIs(local, "Fallback")) {
            m_fallbackDepth = m_depth;
            return;
        }
        if (docxNameIs(local, "p")) {
            for (DocxOpenParagraph &open : m_open) open.containsParagraph = true;
            if (!m_sawParagraph) {
                m_sawParagraph = true;
                m_length -= m_looseText.size();
                m_looseText.clear();
                m_looseDepth = -1;
            }
            DocxOpenParagraph paragraph;
            paragraph.depth = m_depth;
            m_open.append(std::move(paragraph));
            return;
        }
        if (m_open.isEmpty()) {
            if (!m_sawParagraph && m_looseDepth < 0 && docxNameIs(local, "t")) m_looseDepth = m_depth;
            return;
        }
        DocxOpenParagraph &p = m_open.last();
        if (p.propertiesDepth >= 0) {
            // Inside the paragraph's first properties: the first outline level and the
            // first style, wherever they stand in it.
            if (docxNameIs(local, "outlineLvl") && !p.levelSeen) {
                p.levelSeen = true;
                if (const auto value = tag.attribute("val")) p.level = DocxTextUtil::_parseLevel(*value);
            } else if (docxNameIs(local, "pStyle") && !p.styleSeen) {
                p.styleSeen = true;
                p.style = tag.attribute("val");
            }
            return;
        }
        if (p.textDepth >= 0 || p.quietDepth >= 0) return;
        if (docxNameIs(local, "t")) {
            p.textDepth = m_depth;
            return;
        }
        if (docxNameIs(local, "pPr")) {
            if (!p.propertiesSeen && m_depth == p.depth + 1) {
                p.propertiesSeen = true;
                p.propertiesDepth = m_depth;
            }
            // Paragraph properties hold no text: their tab stops are no tabs.
            p.quietDepth = m_depth;
            return;
        }
        if (docxNameIs(local, "tab") || docxNameIs(local, "br") || docxNameIs(local, "cr")
            || docxNameIs(local, "noBreakHyphen") || docxNameIs(local, "softHyphen"))
            spend(1);
        if (docxNameIs(local, "tab"))
            p.text += u'\t';
        else if (docxNameIs(local, "br") || docxNameIs(local, "cr"))
            p.text += u'\n';
        else if (docxNameIs(local, "noBreakHyphen"))
            p.text += QChar(0x2011);
        else if (docxNameIs(local, "softHyphen"))
            p.text += QChar(0x00AD);
        else
            return; // any other element: its children are read in their turn
        p.quietDepth = m_depth;
    }

    void endElement()
    {
        if (m_fallbackDepth >= 0) {
            if (m_depth == m_fallbackDepth) m_fallbackDepth = -1;
            --m_depth;
            return;
        }
        if (!m_open.isEmpty()) {
            DocxOpenParagraph &p = m_open.last();
            if (m_depth == p.depth) {
                finishParagraph();
                --m_depth;
                return;
            }
            if (m_depth == p.textDepth) p.textDepth = -1;
            if (m_depth == p.quietDepth) p.quietDepth = -1;
            if (m_depth == p.propertiesDepth) p.propertiesDepth = -1;
        } else if (m_depth == m_looseDepth) {
            m_looseDepth = -1;
        }
        --m_depth;
    }

    bool wantsText() const
    {
        if (m_fallbackDepth >= 0) return false;
        if (!m_open.isEmpty()) return m_open.last().textDepth >= 0;
        return m_looseDepth >= 0;
    }

    void text(QStringView text)
    {
        spend(text.size());
        if (!m_open.isEmpty())
            m_open.last().text += text;
        else
            m_looseText += text;
    }

private:
    void finishParagraph()
    {
        DocxOpenParagraph p = m_open.takeLast();
        // An empty paragraph around others (a text box's anchor) gives no line of its own.
        const bool skipped = p.text.isEmpty() && p.containsParagraph;
        std::optional<DocxLine> own;
        if (!skipped) own = DocxLine{m_marks && !ImportText::isBlank(p.text) && isHeading(p), std::move(p.text)};
        if (!m_open.isEmpty()) {
            QList<DocxLine> &into = m_open.last().inner;
            if (own) into.append(std::move(*own));
            for (DocxLine &line : p.inner) into.append(std::move(line));
            return;
        }
        if (own) write(*own);
        for (const DocxLine &line : p.inner) write(line);
    }

    void write(const DocxLine &line)
    {
        if (m_written++ > 0) {
            spend(1);
            m_out += u'\n';
        }
        if (line.heading) {
            const QStringView mark = CommonBookTextReading::explicitHeadingMark();
            spend(mark.size());
            m_out += mark;
        }
        m_out += line.text;
    }

    // Every character the text gains passes here first: a document whose text would
    // pass the limit stops before the text is built any further, however much of it
    // is still to come.
    void spend(qsizetype length)
    {
        m_length += length;
        if (m_length > m_maxLength) throw FormatError(QString::fromUtf8(DocxFileTextExtractor::kTextTooLong));
    }

    bool isHeading(const DocxOpenParagraph &p)
    {
        if (!p.propertiesSeen) return false;
        if (p.level && *p.level >= 0 && *p.level <= 8) return true;
        if (!p.style) return false;
        if (m_headingStyleIds.contains(*p.style)) return true;
        const auto known = m_styleLooks.constFind(*p.style);
        if (known != m_styleLooks.cend()) return known.value();
        const bool looks = DocxTextUtil::_looksLikeHeadingStyle(*p.style);
        m_styleLooks.insert(*p.style, looks);
        return looks;
    }

    const bool m_marks;
    const QSet<QString> m_headingStyleIds;
    const qsizetype m_maxLength;
    // Characters of the text so far, in every open paragraph and in the result.
    qsizetype m_length = 0;
    QHash<QString, bool> m_styleLooks;
    qint64 m_depth = 0;
    QList<DocxOpenParagraph> m_open;
    bool m_sawParagraph = false;
    QString m_looseText;
    qint64 m_looseDepth = -1;
    // Inside a "Fallback" copy: everything in it is skipped.
    qint64 m_fallbackDepth = -1;
    QString m_out;
    qint64 m_written = 0;
};

QString walkWholeDocument(const QString &documentXml, bool marks, QSet<QString> headingStyleIds)
{
    DocxDocumentWalker walker(marks, std::move(headingStyleIds), ImportText::kMaxImportTextLength);
    DocxXmlScanner<DocxDocumentWalker> scanner(walker);
    scanner.feed(documentXml.toUtf8(), true);
    return walker.result();
}

QuaZipFileInfo64 currentDocxEntryInfo(QuaZip &zip)
{
    QuaZipFileInfo64 info;
    if (!zip.getCurrentFileInfo(&info)) throwDocxStructure();
    if (qint64(info.uncompressedSize) < 0 || qint64(info.compressedSize) < 0) throwDocxStructure();
    if (qint64(info.uncompressedSize) > DocxFileTextExtractor::_entryCap(qint64(info.compressedSize)))
        throwDocxStructure();
    return info;
}

QSet<QString> docxHeadingStyleIds(const QList<_DocxStyleDefinition> &definitions);

// The heading style ids of the current entry (the styles), streamed through the styles
// walker as the document is: never held whole, never whole as UTF-16. Styles over their
// cap (kMaxStylesBytes, kMaxStyleDefinitions) or broken are left out, as broken XML is:
// the text is read all the same, without style-based headings.
QSet<QString> streamDocxStyles(QuaZip &zip);

// The current entry (the document) streamed through the walker.
QString streamDocxDocument(QuaZip &zip, bool marks, QSet<QString> headingStyleIds, qsizetype maxLength)
{
    const QuaZipFileInfo64 info = currentDocxEntryInfo(zip);
    const qint64 cap = DocxFileTextExtractor::_entryCap(qint64(info.compressedSize));
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly)) throwDocxStructure();

    DocxDocumentWalker walker(marks, std::move(headingStyleIds), maxLength);
    DocxXmlScanner<DocxDocumentWalker> scanner(walker);
    DocxUtf8Check utf8;
    QByteArray chunk(kDocxStreamChunk, Qt::Uninitialized);
    qint64 read = 0;
    while (true) {
        const qint64 got = file.read(chunk.data(), kDocxStreamChunk);
        if (got < 0 || file.getZipError() != UNZ_OK) throwDocxStructure();
        read += got;
        if (read > cap) throwDocxStructure();
        const QByteArrayView piece(chunk.constData(), got);
        if (!utf8.feed(piece)) throwDocxEncoding();
        if (got == 0) {
            if (!utf8.complete()) throwDocxEncoding();
            scanner.feed(piece, true);
            break;
        }
        scanner.feed(piece, false);
    }
    const int readError = file.getZipError();
    file.close();
    if (readError != UNZ_OK || file.getZipError() != UNZ_OK) throwDocxStructure();
    return walker.result();
}

// The package on `device` (open for reading, positioned anywhere).
QString extractDocxText(QIODevice &device, bool includeStructureMarkers, qsizetype maxLength)
{
    if (!device.seek(0)) throwDocxStructure();
    const QByteArray head = device.peek(4);
    if (head.size() < 4 || head.at(0) != 'P' || head.at(1) != 'K') throw FormatError(QStringLiteral("DOCX文件头无效"));
    QuaZip zip(&device);
    if (!zip.open(QuaZip::mdUnzip)) throwDocxStructure();
    if (!zip.setCurrentFile(kDocxContentTypesEntry, QuaZip::csSensitive))
        throw FormatError(QStringLiteral("DOCX内容类型缺失"));
    if (!zip.setCurrentFile(kDocxDocumentEntryName, QuaZip::csSensitive))
        throw FormatError(QStringLiteral("DOCX正文缺失"));

    // The styles come first: the document is read once, as it streams. (A name that is
    // not found leaves the package without a current entry.)
    QSet<QString> headingStyleIds;
    if (includeStructureMarkers) {
        if (zip.setCurrentFile(kDocxStylesEntry, QuaZip::csSensitive)) headingStyleIds = streamDocxStyles(zip);
        if (!zip.setCurrentFile(kDocxDocumentEntryName, QuaZip::csSensitive)) throwDocxStructure();
    }
    return streamDocxDocument(zip, includeStructureMarkers, std::move(headingStyleIds), maxLength);
}

QString extractDocxBytes(const QByteArray &bytes, bool includeStructureMarkers, qsizetype maxLength)
{
    if (bytes.size() < 4 || bytes.at(0) != 'P' || bytes.at(1) != 'K')
        throw FormatError(QStringLiteral("DOCX文件头无效"));
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) throwDocxStructure();
    return extractDocxText(buffer, includeStructureMarkers, maxLength);
}

} // namespace

qint64 DocxFileTextExtractor::_entryCap(qint64 compressedSize)
{
    const qint64 byRatio = compressedSize > kMaxEntryBytes / kMaxEntryRatio ? kMaxEntryBytes
                                                                             : compressedSize * kMaxEntryRatio;
    return std::min(kMaxEntryBytes, std::max(kEntryRatioFloor, byRatio));
}

QString DocxFileTextExtractor::extract(const QByteArray &bytes, bool includeStructureMarkers, qsizetype maxLength)
{
    try {
        return extractDocxBytes(bytes, includeStructureMarkers, maxLength);
    } catch (const FormatError &) {
        throw;
    } catch (...) {
        throwDocxStructure();
    }
}

std::optional<QString> DocxFileTextExtractor::extractFile(const QString &path, qint64 maxFileBytes,
                                                           bool includeStructureMarkers, qsizetype maxLength)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
    // Its size as it is opened: a file that grew past the cap since it was checked is
    // not read at all.
    if (file.size() > maxFileBytes) return std::nullopt;
    try {
        return extractDocxText(file, includeStructureMarkers, maxLength);
    } catch (const FormatError &) {
        throw;
    } catch (...) {
        throwDocxStructure();
    }
}

DocxFileTextExtractor::Failure DocxFileTextExtractor::failureOf(const FormatError &error)
{
    const QString &message = error.message();
    if (message == QStringLiteral("DOCX文件头无效") || message == QStringLiteral("DOCX内容类型缺失")
        || message == QStringLiteral("DOCX正文缺失"))
        return Failure::notWord;
    if (message == QString::fromUtf8(kTextTooLong)) return Failure::tooLong;
    return Failure::damaged;
}

QString DocxFileTextExtractor::failureText(Failure failure)
{
    switch (failure) {
    case Failure::notWord: return QStringLiteral("不是 Word 文档");
    case Failure::tooLong: return QStringLiteral("文件内容过长");
    case Failure::damaged: break;
    }
    return QStringLiteral("文件已损坏");
}

QString DocxTextUtil::extractImportText(const QString &documentXml, const std::optional<QString> &stylesXml)
{
    return walkWholeDocument(documentXml, true, _findHeadingStyleIds(stylesXml));
}

QString DocxTextUtil::extractDocumentText(const QString &documentXml)
{
    return walkWholeDocument(documentXml, false, {});
}

std::optional<qint64> DocxTextUtil::_parseLevel(const QString &value)
{
    return parseStrictDecimal(ImportText::trimmed(value));
}

bool DocxTextUtil::_looksLikeHeadingStyle(const QString &text)
{
    QString key;
    key.reserve(text.size());
    for (const QChar c : text.toLower())
        if (!ImportText::isWhiteSpace(c) && c != u'_' && c != u'-') key += c;
    static const QString kHeading = QStringLiteral("heading");
    static const QString kTitle = QStringLiteral("标题");
    static const QString kChineseDigits = QStringLiteral("一二三四五六七八九");
    if (key.startsWith(kHeading) && key.size() > kHeading.size()) {
        const QChar digit = key.at(kHeading.size());
        return digit >= u'1' && digit <= u'9';
    }
    if (key.startsWith(kTitle) && key.size() > kTitle.size()) {
        const QChar digit = key.at(kTitle.size());
        return (digit >= u'1' && digit <= u'9') || kChineseDigits.contains(digit);
    }
    return false;
}

namespace {

// The paragraph styles of a styles part as the scanner reads them.
class DocxStylesWalker {
public:
    QList<_DocxStyleDefinition> definitions;

    void startElement(QByteArrayView local, const DocxXmlTag &tag)
    {
        ++m_depth;
        if (docxNameIs(local, "style")) {
            OpenStyle style;
            style.depth = m_depth;
            style.id = tag.attribute("styleId");
            style.type = tag.attribute("type");
            m_open.append(std::move(style));
            return;
        }
        const bool isName = docxNameIs(local, "name"), isBasedOn = docxNameIs(local, "basedOn"),
                   isLevel = docxNameIs(local, "outlineLvl");
        if (m_open.isEmpty() || (!isName && !isBasedOn && !isLevel)) return;
        const std::optional<QString> value = tag.attribute("val");
        // The first such element inside each open style (styles do not nest in Word,
        // but nothing here depends on it).
        for (OpenStyle &style : m_open) {
            if (isName && !style.nameSeen) {
                style.nameSeen = true;
                style.definition.name = value;
            } else if (isBasedOn && !style.basedOnSeen) {
                style.basedOnSeen = true;
                style.definition.basedOn = value;
            } else if (isLevel && !style.levelSeen) {
                style.levelSeen = true;
                const std::optional<qint64> level = value ? DocxTextUtil::_parseLevel(*value) : std::nullopt;
                style.definition.hasOutlineLevel = level && *level >= 0 && *level <= 8;
            }
        }
    }

    void endElement()
    {
        if (!m_open.isEmpty() && m_open.last().depth == m_depth) {
            OpenStyle style = m_open.takeLast();
            const bool paragraphStyle = !style.type || *style.type == QLatin1String("paragraph");
            if (style.id && !style.id->isEmpty() && paragraphStyle) {
                style.definition.styleId = *style.id;
                const auto at = m_positions.constFind(*style.id);
                if (at != m_positions.cend()) {
                    definitions[at.value()] = std::move(style.definition);
                } else {
                    if (definitions.size() >= DocxFileTextExtractor::kMaxStyleDefinitions)
                        throw FormatError(QStringLiteral("DOCX样式过多"));
                    m_positions.insert(*style.id, definitions.size());
                    definitions.append(std::move(style.definition));
                }
            }
        }
        --m_depth;
    }

    bool wantsText() const { return false; }
    void text(QStringView) {}

private:
    struct OpenStyle {
        qint64 depth = 0;
        std::optional<QString> id;
        std::optional<QString> type;
        _DocxStyleDefinition definition;
        bool nameSeen = false;
        bool basedOnSeen = false;
        bool levelSeen = false;
    };
    QList<OpenStyle> m_open;
    QHash<QString, qsizetype> m_positions;
    qint64 m_depth = 0;
};

} // namespace

std::optional<QList<_DocxStyleDefinition>> DocxTextUtil::_styleDefinitions(const QString &stylesXml)
{
    DocxStylesWalker walker;
    try {
        DocxXmlScanner<DocxStylesWalker> scanner(walker);
        scanner.feed(stylesXml.toUtf8(), true);
    } catch (const FormatError &) {
        return std::nullopt;
    }
    return std::move(walker.definitions);
}

namespace {

QSet<QString> docxHeadingStyleIds(const QList<_DocxStyleDefinition> &definitions)
{
    QSet<QString> ids;
    for (const _DocxStyleDefinition &style : definitions)
        if (style.hasOutlineLevel || DocxTextUtil::_looksLikeHeadingStyle(style.styleId)
            || (style.name && DocxTextUtil::_looksLikeHeadingStyle(*style.name)))
            ids.insert(style.styleId);
    for (bool added = true; added;) {
        added = false;
        for (const _DocxStyleDefinition &style : definitions) {
            if (ids.contains(style.styleId) || !style.basedOn || !ids.contains(*style.basedOn)) continue;
            ids.insert(style.styleId);
            added = true;
        }
    }
    return ids;
}

QSet<QString> streamDocxStyles(QuaZip &zip)
{
    QuaZipFileInfo64 info;
    if (!zip.getCurrentFileInfo(&info)) throwDocxStructure();
    if (qint64(info.uncompressedSize) < 0 || qint64(info.compressedSize) < 0) throwDocxStructure();
    const qint64 cap = std::min(DocxFileTextExtractor::kMaxStylesBytes, DocxFileTextExtractor::_entryCap(qint64(info.compressedSize)));
    // Declared larger than any styles part: not read at all.
    if (qint64(info.uncompressedSize) > cap) return {};
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly)) throwDocxStructure();
    DocxStylesWalker walker;
    // Malformed UTF-8 is replaced, sequences cut between pieces kept whole. (A blank or
    // empty part fails the scanner: no root.)
    QStringDecoder decoder(QStringDecoder::Utf8);
    bool readable = true;
    QByteArray chunk(kDocxStreamChunk, Qt::Uninitialized);
    qint64 read = 0;
    try {
        DocxXmlScanner<DocxStylesWalker> scanner(walker);
        while (true) {
            const qint64 got = file.read(chunk.data(), kDocxStreamChunk);
            if (got < 0 || file.getZipError() != UNZ_OK) throwDocxStructure();
            read += got;
            if (read > cap) {
                readable = false;
                break;
            }
            const QString piece = decoder.decode(QByteArrayView(chunk.constData(), got));
            scanner.feed(piece.toUtf8(), got == 0);
            if (got == 0) break;
        }
    } catch (const FormatError &) {
        // Broken XML or too many styles: no heading styles (a damaged package still
        // fails below, as its check sum is read).
        readable = false;
    }
    const int readError = file.getZipError();
    file.close();
    if (readError != UNZ_OK || (read <= cap && file.getZipError() != UNZ_OK)) throwDocxStructure();
    if (!readable) return {};
    return docxHeadingStyleIds(walker.definitions);
}

} // namespace

QSet<QString> DocxTextUtil::_findHeadingStyleIds(const std::optional<QString> &stylesXml)
{
    if (!stylesXml || ImportText::isBlank(*stylesXml)) return {};
    const std::optional<QList<_DocxStyleDefinition>> definitions = _styleDefinitions(*stylesXml);
    if (!definitions) return {};
    return docxHeadingStyleIds(*definitions);
}
