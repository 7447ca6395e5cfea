#pragma once

// The rules every import goes through besides its own parser:
// - the raw text before the format is told and parsed (line ends, a byte-order mark,
//   blank lines in front of a format's marker line);
// - the import data just before it is written: archives pass their validator; the
//   other formats get defaults for blank titles and impossible numbers, and every text
//   field is checked against its visible-length and storage limits.
// A text over a limit is refused, never cut: a FormatError whose message ends
// "原文未被截断" stops the import before anything is written.

#include "entity/book_archive/book_import_data.h"

#include <QString>

#include <optional>

struct BookImportPreparation {
    BookImportData data;
    // Over-long titles moved into the body: always 0, such titles are refused.
    qint64 movedTitleCount = 0;
};

class BookImportNormalizer {
public:
    static constexpr const char *kArchiveMarker = "###VREK-BOOK-ARCHIVE###";
    static constexpr const char *kLegacyMarker = "###书籍信息###";

    // Line ends made LF and a leading U+FEFF dropped; blank lines and indentation in
    // front of a format's marker line removed, anywhere else kept as content.
    static QString normalizeContent(const QString &text);

    // The data as it is written. The records are copies: the caller's data is never
    // changed. Raises FormatError naming the first limit that is broken.
    static BookImportPreparation prepareForWrite(const BookImportData &data);

    // The catalogue's check of one imported chapter's title: false when it fits (the
    // title is never moved or changed), else the FormatError of the limit 255.
    static bool normalizeChapterTitle(const ChapterEntity &chapter);

    // The text unchanged when it passes BusinessText::validate, else the FormatError
    // "导入文本超过<maxVisible>个可见字符或存储容量，原文未被截断".
    static QString _checkedText(const QString &text, int maxVisible, const std::optional<QString> &storageKey = {});
    // Phrases trimmed, empty ones dropped, each checked; joined with ";".
    static QString _normalizeQuickInput(const QString &text);

    static void _normalizeLooseBookStructure(BookEntity &book);
    static void _normalizeBookFields(BookEntity &book);
    static void _normalizeBookChapterTitles(const BookEntity &book);
    static BookArchiveCharacterData _normalizeLooseCharacterData(const BookArchiveCharacterData &data,
                                                                 qsizetype outlineCount);
    static QList<core::Json> _normalizeAliases(const QList<core::Json> &aliases);
    static QList<core::Json> _normalizeAttributes(const QList<core::Json> &attributes);
};
