/*
 * Reads and writes a goods item through one key table and decides whether the item counts as
 * physical or virtual. The decision is made from the raw fields each time it is asked for and is
 * not stored, so category() and isPhysical() follow later changes to goodsCategory or
 * deliveryType.
 */
#include "entity/points/points_goods_entity.h"

QString PointsGoodsEntity::goodsCategoryOf(const std::optional<QString> &category,
                                           const std::optional<QString> &delivery)
{
    const QString physical = QString::fromLatin1(kPhysical);
    // An empty optional is unequal to any string, so two absent inputs give "virtual". One match
    // is enough: category "virtual" with delivery "physical" gives "physical". Other values, such
    // as delivery "decoration" or a differently cased "Physical", fall through to "virtual".
    return category == physical || delivery == physical ? physical : QString::fromLatin1(kVirtual);
}

const core::JsonFields<PointsGoodsEntity> &PointsGoodsEntity::jsonFields()
{
    static const auto fields = core::JsonFields<PointsGoodsEntity>()
                                   .field("id", &PointsGoodsEntity::id)
                                   .field("goodsCode", &PointsGoodsEntity::goodsCode)
                                   .field("goodsName", &PointsGoodsEntity::goodsName)
                                   .field("goodsCategory", &PointsGoodsEntity::goodsCategory)
                                   .field("virtualType", &PointsGoodsEntity::virtualType)
                                   .field("deliveryType", &PointsGoodsEntity::deliveryType)
                                   .field("targetItemId", &PointsGoodsEntity::targetItemId)
                                   .field("validityDays", &PointsGoodsEntity::validityDays)
                                   .field("priceGold", &PointsGoodsEntity::priceGold)
                                   .field("effectValue", &PointsGoodsEntity::effectValue)
                                   .field("effectConfig", &PointsGoodsEntity::effectConfig)
                                   .field("description", &PointsGoodsEntity::description)
                                   .field("badge", &PointsGoodsEntity::badge)
                                   .field("iconUrl", &PointsGoodsEntity::iconUrl)
                                   .field("stock", &PointsGoodsEntity::stock)
                                   .field("limitPerUser", &PointsGoodsEntity::limitPerUser)
                                   .field("canExchange", &PointsGoodsEntity::canExchange)
                                   .field("disabledReason", &PointsGoodsEntity::disabledReason);
    return fields;
}

PointsGoodsEntity PointsGoodsEntity::fromJson(const core::Json &map)
{
    PointsGoodsEntity goods;
    jsonFields().read(goods, map);
    return goods;
}

core::Json PointsGoodsEntity::toJson() const
{
    // Writes goodsCategory as it is stored, not what category() works out: an item marked physical
    // by deliveryType alone does not gain that category in its JSON.
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(PointsGoodsEntity)
