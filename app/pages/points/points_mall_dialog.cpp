/*
 * Draws the points centre from a PointsMallLogic and sends the user's taps back to it.
 * PointsMallDialog::show() gives the dialog layer a builder for one PointsMallContent, whose
 * constructor hands the logic closures for prompts, toasts and account checks and then opens it. A
 * change in the logic travels through onChanged and a deferred rebuild to apply(), which empties
 * the body and builds the card, the tab bar and the chosen tab afresh. Taps reach the logic
 * through weak pointers and come back as another change, so the rebuilt widgets keep no state that
 * has to survive.
 */
#include "pages/points/points_mall_dialog.h"

#include "core/async.h"
#include "data/reminder/personal_reminder_controller.h"
#include "pages/points/physical_receiver_dialog_content.h"
#include "pages/points/points_detail_dialog.h"
#include "pages/points/points_exchange_order_dialog.h"
#include "pages/points/points_goods_detail_dialog.h"
#include "pages/points/points_parts.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/account/account_refresh_binding.h"
#include "widget/app_jump_util.h"
#include "widget/count_badge.h"
#include "widget/decoration/user_center_parts.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/empty_data_placeholder.h"
#include "widget/hud_util.h"
#include "widget/overflow_tooltip_text.h"
#include "widget/red_dot_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A rounded frame in the page colour around rows or a card.
class PointsFrame : public QWidget {
public:
    explicit PointsFrame(bool filled = false) : m_filled(filled) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ThemeUtil::containerSeparatorColor(), 1));
        p.setBrush(m_filled ? ThemeUtil::pageBgColor() : QColor(Qt::transparent));
        // The pen is one pixel wide and centred on the path, so the half-pixel inset keeps the
        // whole line inside the widget and on full pixels. For a row 92 high the path runs from
        // 0.5 to 91.5 and the line covers 0 to 92; without the inset its outer half would be cut
        // off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    bool m_filled;
};

// One tab of the bar, or one filter chip: filled when selected.
class PointsChip : public UserCenterTapWidget {
public:
    // The selection is fixed when the chip is made. Choosing another tab or filter changes the
    // logic, and the rebuild then makes new chips with the new selection.
    PointsChip(const QString &text, bool selected, int height, std::function<void()> onTap)
        : UserCenterTapWidget(std::move(onTap)), m_text(text), m_selected(selected)
    {
        setFixedHeight(height);
        setCursor(Qt::PointingHandCursor);
        AccessibleInfo::setRole(this, QAccessible::PageTab);
        AccessibleInfo::setLabel(this, text);
        AccessibleInfo::setSelected(this, selected);
        // The text is measured in the font paintEvent() uses, so both must change together. The 28
        // extra pixels leave 14 on each side of the centred text: an advance of 52 gives a minimum
        // width of 80.
        setMinimumWidth(QFontMetrics(ThemeUtil::uiFont(13, QFont::Medium)).horizontalAdvance(text) + 28);
    }
    QString text() const { return m_text; }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(m_selected ? Qt::NoPen : QPen(UserCenterColors::accentBorder(), 1));
        p.setBrush(m_selected ? ThemeUtil::titleColor() : QColor(Qt::transparent));
        // A radius of half the height makes the ends round at whatever height the caller gives: 18
        // for the 36 high tabs, 16 for the 32 high filters.
        p.drawRoundedRect(r, height() / 2.0, height() / 2.0);
        p.setFont(ThemeUtil::uiFont(13, QFont::Medium));
        // The selected chip is filled with the title colour, so its text takes the container
        // colour to stay readable.
        p.setPen(m_selected ? ThemeUtil::containerColor() : ThemeUtil::titleColor());
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    bool m_selected;
};

