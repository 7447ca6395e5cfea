#pragma once

// A foreshadow with its plant and payoff anchors. Status: 0 待埋下, 1 待回收, 2 已回收.

#include "core/json/json_fields.h"

#include <QString>

struct BookForeshadowEntity {
    static constexpr const char *jsonTypeName = "BookForeshadowEntity";

    QString id;
    qint64 userId = 0; // the owner; exchanged with the service only, never stored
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

    // "待回收" for 1, "已回收" for 2, "待埋下" for anything else.
    QString statusLabel() const;
    // The trimmed title, else the trimmed note.
    QString displayTitle() const;
    bool hasPlantAnchor() const { return !plantChapterId.isEmpty() && !plantText.isEmpty(); }
    bool hasPayoffAnchor() const { return !payoffChapterId.isEmpty() && !payoffText.isEmpty(); }
    // Any plant (payoff) field holds something, a recorded offset of 0 included.
    bool hasPlantData() const;
    bool hasPayoffData() const;
    // Moves to `newStatus`: 2 stamps completedAt with `now` and keeps both anchors; 0
    // clears both anchors; any other status clears the payoff anchor. completedAt is
    // 0 except at status 2. An unchanged status changes nothing. dirty and updatedAt
    // are the mapper's to set.
    void changeStatus(qint64 newStatus, qint64 now);

    static const core::JsonFields<BookForeshadowEntity> &jsonFields();
    static BookForeshadowEntity fromJson(const core::Json &map);
    core::Json toJson() const;

private:
    void clearPlantData();
    void clearPayoffData();
};

// Which anchor of a foreshadow: where it is planted ("埋下位置") or paid off ("回收位置").
enum class ForeshadowAnchorType { plant, payoff };
