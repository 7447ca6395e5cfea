/*
 * Paints the phrase rows and turns mouse events into menu requests and drags. Positions come from
 * a fixed row height, and painting and hit testing share the same rectangles. The rows themselves
 * stay in the logic: a drag keeps just the row's key, the pointer and the grab point here, asks
 * the logic to move the row as it crosses others, and has the order stored on release.
 */
#include "pages/book/quick_input/quick_input_list_widget.h"

#include "core/async.h"
#include "pages/book/quick_input/book_quick_input_logic.h"
#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"

#include <QMouseEvent>
#include <QPainter>

QuickInputListWidget::QuickInputListWidget(BookQuickInputLogic &logic, std::function<void(qint64, QPoint)> onMenu,
                                           QWidget *parent)
    : QWidget(parent), m_logic(logic), m_onMenu(std::move(onMenu))
{
    // Without tracking, moves arrive only while a button is down, and the cursor could not change
    // over a handle.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

void QuickInputListWidget::rowsChanged()
{
    // The surrounding scroll area resizes its content, so the minimum height is what makes a long
    // list scroll: 12 rows need 528 px.
    setMinimumHeight(int(m_logic.rows().size()) * kRowHeight);
    updateGeometry();
    update();
}

QSize QuickInputListWidget::sizeHint() const
{
    return QSize(300, int(m_logic.rows().size()) * kRowHeight);
}

QRect QuickInputListWidget::rowRect(int index) const
{
    return QRect(0, index * kRowHeight, width(), kRowHeight);
}

QRect QuickInputListWidget::handleRect(int index) const
{
    const QRect row = rowRect(index);
    // QRect::right() is the last pixel inside, hence the + 1: in a 300 px row the handle covers
    // 264 to 299.
    return QRect(row.right() - kHandleWidth + 1, row.top(), kHandleWidth, row.height());
}

int QuickInputListWidget::rowAt(QPointF point) const
{
    const int index = int(point.y()) / kRowHeight;
    // Negative positions need their own test, since integer division rounds toward zero and -10
    // would land in row 0.
    if (point.y() < 0 || index >= m_logic.rows().size()) return -1;
    return index;
}

void QuickInputListWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(ThemeUtil::uiFont(14));
    const auto &rows = m_logic.rows();
    // Draws a resting and a floating row alike. At 300 px the text gets 240 px from x = 16 and is
    // elided beyond that, which keeps it clear of the handle.
    const auto paintRow = [&](const QRect &r, const QString &text, double opacity) {
        p.setOpacity(opacity);
        p.setPen(ThemeUtil::titleColor());
        const QRect textRect = r.adjusted(16, 0, -kHandleWidth - 8, 0);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
        SvgAssetWidget::paint(p, QRectF(r.right() - kHandleWidth + 10, r.top() + (r.height() - 16) / 2.0, 16, 16),
                              QStringLiteral("assets/svgs/drag_handle.svg"), 16, ThemeUtil::mutedTextColor());
        p.fillRect(QRectF(r.left() + 16, r.bottom(), r.width() - 32, 1), ThemeUtil::containerSeparatorColor());
        p.setOpacity(1);
    };
    for (int i = 0; i < rows.size(); ++i) {
        // The dragged row's place stays empty; the row itself follows the pointer.
        if (m_dragKey && rows[i].key == *m_dragKey) continue;
        paintRow(rowRect(i), rows[i].text, 1);
    }
    // A second pass puts the floating row on top of the others; its opaque fill hides what it
    // covers.
    if (m_dragKey) {
        for (const auto &row : rows) {
            if (row.key != *m_dragKey) continue;
            const QRect floating(QPoint(0, int(m_pointer.y() - m_grab.y())), QSize(width(), kRowHeight));
            p.fillRect(floating, ThemeUtil::containerColor());
            paintRow(floating, row.text, 0.9);
        }
    }
}

void QuickInputListWidget::mousePressEvent(QMouseEvent *event)
{
    const int index = rowAt(event->position());
    if (index < 0) return;
    if (event->button() == Qt::RightButton) {
        if (m_onMenu) m_onMenu(m_logic.rows()[index].key, mapTo(window(), event->position().toPoint()));
        return;
    }
    if (event->button() == Qt::LeftButton && handleRect(index).contains(event->position().toPoint())) {
        m_dragKey = m_logic.rows()[index].key;
        m_pointer = event->position();
        // The grab point within the row, so the row does not jump to the pointer when the drag
        // starts.
        m_grab = event->position() - QPointF(rowRect(index).topLeft());
        setCursor(Qt::ClosedHandCursor);
        update();
    }
}

void QuickInputListWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragKey) {
        const int index = rowAt(event->position());
        setCursor(index >= 0 && handleRect(index).contains(event->position().toPoint()) ? Qt::OpenHandCursor
                                                                                         : Qt::PointingHandCursor);
        return;
    }
    m_pointer = event->position();
    // The floating row's centre decides. Row 0 grabbed at y = 10 and pulled to 40 has its top at
    // 30 and its centre at 52, which is in row 1, so the two change places. The next move finds
    // the dragged row itself there and does nothing.
    const int over = rowAt(QPointF(width() / 2.0, m_pointer.y() - m_grab.y() + kRowHeight / 2.0));
    if (over >= 0 && m_logic.rows()[over].key != *m_dragKey) m_logic.reorder(*m_dragKey, m_logic.rows()[over].key);
    update();
}

void QuickInputListWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragKey) return;
    // Cleared first, so the row is drawn in its place again while the order is being stored.
    m_dragKey.reset();
    setCursor(Qt::PointingHandCursor);
    update();
    core::spawnDetached(m_logic.reorderDone(), QStringLiteral("QuickInputListWidget.reorderDone"));
}
