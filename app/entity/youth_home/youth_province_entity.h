#pragma once

// A province of the region catalogue with its cities.

#include "core/json/json_fields.h"
#include "entity/youth_home/youth_city_entity.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct YouthProvinceEntity {
    static constexpr const char *jsonTypeName = "YouthProvinceEntity";

    QString provinceCode;
    QString provinceName;
    QList<YouthCityEntity> cities;

    static const core::JsonFields<YouthProvinceEntity> &jsonFields();
    // Throws core::JsonListError for a list that is not an array or holds a null or an
    // element that does not convert.
    static YouthProvinceEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const YouthProvinceEntity &other) const = default;
};
