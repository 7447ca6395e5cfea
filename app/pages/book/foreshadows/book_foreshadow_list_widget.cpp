/*
 * Shows a book's foreshadows as a filterable list and turns clicks into edits, anchor jumps, menus
 * and deletes. The list logic owns the data; each change calls refresh(), which copies the visible
 * rows into the model and picks the spinner, the empty text or the list. Rows are drawn by a
 * delegate whose layoutFor() is the one source of geometry for painting, tooltips and click
 * targets, so what is drawn and what is hit stay in step. Dialogs and menus can outlive the panel,
 * so their callbacks hold weak references and check them before acting.
 */
#include "pages/book/foreshadows/book_foreshadow_list_widget.h"

#include "core/async.h"
#include "core/locator.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/catalogue/book_menu_panel_hooks.h"
#include "pages/book/foreshadows/book_foreshadow_edit_dialog.h"
#include "pages/book/foreshadows/book_foreshadow_list_logic.h"
#include "pages/book/foreshadows/foreshadow_chapter_navigation.h"
#include "utils/theme_util.h"
#include "widget/custom_popover_menu.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"
#include "widget/row_list_view.h"

#include <QAbstractButton>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

constexpr QRgb kForeshadowListBrand = 0xFF0099FF;
// The paddings, line heights and gap are used by both rowHeight() and layoutFor(). A line added to
// one must be added to the other, or rows get cut off or leave a blank strip.
constexpr int kPadLeft = 16;
constexpr int kPadRight = 12;
constexpr int kPadTop = 12;
constexpr int kLine1 = 20;
constexpr int kLine2 = 18;
constexpr int kAnchorLine = 24;
constexpr int kGap = 4;

// chrome() fills this by position, so the order of the fields matters: swapping two of them would
// swap colours without a compile error.
struct Chrome {
    QColor divider, hover, selected, secondary, brand;
};

// Takes the colours from the editor's configuration when that is registered, and from the general
// theme otherwise. It is called anew for each paint, so a changed theme shows on the next repaint.
Chrome chrome()
{
    if (Get::isRegistered<EditorConfigLogic>()) {
        const auto config = Get::find<EditorConfigLogic>();
        return {config->chromeDividerColor(), config->chromeHoverColor(), config->chromeSelectedColor(),
                config->chromeSecondaryTextColor(), config->chromeBrandTextColor()};
    }
    // The theme fallback has one translucent colour, used for both the hovered row and the hovered
    // button. Inside a hovered row the two layers add up, so the button still stands out.
    QColor hover = ThemeUtil::placeholderColor();
    hover.setAlphaF(0.15);
    return {ThemeUtil::containerSeparatorColor(), hover, hover, ThemeUtil::mutedTextColor(), QColor::fromRgba(kForeshadowListBrand)};
}

// Status 1 is drawn in the brand colour, 2 in the muted one, and anything else, 0 included, like a
// title.
QColor statusColor(qint64 status)
{
    if (status == 1) return QColor::fromRgba(kForeshadowListBrand);
    if (status == 2) return chrome().secondary;
    return ThemeUtil::titleColor();
}

QFont buttonFont()
{
    return ThemeUtil::uiFont(9, QFont::Medium);
}

int buttonWidth(const QString &label)
{
    // The 13 is the chevron's width and the 12 is a margin of 6 on each side. A label 40 wide
    // gives a button of 65. paint() takes the same 25 off again to place the label, so the two
    // must change together.
    return QFontMetrics(buttonFont()).horizontalAdvance(label) + 13 + 12;
}

// A payoff anchor counts only in status 2. The row's button, the row's height and the item menu
// all ask here, so they agree on when it is offered.
bool showsPayoff(const BookForeshadowEntity &f)
{
    return f.status == 2 && f.hasPayoffAnchor();
}

QString accessibleRow(const BookForeshadowEntity &f)
{
    return QStringLiteral("编辑伏笔，") + f.statusLabel() + QStringLiteral("，") + f.displayTitle();
}

