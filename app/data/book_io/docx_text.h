#pragma once

// The text of a Word document (.docx): one line per paragraph (paragraphs of table
// cells and text boxes included, in the order they start), tabs and line breaks kept.
// For the book import every heading paragraph (an outline level 0 to 8, or a heading
// style, or a style based on one through any number of steps) carries the explicit
// heading mark U+E000 "VREK-HEADING" U+E001 in front; the chapter import asks for the
// text without marks. Pure and stateless: both run in workers.
//
// The document is read as a stream (DocxXmlScanner: element and attribute prefixes
// stripped, only wanted text decoded), never as a tree: memory follows the text it
// gives, not the XML, and a 150 MB document reads in about a second. Each entry of the
// package is inflated under a cap (kMaxEntryBytes, and at most kMaxEntryRatio times its
// compressed size beyond kEntryRatioFloor), so a small package that inflates far is
// refused ("DOCX文件结构无效") before it costs memory. A document type declaration is
// refused, so no entity is ever expanded (no "billion laughs").

#include "utils/book_io/import_text.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class FormatError;

// One paragraph style of "word/styles.xml".
struct _DocxStyleDefinition {
    QString styleId;
    std::optional<QString> name;
    std::optional<QString> basedOn;
    // The style sets an outline level from 0 to 8.
    bool hasOutlineLevel = false;
};

class DocxFileTextExtractor {
public:
    // Inflated bytes one entry may have at most (the document of a 20 MiB Word file is
    // some 150 MB).
    static constexpr qint64 kMaxEntryBytes = qint64(256) << 20;
    // Beyond kEntryRatioFloor inflated bytes, an entry may inflate to at most this many
    // times its compressed size: Word's XML compresses some 5 to 20 times, an inflation
    // bomb a thousand.
    static constexpr qint64 kMaxEntryRatio = 400;
    static constexpr qint64 kEntryRatioFloor = qint64(4) << 20;

    // The styles part is read as a stream under caps of its own (Word writes some tens
    // of kilobytes and a few hundred styles): over either, or broken, the document is
    // read without style-based headings.
    static constexpr qint64 kMaxStylesBytes = qint64(4) << 20;
    static constexpr qsizetype kMaxStyleDefinitions = 10'000;

    static constexpr const char *kTextTooLong = "DOCX内容过长";

    // The document's text. Raises FormatError: "DOCX文件头无效" (not "PK" or under 4
    // bytes), "DOCX内容类型缺失" (no "[Content_Types].xml"), "DOCX正文缺失" (no
    // "word/document.xml"), "DOCX正文编码无效" (the document is not UTF-8), a message
    // beginning "DOCX正文XML无效" (the XML scanner's fault), "DOCX内容过长" as soon as
    // the text passes `maxLength` code units (the text is never built beyond it), and
    // "DOCX文件结构无效" for a damaged package, an entry over its cap and any other fault.
    // Every message begins with "DOCX".
    static QString extract(const QByteArray &bytes, bool includeStructureMarkers = false,
                           qsizetype maxLength = ImportText::kMaxImportTextLength);
    // The same for the file at `path`, read where it lies (the package is never copied
    // into memory): only its text grows in memory. None when the file holds more than
    // `maxFileBytes` as it is opened; std::runtime_error when it cannot be opened.
    static std::optional<QString> extractFile(const QString &path, qint64 maxFileBytes, bool includeStructureMarkers = false,
                                              qsizetype maxLength = ImportText::kMaxImportTextLength);

    // Why a Word file gave no text, as the author is told: not a Word document at all
    // (no ZIP, or a ZIP without a Word document in it), a text over the limit, or a
    // damaged document (everything else).
    enum class Failure { notWord, tooLong, damaged };
    static Failure failureOf(const FormatError &error);
    // "不是 Word 文档", "文件内容过长" or "文件已损坏".
    static QString failureText(Failure failure);

    // The inflated size an entry of `compressedSize` bytes may reach.
    static qint64 _entryCap(qint64 compressedSize);
};

class DocxTextUtil {
public:
    static constexpr const char *kMalformedXml = "DOCX正文XML无效";

    // The text with heading marks; `stylesXml` (absent, blank or broken: no heading
    // styles) adds the style-based headings.
    static QString extractImportText(const QString &documentXml, const std::optional<QString> &stylesXml = {});
    // The text without marks.
    static QString extractDocumentText(const QString &documentXml);

    // The heading style ids of a styles part: styles with an outline level or a
    // heading-like id or name, then every style based on one of them, repeatedly.
    static QSet<QString> _findHeadingStyleIds(const std::optional<QString> &stylesXml);
    // The paragraph styles of a styles part in document order (a later style with the
    // same id takes the earlier one's place); none for broken XML.
    static std::optional<QList<_DocxStyleDefinition>> _styleDefinitions(const QString &stylesXml);
    // "Heading 1", "heading_2", "标题 3", "标题一" …: lower case without white space, "_"
    // and "-", it begins with "heading" and a digit 1 to 9, or "标题" and 1 to 9 or 一 to 九.
    static bool _looksLikeHeadingStyle(const QString &text);
    // An outline level value (an integer; 0 to 8 makes a heading).
    static std::optional<qint64> _parseLevel(const QString &value);
};
