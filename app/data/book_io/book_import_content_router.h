#pragma once

// An imported book's text to its format and its import data: the archive, the older
// sectioned text, or any other text (the general plain-text reader). Pure: it runs in
// the import's parse worker.

#include "entity/book_archive/book_import_data.h"

#include <QHash>
#include <QString>

#include <optional>

class BookImportContentRouter {
public:
    // The format the text (normalised first) opens with: the archive's marker line,
    // the sectioned text's "###书籍信息###", or neither.
    static BookImportFormat detectFormat(const QString &text);
    // The import data of the text (normalised again) read as `format`; none for an
    // empty text. An archive that `BookArchiveImportParser` does not find raises
    // FormatError "书籍归档主体缺失"; its other faults pass on.
    static std::optional<BookImportData> parse(const QString &text, BookImportFormat format);
};

// The parse worker's entry: {"content": the normalised text, "format": the format's
// name} in, the import data (or none) out. An unknown name reads as plain text.
std::optional<BookImportData> _parseImportBookContentInBackground(const QHash<QString, QString> &message);
