#pragma once

// One content tab of the youth home: a content kind and its title.

#include "core/json/json_fields.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct YouthContentTabEntity {
    static constexpr const char *jsonTypeName = "YouthContentTabEntity";

    QString contentType;
    QString title;

    static const core::JsonFields<YouthContentTabEntity> &jsonFields();
    // Throws core::JsonListError for a list that is not an array or holds a null or an
    // element that does not convert.
    static YouthContentTabEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const YouthContentTabEntity &other) const = default;
};
