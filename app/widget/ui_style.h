#pragma once

// Small painting helpers shared by the UI kit's own controls: the accent colours, the
// soft card shadow, and the hand cursor rule.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>

class UiStyle {
public:
    // Marks the active or selected state throughout the kit.
    static QColor accentColor() { return QColor::fromRgba(0xFF0099FF); }
    // Badges, dots and destructive menu rows.
    static QColor redAccentColor() { return QColor::fromRgba(0xFFFF5252); }

    // The extent a shadow of `blur` and `spread` reaches beyond its card.
    static int shadowExtent(double blur, double spread, QPointF offset = {});

    // A rounded card of `radius` on `card` with a soft shadow around it. The shadow is a
    // blurred copy of the card's shape grown by `spread`, moved by `offset`.
    static void paintShadowedCard(QPainter &p, const QRectF &card, double radius, const QColor &fill,
                                  const QColor &shadow, double blur, double spread, QPointF offset = {});
    // The shadow alone (cached per size and colour).
    static void paintShadow(QPainter &p, const QRectF &card, double radius, const QColor &shadow, double blur,
                            double spread, QPointF offset = {});
};
