#pragma once

// An archive's text as import data: the payload decoded (container and payload rules
// of the archive format), then a new book built from it with fresh ids for the book,
// its outlines, chapters and volumes. The three sections stay as the archive holds
// them; the writer resolves their references.

#include "entity/book_archive/book_import_data.h"

#include <QString>

#include <optional>

class BookArchiveImportParser {
public:
    // None when the text holds no archive; a damaged archive raises its FormatError.
    static std::optional<BookImportData> parse(const QString &text);

    static BookEntity _createBook(const BookArchiveData &payload);
};
