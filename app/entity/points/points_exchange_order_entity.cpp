/*
 * Converts an exchange order to and from JSON through one shared table of keys and members.
 * fromJson() fills a blank order from the table and toJson() writes from the same table, so both
 * directions cover the same keys. Values are mapped as they come: status and statusText are
 * separate entries that nothing here reconciles, and createdAt, shippedAt and completedAt stay
 * text.
 */
#include "entity/points/points_exchange_order_entity.h"

const core::JsonFields<PointsExchangeOrderEntity> &PointsExchangeOrderEntity::jsonFields()
{
    using R = PointsExchangeOrderEntity;
    // Built on the first call and shared by later ones; C++ makes the initialisation of a local
    // static thread-safe. A member left out of this table would still count in operator== but
    // would be neither read nor written here.
    static const auto fields = core::JsonFields<R>()
                                   .field("orderNo", &R::orderNo)
                                   .field("goodsName", &R::goodsName)
                                   .field("goodsCategory", &R::goodsCategory)
                                   .field("virtualType", &R::virtualType)
                                   .field("deliveryType", &R::deliveryType)
                                   .field("priceGold", &R::priceGold)
                                   .field("status", &R::status)
                                   .field("statusText", &R::statusText)
                                   .field("receiverName", &R::receiverName)
                                   .field("receiverMobile", &R::receiverMobile)
                                   .field("receiverAddress", &R::receiverAddress)
                                   .field("logisticsCompany", &R::logisticsCompany)
                                   .field("logisticsNo", &R::logisticsNo)
                                   .field("processRemark", &R::processRemark)
                                   .field("failReason", &R::failReason)
                                   .field("createdAt", &R::createdAt)
                                   .field("shippedAt", &R::shippedAt)
                                   .field("completedAt", &R::completedAt);
    return fields;
}

PointsExchangeOrderEntity PointsExchangeOrderEntity::fromJson(const core::Json &map)
{
    PointsExchangeOrderEntity order;
    jsonFields().read(order, map);
    return order;
}

core::Json PointsExchangeOrderEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(PointsExchangeOrderEntity)