// A ring with a darker arc, centred in whatever room it gets. PointsMallContent::apply() shows it
// in place of the scroll area while there is nothing to list yet.
class PointsSpinner : public QWidget {
public:
    PointsSpinner() { setObjectName(QStringLiteral("pointsLoading")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20);
        p.setPen(QPen(ThemeUtil::containerSeparatorColor(), 2.5));
        p.drawEllipse(r);
        p.setPen(QPen(ThemeUtil::titleColor(), 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, from three o'clock and
        // counter-clockwise. 90 * 16 therefore starts at the top, and the negative span runs 100
        // degrees clockwise, ending 10 degrees past three o'clock.
        p.drawArc(r, 90 * 16, -100 * 16);
    }
};

// Nobody waits for the toast: it runs detached, so the caller goes on at once and the toast does
// not depend on the dialog staying open.
void pointsToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("PointsMall.toast"));
}

} // namespace

// ---- PointsMallDialog -------------------------------------------------------------------

void PointsMallDialog::show(PointsMallTab tab)
{
    const QString tag = QString::fromLatin1(kTag);
    // A second call while the dialog is up changes nothing: the tab it asks for is dropped and the
    // open one stays selected.
    if (DialogLayer::isShowing(tag)) return;
    // The reminders get their own loader back as soon as the dialog has gone, not when
    // its widgets are finally deleted.
    auto shown = std::make_shared<QPointer<PointsMallContent>>();
    // The content does not exist until the builder runs, so both closures share one box that the
    // builder fills. A QPointer captured by value in onDismiss would stay null. Being a QPointer,
    // the box also reads null once the widget has been deleted, and onDismiss then leaves the
    // logic to the destructor.
    DialogLayer::show({.builder = [tab, shown](const DialogHandle &) -> QWidget * {
                           auto *content = new PointsMallContent(tab);
                           *shown = content;
                           return content;
                       },
                       .alignment = Qt::AlignCenter,
                       .maskColor = QColor(0, 0, 0, 64),
                       .tag = tag,
                       .clickMaskDismiss = false,
                       .onDismiss = [shown] {
                           if (*shown) (*shown)->logic()->close();
                       }});
}

PointsMallTab PointsMallDialog::tabForPendingTasks(int pendingTasks)
{
    // One pending task is enough for the tasks tab; 0 gives the exchange.
    return pendingTasks >= 1 ? PointsMallTab::tasks : PointsMallTab::exchange;
}

void PointsMallDialog::openFromAccount()
{
    // The count is read at the moment of the click, from the same controller that feeds the badge
    // on the tasks tab, so the tab opened and the badge agree.
    show(tabForPendingTasks(PersonalReminderController::instance().pendingTaskCount()));
}

void PointsMallDialog::registerJumpTarget()
{
    AppJumpUtil::setTargetHandler(QString::fromLatin1(kJumpTarget), [](QVariantMap) -> QCoro::Task<> {
        // The jump's parameters are ignored. show() returns at once, so the jump counts as
        // finished while the dialog is still open.
        PointsMallDialog::show(PointsMallTab::exchange);
        co_return;
    });
}

QCoro::Task<bool> PointsMallDialog::askConfirm(QString text)
{
    // Both closures and the wait below share this one answer, and the first completion counts.
    // With "兑换" the true arrives before the posted false; with "取消" or the close icon only the
    // false arrives. Completing with false directly in onDismiss would turn each confirmation into
    // a refusal.
    core::Completer<bool> answer;
    CustomAlertDialog{.title = QStringLiteral("确认兑换"),
                      .content = text,
                      .cancelText = QStringLiteral("取消"),
                      .confirmText = QStringLiteral("兑换"),
                      .onConfirm = [answer]() mutable { answer.complete(true); },
                      // "兑换" answers once the prompt has gone, after this runs: a close
                      // without an answer says no on the next turn.
                      .onDismiss = [answer]() mutable {
                          core::Scheduler::instance().post([answer]() mutable { answer.complete(false); });
                      },
                      .clickMaskDismiss = false,
                      .tag = QStringLiteral("points_goods_exchange_confirm_dialog")}
        .show();
    const bool confirmed = co_await answer;
    co_return confirmed;
}

// ---- PointsMallContent ------------------------------------------------------------------

