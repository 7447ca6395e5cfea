#pragma once

// One venue in a list (venue lists, follows, search). The facility tags keep their non-blank entries.

#include "core/json/json_fields.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct YouthVenueSummaryEntity {
    static constexpr const char *jsonTypeName = "YouthVenueSummaryEntity";

    qint64 id = 0;
    QString venueNo;
    QString venueName;
    qint64 operatorId = 0;
    QString operatorName;
    bool official = false;
    qint64 venueTypeId = 0;
    QString venueTypeName;
    QString cityCode;
    QString cityName;
    QString districtCode;
    QString districtName;
    QString address;
    QString coverResourceKey;
    QString summary;
    QStringList facilityTags;
    qint64 serviceCount = 0;
    qint64 voucherCount = 0;
    qint64 activityCount = 0;
    QString businessStatus;
    QString businessStatusText;
    bool followed = false;
    bool canAcquire = false;
    QString unavailableReason;

    static const core::JsonFields<YouthVenueSummaryEntity> &jsonFields();
    // Throws core::JsonListError for a list that is not an array or holds a null or an
    // element that does not convert.
    static YouthVenueSummaryEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const YouthVenueSummaryEntity &other) const = default;
};
