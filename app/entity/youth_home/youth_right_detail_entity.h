#pragma once

// One right in full: the list entry's keys, then the detail's.

#include "core/json/json_fields.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct YouthRightDetailEntity {
    static constexpr const char *jsonTypeName = "YouthRightDetailEntity";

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
    QString notice;
    QString benefit;
    QString boundAccount;
    QString venueAddress;
    bool credentialAvailable = false;
    QString unavailableReason;
    bool nonTransferable = true;

    static const core::JsonFields<YouthRightDetailEntity> &jsonFields();
    // Throws core::JsonListError for a list that is not an array or holds a null or an
    // element that does not convert.
    static YouthRightDetailEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const YouthRightDetailEntity &other) const = default;
};
