#pragma once

// A district of a city in the region catalogue.

#include "core/json/json_fields.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct YouthDistrictEntity {
    static constexpr const char *jsonTypeName = "YouthDistrictEntity";

    QString districtCode;
    QString districtName;

    static const core::JsonFields<YouthDistrictEntity> &jsonFields();
    // Throws core::JsonListError for a list that is not an array or holds a null or an
    // element that does not convert.
    static YouthDistrictEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const YouthDistrictEntity &other) const = default;
};