// One filter tab.
class FilterTab : public QAbstractButton {
public:
    FilterTab(const QString &label, QWidget *parent) : QAbstractButton(parent)
    {
        setText(label);
        setCheckable(true);
        setFixedHeight(28);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Chrome look = chrome();
        // Checked and hovered tabs share the same background; only the font weight and text colour
        // tell them apart.
        if (isChecked() || underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(look.hover);
            p.drawRoundedRect(QRectF(rect()), 4, 4);
        }
        p.setFont(ThemeUtil::uiFont(10, isChecked() ? QFont::DemiBold : QFont::Medium));
        p.setPen(isChecked() ? ThemeUtil::titleColor() : look.secondary);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    // The painting depends on underMouse(), so entering and leaving must each ask for a repaint or
    // the hover background would lag behind the pointer.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
};

} // namespace

// ---- the model --------------------------------------------------------------------------------

void BookForeshadowListModel::setItems(QList<BookForeshadowEntity> items)
{
    // Replaces all rows at once. A reset invalidates every index the view holds, so code that
    // handles a row should keep a copy of the entity and not its index.
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

int BookForeshadowListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant BookForeshadowListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size()) return {};
    const BookForeshadowEntity &f = m_items[index.row()];
    switch (role) {
    case Qt::DisplayRole: return f.displayTitle();
    // Gives screen readers the action, the status and the title, since the delegate's drawing is
    // invisible to them.
    case Qt::AccessibleTextRole: return accessibleRow(f);
    default: return {};
    }
}

// ---- the delegate -----------------------------------------------------------------------------

int BookForeshadowRowDelegate::rowHeight(const BookForeshadowEntity &f)
{
    // Only the two flags are read from this layout, and they depend on the foreshadow alone, so
    // the width of 300 has no influence on the height.
    const Layout layout = layoutFor(f, QRect(0, 0, 300, 0));
    int height = kPadTop + kLine1;
    if (layout.showNote) height += kGap + kLine2;
    if (layout.showAnchorLine) height += kGap + kAnchorLine;
    return std::max(kMinRowHeight, height + kPadTop);
}

// Computes each part of a row inside `rect`, in the coordinates of that rect. Parts that aren't
// shown keep a null QRect, which contains no point, so callers can test a click against any button
// without asking first whether it exists.
BookForeshadowRowDelegate::Layout BookForeshadowRowDelegate::layoutFor(const BookForeshadowEntity &f, const QRect &rect)
{
    Layout layout;
    const int left = rect.left() + kPadLeft;
    // QRect::right() is the last pixel inside the rect, so `right` is inclusive: a row 300 wide
    // that starts at 0 gives 299 - 12 = 287.
    const int right = rect.right() - kPadRight;
    int y = rect.top() + kPadTop;
    layout.bar = QRect(left, y + 3, 3, 14);
    const int statusWidth = QFontMetrics(ThemeUtil::uiFont(9, QFont::Medium)).horizontalAdvance(f.statusLabel());
    layout.status = QRect(right - statusWidth, y, statusWidth, kLine1);
    // The title takes what the status leaves, less a gap of 8. In a row 300 wide with a status 30
    // wide, the status starts at 258, so the title runs from 25 with a width of 225. A very narrow
    // row gives 0 and not a negative width.
    layout.title = QRect(left + 9, y, std::max(0, layout.status.left() - 8 - (left + 9)), kLine1);
    y += kLine1;
    // The note gets its own line only next to a non-blank title.
    layout.showNote = !f.title.trimmed().isEmpty() && !f.note.trimmed().isEmpty();
    if (layout.showNote) {
        y += kGap;
        layout.note = QRect(left + 9, y, std::max(0, right - (left + 9)), kLine2);
        y += kLine2;
    }
    // The line appears for a quote, a plant anchor or a payoff to show. A quote whose anchor is
    // gone therefore still has its line, only without the plant button.
    layout.showAnchorLine = !f.plantText.trimmed().isEmpty() || f.hasPlantAnchor() || showsPayoff(f);
    if (layout.showAnchorLine) {
        y += kGap;
        // `x` is the edge just past the free space, and the buttons are placed from right to left.
        // With `right` at 287 and buttons 60 wide, the payoff covers 228 to 287, then two pixels
        // stay free and the plant button covers 166 to 225. Without a payoff, the plant button
        // moves to the right end.
        int x = right + 1;
        if (showsPayoff(f)) {
            const int w = buttonWidth(QStringLiteral("回收位置"));
            layout.payoffButton = QRect(x - w, y, w, kAnchorLine);
            x -= w + 2;
        }
        if (f.hasPlantAnchor()) {
            const int w = buttonWidth(QStringLiteral("埋下位置"));
            layout.plantButton = QRect(x - w, y, w, kAnchorLine);
            x -= w + 2;
        }
        // The quote gets the rest of the line, ending 6 before the leftmost button's gap, and
        // shrinks to 0 when there is no room.
        layout.plantQuote = QRect(left + 9, y, std::max(0, x - 6 - (left + 9)), kAnchorLine);
    }
    return layout;
}

