#pragma once

// A stored mind map of a book; documentJson is the whole document as JSON text.

#include "core/json/json_fields.h"

#include <QString>

struct BookMindMapEntity {
    static constexpr const char *jsonTypeName = "BookMindMapEntity";

    QString id;
    QString bookId;
    QString title;
    QString documentJson;
    qint64 sort = 0;
    qint64 usn = 0;
    qint64 dirty = 0;
    qint64 expunged = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    qint64 deletedAt = 0;

    qint64 userId = 0; // in memory only

    bool isSynced() const { return usn != 0; }
    bool isDeleted() const { return deletedAt != 0; }

    static const core::JsonFields<BookMindMapEntity> &jsonFields();
    static BookMindMapEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};
