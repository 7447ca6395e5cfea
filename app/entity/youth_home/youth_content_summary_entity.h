#pragma once

// One content (service item, voucher or activity) in a list.

#include "core/json/json_fields.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct YouthContentSummaryEntity {
    static constexpr const char *jsonTypeName = "YouthContentSummaryEntity";

    qint64 id = 0;
    QString contentNo;
    QString contentType;
    QString contentTypeText;
    QString title;
    QString coverResourceKey;
    qint64 operatorId = 0;
    QString operatorName;
    bool official = false;
    qint64 venueId = 0;
    QString venueName;
    QString venueTypeName;
    QString cityName;
    QString districtName;
    QString address;
    QString acquisitionType;
    std::optional<qint64> pointsValue;
    qint64 totalQuota = 0;
    qint64 occupiedQuota = 0;
    qint64 remainingQuota = 0;
    bool recommended = false;
    std::optional<qint64> recommendationSort;
    QString effectiveStatus;
    QString effectiveStatusText;
    bool canAcquire = false;
    QString unavailableReason;
    std::optional<QDateTime> availableStartAt;
    std::optional<QDateTime> availableEndAt;
    std::optional<QDateTime> signupStartAt;
    std::optional<QDateTime> signupEndAt;
    std::optional<QDateTime> eventStartAt;
    std::optional<QDateTime> eventEndAt;

    static const core::JsonFields<YouthContentSummaryEntity> &jsonFields();
    // Throws core::JsonListError for a list that is not an array or holds a null or an
    // element that does not convert.
    static YouthContentSummaryEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const YouthContentSummaryEntity &other) const = default;
};