PointsMallContent::PointsMallContent(PointsMallTab tab, QWidget *parent) : DialogCard(kMaxWidth, parent)
{
    setObjectName(QStringLiteral("pointsMallDialog"));
    const QSize window = PcScreenUtil::instance().windowSize();
    // Three quarters of the window's height, up to kMaxHeight: a window 800 high gives 600, one of
    // 1000 would give 750 and is held at 620. A window size that is not known yet (0) also gives
    // 620.
    const int height = window.height() > 0 ? std::min(int(window.height() * 0.75), kMaxHeight) : kMaxHeight;
    setFixedHeight(height + 2 * shadowMargin());
    // The width leaves 48 pixels of the window free: 500 gives 452, while 1280 is held at
    // kMaxWidth, 560. The shadow margin is added on both sides after the limit, as the limits are
    // meant for the card without its shadow.
    setFixedWidth(std::min(kMaxWidth, window.width() > 0 ? window.width() - 48 : kMaxWidth) + 2 * shadowMargin());

    // A coroutine under way keeps the logic alive, possibly beyond this widget, and with it the
    // closures below. They hold the widget through a QPointer and test it on each call instead of
    // capturing this.
    QPointer<PointsMallContent> self(this);
    // These callbacks use m_logic, which is set further down in this constructor, so neither may
    // run before that. The binding itself must exist before m_logic->open(), because the first
    // load already asks it for an account check.
    m_binding = new AccountRefreshBinding(this, {.onAccountInvalidated = [self] {
                                                     if (self) self->m_logic->onAccountInvalidated();
                                                 },
                                                 .onAccountRefresh = [self] {
                                                     if (self) self->m_logic->onAccountRefresh();
                                                 }});
    // The logic builds no prompts itself: it awaits what these closures return. One left unset is
    // tested for there, and the step that needs it is skipped or refused.
    PointsMallLogic::Screens screens;
    screens.askReceiver = [](PointsGoodsEntity goods) { return PhysicalReceiverDialogContent::show(std::move(goods)); };
    screens.askConfirm = [](QString text) { return PointsMallDialog::askConfirm(std::move(text)); };
    screens.showDetail = [](PointsGoodsEntity goods, QString description, bool exchangeable, bool exchanging) {
        return PointsGoodsDetailDialog{std::move(goods), std::move(description), exchangeable, exchanging}.show();
    };
    screens.openOrders = [] { PointsExchangeOrderDialog::show(); };
    screens.toast = [](QString message) { pointsToast(message); };
    screens.showLoading = [](QString message) {
        core::spawnDetached(HUDUtil::showLoading(message), QStringLiteral("PointsMall.loading"));
    };
    screens.accountRequest = [self](QString key) -> AccountRequestGuard::Check {
        // With the widget gone there is no binding to ask, so the request gets a check that always
        // refuses and its reply is dropped.
        if (!self) return [] { return false; };
        const AccountRequestGuard::Check inner = self->m_binding->accountRequest(key);
        // The widget can go away between two calls of the same check, so it is tested again each
        // time, and before the binding's own answer is asked for.
        return [self, inner] { return self && inner(); };
    };
    m_logic = PointsMallLogic::create(tab, std::move(screens));
    // The rebuild is deferred because a change often starts inside a tap: selectTab() runs in the
    // handler of a chip that apply() is about to clear from the body. It must exist before
    // onChanged is set, as that closure uses it unchecked.
    m_rebuild = std::make_unique<DeferredRebuild>(this, [self] {
        if (self) self->apply();
    });
    m_logic->onChanged = [self] {
        if (self) self->m_rebuild->request();
    };

    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    const QString tag = QString::fromLatin1(PointsMallDialog::kTag);
    const DialogCloser close = closeOnceThen(tag, QStringLiteral("PointsMallDialog"));
    column->addWidget(pointsTopBar(QStringLiteral("我的积分"), [close] { close(nullptr); },
                                   {pointsLink(QStringLiteral("记录"), QStringLiteral("pointsOrdersLink"),
                                               [] { PointsExchangeOrderDialog::show(); }),
                                    pointsLink(QStringLiteral("明细"), QStringLiteral("pointsLogLink"),
                                               [] { PointsDetailDialog::show(); })}));
    m_spinner = new PointsSpinner;
    // The spinner and the scroll area both stretch, and apply() shows just one of them, so
    // whichever is visible fills the room below the top bar.
    column->addWidget(m_spinner, 1);
    auto *inner = new QWidget;
    // This layout lives as long as the dialog. A rebuild changes only what is in it; the inner
    // widget and the scroll area around it stay.
    m_body = new QVBoxLayout(inner);
    m_body->setContentsMargins(24, 4, 24, 24);
    m_body->setSpacing(14);
    m_scroll = pointsScrollArea(inner);
    m_scroll->setObjectName(QStringLiteral("pointsMallScroll"));
    column->addWidget(m_scroll, 1);

    // The first pass draws the logic's starting state, with the account's cached balance. open()
    // comes last because it starts loading and reports that through onChanged, which needs the
    // binding, the rebuild and the body in place.
    apply();
    m_logic->open();
}

