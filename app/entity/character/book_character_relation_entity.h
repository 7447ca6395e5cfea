#pragma once

// A labelled relation between two characters of a book.

#include "core/json/json_fields.h"

#include <QString>

struct BookCharacterRelationEntity {
    static constexpr const char *jsonTypeName = "BookCharacterRelationEntity";

    QString id;
    qint64 userId = 0; // the owner; exchanged with the service only, never stored
    QString bookId;
    QString characterAId;
    QString characterBId;
    QString aToBLabel;
    QString bToALabel;
    QString description;
    QString color;
    qint64 usn = 0;
    qint64 dirty = 0;
    qint64 expunged = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    qint64 deletedAt = 0;

    bool isSynced() const { return usn != 0; }
    bool isDeleted() const { return deletedAt != 0; }
    bool isExpunged() const { return expunged == 1; }

    static const core::JsonFields<BookCharacterRelationEntity> &jsonFields();
    static BookCharacterRelationEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};
