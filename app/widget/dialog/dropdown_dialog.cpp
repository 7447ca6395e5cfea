/*
 * Places a fixed-size list near an anchor and reports the chosen row once the list has been
 * dismissed. show() computes the attach point and hands the layer a builder for DropdownList,
 * which holds its own copy of the parameters and builds one Row for each item. Mouse taps,
 * accessibility activation and the confirm keys all meet in select(), which starts the closing
 * coroutine. Arrow, Home and End keys move a highlight that is separate from the checked row, and
 * scrolling follows that highlight on the next frame.
 */
#include "widget/dialog/dropdown_dialog.h"

#include "core/async.h"
#include "core/clock.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/mouse_hover.h"
#include "widget/svg_asset_widget.h"
#include "widget/text_block.h"
#include "widget/ui_style.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

int windowHeight()
{
    // A height of zero or less counts as not recorded yet. With no dialog host either, that same
    // value is returned and the caller places the list with it.
    const int h = PcScreenUtil::instance().windowSize().height();
    if (h > 0) return h;
    // Before the main page has recorded the window size: the dialog layer's own.
    if (auto *host = DialogLayer::host()) return host->height();
    return h;
}

// The parameters are taken by value because they must live in the coroutine frame: the list that
// started it may be gone by the time the dismissal completes. onSelected may be empty; the list
// then just closes.
QCoro::Task<> closeThenSelect(QString tag, std::function<void(int)> onSelected, int index)
{
    co_await DialogLayer::dismiss(tag);
    if (onSelected) onSelected(index);
}

} // namespace

// --- DropdownDialog --------------------------------------------------------------------

double DropdownDialog::listHeight() const
{
    // Fewer items than maxVisibleCount shrink the list: 3 items of 40 give 120, while 20 items
    // with a maximum of 6 give 240.
    return std::min(double(items.size()), double(maxVisibleCount)) * itemHeight;
}

QPoint DropdownDialog::defaultAttachPoint(QPoint anchorPos, QSize anchorSize, int windowHeightNow) const
{
    // The list hangs below the anchor, so room for the anchor's own height is needed too
    // (a field taller than a row would otherwise push the list past the bottom edge).
    const double needed = listHeight() + std::max(itemHeight, double(anchorSize.height())) + kMargin;
    // The list moves up just far enough to fit. Six rows of 40, an anchor 50 high and the margin
    // of 10 need 300; in a window 800 high an anchor at y 600 is moved to 500. If the window is
    // lower than the space needed, y stops at 0.
    int y = anchorPos.y();
    if (y + needed > windowHeightNow) y = int(std::max(std::floor(windowHeightNow - needed), 0.0));
    return {anchorPos.x(), y};
}

DialogHandle DropdownDialog::show() const
{
    // Both lambdas keep this copy, so neither refers back to the object show() was called on,
    // which is often a temporary. A positionBuilder replaces the default placement entirely,
    // including its fit to the window height.
    const DropdownDialog params = *this;
    auto adjust = [params](QPoint pos, QSize size) {
        if (params.positionBuilder) return params.positionBuilder(pos, size);
        return params.defaultAttachPoint(pos, size, windowHeight());
    };
    return DialogLayer::attach(anchorContext, {
        .builder = [params](const DialogHandle &handle) -> QWidget * { return new DropdownList(params, handle); },
        .tag = tag,
        .targetAdjust = adjust,
    });
}

// --- rows ------------------------------------------------------------------------------

