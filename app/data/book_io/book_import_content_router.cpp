/*
 * Routes normalised text to one of three parsers, with a marker counting only at the very start of
 * that text. Detection and parsing are separate: parse follows the format it is given and does not
 * look for the marker again.
 */
#include "data/book_io/book_import_content_router.h"

#include "utils/book_io/book_archive_import_parser.h"
#include "utils/book_io/book_import_normalizer.h"
#include "utils/book_io/common_book_text_codec.h"
#include "utils/book_io/legacy_book_import_parser.h"
#include "utils/format_error.h"

BookImportFormat BookImportContentRouter::detectFormat(const QString &text)
{
    const QString normalized = BookImportNormalizer::normalizeContent(text);
    if (normalized.startsWith(QString::fromUtf8(BookImportNormalizer::kArchiveMarker))) return BookImportFormat::archiveV1;
    if (normalized.startsWith(QString::fromUtf8(BookImportNormalizer::kLegacyMarker)))
        return BookImportFormat::legacyDedicatedText;
    return BookImportFormat::commonText;
}

std::optional<BookImportData> BookImportContentRouter::parse(const QString &text, BookImportFormat format)
{
    const QString normalized = BookImportNormalizer::normalizeContent(text);
    // Tested before the switch, so that none from the archive parser can only mean a missing
    // archive body, which is an error and not an empty import.
    if (normalized.isEmpty()) return std::nullopt;
    switch (format) {
    case BookImportFormat::archiveV1: {
        std::optional<BookImportData> data = BookArchiveImportParser::parse(normalized);
        if (!data) throw FormatError(QStringLiteral("书籍归档主体缺失"));
        return data;
    }
    case BookImportFormat::legacyDedicatedText: {
        BookImportData data;
        data.format = BookImportFormat::legacyDedicatedText;
        // Only the book is taken from the legacy parser's result; no character, foreshadow or mind
        // map data is set here, so the writer finds no such section to store.
        data.book = LegacyBookImportParser::parse(normalized).book;
        return data;
    }
    case BookImportFormat::commonText:
        break;
    }
    BookImportData data;
    data.format = BookImportFormat::commonText;
    data.book = CommonBookTextCodec::decode(normalized);
    return data;
}

std::optional<BookImportData> _parseImportBookContentInBackground(const QHash<QString, QString> &message)
{
    const BookImportFormat format =
        bookImportFormatNamed(message.value(QStringLiteral("format"))).value_or(BookImportFormat::commonText);
    return BookImportContentRouter::parse(message.value(QStringLiteral("content")), format);
}
