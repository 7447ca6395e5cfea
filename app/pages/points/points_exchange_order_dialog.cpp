/*
 * Opens a dialog that loads the exchange orders in one request and shows them as a scrolling
 * column of cards. The content calls apply() at three stages: at construction, when the load
 * begins and when the reply is in. Each call rebuilds the body from m_orders and m_loading, so
 * those two must be up to date first. buildOrder() makes one card and takes the status colour and
 * detail lines from the static helpers of PointsExchangeOrderDialog. The m_alive flag tells a late
 * reply that the widget is gone.
 */
#include "pages/points/points_exchange_order_dialog.h"

#include "core/async.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "pages/points/points_parts.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/decoration/user_center_parts.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/empty_data_placeholder.h"
#include "widget/hud_util.h"
#include "widget/overflow_tooltip_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor kOrderGreen = QColor::fromRgba(0xFF17A589);
// The toolkit's standard accent red.
const QColor kOrderRed = QColor::fromRgba(0xFFFF5252);

class PointsOrderFrame : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ThemeUtil::containerSeparatorColor(), 1));
        p.setBrush(Qt::NoBrush);
        // Half a pixel inwards puts the 1 px pen on pixel centres. On the bare rectangle half of
        // the line would fall outside the widget and be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

class PointsCoinBadge : public QWidget {
public:
    PointsCoinBadge() { setFixedSize(36, 36); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(UserCenterColors::accentBorder(), 1));
        p.setBrush(UserCenterColors::softFill());
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // 10 px off each side of the 36 px badge leaves a coin of 16 px.
        paintPointsCoin(p, QRectF(rect()).adjusted(10, 10, -10, -10));
    }
};

// Turns a missing text into an empty one, so that callers can treat both alike with isEmpty(). It
// filters nothing, and blanks stay as they are.
QString nonEmpty(const std::optional<QString> &text)
{
    return text.value_or(QString());
}

} // namespace

void PointsExchangeOrderDialog::show()
{
    DialogLayer::show({.builder = [](const DialogHandle &) -> QWidget * { return new PointsExchangeOrderContent; },
                       .alignment = Qt::AlignCenter,
                       .maskColor = QColor(0, 0, 0, 64),
                       .clickMaskDismiss = false});
}

QColor PointsExchangeOrderDialog::statusColor(const std::optional<qint64> &status)
{
    // An optional without a value equals none of these numbers, so an order without a status ends
    // at the secondary colour.
    if (status == 3) return kOrderRed;
    if (status == 4 || status == 5) return kOrderGreen;
    return ThemeUtil::subtitleColor();
}

QList<QPair<QString, QString>> PointsExchangeOrderDialog::infoLines(const PointsExchangeOrderEntity &order)
{
    QList<QPair<QString, QString>> lines;
    // Remarks and fail reasons are also left out for other delivery types. The empty list makes
    // buildOrder() end the card after its first row.
    if (order.deliveryType != QLatin1String("physical")) return lines;
    QStringList receiver;
    // Parts without text are skipped, so a name and an address without a mobile number are joined
    // by one blank, not two. The dereference is covered by the check, as text that is not empty
    // implies a value.
    for (const auto &part : {order.receiverName, order.receiverMobile, order.receiverAddress})
        if (!nonEmpty(part).isEmpty()) receiver << *part;
    // This line is added even without receiver data, with "-" as its value; the ones below need
    // some text to appear.
    lines.append({QStringLiteral("收货方式"), receiver.isEmpty() ? QStringLiteral("-") : receiver.join(QLatin1Char(' '))});
    const QString company = nonEmpty(order.logisticsCompany);
    const QString number = nonEmpty(order.logisticsNo);
    if (!company.isEmpty() || !number.isEmpty())
        lines.append({QStringLiteral("物流信息"), (company + QLatin1Char(' ') + number).trimmed()});
    if (!nonEmpty(order.processRemark).isEmpty()) lines.append({QStringLiteral("处理备注"), *order.processRemark});
    if (!nonEmpty(order.failReason).isEmpty()) lines.append({QStringLiteral("失败原因"), *order.failReason});
    return lines;
}

PointsExchangeOrderContent::PointsExchangeOrderContent(QWidget *parent)
    : DialogCard(PointsExchangeOrderDialog::kMaxWidth, parent)
{
    setObjectName(QStringLiteral("pointsOrderDialog"));
    const QSize window = PcScreenUtil::instance().windowSize();
    const int height = window.height() > 0 ? std::min(int(window.height() * 0.75), 620) : 620;
    setFixedHeight(height + 2 * shadowMargin());
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->addWidget(pointsTopBar(QStringLiteral("兑换记录"), [] {
        core::spawnDetached(DialogLayer::dismiss(), QStringLiteral("PointsExchangeOrderDialog.close"));
    }));
    auto *inner = new QWidget;
    m_body = new QVBoxLayout(inner);
    m_body->setContentsMargins(24, 4, 24, 24);
    m_body->setSpacing(10);
    auto *scroll = pointsScrollArea(inner);
    scroll->setObjectName(QStringLiteral("pointsOrderScroll"));
    column->addWidget(scroll, 1);
    // apply() fills m_body, so the layout has to exist by now. loadOrders() calls it again once
    // m_loading is set, which replaces the empty placeholder with the loading label.
    apply();
    core::spawnDetached(loadOrders(), QStringLiteral("PointsExchangeOrderDialog.load"));
}

// The flag is shared with a running loadOrders(), which outlives the widget and must learn that
// its members are gone.
PointsExchangeOrderContent::~PointsExchangeOrderContent()
{
    *m_alive = false;
}

