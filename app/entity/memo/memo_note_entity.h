#pragma once

// A memo note. Notes belong to the account, not to a book.

#include "core/json/json_fields.h"

#include <QString>

struct MemoNoteEntity {
    static constexpr const char *jsonTypeName = "MemoNoteEntity";

    QString id;
    QString groupId;
    QString title;
    QString contentDelta;
    QString plainText;
    qint64 pinnedAt = 0;
    qint64 usn = 0;
    qint64 dirty = 0;
    qint64 expunged = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    qint64 deletedAt = 0;

    // In memory only: not stored, not written to JSON.
    qint64 userId = 0;
    bool isHidden = false;          // result column visibilityHidden = 1
    QString visibilitySyncError;    // result column visibilitySyncError

    bool isSynced() const { return usn != 0; }

    static const core::JsonFields<MemoNoteEntity> &jsonFields();
    static MemoNoteEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};
