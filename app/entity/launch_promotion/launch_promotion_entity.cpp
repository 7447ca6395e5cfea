/*
 * Maps the launch promotion record to and from JSON. A single table in jsonFields pairs each key
 * with its member, and both fromJson and toJson work through it, so the two directions use the
 * same keys.
 */
#include "entity/launch_promotion/launch_promotion_entity.h"

const core::JsonFields<LaunchPromotionEntity> &LaunchPromotionEntity::jsonFields()
{
    // Built once, on the first call, and reused by later ones. A new member needs a line here as
    // well as in the struct, or it is neither read nor written. startAt and endAt are QString
    // members, so the display window stays text at this level.
    static const auto fields = core::JsonFields<LaunchPromotionEntity>()
                                   .field("id", &LaunchPromotionEntity::id)
                                   .field("title", &LaunchPromotionEntity::title)
                                   .field("promotionType", &LaunchPromotionEntity::promotionType)
                                   .field("imageUrl", &LaunchPromotionEntity::imageUrl)
                                   .field("jumpType", &LaunchPromotionEntity::jumpType)
                                   .field("linkUrl", &LaunchPromotionEntity::linkUrl)
                                   .field("jumpTarget", &LaunchPromotionEntity::jumpTarget)
                                   .field("jumpParams", &LaunchPromotionEntity::jumpParams)
                                   .field("autoCloseSeconds", &LaunchPromotionEntity::autoCloseSeconds)
                                   .field("showFrequency", &LaunchPromotionEntity::showFrequency)
                                   .field("showIntervalHours", &LaunchPromotionEntity::showIntervalHours)
                                   .field("visibleClients", &LaunchPromotionEntity::visibleClients)
                                   .field("startAt", &LaunchPromotionEntity::startAt)
                                   .field("endAt", &LaunchPromotionEntity::endAt)
                                   .field("status", &LaunchPromotionEntity::status)
                                   .field("priority", &LaunchPromotionEntity::priority)
                                   .field("createdAt", &LaunchPromotionEntity::createdAt)
                                   .field("updatedAt", &LaunchPromotionEntity::updatedAt);
    return fields;
}

// Starts from a record whose optionals are all empty; the table then sets members from the map.
LaunchPromotionEntity LaunchPromotionEntity::fromJson(const core::Json &map)
{
    LaunchPromotionEntity record;
    jsonFields().read(record, map);
    return record;
}

core::Json LaunchPromotionEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(LaunchPromotionEntity)
