#pragma once

// A named group of memo notes. Groups have no trash.

#include "core/json/json_fields.h"

#include <QString>

struct MemoGroupEntity {
    static constexpr const char *jsonTypeName = "MemoGroupEntity";

    QString id;
    QString name;
    qint64 sort = 0;
    qint64 usn = 0;
    qint64 dirty = 0;
    qint64 expunged = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    qint64 deletedAt = 0;

    bool isSynced() const { return usn != 0; }

    static const core::JsonFields<MemoGroupEntity> &jsonFields();
    static MemoGroupEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};
