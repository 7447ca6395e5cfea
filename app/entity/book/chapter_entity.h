#pragma once

// A chapter or an outline of a book (outlines have a type above 0).

#include "core/json/json_fields.h"

#include <QString>

#include <memory>
#include <optional>

struct ChapterEntity {
    static constexpr const char *jsonTypeName = "ChapterEntity";

    core::Required<QString> id;
    qint64 userId = 0;
    core::Required<QString> bookId;
    QString volumeId;               // empty: outside any volume, and for outlines
    core::Required<QString> title;
    QString content;                // empty when a list query skipped the texts
    qint64 lastInputPosition = -1;  // caret offset of the last input; -1 when none
    qint64 wordCount = 0;
    qint64 type = 0;                // 0 a chapter; above 0 an outline
    qint64 sort = 0;
    qint64 usn = 0;
    qint64 conflict = 0;            // 1 while a server copy waits for the author's decision
    qint64 dirty = 0;
    qint64 expunged = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    qint64 deletedAt = 0;

    // In memory only; never stored or written to JSON.
    bool isSelected = false;
    std::optional<quint64> key;

    bool isSynced() const { return usn != 0; }
    bool isConflict() const { return conflict == 1; }
    // Equal in every stored field except userId; a missing other is never equal.
    bool isEqualTo(const ChapterEntity *other) const;
    bool isEqualTo(const ChapterEntity &other) const { return isEqualTo(&other); }

    static const core::JsonFields<ChapterEntity> &jsonFields();
    static ChapterEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};

using ChapterEntityPtr = std::shared_ptr<ChapterEntity>;
