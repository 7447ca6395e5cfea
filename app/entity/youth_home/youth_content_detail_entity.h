#pragma once

// One content in full: the summary's keys, then the detail's. The album keeps its non-blank keys.

#include "core/json/json_fields.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct YouthContentDetailEntity {
    static constexpr const char *jsonTypeName = "YouthContentDetailEntity";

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
    QStringList albumResourceKeys;
    qint64 perUserLimit = 1;
    std::optional<qint64> applicablePeople;
    QString exchangeContent;
    QString usageScope;
    QString notice;
    QString detailHtml;
    QString eventLocation;
    bool registrationReviewRequired = false;
    QString publisherLabel;
    bool nonTransferable = true;
    qint64 userAcquiredCount = 0;
    std::optional<qint64> userPoints;

    static const core::JsonFields<YouthContentDetailEntity> &jsonFields();
    // Throws core::JsonListError for a list that is not an array or holds a null or an
    // element that does not convert.
    static YouthContentDetailEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    // An activity that users register for.
    bool isActivity() const { return contentType == QLatin1String("activity"); }
    bool isFree() const { return acquisitionType == QLatin1String("free"); }
    bool operator==(const YouthContentDetailEntity &other) const = default;
};
