#pragma once

// One exchange order of the user, with the receiver and delivery details of physical
// goods. Every field stays absent until a JSON key sets it.

#include "core/json/json_fields.h"

#include <QString>

#include <optional>

struct PointsExchangeOrderEntity {
    static constexpr const char *jsonTypeName = "PointsExchangeOrderEntity";

    std::optional<QString> orderNo;
    std::optional<QString> goodsName;
    std::optional<QString> goodsCategory;
    std::optional<QString> virtualType;
    std::optional<QString> deliveryType;
    std::optional<qint64> priceGold;
    std::optional<qint64> status;
    std::optional<QString> statusText;
    std::optional<QString> receiverName;
    std::optional<QString> receiverMobile;
    std::optional<QString> receiverAddress;
    std::optional<QString> logisticsCompany;
    std::optional<QString> logisticsNo;
    std::optional<QString> processRemark;
    std::optional<QString> failReason;
    std::optional<QString> createdAt;
    std::optional<QString> shippedAt;
    std::optional<QString> completedAt;

    static const core::JsonFields<PointsExchangeOrderEntity> &jsonFields();
    static PointsExchangeOrderEntity fromJson(const core::Json &map);
    core::Json toJson() const;

    bool operator==(const PointsExchangeOrderEntity &other) const = default;
};
