#pragma once

// "兑换记录": the user's exchange orders with their state; physical goods add the
// receiver, the shipping and the handling lines. Each opening is a new dialog that
// loads once, without a tag.

#include "entity/points/points_exchange_order_entity.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QCoro/QCoroTask>
#include <QPair>

#include <memory>

class QVBoxLayout;

class PointsExchangeOrderDialog {
public:
    static constexpr int kMaxWidth = 520;
    static void show();

    // The status colour: 3 the toolkit's red, 4 and 5 green, the rest secondary.
    static QColor statusColor(const std::optional<qint64> &status);
    // The label / value lines under a physical order; none for other orders.
    static QList<QPair<QString, QString>> infoLines(const PointsExchangeOrderEntity &order);
};

class PointsExchangeOrderContent : public DialogCard {
public:
    explicit PointsExchangeOrderContent(QWidget *parent = nullptr);
    ~PointsExchangeOrderContent() override;

    QCoro::Task<> loadOrders();
    const QList<PointsExchangeOrderEntity> &orders() const { return m_orders; }
    bool isLoading() const { return m_loading; }

private:
    void apply();
    QWidget *buildOrder(const PointsExchangeOrderEntity &order);

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QList<PointsExchangeOrderEntity> m_orders;
    bool m_loading = false;
    QVBoxLayout *m_body = nullptr;
};