PointsMallContent::~PointsMallContent()
{
    // Covers a widget deleted without a dismissal; after onDismiss the second close() does
    // nothing. It also clears onChanged, so a coroutine that still holds the logic cannot ask for
    // a rebuild any more.
    m_logic->close();
}

void PointsMallContent::showEvent(QShowEvent *event)
{
    DialogCard::showEvent(event);
}

void PointsMallContent::applyNow()
{
    apply();
}

void PointsMallContent::apply()
{
    const bool empty = m_logic->goods().isEmpty() && m_logic->dailyTasks().isEmpty() && m_logic->oneOffTasks().isEmpty();
    // The spinner is only for a dialog with nothing to list. A reload after an exchange also sets
    // the loading state, but with goods or tasks present they stay on screen until the reply
    // replaces them.
    const bool spinning = m_logic->isLoading() && empty;
    m_spinner->setVisible(spinning);
    m_scroll->setVisible(!spinning);
    // The body is cleared before the early return too, so rows of an account that was just
    // invalidated do not linger in the hidden scroll area.
    clearLayoutWidgets(m_body);
    if (spinning) return;
    m_body->addWidget(buildBalanceCard());
    m_body->addWidget(buildTabBar());
    // Only the selected tab is built; the other one does not exist until it is chosen and the next
    // rebuild makes it.
    m_body->addWidget(m_logic->tab() == PointsMallTab::exchange ? buildExchangeTab() : buildTaskTab());
    m_body->addStretch(1);
}

QWidget *PointsMallContent::buildBalanceCard()
{
    auto *card = new PointsFrame(true);
    card->setObjectName(QStringLiteral("pointsBalanceCard"));
    card->setFixedHeight(112);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(20, 14, 20, 14);
    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    auto *chip = pointsLabel(QStringLiteral("积分账户"), 11, QFont::Medium, ThemeUtil::titleColor());
    // HexArgb writes the alpha channel into the colour name. The default form has none, and a
    // translucent fill or border would come out solid.
    chip->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 9px; padding: 1px 8px; }")
                            .arg(UserCenterColors::softFill().name(QColor::HexArgb),
                                 UserCenterColors::accentBorder().name(QColor::HexArgb)));
    // The left alignment keeps the chip at the width of its text; without it the column would
    // stretch it across the card.
    text->addWidget(chip, 0, Qt::AlignLeft);
    auto *balance = pointsLabel(QString::number(m_logic->balance()), 30, QFont::Bold, ThemeUtil::titleColor());
    balance->setObjectName(QStringLiteral("pointsBalance"));
    text->addWidget(balance);
    text->addWidget(pointsLabel(QStringLiteral("可用于兑换虚拟道具和实物"), 12, QFont::Normal, ThemeUtil::subtitleColor()));
    row->addLayout(text, 1);
    auto *field = new QWidget;
    field->setObjectName(QStringLiteral("pointsCoinField"));
    field->setAttribute(Qt::WA_StyledBackground);
    field->setFixedSize(80, 80);
    // The rule names the object, so it does not spread to the coin inside the field. A radius of
    // 40 on an 80 by 80 widget makes a circle.
    field->setStyleSheet(QStringLiteral("#pointsCoinField { background: %1; border: 1px solid %2; border-radius: 40px; }")
                             .arg(UserCenterColors::softFill().name(QColor::HexArgb),
                                  UserCenterColors::accentBorder().name(QColor::HexArgb)));
    auto *coin = new PointsCoin(62, field);
    // (80 - 62) / 2 = 9 centres the coin. The three numbers have to change together.
    coin->move(9, 9);
    row->addWidget(field);
    return card;
}