QSize BookForeshadowRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast is unchecked, so the view must use this model directly: a proxy model in between
    // would make it undefined behaviour. The same holds for paint() and helpEvent().
    const auto *model = static_cast<const BookForeshadowListModel *>(index.model());
    return {option.rect.width(), rowHeight(model->items().value(index.row()))};
}

void BookForeshadowRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = static_cast<const BookForeshadowListModel *>(index.model());
    // value() returns a default foreshadow for a row out of range, where operator[] would be
    // invalid.
    const BookForeshadowEntity f = model->items().value(index.row());
    const Chrome look = chrome();
    // The view shares this painter among its rows, so pen, brush, font and render hints must be
    // put back at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver) p->fillRect(option.rect, look.hover);
    const Layout layout = layoutFor(f, option.rect);
    const QColor status = statusColor(f.status);
    p->setPen(Qt::NoPen);
    p->setBrush(status);
    p->drawRoundedRect(QRectF(layout.bar), 2, 2);
    const QFont titleFont = ThemeUtil::uiFont(12, QFont::DemiBold);
    p->setFont(titleFont);
    p->setPen(ThemeUtil::titleColor());
    p->drawText(layout.title, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(titleFont).elidedText(f.displayTitle(), Qt::ElideRight, layout.title.width()));
    p->setFont(ThemeUtil::uiFont(9, QFont::Medium));
    p->setPen(status);
    p->drawText(layout.status, Qt::AlignRight | Qt::AlignVCenter, f.statusLabel());
    if (layout.showNote) {
        const QFont noteFont = ThemeUtil::uiFont(10);
        p->setFont(noteFont);
        p->setPen(look.secondary);
        p->drawText(layout.note, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(noteFont).elidedText(f.note.trimmed(), Qt::ElideRight, layout.note.width()));
    }
    if (layout.showAnchorLine) {
        const QString plant = f.plantText.trimmed();
        if (!plant.isEmpty()) {
            const QFont quoteFont = ThemeUtil::uiFont(9);
            p->setFont(quoteFont);
            p->setPen(look.secondary);
            p->drawText(layout.plantQuote, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(quoteFont).elidedText(QStringLiteral("“") + plant + QStringLiteral("”"), Qt::ElideRight,
                                                           layout.plantQuote.width()));
        }
        // The style option says that the row is hovered but not where, so the pointer is read here
        // and mapped to the widget's coordinates, the same ones the row's rects use. Without a
        // widget the point lies outside any button.
        const QPoint cursor = option.widget ? option.widget->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
        auto button = [&](const QRect &r, const QString &label) {
            // A button that layoutFor() left out has a null rect and is skipped here, so both can
            // be drawn unconditionally below.
            if (r.isEmpty()) return;
            if ((option.state & QStyle::State_MouseOver) && r.contains(cursor)) {
                p->setPen(Qt::NoPen);
                p->setBrush(look.selected);
                p->drawRoundedRect(QRectF(r), 4, 4);
            }
            p->setFont(buttonFont());
            p->setPen(look.brand);
            // Removes the 6 margin on the left, and the 6 margin plus the 13 for the chevron on
            // the right. What remains is exactly the width of the label that buttonWidth()
            // measured.
            const QRect text = r.adjusted(6, 0, -6 - 13, 0);
            p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, label);
            // The right chevron, 13 wide.
            const QPointF c(r.right() - 6 - 6.5, r.center().y() + 0.5);
            QPainterPath chevron;
            chevron.moveTo(c + QPointF(-1.5, -3.5));
            chevron.lineTo(c + QPointF(2, 0));
            chevron.lineTo(c + QPointF(-1.5, 3.5));
            p->setPen(QPen(look.brand, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p->setBrush(Qt::NoBrush);
            p->drawPath(chevron);
        };
        button(layout.plantButton, QStringLiteral("埋下位置"));
        button(layout.payoffButton, QStringLiteral("回收位置"));
    }
    p->restore();
}

