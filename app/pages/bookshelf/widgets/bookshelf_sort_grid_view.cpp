/*
 * Turns presses, moves and releases on a card grid into a reorder drag and draws the dragged card
 * above the grid. pressAt starts the drag, moveTo scrolls, looks for the slot under the card and
 * previews the result, and releaseAt or cancelDrag ends it. m_order stays as it was throughout a
 * drag: the preview is worked out from it and a drop is only reported through onDrop, so the
 * listener has to call setOrder for the new order to stay. An order that arrives during a drag
 * waits in m_pending.
 */
#include "pages/bookshelf/widgets/bookshelf_sort_grid_view.h"

#include "utils/theme_util.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

BookshelfSortGridView::BookshelfSortGridView(QWidget *parent) : BookshelfGridView(parent)
{
    CellStyle style;
    style.captionWeight = QFont::Medium;
    style.overlay = false;
    style.handCursor = false;
    setCellStyle(std::move(style));
    // A click has to give the grid keyboard focus, or Escape would not reach keyPressEvent during
    // a drag.
    setFocusPolicy(Qt::ClickFocus);
}

void BookshelfSortGridView::setOrder(QList<ShelfItem> items)
{
    if (m_drag.isActive()) {
        m_pending = std::move(items);
        return;
    }
    m_order = std::move(items);
    setItems(m_order, false);
}

void BookshelfSortGridView::setDragEnabled(bool enabled)
{
    // A drag already running goes on; the flag decides whether the next press may start one.
    m_enabled = enabled;
    viewport()->setCursor(enabled ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

QPointF BookshelfSortGridView::toContent(QPointF position) const
{
    return position + QPointF(0, verticalScrollBar()->value());
}

void BookshelfSortGridView::showPreview()
{
    // Worked out from m_order every time, so successive previews do not add up: dragging A of A B
    // C D to cell 2 shows B C A D, with cell 2 left vacant for the floating card.
    setItems(ReorderDrag::moved(m_order, m_drag.from(), m_drag.to()), false);
    setVacantCell(m_drag.to());
    viewport()->update();
}

void BookshelfSortGridView::pressAt(QPointF position)
{
    if (!m_enabled || m_drag.isActive()) return;
    const int cell = cellAtViewport(position);
    if (cell < 0 || cell >= m_order.size()) return;
    m_drag.begin(cell, int(m_order.size()), toContent(position), grid().cardRect(cell).topLeft());
    viewport()->setCursor(Qt::ClosedHandCursor);
    showPreview();
    if (onDragStart) onDragStart();
}

void BookshelfSortGridView::moveTo(QPointF position)
{
    if (!m_drag.isActive()) {
        if (m_enabled) viewport()->setCursor(cellAtViewport(position) >= 0 ? Qt::OpenHandCursor : Qt::ArrowCursor);
        return;
    }
    // Near an edge the grid scrolls under the dragged card.
    QScrollBar *bar = verticalScrollBar();
    // 12 per move event and no timer, so a pointer held still does not scroll. In a viewport 600
    // high, y 30 scrolls up and y 570 down. This comes before toContent below, which reads the new
    // scroll value.
    if (position.y() < kAutoScrollMargin) bar->setValue(bar->value() - 12);
    else if (position.y() > viewport()->height() - kAutoScrollMargin) bar->setValue(bar->value() + 12);
    const BookshelfGrid g = grid();
    // The slot goes by the centre of the dragged card, not by the pointer: pointer (250, 400),
    // grabbed at (30, 50) on a card 120 by 160, gives (280, 430).
    const QPointF centre = toContent(position) - m_drag.grabOffset() + QPointF(g.cardWidth, g.cardHeight()) / 2;
    const int count = int(m_order.size());
    const auto slotAt = [g, count](QPointF point) {
        const int cell = g.cellAt(point, count);
        if (cell >= 0) return cell;
        // Below the last row or right of the last card: the end.
        const double end = g.cellRect(count - 1).bottom();
        if (point.y() > end || (point.y() > g.cellRect(count - 1).top() && point.x() > g.cellRect(count - 1).right()))
            return count - 1;
        // No slot, as in a gap between two cards.
        return -1;
    };
    if (m_drag.move(toContent(position), centre, slotAt)) showPreview();
    viewport()->update();
}

void BookshelfSortGridView::releaseAt(QPointF position)
{
    // After Escape the button is still down; its release finds no drag here, so onDragEnd does not
    // run a second time.
    if (!m_drag.isActive()) return;
    m_drag.move(toContent(position), toContent(position), {});
    const auto [from, to] = m_drag.end();
    setVacantCell(-1);
    if (m_pending) {
        m_order = std::move(*m_pending);
        m_pending.reset();
    }
    setItems(m_order, false);
    viewport()->setCursor(m_enabled ? Qt::OpenHandCursor : Qt::ArrowCursor);
    // The drop first: the reload a drag end allows must see the new order.
    if (from != to && from >= 0 && onDrop) onDrop(from, to);
    if (onDragEnd) onDragEnd();
}

void BookshelfSortGridView::cancelDrag()
{
    if (!m_drag.isActive()) return;
    m_drag.cancel();
    setVacantCell(-1);
    if (m_pending) {
        m_order = std::move(*m_pending);
        m_pending.reset();
    }
    setItems(m_order, false);
    if (onDragEnd) onDragEnd();
}

void BookshelfSortGridView::paintEvent(QPaintEvent *event)
{
    BookshelfGridView::paintEvent(event);
    if (!m_drag.isActive()) return;
    const std::optional<ShelfItem> item = itemOfCell(m_drag.to());
    if (!item) return;
    const BookshelfGrid g = grid();
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // From content back to viewport coordinates, the reverse of toContent.
    const QPointF topLeft = m_drag.floatingTopLeft() - QPointF(0, verticalScrollBar()->value());
    const QRectF cell(topLeft, QSizeF(g.cardWidth, g.cellHeight()));
    // Scaled about the card's centre.
    p.translate(topLeft + QPointF(g.cardWidth, g.cardHeight()) / 2);
    p.scale(kDragScale, kDragScale);
    p.translate(-(topLeft + QPointF(g.cardWidth, g.cardHeight()) / 2));
    const QRectF card(topLeft, QSizeF(g.cardWidth, g.cardHeight()));
    QPainterPath shadow;
    shadow.addRoundedRect(card.adjusted(-2, 2, 2, 6), 8, 8);
    p.fillPath(shadow, QColor(0, 0, 0, 40));
    const double captionTop = card.bottom() + BookshelfGrid::kCaptionGap;
    paintCell(p, card, QRectF(cell.left(), captionTop, g.cardWidth, cell.bottom() - captionTop), *item, false);
}

void BookshelfSortGridView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) pressAt(event->position());
}

void BookshelfSortGridView::mouseMoveEvent(QMouseEvent *event)
{
    moveTo(event->position());
}

void BookshelfSortGridView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) releaseAt(event->position());
}

void BookshelfSortGridView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_drag.isActive()) {
        cancelDrag();
        return;
    }
    BookshelfGridView::keyPressEvent(event);
}

void BookshelfSortGridView::leaveEvent(QEvent *event)
{
    // Goes past BookshelfGridView straight to QAbstractScrollArea. A drag is not ended when the
    // pointer leaves.
    QAbstractScrollArea::leaveEvent(event);
}
