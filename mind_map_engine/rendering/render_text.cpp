#include "mind_map_engine/rendering/render_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace mind_map {

QPen roundPen(const QColor &colour, double width)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QFont renderFont(double size, int weight, const std::optional<QString> &family)
{
    QFont font;
    if (family) font.setFamily(*family);
    font.setPixelSize(std::max(1, qRound(size)));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    return font;
}

RenderText::RenderText(const QString &text, const QFont &font, double maxWidth, double lineHeight)
    : m_layout(std::make_unique<QTextLayout>(text, font))
{
    QTextOption option;
    option.setWrapMode(maxWidth >= 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    m_layout->setTextOption(option);
    m_layout->beginLayout();
    double y = 0;
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        line.setLineWidth(maxWidth >= 0 ? maxWidth : 1e9);
        const double height = lineHeight > 0 ? lineHeight : line.height();
        m_lastLineHeight = height;
        m_lastLineWidth = line.naturalTextWidth();
        // A taller line keeps its text in the middle of the extra room.
        line.setPosition(QPointF(0, y + (height - line.height()) / 2));
        m_width = std::max(m_width, line.naturalTextWidth());
        y += height;
    }
    m_layout->endLayout();
    if (m_layout->lineCount() == 0) y = lineHeight > 0 ? lineHeight : QFontMetricsF(font).height();
    m_height = y;
}

RenderText::~RenderText() = default;
RenderText::RenderText(RenderText &&) noexcept = default;

int RenderText::lineCount() const
{
    return m_layout->lineCount();
}

double RenderText::lastLineWidth() const
{
    return m_lastLineWidth;
}

double RenderText::lastLineHeight() const
{
    return m_lastLineHeight;
}

std::vector<QRectF> RenderText::rangeBoxes(int start, int end) const
{
    std::vector<QRectF> boxes;
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        const int from = std::max(start, line.textStart());
        const int to = std::min(end, line.textStart() + line.textLength());
        if (from >= to) continue;
        const double x1 = line.cursorToX(from);
        const double x2 = line.cursorToX(to);
        boxes.emplace_back(QPointF(std::min(x1, x2), line.y()), QPointF(std::max(x1, x2), line.y() + line.height()));
    }
    return boxes;
}

void RenderText::draw(QPainter &painter, QPointF topLeft, const QColor &colour) const
{
    painter.save();
    painter.setPen(colour);
    m_layout->draw(&painter, topLeft);
    painter.restore();
}

} // namespace mind_map
