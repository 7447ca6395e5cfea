/*
 * Draws and runs a right-click card that is a child widget of the window and never takes the
 * focus. open closes the window's previous menu, then the constructor builds the rows, places the
 * card and installs an application-wide event filter, through which the menu gets its keys and
 * notices presses elsewhere. Pointer and keyboard move one shared highlight, and a tap or Enter
 * ends in runRow. Closing goes through requestClose, which leaves the work to onClose when there
 * is one, while dismiss really removes the menu. A static table keeps the open menu of each
 * window.
 */
#include "widget/desktop_text_context_menu.h"

#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/text_block.h"
#include "widget/ui_style.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Keyed by top-level window. The values are QPointers, so an entry whose menu was destroyed reads
// as null instead of dangling.
QHash<QWidget *, QPointer<DesktopTextContextMenu>> &openMenus()
{
    static QHash<QWidget *, QPointer<DesktopTextContextMenu>> menus;
    return menus;
}

constexpr double kTextContextMenuShadowBlur = 12;
const QPointF kShadowOffset(0, 4);

} // namespace

DesktopTextContextMenuStyle DesktopTextContextMenuStyle::standard()
{
    return {
        .backgroundColor = ThemeUtil::containerColor(),
        .borderColor = ThemeUtil::containerSeparatorColor(),
        .hoverColor = ThemeUtil::pageBgColor(),
        .textColor = ThemeUtil::titleColor(),
        .secondaryTextColor = ThemeUtil::mutedTextColor(),
        .accentColor = UiStyle::accentColor(),
        .shadowColor = ThemeUtil::containerShadowColor(),
    };
}

// One row: the label, and the shortcut at the right for the standard rows.
class DesktopTextContextMenu::Row final : public MouseHover {
public:
    // The index must be valid in the menu's buttonItems, since the constructor reads the item
    // directly. The row keeps no copy of label or style and looks both up in the menu when it
    // paints.
    Row(DesktopTextContextMenu *menu, int index)
        : MouseHover({.cursor = Qt::PointingHandCursor}), m_menu(menu), m_index(index)
    {
        setFixedHeight(kRowHeight);
        setFocusPolicy(Qt::NoFocus);
        setOnTap([this](MouseHover *, QPoint) { m_menu->runRow(m_index); });
        AccessibleInfo::setRole(this, QAccessible::Button);
        const QString shortcut = shortcutLabel(m_menu->m_params.buttonItems[index].type);
        const QString label = m_menu->rowLabel(index);
        AccessibleInfo::setLabel(this, shortcut.isEmpty() ? label : label + QStringLiteral("，快捷键 ") + shortcut);
        AccessibleInfo::setSelected(this, false);
    }

protected:
    void hoverChanged() override
    {
        // Leaving clears the highlight only while this row still holds it. If the keyboard or
        // another row has taken it meanwhile, it must stay there.
        if (hovering()) m_menu->setHighlighted(m_index);
        else if (m_menu->m_highlighted == m_index) m_menu->setHighlighted(-1);
    }

    void paintEvent(QPaintEvent *) override
    {
        const auto &style = m_menu->m_params.style;
        QPainter p(this);
        if (m_menu->m_highlighted == m_index) p.fillRect(rect(), style.hoverColor);
        const auto type = m_menu->m_params.buttonItems[m_index].type;
        const QString shortcut = shortcutLabel(type);
        // The right edge of the free space, moved left once a shortcut is drawn. In a row 214 wide
        // with a shortcut 40 wide it goes from 202 to 146, which leaves 134 for the label after
        // its left margin of 12.
        double right = width() - 12;
        if (!shortcut.isEmpty()) {
            const QFont sf = ThemeUtil::uiFont(11);
            const double sw = TextBlock::advance(sf, shortcut);
            TextBlock(shortcut, sw + 1, {.font = sf, .wrap = false})
                .paint(p, QRectF(right - sw, (height() - QFontMetricsF(sf).height()) / 2, sw + 1, height()),
                       style.secondaryTextColor);
            right -= sw + 16;
        }
        const QFont lf = ThemeUtil::uiFont(13);
        const double lw = std::max(0.0, right - 12);
        const bool accent = m_menu->m_params.accentIndexes.contains(m_index);
        TextBlock(m_menu->rowLabel(m_index), lw, {.font = lf, .maxLines = 1, .wrap = false})
            .paint(p, QRectF(12, (height() - QFontMetricsF(lf).height()) / 2, lw, height()),
                   accent ? style.accentColor : style.textColor);
    }

private:
    DesktopTextContextMenu *m_menu;
    int m_index;
};

DesktopTextContextMenu *DesktopTextContextMenu::open(QWidget *window, Params params)
{
    // Any widget inside the window will do as argument; the table and the coordinates need the
    // top-level one.
    window = window->window();
    // The old menu is dismissed directly, so its onClose does not run.
    if (auto old = openMenus().value(window)) old->dismiss();
    auto *menu = new DesktopTextContextMenu(window, std::move(params));
    openMenus().insert(window, menu);
    return menu;
}

