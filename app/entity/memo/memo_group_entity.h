#pragma once

// A named group of memo notes. Groups have no trash.

#include "core/json/json_fields.h"

#include <QString>

struct MemoGroupEntity {
    static constexpr const char *jsonTypeName = "MemoGroupEntity";

    // Must be set before the record is written to JSON or stored (an empty id throws).
    QString id;
    qint64 userId = 0; // the owner as the service sends it; never stored
    QString name;
    qint64 sort = 0;
    qint64 usn = 0;
    qint64 dirty = 0;
    qint64 expunged = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    qint64 deletedAt = 0;

    // In memory only: the live, visible notes of the group, counted by the memo page.
    qint64 noteCount = 0;

    bool isSynced() const { return usn != 0; }

    static const core::JsonFields<MemoGroupEntity> &jsonFields();
    static MemoGroupEntity fromJson(const core::Json &map);
    // The 10 keys the service exchanges; throws JsonRequiredFieldError without an id.
    core::Json toJson() const;
};