class DropdownList::Row final : public MouseHover, public AccessibleActivatable {
public:
    // Reads the item text and the selected state from the list's parameters, so those must be
    // settled before any row is created. The raw list pointer holds because the rows are
    // descendants of the list.
    Row(DropdownList *list, int index)
        : MouseHover({.cursor = Qt::PointingHandCursor}), m_list(list), m_index(index)
    {
        setFixedSize(int(std::round(list->m_params.width)), int(std::round(list->m_params.itemHeight)));
        setFocusPolicy(Qt::NoFocus);
        setOnTap([this](MouseHover *, QPoint) { m_list->select(m_index); });
        AccessibleInfo::setRole(this, QAccessible::Button);
        AccessibleInfo::setLabel(this, list->m_params.items[index]);
        AccessibleInfo::setSelected(this, isSelectedRow());
    }
    // An empty selectedIndex compares unequal to any row number, so no row is checked then.
    bool isSelectedRow() const { return m_list->m_params.selectedIndex == m_index; }
    void accessibleActivate() override { m_list->select(m_index); }

protected:
    void hoverChanged() override { update(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Pointer hover and keyboard highlight are independent, so two rows can be tinted at once.
        // The keyboard row stays untinted until a navigation key has made the highlight visible.
        if (hovering() || (m_list->m_highlightVisible && m_list->m_highlighted == m_index))
            p.fillRect(rect(), ThemeUtil::containerSeparatorColor());
        // The 45 is 15 of left inset plus 30 kept for the check mark. In a row 300 wide the text
        // ends at 270 and the mark spans 276 to 290. A very narrow row gets width 0, not a
        // negative one.
        const double textWidth = std::max(0.0, m_list->m_params.width - 45);
        const TextBlock text(m_list->m_params.items[m_index], textWidth,
                             {.font = ThemeUtil::uiFont(13, QFont::Medium), .maxLines = 1, .wrap = false});
        text.paint(p, QRectF(15, (height() - text.height()) / 2.0, textWidth, text.height()), ThemeUtil::titleColor());
        if (isSelectedRow())
            SvgAssetWidget::paint(p, QRectF(width() - 10 - 14, 0, 14, height()), QStringLiteral("assets/svgs/check.svg"),
                                  14, UiStyle::accentColor());
    }

private:
    DropdownList *m_list;
    int m_index;
};

// --- DropdownList ----------------------------------------------------------------------

DropdownList::DropdownList(DropdownDialog params, DialogHandle handle)
    : m_params(std::move(params)), m_handle(std::move(handle)), m_scrollAnim(DropdownDialog::kScrollMs, this)
{
    setObjectName(QStringLiteral("dropdownList"));
    setAccessibleName(QStringLiteral("下拉选项"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    const int count = int(m_params.items.size());
    // The starting highlight is taken before the invalid index is cleared below, so it still lands
    // on the nearest row: with 3 items, index 9 highlights row 2 and index -1 row 0. An empty list
    // has -1, which scrollToHighlighted and select both reject.
    m_highlighted = count == 0 ? -1 : std::clamp(m_params.selectedIndex.value_or(0), 0, count - 1);
    // Out of range: no row carries the check mark.
    if (m_params.selectedIndex && (*m_params.selectedIndex < 0 || *m_params.selectedIndex >= count))
        m_params.selectedIndex.reset();

    const int m = DropdownDialog::kMargin;
    const int w = int(std::round(m_params.width));
    const int h = int(std::round(m_params.listHeight()));
    // The widget is larger than the card by kMargin on every side, which leaves room for the
    // shadow drawn in paintEvent. A 300 by 240 card gives a widget of 320 by 260.
    setFixedSize(w + 2 * m, h + 2 * m);

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < count; ++i) {
        auto *row = new Row(this, i);
        m_rows << row;
        layout->addWidget(row);
    }
    m_scroll = new QScrollArea(this);
    m_scroll->setGeometry(m, m, w, h);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(count > m_params.maxVisibleCount ? Qt::ScrollBarAlwaysOn
                                                                          : Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The body keeps its own size, set by adjustSize below from the fixed rows, and so can be
    // taller than the viewport and scroll.
    m_scroll->setWidgetResizable(false);
    m_scroll->setWidget(body);
    // The scroll area fills its widget by default; the rows lie on the card drawn here.
    body->setAutoFillBackground(false);
    body->adjustSize();
    auto *bar = m_scroll->verticalScrollBar();
    bar->setFocusPolicy(Qt::NoFocus);
    const QString thumb = ThemeUtil::subtitleColor().name(QColor::HexArgb);
    m_scroll->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; }"
        "QScrollBar:vertical { width: 4px; background: transparent; margin: 0; border: none; }"
        "QScrollBar::handle:vertical { background: %1; border-radius: 2px; min-height: 20px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }").arg(thumb));

    // The curve value blends between the two stored offsets: from 0 to 80, a value of 0.5 puts the
    // bar at 40.
    m_scrollAnim.onChanged = [this] {
        const double v = m_scrollAnim.curved();
        m_scroll->verticalScrollBar()->setValue(int(std::lround(m_scrollFrom + (m_scrollTo - m_scrollFrom) * v)));
    };
    m_scrollAnim.setCurve(QEasingCurve::OutCubic);

    // After the first frame, if still shown: take the keys and show the current row.
    core::Scheduler::instance().nextFrame([this] {
        if (!m_handle.isOpen()) return;
        setFocus(Qt::PopupFocusReason);
        scrollToHighlighted(false);
    }, this);
}

