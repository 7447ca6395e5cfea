#pragma once

// A character card of a book.

#include "core/json/json_fields.h"

#include <QString>

struct BookCharacterEntity {
    static constexpr const char *jsonTypeName = "BookCharacterEntity";

    QString id;
    QString bookId;
    QString groupId;
    QString name;
    QString aliasesJson;
    QString summary;
    QString tagsJson;
    QString attributesJson;
    QString outlineChapterId;
    QString highlightColor;
    qint64 sort = 0;
    qint64 usn = 0;
    qint64 dirty = 0;
    qint64 expunged = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    qint64 deletedAt = 0;

    // Computed by the table's reads; never stored.
    qint64 mentionCount = 0;
    qint64 chapterCount = 0;
    qint64 characterScanStatus = 2;

    bool isSynced() const { return usn != 0; }

    static const core::JsonFields<BookCharacterEntity> &jsonFields();
    static BookCharacterEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};
