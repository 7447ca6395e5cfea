/*
 * Lays text out one character to a cell, top to bottom, and starts a new column when the next cell
 * would pass the maximum height. The constructor splits and measures the text once;
 * characterPositions() breaks the columns for both extent() and paint(), so measuring and drawing
 * agree. fitted() builds trial layouts to find how much text goes into a width. The widget makes a
 * new layout from its current height at each paint, so a resize breaks the columns anew.
 */
#include "widget/vertical_text.h"

#include <QFontMetricsF>

#include <algorithm>

VerticalText::VerticalText(QString text, double maxHeight, VerticalTextStyle style, Qt::LayoutDirection direction)
    : m_text(std::move(text)), m_maxHeight(maxHeight), m_style(std::move(style)), m_direction(direction)
{
    const QFontMetricsF fm(styledFont());
    for (qsizetype i = 0; i < m_text.size();) {
        // A surrogate pair takes two UTF-16 units and must stay together; a lone surrogate counts
        // as one unit, so the loop still moves on.
        const qsizetype len = (m_text[i].isHighSurrogate() && i + 1 < m_text.size() && m_text[i + 1].isLowSurrogate()) ? 2 : 1;
        const QString ch = m_text.mid(i, len);
        m_chars << ch;
        m_heights << fm.height();
        m_columnWidth = std::max(m_columnWidth, fm.horizontalAdvance(ch));
        i += len;
    }
}

QFont VerticalText::styledFont() const
{
    QFont f = m_style.font;
    if (m_style.letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, m_style.letterSpacing);
    return f;
}

QList<QPointF> VerticalText::characterPositions() const
{
    QList<QPointF> out;
    const bool rtl = m_direction == Qt::RightToLeft;
    // x is the left edge of a cell, so right to left the first column starts before the origin: a
    // width of 20 with a spacing of 2 puts it at -18 and the next at -38.
    double x = rtl ? -m_columnWidth + m_style.letterSpacing : 0;
    double y = 0;
    for (int i = 0; i < m_chars.size(); ++i) {
        const double h = m_heights[i];
        // The step is 0.85 of a cell, but the fit is tested with the full height. Cells of 20 in a
        // height of 60 start at 0, 17 and 34; the fourth would reach from 51 to 71 and so opens a
        // new column.
        if (y + h > m_maxHeight) {
            x += rtl ? -m_columnWidth : m_columnWidth;
            y = 0;
        }
        out << QPointF(x, y);
        y += kAdvanceFactor * h;
    }
    return out;
}

double VerticalText::extent() const
{
    const QList<QPointF> at = characterPositions();
    if (at.isEmpty()) return 0;
    // Positions are left edges. Right to left that is already the far side; left to right the
    // width of the last column has to be added.
    if (m_direction == Qt::RightToLeft) {
        double left = 0;
        for (const QPointF &point : at) left = std::min(left, point.x());
        return -left;
    }
    double right = 0;
    for (const QPointF &point : at) right = std::max(right, point.x() + m_columnWidth);
    return right;
}

QString VerticalText::fitted(const QString &text, double maxHeight, const VerticalTextStyle &style,
                             Qt::LayoutDirection direction, double maxWidth)
{
    const VerticalText whole(text, maxHeight, style, direction);
    if (whole.extent() <= maxWidth) return text;
    // The longest start that fits with the ellipsis after it (the columns only grow
    // with more characters, so a halving search finds it).
    static const QString ellipsis = QStringLiteral("︙");
    const QStringList chars = whole.characters();
    const auto fits = [&](int count) {
        return VerticalText(QStringList(chars.mid(0, count)).join(QString()) + ellipsis, maxHeight, style, direction)
                   .extent()
            <= maxWidth;
    };
    // The search below takes a count of 0 as known to fit, so that is settled first.
    if (!fits(0)) return QString();
    int low = 0;
    // The full count is left out, as the whole text was already found too wide.
    int high = int(chars.size()) - 1;
    while (low < high) {
        // Rounding up keeps the search moving: with low 3 and high 4, mid is 4 and one bound
        // changes, while rounding down would try 3 forever.
        const int mid = (low + high + 1) / 2;
        if (fits(mid)) low = mid;
        else high = mid - 1;
    }
    return QStringList(chars.mid(0, low)).join(QString()) + ellipsis;
}

void VerticalText::paint(QPainter &p, QPointF origin) const
{
    const QList<QPointF> at = characterPositions();
    const QFont font = styledFont();
    const QFontMetricsF fm(font);
    p.save();
    p.setFont(font);
    p.setPen(m_style.color.value_or(QColor(Qt::black)));
    // drawText() takes the baseline, while the positions are cell tops, so the ascent is added.
    for (int i = 0; i < m_chars.size(); ++i) p.drawText(origin + at[i] + QPointF(0, fm.ascent()), m_chars[i]);
    p.restore();
}

bool VerticalText::shouldRepaint(const VerticalText &previous) const
{
    return m_text != previous.m_text || !(m_style == previous.m_style) || m_maxHeight != previous.m_maxHeight
           || m_direction != previous.m_direction;
}

VerticalTextWidget::VerticalTextWidget(QString text, VerticalTextStyle style, Qt::LayoutDirection direction,
                                       QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_style(std::move(style)), m_direction(direction)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void VerticalTextWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const VerticalText painter(m_text, height(), m_style, m_direction);
    painter.paint(p, m_direction == Qt::RightToLeft ? QPointF(width(), 0) : QPointF(0, 0));
}