QCoro::Task<> PointsExchangeOrderContent::loadOrders()
{
    // A copy of the pointer, kept by the coroutine itself. After the await, this may already be
    // destroyed, so the flag has to be tested through the copy before a member is touched.
    const std::shared_ptr<bool> alive = m_alive;
    m_loading = true;
    apply();
    HttpRequest request{WriterSession::capture()};
    QCoro::Task<ResponseEntity> sending = Http::instance().request(API::getPointsExchangeOrderList(), std::move(request));
    const ResponseEntity reply = co_await std::move(sending);
    if (!*alive) co_return;
    m_loading = false;
    if (reply.status == 200) {
        // A null body counts as an empty list. Another type that is not an array is reported as an
        // error, and the orders already held stay; apply() runs first so that the loading label
        // goes away.
        if (!reply.data.is_null() && !reply.data.is_array()) {
            apply();
            core::reportUncaughtError(std::make_exception_ptr(std::runtime_error("the order list is not an array")),
                                      QStringLiteral("PointsExchangeOrderDialog.loadOrders"));
            co_return;
        }
        m_orders.clear();
        if (reply.data.is_array())
            for (const core::Json &element : reply.data)
                if (element.is_object()) m_orders.append(PointsExchangeOrderEntity::fromJson(element));
    } else if (!reply.message.isEmpty()) {
        // A failed reply leaves m_orders as it was. Without a message there is no toast, but
        // apply() below still ends the loading display.
        core::spawnDetached(HUDUtil::showToast(reply.message), QStringLiteral("PointsExchangeOrderDialog.toast"));
    }
    apply();
}

// Empties the body before filling it, or a second call would stack new widgets under the old ones.
// The loading label needs an empty list, so orders on hand stay visible during a load.
void PointsExchangeOrderContent::apply()
{
    clearLayoutWidgets(m_body);
    if (m_orders.isEmpty()) {
        if (m_loading) {
            auto *spinner = pointsLabel(QStringLiteral("加载中…"), 12, QFont::Normal, ThemeUtil::subtitleColor());
            spinner->setObjectName(QStringLiteral("pointsLoading"));
            spinner->setAlignment(Qt::AlignCenter);
            m_body->addWidget(spinner, 1);
            return;
        }
        auto *empty = new EmptyDataPlaceholder(QStringLiteral("暂无兑换记录"));
        empty->setObjectName(QStringLiteral("pointsOrdersEmpty"));
        m_body->addWidget(empty, 1);
        return;
    }
    for (const PointsExchangeOrderEntity &order : m_orders) m_body->addWidget(buildOrder(order));
    // Takes up the spare height, so that a few cards sit at the top instead of spreading over the
    // scroll area.
    m_body->addStretch(1);
}

// Returns a card without a parent; adding it to m_body hands it to the scrolled widget. The name
// column has the stretch, so price and status keep to the right edge.
QWidget *PointsExchangeOrderContent::buildOrder(const PointsExchangeOrderEntity &order)
{
    auto *frame = new PointsOrderFrame;
    frame->setObjectName(QStringLiteral("pointsOrder"));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto *first = new QHBoxLayout;
    first->setSpacing(10);
    first->addWidget(new PointsCoinBadge);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    auto *name = new OverflowTooltipText({.text = order.goodsName.value_or(QStringLiteral("-")),
                                          .style = {.font = ThemeUtil::uiFont(14, QFont::Medium)}});
    name->setObjectName(QStringLiteral("pointsOrderName"));
    text->addWidget(name);
    text->addWidget(pointsLabel(order.createdAt.value_or(QStringLiteral("-")), 12, QFont::Normal, ThemeUtil::subtitleColor()));
    first->addLayout(text, 1);
    // The price is shown as points spent: 300 reads "-300".
    auto *price = pointsLabel(QStringLiteral("-%1").arg(order.priceGold.value_or(0)), 14, QFont::DemiBold, ThemeUtil::titleColor());
    price->setObjectName(QStringLiteral("pointsOrderPrice"));
    first->addWidget(price);
    auto *status = pointsLabel(order.statusText.value_or(QStringLiteral("-")), 12, QFont::Medium,
                               PointsExchangeOrderDialog::statusColor(order.status));
    status->setObjectName(QStringLiteral("pointsOrderStatus"));
    // A fixed width keeps the prices in one column across cards, however long the status text is.
    status->setFixedWidth(64);
    status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    first->addWidget(status);
    column->addLayout(first);
    const QList<QPair<QString, QString>> lines = PointsExchangeOrderDialog::infoLines(order);
    if (lines.isEmpty()) return frame;
    auto *rule = new QWidget;
    rule->setFixedHeight(1);
    // HexArgb keeps the alpha of the theme colour in the style sheet; the default name format
    // would drop it and draw an opaque line.
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(ThemeUtil::containerSeparatorColor().name(QColor::HexArgb)));
    column->addWidget(rule);
    for (const auto &[label, value] : lines) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        auto *caption = pointsLabel(label, 12, QFont::Normal, ThemeUtil::subtitleColor());
        // The common width makes the values start at the same x. Top alignment keeps a caption
        // beside the first line of a value that wraps.
        caption->setFixedWidth(58);
        caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        line->addWidget(caption, 0, Qt::AlignTop);
        auto *shown = pointsLabel(value, 12, QFont::Normal, ThemeUtil::titleColor());
        shown->setObjectName(QStringLiteral("pointsOrderInfo"));
        shown->setWordWrap(true);
        line->addWidget(shown, 1);
        column->addLayout(line);
    }
    return frame;
}
