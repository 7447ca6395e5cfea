#pragma once

// One venue in full: the summary's keys, then the detail's. Tags and the album keep their non-blank entries.

#include "core/json/json_fields.h"
#include "entity/youth_home/youth_content_summary_entity.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct YouthVenueDetailEntity {
    static constexpr const char *jsonTypeName = "YouthVenueDetailEntity";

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
    QString notice;
    QString contactPhone;
    QString businessHoursJson;
    QStringList albumResourceKeys;
    QStringList customTags;
    QString detailHtml;
    QList<YouthContentSummaryEntity> services;
    QList<YouthContentSummaryEntity> vouchers;
    QList<YouthContentSummaryEntity> activities;

    static const core::JsonFields<YouthVenueDetailEntity> &jsonFields();
    // Throws core::JsonListError for a list that is not an array or holds a null or an
    // element that does not convert.
    static YouthVenueDetailEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    // The facility tags, then the custom tags; each text once, where it first occurs.
    QStringList displayTags() const;
    bool operator==(const YouthVenueDetailEntity &other) const = default;
};
