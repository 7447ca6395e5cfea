/*
 * Translates import formats to fixed names and back by searching one shared table, so both
 * directions agree. A format without a row gives an empty text, and a name must match exactly,
 * including case, or the result is nullopt.
 */
#include "entity/book_archive/book_import_data.h"

namespace {

struct BookImportFormatNameEntry {
    BookImportFormat format;
    const char *name;
};

constexpr BookImportFormatNameEntry kBookImportFormatNames[] = {
    {BookImportFormat::archiveV1, "archiveV1"},
    {BookImportFormat::legacyDedicatedText, "legacyDedicatedText"},
    {BookImportFormat::commonText, "commonText"},
};

} // namespace

QString bookImportFormatName(BookImportFormat format)
{
    for (const BookImportFormatNameEntry &entry : kBookImportFormatNames)
        if (entry.format == format) return QString::fromLatin1(entry.name);
    return {};
}

std::optional<BookImportFormat> bookImportFormatNamed(const QString &name)
{
    for (const BookImportFormatNameEntry &entry : kBookImportFormatNames)
        if (name == QLatin1String(entry.name)) return entry.format;
    return std::nullopt;
}