DesktopTextContextMenu *DesktopTextContextMenu::current(QWidget *window)
{
    auto &menus = openMenus();
    // Without a window, the loop below returns the first live menu in hash order, which is no
    // particular one when several windows have a menu open.
    if (window) return menus.value(window->window());
    for (auto it = menus.cbegin(); it != menus.cend(); ++it)
        if (it.value()) return it.value();
    return nullptr;
}

DesktopTextContextMenu::DesktopTextContextMenu(QWidget *window, Params params)
    : QWidget(window), m_params(std::move(params)), m_window(window)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    // The widget is larger than the card by this margin on each side, so that the shadow has room.
    // place needs it, as it needs the rows from buildRows to measure their height.
    m_margin = UiStyle::shadowExtent(kTextContextMenuShadowBlur, 0, kShadowOffset);
    buildRows();
    place();
    show();
    raise();
    // The keys go to the focused input and not to this widget, so only a filter on the application
    // sees them first.
    qApp->installEventFilter(this);
}

DesktopTextContextMenu::~DesktopTextContextMenu()
{
    // Covers a menu that is deleted along with its window without dismiss, and sweeps out entries
    // that have become null.
    auto &menus = openMenus();
    for (auto it = menus.begin(); it != menus.end();) {
        if (!it.value() || it.value() == this) it = menus.erase(it);
        else ++it;
    }
}

QString DesktopTextContextMenu::defaultLabel(ContextMenuButtonType type)
{
    switch (type) {
    case ContextMenuButtonType::Cut: return QStringLiteral("剪切");
    case ContextMenuButtonType::Copy: return QStringLiteral("复制");
    case ContextMenuButtonType::Paste: return QStringLiteral("粘贴");
    case ContextMenuButtonType::SelectAll: return QStringLiteral("全选");
    case ContextMenuButtonType::Delete: return QStringLiteral("删除");
    case ContextMenuButtonType::Custom: break;
    }
    return {};
}

QString DesktopTextContextMenu::shortcutLabel(ContextMenuButtonType type)
{
    switch (type) {
    case ContextMenuButtonType::Cut: return QStringLiteral("Ctrl+X");
    case ContextMenuButtonType::Copy: return QStringLiteral("Ctrl+C");
    case ContextMenuButtonType::Paste: return QStringLiteral("Ctrl+V");
    case ContextMenuButtonType::SelectAll: return QStringLiteral("Ctrl+A");
    default: break;
    }
    return {};
}

QString DesktopTextContextMenu::rowLabel(int index) const
{
    // value gives a default item for an index out of range, so the result is then an empty label
    // rather than a crash.
    const auto &item = m_params.buttonItems.value(index);
    return item.label.isEmpty() ? defaultLabel(item.type) : item.label;
}

void DesktopTextContextMenu::buildRows()
{
    auto *body = new QWidget;
    body->setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, kVerticalPadding, 0, kVerticalPadding);
    layout->setSpacing(0);
    for (int i = 0; i < rowCount(); ++i) {
        // A divider takes 9 in height (4 + 1 + 4). Three rows with one divider make 5 + 96 + 9 + 5
        // = 115.
        if (m_params.dividerBeforeIndexes.contains(i)) {
            auto *divider = new QWidget;
            divider->setFixedHeight(1);
            divider->setAttribute(Qt::WA_StyledBackground, false);
            divider->setAutoFillBackground(true);
            QPalette pal = divider->palette();
            pal.setColor(QPalette::Window, m_params.style.borderColor);
            divider->setPalette(pal);
            layout->addSpacing(4);
            layout->addWidget(divider);
            layout->addSpacing(4);
        }
        auto *row = new Row(this, i);
        // Dividers are left out, so a position in m_rows equals the index in buttonItems;
        // highlighting relies on that.
        m_rows << row;
        layout->addWidget(row);
    }
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidget(body);
    // The scroll area fills its widget by default; the rows lie on the card drawn here.
    body->setAutoFillBackground(false);
}

void DesktopTextContextMenu::place()
{
    QWidget *w = m_window;
    const QRect area = w->rect().adjusted(kInset, kInset, -kInset, -kInset);
    const int contentHeight = m_scroll->widget()->sizeHint().height();
    // 16 is kInset at top and bottom. Rows that need more than this height scroll; in a very low
    // window the card may still be kMinHeight high and reach past the edge.
    const int maxHeight = std::max(kMinHeight, w->height() - 16);
    const int cardHeight = std::min(contentHeight, maxHeight);

    // At the pointer, flipped to the other side of it when it would leave the area, and
    // kept inside the area.
    int x = m_params.anchor.x();
    int y = m_params.anchor.y();
    // QRect::right() is the last pixel inside, hence the + 1. In a window 800 wide the area ends
    // at 792: an anchor at 700 would reach 916, so the card flips to 484.
    if (x + kWidth > area.right() + 1) x -= kWidth;
    if (y + cardHeight > area.bottom() + 1) y -= cardHeight;
    // The flip can overshoot on the left: in a window 300 wide an anchor at 100 gives -116, which
    // is brought back to 8. The inner max keeps the upper bound from falling below the lower one,
    // which std::clamp does not allow.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - kWidth));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - cardHeight));

    m_card = QRect(m_margin, m_margin, kWidth, cardHeight);
    // Shifted by the margin, so that the card and not the shadow's edge lands on x, y.
    setGeometry(x - m_margin, y - m_margin, kWidth + m_margin * 2, cardHeight + m_margin * 2);
    // One pixel narrower on each side, so the rows don't cover the card's border line.
    m_scroll->setGeometry(m_card.adjusted(1, 0, -1, 0));
}

