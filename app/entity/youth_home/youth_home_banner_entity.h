#pragma once

// One recommended item of the youth home's banner.

#include "core/json/json_fields.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct YouthHomeBannerEntity {
    static constexpr const char *jsonTypeName = "YouthHomeBannerEntity";

    qint64 recommendationId = 0;
    qint64 contentId = 0;
    QString contentType;
    QString title;
    QString imageResourceKey;
    qint64 venueId = 0;
    QString venueName;

    static const core::JsonFields<YouthHomeBannerEntity> &jsonFields();
    // Throws core::JsonListError for a list that is not an array or holds a null or an
    // element that does not convert.
    static YouthHomeBannerEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const YouthHomeBannerEntity &other) const = default;
};
