#pragma once

// The checks an archive's import data passes before anything of it is written: every
// field against its length and storage limits, every count, sort and type, every
// reference between the records and the nesting of the mind maps. The first rule that
// fails raises a FormatError with its message; nothing is changed and no state is kept.

#include "entity/book_archive/book_import_data.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

struct BookArchiveTextRule {
    bool allowEmpty = true;
    // The storage limits of that column; none: the general limits.
    std::optional<QString> storageKey;
    // Measured in UTF-16 code units and without the storage check (ids, colours,
    // snapshots); others in visible characters.
    bool technical = false;
};

class BookArchiveImportValidator {
public:
    static void validate(const BookImportData &data);

    static void _validateText(const QString &text, const QString &label, int limit, const BookArchiveTextRule &rule = {});
    static void _validateQuickInput(const QString &text);
    static void _validateChapter(const ChapterEntity &chapter, bool outline);
    static void _validateSort(qint64 value, const QString &label);
    static void _validateCharacters(const BookArchiveCharacterData &section, qsizetype outlineCount);
    static void _validateForeshadows(const BookArchiveForeshadowData &section, const QSet<QString> &chapterRefs);
    static void _validateForeshadowAnchor(const QString &reference, const QSet<QString> &chapterRefs,
                                          const QString &label, qint64 offsetHint, const QString &prefix,
                                          const QString &suffix, const QString &text);
    static void _validateMindMaps(const BookArchiveMindMapData &section, const QSet<QString> &chapterRefs,
                                  const QSet<QString> &outlineRefs);

    // "c<i>" for the chapters outside volumes and "v<j>c<k>" for those of the volumes,
    // each to the chapter's id (positions from 0).
    static QHash<QString, QString> _chapterReferenceIds(const BookEntity &book);
    // "o<i>" for the outlines, each to the outline's id.
    static QHash<QString, QString> _outlineReferenceIds(const BookEntity &book);
};
