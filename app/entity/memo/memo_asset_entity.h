#pragma once

// An image inserted into a memo note: the local file, its storage key once uploaded, its
// description and upload state (0 local only, 1 uploaded and confirmed, 2 erased).

#include "core/json/json_fields.h"

#include <QString>

struct MemoAssetEntity {
    static constexpr const char *jsonTypeName = "MemoAssetEntity";

    // Must be set before the record is written to JSON or stored (an empty id throws).
    QString id;
    qint64 userId = 0; // the owner as the service sends it; never stored
    QString noteId;
    QString qiniuKey;
    // Where this machine keeps the file, relative to the application support directory
    // ("memo/<noteId>/<assetId>.<ext>"). Read from JSON, never written to it: the path
    // is this machine's. Trust it only through MemoAssetPaths.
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

    // The 16 keys the service exchanges (no "localPath").
    static const core::JsonFields<MemoAssetEntity> &jsonFields();
    static MemoAssetEntity fromJson(const core::Json &map);
    // Throws JsonRequiredFieldError without an id.
    core::Json toJson() const;
};
