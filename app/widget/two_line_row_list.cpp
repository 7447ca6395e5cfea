/*
 * Paints fixed-height rows straight onto the viewport of a scroll area. Painting, hit testing and
 * scrolling all derive a row's place from its index, the row height and the scroll bar's value, so
 * the row height must be above zero. Changes to rows or highlight update the accessible
 * description and request a repaint; pointer moves only change the hovered row.
 */
#include "widget/two_line_row_list.h"

#include "utils/theme_util.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

TwoLineRowList::TwoLineRowList(Style style, std::function<void(int)> onTap, QWidget *parent)
    : QAbstractScrollArea(parent), m_style(style), m_onTap(std::move(onTap))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, moves arrive only while a button is held, and hovering would light
    // nothing.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

void TwoLineRowList::setRows(QList<TwoLineRow> rows, bool interactive)
{
    m_rows = std::move(rows);
    m_interactive = interactive;
    // A shorter list pulls the highlight to its last row: 7 becomes 2 with three rows, and -1 with
    // none.
    if (m_highlight >= m_rows.size()) m_highlight = int(m_rows.size()) - 1;
    viewport()->setCursor(interactive && !m_rows.isEmpty() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateRange();
    describeHighlight();
    viewport()->update();
}

void TwoLineRowList::setHighlight(int row)
{
    // Out-of-range rows are clamped, so a negative one selects the first row; only an empty list
    // clears the highlight.
    m_highlight = m_rows.isEmpty() ? -1 : std::clamp(row, 0, int(m_rows.size()) - 1);
    if (m_highlight >= 0) {
        const int top = m_highlight * m_style.rowHeight;
        const int bottom = top + m_style.rowHeight;
        QScrollBar *bar = verticalScrollBar();
        // Scrolls just far enough to show the whole row. With 52-pixel rows, row 10 spans 520 to
        // 572; a 300-pixel viewport at 0 moves to 272.
        if (top < bar->value()) bar->setValue(top);
        else if (bottom > bar->value() + viewport()->height()) bar->setValue(bottom - viewport()->height());
    }
    describeHighlight();
    viewport()->update();
}

void TwoLineRowList::moveHighlight(int delta)
{
    if (m_rows.isEmpty()) return;
    // The clamp in setHighlight stops the movement at both ends, without wrapping round.
    setHighlight(m_highlight < 0 ? 0 : m_highlight + delta);
}

int TwoLineRowList::rowAt(QPoint point) const
{
    // Integer division rounds towards zero, so a point slightly above the viewport would otherwise
    // count as row 0.
    if (point.y() < 0) return -1;
    const int row = (point.y() + verticalScrollBar()->value()) / m_style.rowHeight;
    return row < m_rows.size() ? row : -1;
}

QRect TwoLineRowList::rowRect(int row) const
{
    return QRect(0, row * m_style.rowHeight - verticalScrollBar()->value(), viewport()->width(), m_style.rowHeight);
}

void TwoLineRowList::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const QFont titleFont = ThemeUtil::uiFont(m_style.titlePx);
    const QFont subtitleFont = ThemeUtil::uiFont(m_style.subtitlePx);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const int lines = titleMetrics.height() + 3 + subtitleMetrics.height();
    // Starts at the first row in view and stops below the viewport, so the cost depends on the
    // visible rows, not the list's length.
    for (int row = std::max(0, verticalScrollBar()->value() / m_style.rowHeight); row < m_rows.size(); ++row) {
        const QRect rect = rowRect(row);
        if (rect.top() > viewport()->height()) break;
        const TwoLineRow &entry = m_rows[row];
        if (entry.marked || (m_interactive && (row == m_hovered || row == m_highlight))) {
            p.setPen(Qt::NoPen);
            p.setBrush(ThemeUtil::pageBgColor());
            p.drawRoundedRect(QRectF(rect).adjusted(4, 2, -4, -2), 4, 4);
        }
        // The trailing word is placed first because it decides the room left for the texts. In a
        // 300-pixel row it ends at 287; if 40 wide, it leaves the texts 12 to 237, and longer ones
        // are elided.
        int right = rect.right() - 12;
        if (!entry.trailing.isEmpty()) {
            p.setFont(subtitleFont);
            const int w = subtitleMetrics.horizontalAdvance(entry.trailing);
            p.setPen(entry.trailingColor.isValid() ? entry.trailingColor : ThemeUtil::subtitleColor());
            p.drawText(QRect(right - w, rect.top(), w, rect.height()), Qt::AlignVCenter | Qt::AlignRight, entry.trailing);
            right -= w + 10;
        }
        const int left = rect.left() + 12;
        const int width = std::max(0, right - left);
        // Centres both lines as one block: heights 20 and 17 with the 3-pixel gap make 40, so a
        // 52-pixel row starts them 6 down.
        const int top = rect.top() + (rect.height() - lines) / 2;
        p.setFont(titleFont);
        p.setPen(m_interactive ? ThemeUtil::titleColor() : ThemeUtil::disabledTextColor());
        p.drawText(QRect(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(entry.title, Qt::ElideRight, width));
        p.setFont(subtitleFont);
        p.setPen(m_interactive ? ThemeUtil::subtitleColor() : ThemeUtil::disabledTextColor());
        p.drawText(QRect(left, top + titleMetrics.height() + 3, width, subtitleMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, subtitleMetrics.elidedText(entry.subtitle, Qt::ElideRight, width));
    }
}

void TwoLineRowList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The scroll range depends on the viewport's height.
    updateRange();
}

void TwoLineRowList::mouseMoveEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    // Repaints only when the pointer enters another row, not on each move.
    if (row != m_hovered) {
        m_hovered = row;
        viewport()->update();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void TwoLineRowList::leaveEvent(QEvent *event)
{
    m_hovered = -1;
    viewport()->update();
    QAbstractScrollArea::leaveEvent(event);
}

void TwoLineRowList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_interactive) return;
    const int row = rowAt(event->position().toPoint());
    // The row under the release is the one reported; the space below the last row gives -1 and
    // reports nothing.
    if (row >= 0 && m_onTap) m_onTap(row);
}

void TwoLineRowList::updateRange()
{
    const int total = int(m_rows.size()) * m_style.rowHeight;
    // Ten 52-pixel rows in a 300-pixel viewport scroll from 0 to 220; a list that fits gets the
    // range 0 to 0.
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(m_style.rowHeight / 2);
}

void TwoLineRowList::describeHighlight()
{
    // With no row highlighted the description is cleared, so that a former row is not announced.
    if (m_highlight < 0 || m_highlight >= m_rows.size()) {
        setAccessibleDescription(QString());
        return;
    }
    const TwoLineRow &entry = m_rows[m_highlight];
    QString text = entry.title + QStringLiteral("，") + entry.subtitle;
    if (!entry.trailing.isEmpty()) text += QStringLiteral("，") + entry.trailing;
    setAccessibleDescription(text);
}
