#pragma once

// A bookshelf group. Groups have no trash and so no deletedAt.

#include "entity/book/book_entity.h"

struct GroupEntity {
    static constexpr const char *jsonTypeName = "GroupEntity";

    // Read only by fromJson.
    bool visibilityHidden = false;
    QString visibilitySyncError;

    core::Required<QString> id;
    qint64 userId = 0;
    core::Required<QString> name;
    qint64 sort = 0; // shares one order with the ungrouped books
    qint64 usn = 0;
    qint64 dirty = 0;
    qint64 expunged = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    // In memory only.
    QList<BookEntityPtr> bookList;

    bool isDirty() const { return dirty == 1; }
    bool isExpunged() const { return expunged == 1; }
    bool isSynced() const { return usn != 0; }
    QString visibilityLabel() const { return visibilityHidden ? QStringLiteral("已隐藏") : QString(); }

    static const core::JsonFields<GroupEntity> &jsonFields();
    static GroupEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};

using GroupEntityPtr = std::shared_ptr<GroupEntity>;
