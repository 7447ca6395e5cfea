#pragma once

// One kind of venue (the venueTypeId filter of the lists); the reply order is kept, sort is carried.

#include "core/json/json_fields.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct YouthVenueTypeEntity {
    static constexpr const char *jsonTypeName = "YouthVenueTypeEntity";

    qint64 id = 0;
    QString typeCode;
    QString typeName;
    QString appIconSvg;
    qint64 sort = 0;

    static const core::JsonFields<YouthVenueTypeEntity> &jsonFields();
    // Throws core::JsonListError for a list that is not an array or holds a null or an
    // element that does not convert.
    static YouthVenueTypeEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const YouthVenueTypeEntity &other) const = default;
};
