#pragma once

// An image inserted into a memo note: the local file, its storage key once uploaded, its description and upload state (1 uploaded, 2 erased).

#include "core/json/json_fields.h"

#include <QString>

struct MemoAssetEntity {
    static constexpr const char *jsonTypeName = "MemoAssetEntity";

    QString id;
    QString noteId;
    QString qiniuKey;
    QString localPath;
    QString mimeType;
    qint64 sizeBytes = 0;
    QString sha256;
    qint64 width = 0;
    qint64 height = 0;
    qint64 status = 0;
    qint64 usn = 0;
    qint64 dirty = 0;
    qint64 expunged = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    qint64 deletedAt = 0;

    bool isSynced() const { return usn != 0; }

    static const core::JsonFields<MemoAssetEntity> &jsonFields();
    static MemoAssetEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};
