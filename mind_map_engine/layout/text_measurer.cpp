#include "mind_map_engine/layout/text_measurer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace mind_map {

TextBlock QtTextMeasurer::measure(const QString &text, const MeasureFont &font, double maxWidth) const
{
    QFont qfont;
    if (font.family) qfont.setFamily(*font.family);
    qfont.setPixelSize(std::max(1, qRound(font.size)));
    qfont.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight, 100, 900)));
    TextBlock block;
    if (text.isEmpty()) {
        const QFontMetricsF metrics(qfont);
        block.lastLineHeight = block.height = metrics.height();
        return block;
    }
    QTextLayout layout(text, qfont);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(maxWidth, 0.0));
        line.setPosition(QPointF(0, y));
        block.width = std::max(block.width, line.naturalTextWidth());
        block.lastLineWidth = line.naturalTextWidth();
        block.lastLineHeight = line.height();
        y += line.height();
    }
    layout.endLayout();
    block.height = y;
    return block;
}

} // namespace mind_map
