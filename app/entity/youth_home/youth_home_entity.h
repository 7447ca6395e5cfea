#pragma once

// The reply of the youth home request: title, slogan, banner items, venue types and content tabs.

#include "core/json/json_fields.h"
#include "entity/youth_home/youth_home_banner_entity.h"
#include "entity/youth_home/youth_venue_type_entity.h"
#include "entity/youth_home/youth_content_tab_entity.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct YouthHomeEntity {
    static constexpr const char *jsonTypeName = "YouthHomeEntity";

    QString title = QStringLiteral("青年之家");
    QString slogan = QStringLiteral("凝聚青年 服务青年");
    QList<YouthHomeBannerEntity> banners;
    QList<YouthVenueTypeEntity> venueTypes;
    QList<YouthContentTabEntity> contentTabs;

    static const core::JsonFields<YouthHomeEntity> &jsonFields();
    // Throws core::JsonListError for a list that is not an array or holds a null or an
    // element that does not convert.
    static YouthHomeEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const YouthHomeEntity &other) const = default;
};
