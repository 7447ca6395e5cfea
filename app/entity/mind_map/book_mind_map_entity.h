#pragma once

// A stored mind map of a book; documentJson is the whole document as JSON text. Its JSON
// form has twelve keys, "userId" second; the table stores every field but userId, which
// only records going to or coming from the server carry.

#include "core/json/json_fields.h"

#include <QString>

struct BookMindMapEntity {
    static constexpr const char *jsonTypeName = "BookMindMapEntity";

    QString id;
    qint64 userId = 0;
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

    bool isSynced() const { return usn != 0; }
    bool isDeleted() const { return deletedAt != 0; }

    static const core::JsonFields<BookMindMapEntity> &jsonFields();
    static BookMindMapEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};
