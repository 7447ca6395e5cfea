#pragma once

// A foreshadow with its plant and payoff anchors. Status: 0 待埋下, 1 待回收, 2 已回收.

#include "core/json/json_fields.h"

#include <QString>

struct BookForeshadowEntity {
    static constexpr const char *jsonTypeName = "BookForeshadowEntity";

    QString id;
    QString bookId;
    QString title;
    QString note;
    qint64 status = 0;
    QString plantChapterId;
    QString plantText;
    qint64 plantOffsetHint = -1;
    QString plantPrefix;
    QString plantSuffix;
    QString payoffChapterId;
    QString payoffText;
    qint64 payoffOffsetHint = -1;
    QString payoffPrefix;
    QString payoffSuffix;
    qint64 completedAt = 0;
    qint64 usn = 0;
    qint64 dirty = 0;
    qint64 expunged = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    qint64 deletedAt = 0;

    bool isSynced() const { return usn != 0; }

    static const core::JsonFields<BookForeshadowEntity> &jsonFields();
    static BookForeshadowEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};
