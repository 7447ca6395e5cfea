/*
 * Shows the offer for promoting a post in a dialog and runs the purchase from it. The panel holds
 * the state (offer, loading, buying, pending, error) and builds a new content widget from it
 * whenever it redraws; the content reports clicks through the callbacks it was given. Opening the
 * panel loads the offer, and a purchase that does not end in an active order loads it again. Work
 * that resumes after a network wait first checks that the panel still exists and that its account
 * request still holds.
 */
#include "pages/circle/promotion/circle_promotion_dialog.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/http/api.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/circle/promotion/circle_promotion_controller.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_send.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "utils/theme_util.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/plain_text_label.h"
#include "widget/separator_line.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Keeps a number the service did not send apart from a real 0: none gives the dash, 0 gives "0".
QString orDash(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QStringLiteral("—");
}

QLabel *promotionLabel(const QString &text, int size, QFont::Weight weight, const QColor &colour)
{
    QLabel *label = PlainTextLabel::create(text, ThemeUtil::uiFont(size, weight), colour);
    label->setWordWrap(true);
    return label;
}

} // namespace

void CirclePromotionDialog::show(qint64 postId)
{
    const QString tag = tagFor(postId);
    // The tag is built from the post id, so a second call for the same post finds the open dialog
    // and stops, while another post gets a dialog of its own.
    if (DialogLayer::find(tag).isOpen()) return;
    DialogLayer::show({
        .builder = [postId, tag](const DialogHandle &) -> QWidget * { return new CirclePromotionPanel(postId, tag); },
        .alignment = Qt::AlignCenter,
        .maskColor = ThemeUtil::nestedDialogMaskColor(),
        .tag = tag,
        .clickMaskDismiss = true,
    });
}

// ---- content ------------------------------------------------------------------------