QRect DropdownList::listRect() const
{
    return m_scroll->geometry();
}

int DropdownList::scrollOffset() const
{
    return m_scroll->verticalScrollBar()->value();
}

int DropdownList::maxScrollOffset() const
{
    return m_scroll->verticalScrollBar()->maximum();
}

void DropdownList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    UiStyle::paintShadowedCard(p, QRectF(listRect()), 5, ThemeUtil::containerColor(), ThemeUtil::containerShadowColor(),
                               DialogCard::kShadowBlur, DialogCard::kShadowSpread);
}

void DropdownList::close()
{
    // Only dismisses the list; onSelected is not called on this path.
    core::spawnDetached(DialogLayer::dismiss(m_params.tag), QStringLiteral("DropdownDialog.close"));
}

void DropdownList::keyPressEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat()) {
        // Holding a key moves one row only.
        event->accept();
        return;
    }
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    const int count = int(m_params.items.size());
    // Escape was handled above, so an empty list can still be closed. The other keys must stop
    // here, since moveHighlight would otherwise clamp to an upper bound of -1, which std::clamp
    // does not allow.
    if (count == 0) {
        event->ignore();
        return;
    }
    switch (key) {
    case Qt::Key_Down: moveHighlight(+1); break;
    case Qt::Key_Up: moveHighlight(-1); break;
    case Qt::Key_Home: setHighlightedIndex(0); break;
    case Qt::Key_End: setHighlightedIndex(count - 1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: select(m_highlighted); break;
    default: event->ignore(); return;
    }
    event->accept();
}

void DropdownList::moveHighlight(int delta)
{
    const int count = int(m_params.items.size());
    // Movement stops at both ends and does not wrap: Up on row 0 stays on row 0. The caller must
    // ensure there is at least one item.
    setHighlightedIndex(std::clamp(m_highlighted + delta, 0, count - 1));
}

void DropdownList::setHighlightedIndex(int index)
{
    // The same index still goes on while the highlight is hidden, so pressing Home with row 0
    // current makes its tint appear.
    if (index == m_highlighted && m_highlightVisible) return;
    const int old = m_highlighted;
    m_highlighted = index;
    m_highlightVisible = true;
    // Repaints the row that loses the tint and the one that gains it. value() yields null for an
    // index outside the list, so an old index of -1 is harmless.
    for (int i : {old, index})
        if (QWidget *r = m_rows.value(i)) r->update();
    // The index is read when the frame runs, so several changes before it all aim at the latest
    // row.
    core::Scheduler::instance().nextFrame([this] { scrollToHighlighted(true); }, this);
}

void DropdownList::scrollToHighlighted(bool animate)
{
    // Runs from deferred callbacks, so the dialog may have closed since the request was made.
    if (!m_handle.isOpen() || m_highlighted < 0) return;
    const double itemHeight = m_params.itemHeight;
    const double top = m_highlighted * itemHeight;
    const double offset = scrollOffset();
    const double viewport = m_params.listHeight();
    double target = offset;
    // Scrolls by the least amount that shows the whole row. With rows of 40, a viewport of 240 and
    // offset 0, row 7 ends at 320, so the target is 80; a row already in full view leaves the
    // offset alone.
    if (top < offset) target = top;
    else if (top + itemHeight > offset + viewport) target = top + itemHeight - viewport;
    target = std::clamp(target, 0.0, double(maxScrollOffset()));
    if (std::abs(target - offset) < 0.5) return;
    if (!animate) {
        m_scrollAnim.stop();
        m_scroll->verticalScrollBar()->setValue(int(std::lround(target)));
        return;
    }
    // Both ends are stored before the animation restarts because onChanged reads them. Starting
    // from the current offset lets a new target take over in mid-scroll without a jump.
    m_scrollFrom = int(offset);
    m_scrollTo = int(std::lround(target));
    m_scrollAnim.setValue(0);
    m_scrollAnim.forward();
}

void DropdownList::select(int index)
{
    // m_selected is never reset, so a second tap or key press while the list is closing cannot
    // report another choice. Rejected indexes leave the list open.
    if (index < 0 || index >= m_params.items.size() || m_selected) return;
    m_selected = true;
    core::spawnDetached(closeThenSelect(m_params.tag, m_params.onSelected, index), QStringLiteral("DropdownDialog"));
}
