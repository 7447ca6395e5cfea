#pragma once

// The region catalogue: the whole country (the region while no city is chosen) and its provinces.

#include "core/json/json_fields.h"
#include "entity/youth_home/youth_province_entity.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct YouthRegionCatalogEntity {
    static constexpr const char *jsonTypeName = "YouthRegionCatalogEntity";

    QString nationalCode = QStringLiteral("CN");
    QString nationalName = QStringLiteral("全国");
    QList<YouthProvinceEntity> provinces;

    static const core::JsonFields<YouthRegionCatalogEntity> &jsonFields();
    // Throws core::JsonListError for a list that is not an array or holds a null or an
    // element that does not convert.
    static YouthRegionCatalogEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const YouthRegionCatalogEntity &other) const = default;
};