QWidget *PointsMallContent::buildTabBar()
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("pointsTabBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The chips hold the logic weakly, so a widget waiting to be deleted does not prolong its
    // life. A tap after the logic has gone does nothing.
    const std::weak_ptr<PointsMallLogic> weak = m_logic;
    for (PointsMallTab tab : {PointsMallTab::exchange, PointsMallTab::tasks}) {
        const QString label = tab == PointsMallTab::exchange ? QStringLiteral("积分兑换") : QStringLiteral("积分任务");
        auto *chip = new PointsChip(label, m_logic->tab() == tab, 36, [weak, tab] {
            if (const auto logic = weak.lock()) logic->selectTab(tab);
        });
        chip->setObjectName(tab == PointsMallTab::exchange ? QStringLiteral("pointsExchangeTab")
                                                           : QStringLiteral("pointsTasksTab"));
        // The badge shows the reminders' pending count, not the length of the task lists below, so
        // it can be there before the lists have loaded. At 0 there is no badge.
        if (tab == PointsMallTab::tasks && m_logic->taskBadgeCount() > 0) {
            auto *badge = new CountBadge({.badgeCount = m_logic->taskBadgeCount()}, chip);
            badge->setObjectName(QStringLiteral("pointsTaskBadge"));
            badge->adjustSize();
            // The chip paints its text itself, centred on its full width. This layout holds the
            // badge alone, and the stretch pushes it to the right edge, 10 pixels in.
            auto *layout = new QHBoxLayout(chip);
            layout->setContentsMargins(0, 0, 10, 0);
            layout->addStretch(1);
            layout->addWidget(badge, 0, Qt::AlignVCenter);
        }
        row->addWidget(chip, 1);
    }
    return bar;
}

QWidget *PointsMallContent::buildExchangeTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("pointsExchangePane"));
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The list is empty only when there are no goods, and then the strip is left out. With goods
    // present it starts with the "全部" entry, so goods without any type still give one chip.
    const QStringList filters = PointsMallLogic::availableFilters(m_logic->goods());
    if (!filters.isEmpty()) {
        auto *strip = new QWidget;
        strip->setObjectName(QStringLiteral("pointsFilterStrip"));
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        const std::weak_ptr<PointsMallLogic> weak = m_logic;
        for (const QString &code : filters) {
            auto *chip = new PointsChip(PointsMallLogic::filterLabel(code), m_logic->selectedFilter() == code, 32, [weak, code] {
                if (const auto logic = weak.lock()) logic->selectFilter(code);
            });
            chip->setObjectName(QStringLiteral("pointsFilter_") + code);
            row->addWidget(chip);
        }
        row->addStretch(1);
        column->addWidget(strip);
    }
    // syncSelectedFilter() moves the selection off a kind that a reload has removed, so the
    // placeholder below does not appear merely because the chosen kind is gone.
    const QList<PointsGoodsEntity> goods = m_logic->filteredGoods();
    if (goods.isEmpty()) {
        auto *empty = new EmptyDataPlaceholder(QStringLiteral("暂无可兑换商品"));
        empty->setObjectName(QStringLiteral("pointsGoodsEmpty"));
        empty->setFixedHeight(220);
        column->addWidget(empty);
        return tab;
    }
    for (const PointsGoodsEntity &g : goods) column->addWidget(buildGoodsRow(g));
    return tab;
}

