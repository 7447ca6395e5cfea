#pragma once

// One goods item of the points mall. Every field stays absent until a JSON key sets it.
// Physical goods are marked by either the category or the delivery type.

#include "core/json/json_fields.h"

#include <QString>

#include <optional>

struct PointsGoodsEntity {
    static constexpr const char *jsonTypeName = "PointsGoodsEntity";
    static constexpr const char *kPhysical = "physical";
    static constexpr const char *kVirtual = "virtual";
    // `deliveryType` of goods delivered as a decoration the user can wear.
    static constexpr const char *kDecorationDelivery = "decoration";

    std::optional<qint64> id;
    std::optional<QString> goodsCode;
    std::optional<QString> goodsName;
    std::optional<QString> goodsCategory;
    std::optional<QString> virtualType;
    std::optional<QString> deliveryType;
    std::optional<qint64> targetItemId;
    std::optional<qint64> validityDays;
    std::optional<qint64> priceGold;
    std::optional<qint64> effectValue;
    std::optional<QString> effectConfig;
    std::optional<QString> description;
    std::optional<QString> badge;
    std::optional<QString> iconUrl;
    std::optional<qint64> stock;
    std::optional<qint64> limitPerUser;
    std::optional<bool> canExchange;
    std::optional<QString> disabledReason;

    // "physical" when the category or the delivery type says so, else "virtual".
    static QString goodsCategoryOf(const std::optional<QString> &category, const std::optional<QString> &delivery);
    QString category() const { return goodsCategoryOf(goodsCategory, deliveryType); }
    bool isPhysical() const { return category() == QLatin1String(kPhysical); }
    // `virtualType`, or empty when absent.
    QString goodsVirtualType() const { return virtualType.value_or(QString()); }

    static const core::JsonFields<PointsGoodsEntity> &jsonFields();
    static PointsGoodsEntity fromJson(const core::Json &map);
    core::Json toJson() const;

    bool operator==(const PointsGoodsEntity &other) const = default;
};
