#pragma once

// Small drawing helpers shared by the renderers: colours from stored ARGB values, fonts,
// and text laid out once for measuring and drawing.

#include "mind_map_engine/models/mind_map_theme.h"

#include <QColor>
#include <QFont>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QTextLayout;

namespace mind_map {

inline QColor argbColor(Argb argb)
{
    return QColor::fromRgba(argb);
}

// The colour with its alpha replaced.
inline QColor argbColor(Argb argb, double alpha)
{
    QColor colour = QColor::fromRgba(argb);
    colour.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return colour;
}

// A pen with round caps and joins, as arrows, brackets and their highlights are drawn.
QPen roundPen(const QColor &colour, double width);

QFont renderFont(double size, int weight, const std::optional<QString> &family = {});

// A text laid out left to right: wrapped at `maxWidth` when it is not negative (at every
// break opportunity when it is 0), each line `lineHeight` high when that is positive (else
// the font's own line height).
class RenderText {
public:
    RenderText(const QString &text, const QFont &font, double maxWidth = -1, double lineHeight = 0);
    ~RenderText();
    RenderText(RenderText &&) noexcept;

    double width() const { return m_width; }   // widest line
    double height() const { return m_height; } // all lines
    int lineCount() const;
    double lastLineWidth() const;  // 0 without lines
    double lastLineHeight() const; // 0 without lines
    // The boxes of the text between two positions, one per line it spans.
    std::vector<QRectF> rangeBoxes(int start, int end) const;

    void draw(QPainter &painter, QPointF topLeft, const QColor &colour) const;

private:
    std::unique_ptr<QTextLayout> m_layout;
    double m_width = 0;
    double m_height = 0;
    double m_lastLineWidth = 0;
    double m_lastLineHeight = 0;
};

} // namespace mind_map