CirclePromotionDialogContent::CirclePromotionDialogContent(Params params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params))
{
    setObjectName(QStringLiteral("circlePromotionContent"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new CircleDialogPanel(8);
    panel->setAccessibleName(QStringLiteral("积分推广"));
    outer->addWidget(panel);
    QVBoxLayout *column = circleColumn(panel, QMargins(24, 24, 24, 20), 14);
    column->addWidget(promotionLabel(QStringLiteral("积分推广"), 17, QFont::DemiBold, ThemeUtil::titleColor()));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Building the body also fills m_texts, so bodyTexts() is complete once the constructor has
    // run.
    scroll->setWidget(_body());
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns the background fill of the widget on; with it left
    // on, the body would paint over the panel's own background.
    scroll->widget()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    column->addWidget(separatorLine(nullptr));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto *close = new DesktopDialogActionButton({.label = QStringLiteral("关闭"),
                                                 .onPressed = m_params.onClose,
                                                 .style = DesktopDialogActionStyle::secondary,
                                                 .labelInsets = {6, 0, 6, 0}});
    close->setObjectName(QStringLiteral("circlePromotionClose"));
    close->setFixedSize(76, 30);
    buttons->addWidget(close);
    // Four characters must fit the 76 px button whole.
    auto *buy = new DesktopDialogActionButton(
        {.label = primaryLabel(), .onPressed = m_params.onBuy, .labelInsets = {6, 0, 6, 0}});
    buy->setObjectName(QStringLiteral("circlePromotionBuy"));
    buy->setFixedSize(76, 30);
    buttons->addWidget(buy);
    column->addLayout(buttons);

    const QSize size = CircleDialogKit::panelSize(420, 480, 1.0, 0.85);
    setFixedWidth(size.width());
    // The width is fixed but the height is only capped: a short body keeps the dialog small, a
    // long one scrolls inside the area above while title and buttons stay in view.
    setMaximumHeight(size.height());
}

QString CirclePromotionDialogContent::primaryLabel() const
{
    // Buying comes before pending, so a resend under way reads as being processed and not as
    // another request to confirm.
    if (m_params.buying) return QStringLiteral("处理中…");
    if (m_params.pending) return QStringLiteral("重试确认");
    return QStringLiteral("确认推广");
}

QStringList CirclePromotionDialogContent::bodyTexts() const
{
    return m_texts;
}

QWidget *CirclePromotionDialogContent::_body()
{
    auto *body = new QWidget;
    QVBoxLayout *column = circleColumn(body, QMargins(0, 0, 0, 0), 8);
    const QColor muted = CircleStyle::mutedTextColor();
    // Records the text together with its label, which keeps bodyTexts() in step with what is
    // shown. Rows built by hand below must append to m_texts themselves.
    const auto add = [&](const QString &text, int size, QFont::Weight weight, const QColor &colour) {
        m_texts << text;
        column->addWidget(promotionLabel(text, size, weight, colour));
    };
    const auto hint = [&](const QString &text) { add(text, 12, QFont::Normal, muted); };
    if (m_params.loading) {
        add(QStringLiteral("加载中…"), 13, QFont::Normal, muted);
    } else if (!m_params.offer) {
        // Reached when a load has ended without an offer; the reply's message is used if it has
        // one, otherwise the general text.
        add(m_params.errorMessage.isEmpty() ? QStringLiteral("加载失败，请关闭后重新打开") : m_params.errorMessage, 13,
            QFont::Normal, ThemeUtil::errorColor());
    } else {
        const CirclePromotionOfferEntity &offer = *m_params.offer;
        // An active order whose end is unknown or already past has 0 minutes left and shows no
        // running line, nor the hint about another post.
        if (offer.activeOrder && m_params.remainingMinutes > 0) {
            add(QStringLiteral("推广中 · 剩余 %1 分钟").arg(m_params.remainingMinutes), 13, QFont::DemiBold,
                CircleDialogKit::accentBlue());
            if (offer.activeOrder->postId != m_params.postId)
                hint(QStringLiteral("其他帖子正在推广，结束后可再推广。"));
        }
        {
            // The price large, its unit small and muted, then the duration.
            const QString price = orDash(offer.costGold);
            const QString rest = QStringLiteral(" 积分  ·  推广 ") + orDash(offer.durationMinutes) + QStringLiteral(" 分钟");
            // Two labels on screen but one line in m_texts; a missing price gives a dash in both
            // places.
            m_texts << price + rest;
            auto *row = new QHBoxLayout;
            row->setSpacing(0);
            QLabel *big = PlainTextLabel::create(price, ThemeUtil::uiFont(26, QFont::Bold), ThemeUtil::titleColor());
            row->addWidget(big, 0, Qt::AlignBottom);
            row->addWidget(PlainTextLabel::create(rest, ThemeUtil::uiFont(13), muted), 0, Qt::AlignBottom);
            row->addStretch(1);
            column->addLayout(row);
        }
        hint(QStringLiteral("确认后立即在社区“全部”列表优先展示。"));
        // A missing use count or balance reads as 0, a missing limit or slot count as a dash: one
        // use with no limit sent gives "1 / —".
        const QString details[] = {
            QStringLiteral("今日已用  %1 / %2 次").arg(offer.purchasesToday.value_or(0)).arg(orDash(offer.dailyLimit)),
            QStringLiteral("剩余名额  %1 个").arg(orDash(offer.remainingSlots)),
            QStringLiteral("当前积分  %1").arg(offer.currentGold.value_or(0)),
        };
        auto *detailRow = new QHBoxLayout;
        detailRow->setSpacing(16);
        for (const QString &detail : details) {
            m_texts << detail;
            // The two spaces mark where the muted caption ends and the bold value begins. In "今日已用
            // 1 / 3 次" they are found at 4, so left(6) takes the caption with its spaces and
            // mid(6) takes "1 / 3 次". A new detail without two spaces would be split wrongly.
            const qsizetype split = detail.indexOf(QStringLiteral("  "));
            auto *pair = new QHBoxLayout;
            pair->setSpacing(0);
            pair->addWidget(PlainTextLabel::create(detail.left(split + 2), ThemeUtil::uiFont(12), muted));
            pair->addWidget(PlainTextLabel::create(detail.mid(split + 2), ThemeUtil::uiFont(13, QFont::DemiBold),
                                                   ThemeUtil::titleColor()));
            detailRow->addLayout(pair);
        }
        detailRow->addStretch(1);
        column->addLayout(detailRow);
        // The last order adds lines for these two states alone; with another status it is passed
        // over. A terminated order without a refund amount shows 0.
        if (offer.lastOrder && offer.lastOrder->status == QLatin1String("terminated")) {
            hint(QStringLiteral("上次推广已结束，退回 %1 积分").arg(offer.lastOrder->refundGold.value_or(0)));
            const QString reason = offer.lastOrder->reason.value_or(QString());
            if (!reason.isEmpty()) hint(reason);
        } else if (offer.lastOrder && offer.lastOrder->status == QLatin1String("expired")) {
            hint(QStringLiteral("上次推广已到期"));
        }
        // Anything but an explicit true counts as not purchasable, matching the test that decides
        // on the buy callback in redraw().
        if (offer.canPurchase != true) hint(offer.disabledReason.value_or(QStringLiteral("暂时无法推广")));
        if (m_params.pending) hint(QStringLiteral("上次结果未确认，请重试，不会重复扣分。"));
    }
    column->addStretch(1);
    return body;
}

// ---- panel --------------------------------------------------------------------------

CirclePromotionPanel::CirclePromotionPanel(qint64 postId, QString dialogTag, QWidget *parent)
    : QWidget(parent),
      m_postId(postId),
      m_tag(std::move(dialogTag)),
      m_requestGuard(AccountRequestGuard::SessionFn{},
                     [] { return Account::instance().isLogin() && Account::instance().isSessionReadyNow(); })
{
    setObjectName(QStringLiteral("circlePromotionPanel"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    const std::weak_ptr<bool> alive = m_alive;
    // The offer and a pending record belong to one account, so a session change closes the dialog
    // instead of reloading it.
    m_sessionSubscription = std::make_unique<EventSubscription>(
        eventBus.on<AccountSessionChangedEvent>([this, alive](const AccountSessionChangedEvent &) {
            if (alive.lock()) close();
        }));
    // m_loading starts out true, so this first drawing shows the loading text and gives the layout
    // its content before the request begins.
    redraw();
    core::spawnDetached(_load(), QStringLiteral("CirclePromotionPanel.load"));
}

CirclePromotionPanel::~CirclePromotionPanel()
{
    m_sessionSubscription.reset();
    m_requestGuard.dispose();
}

int CirclePromotionPanel::remainingMinutes(const std::optional<CirclePromotionOfferEntity> &offer)
{
    // Without an offer, the service's time, an active order or its end there is nothing to
    // measure, and the result is 0.
    if (!offer || !offer->serverNow || !offer->activeOrder || !offer->activeOrder->endsAt) return 0;
    // Times are in milliseconds and a started minute counts whole: 61000 ms left gives 1.02, shown
    // as 2. An end 30000 ms in the past gives -0.5 and ends as 0; more than a day is cut to 1440.
    const double minutes = std::ceil(double(*offer->activeOrder->endsAt - *offer->serverNow) / 60000.0);
    return int(std::clamp(minutes, 0.0, 1440.0));
}

void CirclePromotionPanel::close()
{
    core::spawnDetached(DialogLayer::dismiss(m_tag), QStringLiteral("CirclePromotionPanel.close"));
}

void CirclePromotionPanel::redraw()
{
    CirclePromotionDialogContent::Params params;
    params.offer = m_offer;
    params.postId = m_postId;
    params.remainingMinutes = remainingMinutes(m_offer);
    params.loading = m_loading;
    params.buying = m_buying;
    params.pending = m_pending;
    params.errorMessage = m_errorMessage;
    params.onClose = [this] { close(); };
    // A pending purchase may be confirmed again even when the offer no longer allows a new one,
    // since it resends an earlier request. Without the callback, primaryEnabled() is false.
    if (m_offer && !m_loading && !m_buying && (m_pending || m_offer->canPurchase == true))
        params.onBuy = [this] { core::spawnDetached(_buy(), QStringLiteral("CirclePromotionPanel.buy")); };
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->hide();
        // A click on the buy button reaches redraw() through _buy() while that button is still
        // handling it, so the old content must outlive the call; deleting it directly would
        // destroy the running callback.
        m_content->deleteLater();
    }
    m_content = new CirclePromotionDialogContent(std::move(params));
    m_layout->addWidget(m_content);
    setFixedWidth(m_content->width());
    adjustSize();
}

QCoro::Task<> CirclePromotionPanel::_load()
{
    // A reload during a purchase would replace the offer and clear the progress state; _buy()
    // loads again itself when it is done.
    if (m_buying) co_return;
    const AccountRequestGuard::Check check = m_requestGuard.start(QStringLiteral("offer"));
    if (!check()) co_return;
    m_loading = true;
    m_errorMessage.clear();
    redraw();
    // Taken before the request goes out, so that syncGold() can tell whether the user record
    // changed while the reply was on its way.
    const qint64 revision = Account::instance().userRevision();
    const std::weak_ptr<bool> alive = m_alive;
    QCoro::Task<std::optional<ResponseEntity>> loading = circleSend(API::getCirclePromotionOffer(m_postId));
    const std::optional<ResponseEntity> reply = co_await std::move(loading);
    // The panel may have been destroyed during the wait: no member may be touched before this line
    // has passed.
    if (!alive.lock() || !check() || !reply) co_return;
    m_loading = false;
    // Read from the store after each reply, as a purchase just tried may have left its record or
    // removed it.
    m_pending = CirclePromotionUtil::hasPending(m_postId);
    if (reply->status == 200 && reply->data.is_object()) {
        m_offer = CirclePromotionOfferEntity::fromJson(reply->data);
    } else {
        // An older offer must not survive a failed load, or the body would show it in place of the
        // error.
        m_offer.reset();
        m_errorMessage = reply->message;
    }
    redraw();
    QCoro::Task<> syncing = CirclePromotionUtil::syncGold(m_offer ? m_offer->currentGold : std::nullopt, check, revision);
    co_await std::move(syncing);
}

QCoro::Task<> CirclePromotionPanel::_buy()
{
    if (m_loading || m_buying || !m_offer || !m_offer->configVersion) co_return;
    // The button's state was decided at the last redraw, so the conditions are tested again here;
    // a pending record stands in for canPurchase.
    if (!m_pending && m_offer->canPurchase != true) co_return;
    const AccountRequestGuard::Check check = m_requestGuard.start(QStringLiteral("purchase"));
    if (!check()) co_return;
    // Set before the first wait, so a second click returns at the top and the redrawn content has
    // no buy callback.
    m_buying = true;
    redraw();
    const std::weak_ptr<bool> alive = m_alive;
    QCoro::Task<std::optional<CirclePromotionPurchaseEntity>> buying =
        CirclePromotionUtil::purchase(*m_offer->configVersion, m_postId);
    const std::optional<CirclePromotionPurchaseEntity> result = co_await std::move(buying);
    if (!alive.lock() || !check()) co_return;
    // Only an order that is already active ends the dialog. No result, or an order in another
    // state, falls through to a reload that shows where things stand.
    if (result && result->order && result->order->status == QLatin1String("active")) {
        close();
        co_return;
    }
    // Must be cleared before _load(), which returns at once while a purchase is marked as running.
    m_buying = false;
    redraw();
    QCoro::Task<> reloading = _load();
    co_await std::move(reloading);
}
