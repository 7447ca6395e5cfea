/*
 * Stacks rows of equal height by hand and lets a drag on a handle change their order. An event
 * filter on the handles turns mouse events into beginDrag(), moveDrag() and endDrag(), which share
 * the dragged index, the grab offset and the row's top; place() computes the geometry from these.
 * endDrag() reorders the list's own rows before it reports the move.
 */
#include "pages/book/characters/list/character_reorder_list.h"

#include <QMouseEvent>

#include <algorithm>

CharacterReorderList::CharacterReorderList(int rowHeight, QWidget *parent) : QWidget(parent), m_rowHeight(rowHeight) {}

void CharacterReorderList::setRows(const QList<QWidget *> &rows, const QList<QWidget *> &handles)
{
    for (QWidget *old : m_rows) {
        old->hide();
        // Deferred, because onReorder runs inside a handle's release event and may lead here:
        // deleting at once would destroy the widget whose event is still being handled.
        old->deleteLater();
    }
    m_rows = rows;
    m_handles = handles;
    m_dragging = -1;
    for (QWidget *r : m_rows) {
        r->setParent(this);
        r->show();
    }
    for (QWidget *h : m_handles) {
        h->installEventFilter(this);
        h->setCursor(Qt::OpenHandCursor);
    }
    updateGeometry();
    place();
}

QSize CharacterReorderList::sizeHint() const
{
    return {200, int(m_rows.size()) * m_rowHeight};
}

void CharacterReorderList::resizeEvent(QResizeEvent *)
{
    place();
}

void CharacterReorderList::place()
{
    for (int i = 0; i < m_rows.size(); ++i) {
        const int top = i == m_dragging ? m_dragTop : i * m_rowHeight;
        m_rows[i]->setGeometry(0, top, width(), m_rowHeight);
    }
    if (m_dragging >= 0) m_rows[m_dragging]->raise();
}

void CharacterReorderList::beginDrag(int index, int y)
{
    if (index < 0 || index >= m_rows.size()) return;
    m_dragging = index;
    // Keeps the grabbed spot under the pointer. At row height 52 a press at y 120 on row 2 gives
    // 120 - 104 = 16, so the row does not jump.
    m_grabOffset = y - index * m_rowHeight;
    m_dragTop = index * m_rowHeight;
    place();
}

void CharacterReorderList::moveDrag(int y)
{
    if (m_dragging < 0) return;
    const int last = int(m_rows.size() - 1) * m_rowHeight;
    m_dragTop = std::clamp(y - m_grabOffset, 0, std::max(0, last));
    place();
}

void CharacterReorderList::endDrag()
{
    if (m_dragging < 0) return;
    const int from = m_dragging;
    // Half a height is added to find the slot under the row's middle: at height 52 a top of 77
    // gives 103 / 52 = 1, a top of 80 gives 106 / 52 = 2.
    const int to = std::clamp((m_dragTop + m_rowHeight / 2) / m_rowHeight, 0, int(m_rows.size()) - 1);
    m_dragging = -1;
    if (from != to) {
        QWidget *moved = m_rows.takeAt(from);
        m_rows.insert(to, moved);
        QWidget *handle = m_handles.takeAt(from);
        m_handles.insert(to, handle);
    }
    place();
    // Comes last, since the callback may replace the rows through setRows().
    if (from != to && onReorder) onReorder(from, to);
}

bool CharacterReorderList::eventFilter(QObject *watched, QEvent *event)
{
    const int index = int(m_handles.indexOf(static_cast<QWidget *>(watched)));
    if (index < 0) return QWidget::eventFilter(watched, event);
    auto *handle = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton) break;
        handle->setCursor(Qt::ClosedHandCursor);
        // The handle moves along with its row, so positions are mapped to the list, which stays
        // still.
        beginDrag(index, handle->mapTo(this, mouse->position().toPoint()).y());
        return true;
    }
    case QEvent::MouseMove:
        if (m_dragging >= 0) {
            moveDrag(handle->mapTo(this, static_cast<QMouseEvent *>(event)->position().toPoint()).y());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging >= 0) {
            handle->setCursor(Qt::OpenHandCursor);
            endDrag();
            return true;
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}
