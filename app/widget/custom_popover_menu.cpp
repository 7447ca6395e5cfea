/*
 * Builds a popup card of clickable rows and hands it to the dialog layer with a function that
 * corrects its position. show() fixes the card's width, then passes on two closures: one creates
 * the card and its rows, the other moves the opening point up when the card would run past the
 * window's bottom. A click on a row starts a coroutine that waits for the dismissal before it runs
 * the item's action. Width and height are worked out from the items, so the measuring code and the
 * row painting must use the same font, paddings and icon sizes.
 */
#include "widget/custom_popover_menu.h"

#include "core/async.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/mouse_hover.h"
#include "widget/svg_asset_widget.h"
#include "widget/text_block.h"
#include "widget/ui_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double kShadowBlur = 8;
constexpr double kShadowSpread = 2.5;
constexpr int kIconSize = 13;
constexpr int kIconGap = 10;
constexpr int kPadLeft = 15;
constexpr int kPadRight = 10;

QFont titleFont()
{
    return ThemeUtil::uiFont(13, QFont::Medium);
}

// The window size the menu keeps to: the one PcScreenUtil holds, or the dialog layer's
// own while the main page has not set it yet.
QSize windowSize()
{
    const QSize s = PcScreenUtil::instance().windowSize();
    if (s.width() > 0 && s.height() > 0) return s;
    if (auto *host = DialogLayer::host()) return host->size();
    return s;
}

class MenuRow final : public MouseHover {
public:
    // The tap handler keeps its own copy of the choose function, and the row its own copy of the
    // item, so neither depends on the list the row was built from.
    MenuRow(const CustomPopoverMenuItem &item, std::function<void()> choose)
        : MouseHover({.cursor = Qt::PointingHandCursor,
                      .onTap = [choose](MouseHover *, QPoint) { choose(); }}),
          m_item(item)
    {
        setFixedHeight(CustomPopoverMenu::kItemHeight);
        AccessibleInfo::setRole(this, QAccessible::Button);
        AccessibleInfo::setLabel(this, item.title);
        if (item.toggled) AccessibleInfo::setChecked(this, *item.toggled);
    }

protected:
    void hoverChanged() override { update(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hovering()) p.fillRect(rect(), ThemeUtil::pageBgColor());
        const QColor colour = m_item.color.value_or(ThemeUtil::titleColor());
        double x = kPadLeft;
        if (!m_item.icon.isEmpty()) {
            SvgAssetWidget::paint(p, QRectF(x, 0, kIconSize, height()), m_item.icon, kIconSize, colour);
            x += kIconSize + kIconGap;
        }
        // An icon moves the title's start from 15 to 38. The bound at zero keeps the title's width
        // from going negative in a very narrow row.
        const double w = std::max(0.0, width() - kPadRight - x);
        const TextBlock text(m_item.title, w, {.font = titleFont(), .maxLines = 1, .wrap = false});
        text.paint(p, QRectF(x, (height() - text.height()) / 2.0, w, text.height()), colour);
    }

private:
    CustomPopoverMenuItem m_item;
};

// The card with its outer margin of 20 and inner padding of 8.5 above and below.
class MenuCard final : public QWidget {
public:
    MenuCard(int cardWidth, int cardHeight) : m_cardWidth(cardWidth), m_cardHeight(cardHeight)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        const int m = CustomPopoverMenu::kOuterMargin;
        // The widget is larger than the visible card, to leave room for the shadow: a card 95 wide
        // makes a widget 135 wide.
        setFixedSize(cardWidth + 2 * m, cardHeight + 2 * m);
    }
    QRectF card() const
    {
        const int m = CustomPopoverMenu::kOuterMargin;
        return QRectF(m, m, m_cardWidth, m_cardHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        UiStyle::paintShadowedCard(p, card(), 5, ThemeUtil::containerColor(), ThemeUtil::containerShadowColor(),
                                   kShadowBlur, kShadowSpread);
    }

private:
    int m_cardWidth;
    int m_cardHeight;
};

// Both parameters are taken by value, so the coroutine holds them itself while it is suspended,
// even if the row that started it is gone by then.
QCoro::Task<> closeThenRun(DialogHandle handle, std::function<void()> onTap)
{
    co_await handle.dismiss();
    if (onTap) onTap();
}

} // namespace

