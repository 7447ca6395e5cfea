#pragma once

// The reply of one goods exchange: the new order, the balance after it and the goods
// exchanged. Every field stays absent until a JSON key sets it.

#include "core/json/json_fields.h"

#include <QString>

#include <optional>

struct PointsExchangeResultEntity {
    static constexpr const char *jsonTypeName = "PointsExchangeResultEntity";

    std::optional<QString> orderNo;
    // The user's balance after the exchange.
    std::optional<qint64> gold;
    std::optional<qint64> costGold;
    std::optional<QString> goodsCode;
    std::optional<QString> goodsName;
    std::optional<QString> goodsCategory;
    std::optional<QString> virtualType;
    std::optional<QString> deliveryType;
    std::optional<qint64> effectValue;
    std::optional<qint64> orderStatus;
    // When present, shown in place of the client's own result text.
    std::optional<QString> message;

    static const core::JsonFields<PointsExchangeResultEntity> &jsonFields();
    static PointsExchangeResultEntity fromJson(const core::Json &map);
    core::Json toJson() const;

    bool operator==(const PointsExchangeResultEntity &other) const = default;
};
