#pragma once

// A memo note. Notes belong to the account, not to a book.
//
// The body (`contentDelta`) is the rich-text document's operation list as JSON text; an
// image the note owns is the block embed {"insert":{"image":"memo-image://<assetId>"}}.
// `plainText` is the same body as text, each image written "[图片]", for list previews
// and the search pre-filter.

#include "core/json/json_fields.h"

#include <QString>

struct MemoNoteEntity {
    static constexpr const char *jsonTypeName = "MemoNoteEntity";
    // At most this many UTF-16 units of the text stand in for a blank title.
    static constexpr qsizetype kDisplayTitleLength = 24;

    // Must be set before the record is written to JSON or stored (an empty id throws).
    QString id;
    qint64 userId = 0; // the owner as the service sends it; never stored
    QString groupId;   // empty: ungrouped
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

    // Local only, read from the visibility columns a query joins; never written.
    bool visibilityHidden = false;  // exactly the number 1 in "visibilityHidden"
    QString visibilitySyncError;    // "visibilitySyncError" when it is text

    bool isSynced() const { return usn != 0; }
    bool isPinned() const { return pinnedAt > 0; }
    bool isDeleted() const { return deletedAt != 0; }
    // The trimmed title; for a blank one the first 24 units of the trimmed text (never
    // half of a surrogate pair), or "无标题" when that is empty too.
    QString displayTitle() const;

    static const core::JsonFields<MemoNoteEntity> &jsonFields();
    static MemoNoteEntity fromJson(const core::Json &map);
    // The 13 keys the service exchanges; throws JsonRequiredFieldError without an id.
    core::Json toJson() const;
};