QWidget *PointsMallContent::buildGoodsRow(const PointsGoodsEntity &goods)
{
    auto *row = new PointsFrame;
    row->setObjectName(QStringLiteral("pointsGoodsRow"));
    row->setFixedHeight(92);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 6, 14, 12);
    line->setSpacing(12);
    const std::weak_ptr<PointsMallLogic> weak = m_logic;
    // The row has two tap areas side by side: this one opens the details, the button at the end
    // goes straight to the exchange. Both capture a copy of the goods, because a reload may
    // replace the logic's list before this row is rebuilt.
    auto *details = new UserCenterTapWidget([weak, goods] {
        if (const auto logic = weak.lock())
            core::spawnDetached(logic->showGoodsDetail(goods), QStringLiteral("PointsMall.detail"));
    });
    details->setObjectName(QStringLiteral("pointsGoodsDetails"));
    details->setCursor(Qt::PointingHandCursor);
    AccessibleInfo::setRole(details, QAccessible::Button);
    AccessibleInfo::setLabel(details, QStringLiteral("查看商品详情"));
    auto *detailLine = new QHBoxLayout(details);
    detailLine->setContentsMargins(0, 0, 0, 0);
    detailLine->setSpacing(12);
    detailLine->addWidget(new PointsGoodsPicture(goods));
    auto *text = new QVBoxLayout;
    text->setContentsMargins(0, 6, 0, 0);
    text->setSpacing(3);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    auto *name = new OverflowTooltipText({.text = goods.goodsName.value_or(QStringLiteral("-")),
                                          .style = {.font = ThemeUtil::uiFont(14, QFont::Medium)}});
    name->setObjectName(QStringLiteral("pointsGoodsName"));
    nameLine->addWidget(name, 1);
    // A missing badge and an empty one are treated alike, so dereferencing the value here is
    // reached only when there is text.
    if (!goods.badge.value_or(QString()).isEmpty()) nameLine->addWidget(new PointsBadgeTag(*goods.badge));
    text->addLayout(nameLine);
    auto *description = new OverflowTooltipText(
        {.text = PointsMallLogic::goodsDescription(goods),
         .style = {.font = ThemeUtil::uiFont(12), .color = ThemeUtil::subtitleColor()}});
    description->setObjectName(QStringLiteral("pointsGoodsDescription"));
    text->addWidget(description);
    auto *price = new QHBoxLayout;
    price->setSpacing(4);
    price->addWidget(new PointsCoin(15));
    auto *priceText = pointsLabel(QString::number(goods.priceGold.value_or(0)), 13, QFont::DemiBold, ThemeUtil::titleColor());
    priceText->setObjectName(QStringLiteral("pointsGoodsPrice"));
    price->addWidget(priceText);
    price->addStretch(1);
    text->addLayout(price);
    detailLine->addLayout(text, 1);
    line->addWidget(details, 1);

    // This is false for all rows while any exchange is running, so every button turns inactive,
    // not just the one that was pressed. The logic reports the start and the end as changes, and
    // the rebuild updates the look.
    const bool exchangeable = m_logic->isExchangeableNow(goods);
    auto *button = new PointsActionButton(
        m_logic->exchangeButtonText(goods), QSize(72, 32),
        exchangeable ? PointsActionButton::Look::tappable : PointsActionButton::Look::inactive, [weak, goods] {
            if (const auto logic = weak.lock())
                core::spawnDetached(logic->confirmExchange(goods), QStringLiteral("PointsMall.exchange"));
        });
    button->setObjectName(QStringLiteral("pointsExchangeButton"));
    line->addWidget(button, 0, Qt::AlignVCenter);
    return row;
}

