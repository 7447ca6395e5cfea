#pragma once

// One entry of the user's rights list. Without a rightId a registration has not produced a right yet.

#include "core/json/json_fields.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct YouthRightItemEntity {
    static constexpr const char *jsonTypeName = "YouthRightItemEntity";

    std::optional<qint64> rightId;
    std::optional<qint64> registrationId;
    QString businessNo;
    QString contentType;
    QString contentTypeText;
    qint64 contentId = 0;
    QString contentTitle;
    qint64 venueId = 0;
    QString venueName;
    QString operatorName;
    QString acquisitionType;
    qint64 pointsCost = 0;
    QString status;
    QString statusText;
    QString reason;
    bool pointsRefunded = false;
    std::optional<QDateTime> currentStartAt;
    std::optional<QDateTime> currentEndAt;
    std::optional<QDateTime> submittedAt;
    std::optional<QDateTime> usedAt;
    std::optional<QDateTime> createdAt;

    static const core::JsonFields<YouthRightItemEntity> &jsonFields();
    // Throws core::JsonListError for a list that is not an array or holds a null or an
    // element that does not convert.
    static YouthRightItemEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const YouthRightItemEntity &other) const = default;
};
