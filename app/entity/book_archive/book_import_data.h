#pragma once

// What every import format turns a file into before anything is written: the new book
// with its outlines, chapters and volumes (ids already made, database fields left for
// the writer), and the extra sections only an archive carries.

#include "entity/book/book_entity.h"
#include "entity/book_archive/book_archive_data.h"

#include <QString>

#include <optional>

// In this order: the book archive, the older sectioned export text, any other text.
enum class BookImportFormat { archiveV1, legacyDedicatedText, commonText };

// "archiveV1", "legacyDedicatedText", "commonText": how a format crosses into a worker.
QString bookImportFormatName(BookImportFormat format);
// The format of that name; none for any other text.
std::optional<BookImportFormat> bookImportFormatNamed(const QString &name);

struct BookImportData {
    BookImportFormat format = BookImportFormat::commonText;
    // Its outline list, chapter list (outside volumes) and volume list (each with its
    // chapters) filled.
    BookEntity book;
    std::optional<BookArchiveCharacterData> characterData;
    std::optional<BookArchiveForeshadowData> foreshadowData;
    std::optional<BookArchiveMindMapData> mindMapData;
};
