#pragma once

// A city of the region catalogue (what the user chooses as the region) with its districts.

#include "core/json/json_fields.h"
#include "entity/youth_home/youth_district_entity.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct YouthCityEntity {
    static constexpr const char *jsonTypeName = "YouthCityEntity";

    QString cityCode;
    QString cityName;
    QList<YouthDistrictEntity> districts;

    static const core::JsonFields<YouthCityEntity> &jsonFields();
    // Throws core::JsonListError for a list that is not an array or holds a null or an
    // element that does not convert.
    static YouthCityEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const YouthCityEntity &other) const = default;
};