bool BookForeshadowRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                          const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    const auto *model = static_cast<const BookForeshadowListModel *>(index.model());
    const BookForeshadowEntity f = model->items().value(index.row());
    const Layout layout = layoutFor(f, option.rect);
    // Only a cut text shows itself whole.
    auto overflow = [&](const QRect &r, const QString &text, const QFont &font) {
        // A tip is offered only when the pointer is on the text's rect and the full text is wider
        // than that rect: a title of 300 in a space of 225 gets one, a title of 200 doesn't. The
        // fonts passed below must match those in paint(), or the measure would disagree with the
        // drawn ellipsis.
        return r.contains(event->pos()) && QFontMetrics(font).horizontalAdvance(text) > r.width();
    };
    QString tip;
    if (overflow(layout.title, f.displayTitle(), ThemeUtil::uiFont(12, QFont::DemiBold))) tip = f.displayTitle();
    else if (layout.showNote && overflow(layout.note, f.note.trimmed(), ThemeUtil::uiFont(10))) tip = f.note.trimmed();
    else if (layout.showAnchorLine
             && overflow(layout.plantQuote, QStringLiteral("“") + f.plantText.trimmed() + QStringLiteral("”"), ThemeUtil::uiFont(9)))
        tip = f.plantText.trimmed();
    if (tip.isEmpty()) {
        // Takes away a tip left over from another part of the row. Returning true marks the event
        // as handled, so the base class shows nothing of its own.
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), PlainTextLabel::toolTip(tip), view);
    return true;
}

// ---- the panel --------------------------------------------------------------------------------

