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
    // The caret before `position` (clamped to the text): zero wide, one line high.
    QRectF caretLine(int position) const;
    // The text position nearest to a point in the text's own coordinates.
    int positionAt(QPointF point) const;

    void draw(QPainter &painter, QPointF topLeft, const QColor &colour) const;

private:
    std::unique_ptr<QTextLayout> m_layout;
    double m_width = 0;
    double m_height = 0;
    double m_lastLineWidth = 0;
    double m_lastLineHeight = 0;
};

// A text drawn once into an image per text, font, wrap width, line height, colour and
// device scale, then drawn from that image: shaping and rasterising every topic anew is
// most of a frame's cost, and a map shows the same texts frame after frame.
struct TextImage {
    QImage image;         // device pixels, `kTextImagePad` pixels of room on every side
    double scale = 1;     // device pixels per canvas unit the image was drawn at
    double width = 0;     // as RenderText measures it
    double height = 0;
    int lineCount = 0;
    double lastLineWidth = 0;
    double lastLineHeight = 0;

    static constexpr int kTextImagePad = 2;
    void draw(QPainter &painter, QPointF topLeft) const;
};

// The image of the text for the painter's present scale, from this thread's cache; none
// when the image would take more than a quarter of the cache.
std::shared_ptr<const TextImage> cachedTextImage(const QString &text, const QFont &font, double maxWidth,
                                                 double lineHeight, const QColor &colour, const QPainter &painter);

// While one lives on a thread, that thread draws texts directly (an export paints each
// text once, into an image far larger than any view).
class TextImageCacheSuspension {
public:
    TextImageCacheSuspension();
    ~TextImageCacheSuspension();
    TextImageCacheSuspension(const TextImageCacheSuspension &) = delete;
    TextImageCacheSuspension &operator=(const TextImageCacheSuspension &) = delete;
    static bool active();
};

// A text to draw in one colour: from the cache, or laid out directly while the cache is
// suspended on this thread.
class PaintedText {
public:
    PaintedText(const QString &text, const QFont &font, const QColor &colour, const QPainter &painter,
                double maxWidth = -1, double lineHeight = 0);
    ~PaintedText();

    double width() const;
    double height() const;
    int lineCount() const;
    double lastLineWidth() const;
    double lastLineHeight() const;
    void draw(QPainter &painter, QPointF topLeft) const;

private:
    std::shared_ptr<const TextImage> m_image;
    std::optional<RenderText> m_direct;
    QColor m_colour;
};

} // namespace mind_map
