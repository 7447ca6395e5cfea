/*
 * Turns mouse and key events into hover repaints and taps for one painted control. Mouse and
 * keyboard both end in tap(), and whether a callback is set decides the cursor, the focus policy
 * and the hover look.
 */
#include "pages/bookshelf/widgets/bookshelf_clickable.h"

#include <QKeyEvent>
#include <QMouseEvent>

BookshelfClickable::BookshelfClickable(Paint paint, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_paint(std::move(paint))
{
    setAttribute(Qt::WA_Hover);
    // Goes through the setter so that cursor and focus policy match the callback from the start.
    setOnTap(std::move(onTap));
}

void BookshelfClickable::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_onTap ? Qt::TabFocus : Qt::NoFocus);
}

void BookshelfClickable::tap()
{
    if (m_onTap) {
        // The callback may delete this control (a page switch): run a copy.
        const auto onTap = m_onTap;
        onTap();
    }
}

void BookshelfClickable::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_paint) m_paint(p, rect(), m_hovered && m_onTap);
}

void BookshelfClickable::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void BookshelfClickable::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void BookshelfClickable::mouseReleaseEvent(QMouseEvent *event)
{
    // A release beyond the control's edge is no tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

void BookshelfClickable::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        tap();
        return;
    }
    // The base class ignores other keys, which passes them on to the parent.
    QWidget::keyPressEvent(event);
}