BookForeshadowListWidget::BookForeshadowListWidget(std::shared_ptr<BookMenuLogic> menu, QString bookId, bool reversed,
                                                   QWidget *parent)
    : QWidget(parent), m_menu(std::move(menu)), m_logic(std::make_shared<BookForeshadowListLogic>(std::move(bookId), reversed))
{
    setObjectName(QStringLiteral("BookForeshadowListWidget"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setFixedHeight(38);
    auto *tabs = new QHBoxLayout(bar);
    tabs->setContentsMargins(8, 5, 8, 5);
    tabs->setSpacing(4);
    // The order is relied on elsewhere: refresh() and filterTab() convert between position and
    // filter value by one, with 全部 (-1) at position 0 and status 2 at position 3. A new filter
    // must keep that step.
    const QList<QPair<QString, int>> filters{{QStringLiteral("全部"), BookForeshadowListLogic::kAll},
                                             {QStringLiteral("待埋下"), 0},
                                             {QStringLiteral("待回收"), 1},
                                             {QStringLiteral("已回收"), 2}};
    for (const auto &[label, value] : filters) {
        auto *tab = new FilterTab(label, bar);
        tab->setObjectName(QStringLiteral("foreshadowFilter%1").arg(value));
        const int filter = value;
        connect(tab, &QAbstractButton::clicked, this, [this, filter] { m_logic->setFilter(filter); });
        tabs->addWidget(tab, 1);
        m_tabs.append(tab);
    }
    column->addWidget(bar);

    auto *host = new QWidget(this);
    m_stack = new QStackedLayout(host);
    m_spinner = row_list_view::createLoadingRing(host, [] { return chrome().secondary; });
    m_stack->addWidget(m_spinner);
    m_empty = new QLabel(host);
    m_empty->setObjectName(QStringLiteral("foreshadowEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setFont(ThemeUtil::uiFont(11));
    m_stack->addWidget(m_empty);
    m_list = row_list_view::create(host, QStringLiteral("foreshadowList"), this, false);
    m_model = new BookForeshadowListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new BookForeshadowRowDelegate(m_list));
    m_stack->addWidget(m_list);
    column->addWidget(host, 1);

    // The catalogue's + and ⋯ act on this panel while it exists.
    m_menuHooks = std::make_unique<BookMenuPanelHooks>();
    // Passes the handlers for the create and more slots; the destructor releases them before the
    // rest of the panel goes.
    m_menuHooks->install(m_menu, this, BookMenuLogic::Slot::foreshadowCreate, BookMenuLogic::Slot::foreshadowMore,
                         &BookForeshadowListWidget::openCreate, &BookForeshadowListWidget::showMore);
    // Set before start(), so that the first load's result finds its listener. The bare `this`
    // holds because the destructor calls close(), which clears the callback even when a running
    // load keeps the logic alive.
    m_logic->onChanged = [this] { refresh(); };
    // Shows the spinner straight away, as nothing has been loaded yet.
    refresh();
    m_logic->start();
}

BookForeshadowListWidget::~BookForeshadowListWidget()
{
    // The hooks point at this widget's methods, so they are released while it is still whole.
    m_menuHooks->release();
    m_logic->close();
}

void BookForeshadowListWidget::setParams(const QString &bookId, bool reversed)
{
    m_logic->setParams(bookId, reversed);
}

QWidget *BookForeshadowListWidget::filterTab(int filter) const
{
    // Maps -1 to the first tab and 2 to the last. A filter outside that range yields a null
    // pointer.
    return m_tabs.value(filter + 1);
}

bool BookForeshadowListWidget::isSpinnerShown() const
{
    return m_stack->currentWidget() == m_spinner;
}

// Brings the tabs, the colours, the rows and the visible page in line with the logic. It runs
// after every change and can be repeated without harm.
void BookForeshadowListWidget::refresh()
{
    const int filter = m_logic->filter();
    for (int i = 0; i < m_tabs.size(); ++i) {
        auto *tab = static_cast<QAbstractButton *>(m_tabs[i]);
        tab->setChecked(i - 1 == filter);
        tab->update();
    }
    // The label keeps its own palette, so its colour has to be read again here to follow a theme
    // change.
    QPalette palette = m_empty->palette();
    palette.setColor(QPalette::WindowText, chrome().secondary);
    m_empty->setPalette(palette);
    // True only until the first successful load. Later reloads, another book's included, keep the
    // current page up until the new rows arrive.
    if (m_logic->isLoading()) {
        m_stack->setCurrentWidget(m_spinner);
        return;
    }
    const QList<BookForeshadowEntity> shown = m_logic->visible();
    // The rows are replaced before a page is chosen, so the list never comes to the front with old
    // rows.
    m_model->setItems(shown);
    if (shown.isEmpty()) {
        m_empty->setText(m_logic->emptyText());
        m_stack->setCurrentWidget(m_empty);
    } else {
        m_stack->setCurrentWidget(m_list);
    }
    update();
}

void BookForeshadowListWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The filter bar is 38 high, so 37 is its last pixel row: the divider sits inside the bar,
    // just above the list.
    p.fillRect(QRect(0, 37, width(), 1), chrome().divider);
}

bool BookForeshadowListWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Mouse clicks on the viewport come back through this callback with the position and the
    // button; events the helper doesn't take go on to the base class.
    const auto click = [this](QPoint viewportPos, Qt::MouseButton button) { clickAt(viewportPos, button); };
    if (row_list_view::filterViewportEvent(m_list, watched, event, click)) return true;
    return QWidget::eventFilter(watched, event);
}

void BookForeshadowListWidget::clickAt(QPoint viewportPos, Qt::MouseButton button)
{
    const QModelIndex index = m_list->indexAt(viewportPos);
    // A click below the last row hits no item and does nothing, with either button.
    if (!index.isValid()) return;
    // Copied out of the model, because the actions below may outlast the rows: a reload replaces
    // them all.
    const BookForeshadowEntity f = m_model->items().value(index.row());
    if (button == Qt::RightButton) {
        // The menu is placed in window coordinates, so the position is converted from the
        // viewport's.
        showItemMenu(f, m_list->viewport()->mapTo(window(), viewportPos));
        return;
    }
    if (button != Qt::LeftButton) return;
    // visualRect() is in viewport coordinates like the click, so this layout matches the drawn
    // row. A click outside both buttons opens the editor.
    const auto layout = BookForeshadowRowDelegate::layoutFor(f, m_list->visualRect(index));
    if (layout.plantButton.contains(viewportPos)) openAnchor(f, ForeshadowAnchorType::plant);
    else if (layout.payoffButton.contains(viewportPos)) openAnchor(f, ForeshadowAnchorType::payoff);
    else openEdit(f);
}

void BookForeshadowListWidget::openCreate()
{
    // The dialog may still be open when the panel is gone. The weak pointer keeps its callback
    // from prolonging the logic's life, and the closed check stops a load for a panel that has
    // been torn down.
    std::weak_ptr<BookForeshadowListLogic> weak = m_logic;
    BookForeshadowEditDialog{.bookId = m_logic->bookId(), .onSaved = [weak] {
                                 if (auto logic = weak.lock(); logic && !logic->isClosed())
                                     core::spawnDetached(logic->load(), QStringLiteral("BookForeshadowListWidget.saved"));
                             }}
        .show();
}

void BookForeshadowListWidget::openEdit(const BookForeshadowEntity &foreshadow)
{
    std::weak_ptr<BookForeshadowListLogic> weak = m_logic;
    // The save also fires a change event that schedules a reload, so two loads may follow one
    // save. The logic's counter lets only the newest one apply.
    BookForeshadowEditDialog{.bookId = m_logic->bookId(), .foreshadow = foreshadow, .onSaved = [weak] {
                                 if (auto logic = weak.lock(); logic && !logic->isClosed())
                                     core::spawnDetached(logic->load(), QStringLiteral("BookForeshadowListWidget.saved"));
                             }}
        .show();
}

void BookForeshadowListWidget::openAnchor(const BookForeshadowEntity &foreshadow, ForeshadowAnchorType type)
{
    // The lambda captures nothing and takes its arguments by value. Parameters are copied into the
    // coroutine's frame, whereas captures would die with the lambda object at the end of this
    // function, while the jump may still be waiting.
    auto run = [](BookForeshadowEntity f, ForeshadowAnchorType type) -> QCoro::Task<> {
        QCoro::Task<bool> opening = ForeshadowChapterNavigation::open(f, type);
        // A failed jump only shows a message: neither the foreshadow nor the list is changed.
        if (!co_await std::move(opening)) {
            QCoro::Task<> toast = HUDUtil::showToast(QStringLiteral("原文位置已失效，请在正文中重新关联"));
            co_await std::move(toast);
        }
    };
    core::spawnDetached(run(foreshadow, type), QStringLiteral("BookForeshadowListWidget.openAnchor"));
}

void BookForeshadowListWidget::showItemMenu(const BookForeshadowEntity &foreshadow, QPoint windowPos)
{
    // The menu can stay open after the panel is destroyed. QPointer turns null then, and each
    // action checks it before calling a method.
    QPointer<BookForeshadowListWidget> self(this);
    const BookForeshadowEntity f = foreshadow;
    QList<CustomPopoverMenuItem> items{{.title = QStringLiteral("编辑伏笔"), .onTap = [self, f] {
                                            if (self) self->openEdit(f);
                                        }}};
    // Uses the same conditions as the row's buttons, so the menu never offers a jump that the row
    // doesn't show.
    if (f.hasPlantAnchor())
        items.append({.title = QStringLiteral("埋下位置"), .onTap = [self, f] {
                          if (self) self->openAnchor(f, ForeshadowAnchorType::plant);
                      }});
    if (showsPayoff(f))
        items.append({.title = QStringLiteral("回收位置"), .onTap = [self, f] {
                          if (self) self->openAnchor(f, ForeshadowAnchorType::payoff);
                      }});
    items.append({.title = QStringLiteral("删除伏笔"), .color = ThemeUtil::errorColor(), .onTap = [self, f] {
                      if (self) self->confirmDelete(f);
                  }});
    CustomPopoverMenu menu;
    menu.items = items;
    menu.anchorElement = this;
    menu.itemHeight = 34;
    menu.width = 85;
    // Ignores the offered position and size and returns the click position, so the menu opens at
    // the pointer and not at the panel it is anchored to.
    menu.targetOffset = [windowPos](QPoint, QSize) { return windowPos; };
    menu.show();
}

void BookForeshadowListWidget::showMore(QWidget *anchor)
{
    // Both entries act on the menu logic and not on this panel, so they go on working if the panel
    // is replaced while the menu is open.
    std::weak_ptr<BookMenuLogic> weak = m_menu;
    const bool reversed = m_logic->isReversed();
    CustomPopoverMenu menu;
    menu.anchorContext = anchor;
    menu.itemHeight = 34;
    menu.width = 105;
    // The label names the order a tap switches to: a reversed list offers 伏笔正序.
    menu.items = {{.title = reversed ? QStringLiteral("伏笔正序") : QStringLiteral("伏笔倒序"),
                   .icon = QStringLiteral("assets/svgs/sort.svg"),
                   .onTap = [weak] {
                       if (auto menu = weak.lock(); menu && !menu->isClosed()) menu->switchForeshadowListOrder();
                   }},
                  {.title = QStringLiteral("回收站"), .icon = QStringLiteral("assets/svgs/trash_stroke.svg"), .onTap = [weak] {
                       if (auto menu = weak.lock(); menu && !menu->isClosed()) menu->enterForeshadowTrash();
                   }}};
    menu.show();
}

void BookForeshadowListWidget::confirmDelete(const BookForeshadowEntity &foreshadow)
{
    // The callback keeps only the id and a weak pointer, so a confirmation after the panel has
    // closed deletes nothing. On success moveToTrash() reloads the list itself, so nothing needs
    // refreshing here.
    std::weak_ptr<BookForeshadowListLogic> weak = m_logic;
    const QString id = foreshadow.id;
    CustomAlertDialog{.title = QStringLiteral("删除伏笔"),
                      .content = QStringLiteral("删除后仍可在回收站中恢复。"),
                      .onConfirm = [weak, id] {
                          if (auto logic = weak.lock(); logic && !logic->isClosed())
                              core::spawnDetached(logic->moveToTrash(id), QStringLiteral("BookForeshadowListWidget.delete"));
                      },
                      .clickMaskDismiss = false}
        .show();
}
