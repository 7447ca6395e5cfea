#pragma once

// One frame of a typing effect at the caret. Every frame is computed from its inputs
// alone: particles are placed from a generator seeded anew each frame, so a particle
// keeps its numbers for the whole effect and nothing is stored between frames. The
// numbers come from our own generator, so a seed draws the same picture everywhere.

#include "pages/book/effects/typing_effect_type.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

struct TypingEffectFrame {
    double progress = 0; // 0..1, linear in time
    std::optional<QPointF> origin;
    TypingEffectType effect = TypingEffectType::off;
    QColor accentColor = QColor::fromRgba(0xFF0099FFu);
    QColor fontColor;
    QFont font;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QString glyph;
    quint32 seed = 0;
    bool operator==(const TypingEffectFrame &) const = default;
};

class TypingEffectPainter {
public:
    explicit TypingEffectPainter(TypingEffectFrame frame) : m_frame(std::move(frame)) {}
    const TypingEffectFrame &frame() const { return m_frame; }
    // Whether this frame draws anything at all.
    bool drawsAnything() const;
    // Paints the frame clipped to `overlay`. On a raster device particles and whole
    // frames come from cached images (see typing_effect_sprites.h): a shape keeps its
    // look to within a quarter of a device pixel and its timing to within 1/64 of the
    // effect.
    void paint(QPainter &painter, const QRectF &overlay) const;
    // The same painted shape by shape, without cached images.
    void paintDirectly(QPainter &painter, const QRectF &overlay) const;
    // The box every effect stays inside: the origin ± 100.
    static QRectF effectBounds(QPointF origin);

private:
    void paintClipped(QPainter &painter, const QRectF &overlay, bool sprites) const;
    void paintEffect(QPainter &p) const;
    // The effects drawn without a seed are the same picture around every origin: their
    // frames are kept whole. False when the painter cannot take them.
    bool paintFromFrameImage(QPainter &p) const;
    void paintConfetti(QPainter &p) const;
    void paintInkRipple(QPainter &p) const;
    void paintStarlight(QPainter &p) const;
    void paintBubbles(QPainter &p) const;
    void paintGlyphEcho(QPainter &p) const;
    void paintAurora(QPainter &p) const;
    void paintPixelPulse(QPainter &p) const;
    void paintBrushSweep(QPainter &p) const;
    void paintClockwork(QPainter &p) const;
    void paintLightning(QPainter &p) const;

    TypingEffectFrame m_frame;
    mutable bool m_sprites = false;
};

namespace typing_effect_math {
// A cubic Bézier timing curve through (0,0), (x1,y1), (x2,y2), (1,1) at time t (0 and 1
// are exact).
double cubicBezier(double x1, double y1, double x2, double y2, double t);
double easeIn(double t);
double easeOut(double t);
double easeOutCubic(double t);
double easeOutBack(double t);
// 1 until 0.52, then eased down to 0 at 1.
double fade(double p);
// The local progress of an element that starts after `delay`.
double staggered(double p, double delay);

// Uniform numbers in [0, 1) from a 32-bit seed (the same sequence on every platform).
class SeededRandom {
public:
    explicit SeededRandom(quint32 seed) : m_state(seed) {}
    double next();

private:
    quint32 m_state;
};

// Points along a quadratic or cubic Bézier, start and end included.
QPolygonF quadratic(QPointF from, QPointF control, QPointF to, int segments = 48);
QPolygonF cubic(QPointF from, QPointF c1, QPointF c2, QPointF to, int segments = 48);
qreal polylineLength(const QPolygonF &line);
// The first `fraction` of the line by length.
QPolygonF polylinePrefix(const QPolygonF &line, qreal fraction);
QPointF pointAtLength(const QPolygonF &line, qreal length);

// A colour with its alpha replaced.
QColor withAlpha(const QColor &color, double alpha);
// The accent in HSL with its hue shifted by `shift` degrees, the given lightness and at
// least the given saturation.
QColor relativeTone(const QColor &accent, double shift, double lightness = 0.58, double saturation = 0.72);
QColor absoluteTone(double hue, double lightness, double saturation);
} // namespace typing_effect_math
