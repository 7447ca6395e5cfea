#pragma once

// A named group of character cards. Groups have no trash.

#include "core/json/json_fields.h"

#include <QString>

struct BookCharacterGroupEntity {
    static constexpr const char *jsonTypeName = "BookCharacterGroupEntity";

    QString id;
    qint64 userId = 0; // the owner; exchanged with the service only, never stored
    QString bookId;
    QString name;
    qint64 sort = 0;
    qint64 usn = 0;
    qint64 dirty = 0;
    qint64 expunged = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    qint64 deletedAt = 0;

    bool isSynced() const { return usn != 0; }

    static const core::JsonFields<BookCharacterGroupEntity> &jsonFields();
    static BookCharacterGroupEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};
