#pragma once

// "商品详情": the goods picture and name, its description, a note when it cannot be
// exchanged now, its price and "兑换". Answers true when the user pressed "兑换", false
// when it was closed any other way (close icon, mask, Escape).

#include "entity/points/points_goods_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

class PointsGoodsDetailDialog {
public:
    static constexpr const char *kTag = "points_goods_detail_dialog";
    static constexpr int kWidth = 460;

    PointsGoodsEntity goods;
    QString description;
    bool exchangeable = false;
    bool exchanging = false;

    // The texts it shows.
    QString nameText() const;
    // Empty while exchangeable.
    QString noteText() const;
    QString buttonText() const;

    QCoro::Task<bool> show() const;
};