QRect DesktopTextContextMenu::cardGeometry() const
{
    return m_card.translated(pos());
}

bool DesktopTextContextMenu::isScrollable() const
{
    return m_scroll->verticalScrollBar()->maximum() > 0;
}

void DesktopTextContextMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card(m_card);
    UiStyle::paintShadow(p, card, 8, m_params.style.shadowColor, kTextContextMenuShadowBlur, 0, kShadowOffset);
    QPainterPath path;
    // The inset of half a pixel centres the 1 wide border on whole pixels, which keeps it sharp.
    path.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(path, m_params.style.backgroundColor);
    p.setPen(QPen(m_params.style.borderColor, 1));
    p.drawPath(path);
}

void DesktopTextContextMenu::setHighlighted(int index)
{
    if (m_highlighted == index) return;
    const int old = m_highlighted;
    m_highlighted = index;
    // Only the row that loses the highlight and the one that gains it are repainted; -1 stands for
    // no row and is skipped.
    for (int i : {old, index}) {
        if (i < 0 || i >= m_rows.size()) continue;
        AccessibleInfo::setSelected(m_rows[i], i == index);
        m_rows[i]->update();
    }
    if (index >= 0 && index < m_rows.size()) m_scroll->ensureWidgetVisible(m_rows[index], 0, 0);
}

void DesktopTextContextMenu::runRow(int index)
{
    if (index < 0 || index >= rowCount()) return;
    // A copy, because the action may close the menu, and the function must outlive whatever
    // happens to m_params while it runs.
    const auto action = m_params.buttonItems[index].onPressed;
    if (action) action();
}

void DesktopTextContextMenu::requestClose()
{
    // With onClose set, the menu stays open until that function calls dismiss.
    if (m_params.onClose) m_params.onClose();
    else dismiss();
}

void DesktopTextContextMenu::dismiss()
{
    qApp->removeEventFilter(this);
    hide();
    // The call can come from a row's own tap handler or from the event filter, so deletion waits
    // for the event loop. The filter, the visibility and the table entry go at once, so current no
    // longer finds this menu.
    deleteLater();
    auto &menus = openMenus();
    for (auto it = menus.begin(); it != menus.end();) {
        if (it.value() == this) it = menus.erase(it);
        else ++it;
    }
}

bool DesktopTextContextMenu::handleKey(int key)
{
    const int count = rowCount();
    switch (key) {
    case Qt::Key_Down:
        // The first Down goes to the top row, the first Up to the bottom one; after that both wrap
        // around.
        if (count) setHighlighted(m_highlighted < 0 ? 0 : (m_highlighted + 1) % count);
        return true;
    case Qt::Key_Up:
        // Adding count keeps the remainder from going negative: from row 0 of 5, (0 - 1 + 5) % 5
        // gives 4.
        if (count) setHighlighted(m_highlighted < 0 ? count - 1 : (m_highlighted - 1 + count) % count);
        return true;
    case Qt::Key_Home:
        if (count) setHighlighted(0);
        return true;
    case Qt::Key_End:
        if (count) setHighlighted(count - 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Without a highlight the first row runs. The key counts as handled even when there are no
        // rows, so it doesn't reach the input.
        if (count) runRow(m_highlighted < 0 ? 0 : m_highlighted);
        return true;
    case Qt::Key_Escape:
        requestClose();
        return true;
    default:
        return false;
    }
}

bool DesktopTextContextMenu::eventFilter(QObject *watched, QEvent *event)
{
    // An application filter also sees events of objects that are not widgets, for which the cast
    // below would be invalid.
    if (!isVisible() || !watched->isWidgetType()) return false;
    auto *w = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        if (w->window() != m_window) return false;
        auto *ke = static_cast<QKeyEvent *>(event);
        static const QSet<int> keys = {Qt::Key_Down, Qt::Key_Up,    Qt::Key_Home,  Qt::Key_End,
                                       Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape};
        // Other keys, such as letters, go on to the input while the menu stays open.
        if (!keys.contains(ke->key())) return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Keeps window shortcuts from taking the key; it then arrives as a key press.
            event->accept();
            return true;
        }
        QPointer<DesktopTextContextMenu> self(this);
        handleKey(ke->key());
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // A press anywhere but on the card closes the menu; the press itself goes on.
        const bool onCard = (w == this || isAncestorOf(w))
                            && m_card.contains(mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPosition().toPoint()));
        if (!onCard) requestClose();
        return false;
    }
    default:
        return false;
    }
}
