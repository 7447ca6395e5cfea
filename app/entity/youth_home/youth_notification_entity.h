#pragma once

// One message of the youth home. routeParams is derived from routeParamsJson (an object as it is, or the object its text decodes to; anything else gives an empty map) and never written back.

#include "core/json/json_fields.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct YouthNotificationEntity {
    static constexpr const char *jsonTypeName = "YouthNotificationEntity";

    qint64 id = 0;
    QString notificationType;
    QString businessType;
    std::optional<qint64> businessId;
    QString title;
    QString content;
    QString routeName;
    QString routeParamsJson;
    std::optional<QDateTime> readAt;
    std::optional<QDateTime> createdAt;
    // Parameters of the destination, from routeParamsJson; not part of the JSON form.
    core::Json routeParams = core::Json::object();

    static const core::JsonFields<YouthNotificationEntity> &jsonFields();
    // Throws core::JsonListError for a list that is not an array or holds a null or an
    // element that does not convert.
    static YouthNotificationEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const YouthNotificationEntity &other) const = default;
};