QWidget *PointsMallContent::buildTaskTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("pointsTaskPane"));
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (m_logic->dailyTasks().isEmpty() && m_logic->oneOffTasks().isEmpty()) {
        auto *empty = new EmptyDataPlaceholder(QStringLiteral("暂无任务"));
        empty->setObjectName(QStringLiteral("pointsTasksEmpty"));
        empty->setFixedHeight(220);
        column->addWidget(empty);
        return tab;
    }
    // Adds a heading and a framed list to the column. An empty list adds nothing, so with only
    // daily tasks there is no bare "一次性任务" heading.
    const auto section = [&](const QString &title, const QList<TaskEntity> &tasks) {
        if (tasks.isEmpty()) return;
        auto *heading = pointsLabel(title, 14, QFont::Medium, ThemeUtil::titleColor());
        heading->setObjectName(QStringLiteral("pointsTaskSection"));
        column->addWidget(heading);
        auto *frame = new PointsFrame;
        auto *rows = new QVBoxLayout(frame);
        rows->setContentsMargins(14, 2, 14, 2);
        rows->setSpacing(0);
        for (const TaskEntity &task : tasks) rows->addWidget(buildTaskRow(task));
        column->addWidget(frame);
    };
    section(QStringLiteral("每日任务"), m_logic->dailyTasks());
    section(QStringLiteral("一次性任务"), m_logic->oneOffTasks());
    return tab;
}

QWidget *PointsMallContent::buildTaskRow(const TaskEntity &task)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("pointsTaskRow"));
    row->setFixedHeight(54);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    auto *name = new OverflowTooltipText({.text = task.taskName.value_or(QString()),
                                          .style = {.font = ThemeUtil::uiFont(14, QFont::Medium)}});
    name->setObjectName(QStringLiteral("pointsTaskName"));
    // The name takes no stretch and the spare room goes to the end of the line, which keeps the
    // red dot beside the name instead of at the far right.
    nameLine->addWidget(name, 0);
    if (task.shouldShowRedDot()) {
        auto *dot = new RedDotWidget(6);
        dot->setObjectName(QStringLiteral("pointsTaskDot"));
        nameLine->addWidget(dot, 0, Qt::AlignVCenter);
    }
    nameLine->addStretch(1);
    // This stretch and the one after the subtitle share the spare height, so the two lines sit in
    // the middle of the row.
    text->addStretch(1);
    text->addLayout(nameLine);
    text->addWidget(pointsLabel(formatTaskSubtitle(task), 12, QFont::Normal, ThemeUtil::subtitleColor()));
    text->addStretch(1);
    line->addLayout(text, 1);
    const PointsMallLogic::TaskButton kind = PointsMallLogic::taskButton(task);
    const bool tappable = m_logic->isTaskTappable(task);
    // The state decides before the tap does: a finished task or check-in looks done whether or not
    // it can be tapped. Otherwise a task to go to or bind is framed, and so is an open check-in,
    // unless a check-in jump is running, which leaves it inactive like an unfinished task without
    // a jump.
    PointsActionButton::Look look = PointsActionButton::Look::inactive;
    if (kind == PointsMallLogic::TaskButton::checkedIn || kind == PointsMallLogic::TaskButton::done)
        look = PointsActionButton::Look::done;
    else if (tappable) look = PointsActionButton::Look::framed;
    const std::weak_ptr<PointsMallLogic> weak = m_logic;
    auto *button = new PointsActionButton(PointsMallLogic::taskButtonText(kind), QSize(62, 28), look, [weak, task] {
        if (const auto logic = weak.lock())
            core::spawnDetached(logic->handleTaskTap(task), QStringLiteral("PointsMall.task"));
    });
    if (kind == PointsMallLogic::TaskButton::checkedIn && tappable) {
        // Checked in: drawn as done, still opens the check-in.
        button->setCursor(Qt::PointingHandCursor);
        // The button is also the context of the connection, so the connection ends with it. A
        // second click before the rebuild is harmless, since handleTaskTap() returns while a
        // check-in is busy.
        QObject::connect(button, &QAbstractButton::clicked, button, [weak, task] {
            if (const auto logic = weak.lock())
                core::spawnDetached(logic->handleTaskTap(task), QStringLiteral("PointsMall.task"));
        });
    }
    button->setObjectName(QStringLiteral("pointsTaskButton"));
    line->addWidget(button, 0, Qt::AlignVCenter);
    return row;
}
