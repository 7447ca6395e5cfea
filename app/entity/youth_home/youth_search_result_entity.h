#pragma once

// One page of a search across venues and the three content kinds.

#include "core/json/json_fields.h"
#include "entity/youth_home/youth_venue_summary_entity.h"
#include "entity/youth_home/youth_content_summary_entity.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct YouthSearchResultEntity {
    static constexpr const char *jsonTypeName = "YouthSearchResultEntity";

    QString keyword;
    qint64 page = 1;
    qint64 pageSize = 8;
    bool hasMore = false;
    qint64 venueTotal = 0;
    qint64 serviceTotal = 0;
    qint64 voucherTotal = 0;
    qint64 activityTotal = 0;
    QList<YouthVenueSummaryEntity> venues;
    QList<YouthContentSummaryEntity> services;
    QList<YouthContentSummaryEntity> vouchers;
    QList<YouthContentSummaryEntity> activities;

    static const core::JsonFields<YouthSearchResultEntity> &jsonFields();
    // Throws core::JsonListError for a list that is not an array or holds a null or an
    // element that does not convert.
    static YouthSearchResultEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    // No venue and no content on this page.
    bool isEmpty() const { return venues.isEmpty() && services.isEmpty() && vouchers.isEmpty() && activities.isEmpty(); }
    bool operator==(const YouthSearchResultEntity &other) const = default;
};