int CustomPopoverMenu::resolvedWidth() const
{
    QWidget *anchor = anchorElement ? anchorElement.data() : anchorContext.data();
    const int fixed = int(std::ceil(width));
    // Titles are measured only for a visible anchor; otherwise the fixed width, rounded up, is
    // used even with autoWidth set.
    if (!autoWidth || !anchor || !anchor->isVisible()) return fixed;
    const QFont font = titleFont();
    int widest = kMinWidth;
    for (const auto &item : items) {
        // A title 60 wide with an icon needs 60 + 25 + 23 = 108, and the spare 4 makes it 112.
        // This must follow the row's painting, or titles get cut short.
        double need = TextBlock::advance(font, item.title) + kPadLeft + kPadRight;
        if (!item.icon.isEmpty()) need += kIconSize + kIconGap;
        widest = std::max(widest, int(std::ceil(need + 4)));
    }
    const int windowWidth = windowSize().width();
    // The minimum is applied last, so it wins over the window limit: in a window 100 wide the
    // limit is 60, yet the card gets 85.
    return std::max(kMinWidth, std::min(widest, windowWidth - 40));
}

QPoint CustomPopoverMenu::adjustTarget(QPoint anchorPos, QSize anchorSize) const
{
    QPoint point = anchorPos;
    // Half the card's width is added only to a computed target: x 300 with a card 95 wide becomes
    // 347. Without targetOffset the anchor position is used as it is.
    if (targetOffset) point = targetOffset(anchorPos, anchorSize) + QPoint(resolvedWidth() / 2, 0);
    const int needed = cardHeight() + kItemHeight;
    const int windowHeight = windowSize().height();
    // One row's height is kept free below the card. Three items need 119 + 34 = 153, so in a
    // window 600 high any y above 447 is pulled back to 447, and never above the window's top.
    if (point.y() + needed > windowHeight) point.setY(std::max(windowHeight - needed, 0));
    return point;
}

DialogHandle CustomPopoverMenu::showAtPoint(QList<CustomPopoverMenuItem> items, QWidget *anchor, QPoint windowPos)
{
    CustomPopoverMenu menu;
    menu.items = std::move(items);
    menu.anchorElement = anchor;
    menu.autoWidth = true;
    // The anchor serves for measuring only; the lambda ignores the position it is given and
    // returns the clicked point.
    menu.targetOffset = [windowPos](QPoint, QSize) { return windowPos; };
    return menu.show();
}

DialogHandle CustomPopoverMenu::show() const
{
    // The closures below capture this copy, because the menu itself may be a local that is gone
    // when they run, as in showAtPoint().
    const CustomPopoverMenu menu = *this;
    const int cardWidth = resolvedWidth();
    auto builder = [menu, cardWidth](const DialogHandle &handle) -> QWidget * {
        auto *card = new MenuCard(cardWidth, menu.cardHeight());
        card->setObjectName(QStringLiteral("customPopoverMenu"));
        auto *layout = new QVBoxLayout(card);
        const int m = kOuterMargin;
        // The padding of 8.5 is split into 8 above and 9 below, whose sum of 17 matches
        // cardHeight(), so the rows fit exactly.
        layout->setContentsMargins(m, m + int(kInnerPadding), m, m + int(std::ceil(kInnerPadding)));
        layout->setSpacing(0);
        // Only the first choice counts.
        auto chosen = std::make_shared<bool>(false);
        for (const auto &item : menu.items) {
            auto *row = new MenuRow(item, [handle, chosen, onTap = item.onTap] {
                if (*chosen) return;
                *chosen = true;
                // Detached, so the click handler returns at once while the closing goes on.
                core::spawnDetached(closeThenRun(handle, onTap), QStringLiteral("CustomPopoverMenu"));
            });
            layout->addWidget(row);
        }
        return card;
    };
    return DialogLayer::attach(anchorContext, {
        .builder = builder,
        .targetAdjust = [menu](QPoint pos, QSize size) { return menu.adjustTarget(pos, size); },
    });
}
