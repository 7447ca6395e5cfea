#pragma once

// One hidden flag of a book, a bookshelf group or a memo note: a row of the table
// content_visibility, and the setting as the service sends and takes it.
//
// Read from a row or from JSON by key name; a missing, null or unconvertible key keeps
// the field's default, and a "syncError" key is accepted and dropped (the refusal word
// stays in the table only). The JSON form is targetType, targetId, hidden, usn,
// updatedAt, expunged, in that order: `dirty` and `localRevision` never leave the
// device.

#include "core/json/json_fields.h"

#include <QString>

struct ContentVisibilityEntity {
    static constexpr const char *jsonTypeName = "ContentVisibilityEntity";

    QString targetType; // "book", "book_group" or "memo_note"
    QString targetId;
    qint64 hidden = 0;   // 1 hidden, 0 shown
    qint64 usn = 0;      // the service's sequence number of this setting; 0 never synced
    qint64 updatedAt = 0;
    qint64 expunged = 0; // 1: void, its target is gone; such a setting hides nothing
    qint64 dirty = 0;    // 0 in step, 1 waiting for upload, 2 blocked (refused or in conflict)
    qint64 localRevision = 0;

    // Every key a row carries (the JSON keys, then the local ones).
    static const core::JsonFields<ContentVisibilityEntity> &jsonFields();
    static ContentVisibilityEntity fromJson(const core::Json &map);
    core::Json toJson() const;

    bool operator==(const ContentVisibilityEntity &other) const = default;
};
