/*
 * Maps an exchange reply to and from JSON with a single key table that both directions use. The
 * key for the order's state is "orderStatus", where PointsExchangeOrderEntity uses "status", so
 * the two tables are not interchangeable even though many of their keys match.
 */
#include "entity/points/points_exchange_result_entity.h"

const core::JsonFields<PointsExchangeResultEntity> &PointsExchangeResultEntity::jsonFields()
{
    using R = PointsExchangeResultEntity;
    static const auto fields = core::JsonFields<R>()
                                   .field("orderNo", &R::orderNo)
                                   .field("gold", &R::gold)
                                   .field("costGold", &R::costGold)
                                   .field("goodsCode", &R::goodsCode)
                                   .field("goodsName", &R::goodsName)
                                   .field("goodsCategory", &R::goodsCategory)
                                   .field("virtualType", &R::virtualType)
                                   .field("deliveryType", &R::deliveryType)
                                   .field("effectValue", &R::effectValue)
                                   .field("orderStatus", &R::orderStatus)
                                   .field("message", &R::message);
    return fields;
}

PointsExchangeResultEntity PointsExchangeResultEntity::fromJson(const core::Json &map)
{
    // Starts with empty optionals, which keeps a reply without "gold" distinct from one that
    // reports a balance of 0.
    PointsExchangeResultEntity result;
    jsonFields().read(result, map);
    return result;
}

core::Json PointsExchangeResultEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(PointsExchangeResultEntity)
