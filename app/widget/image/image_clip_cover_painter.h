#pragma once

// Dims everything of an area outside a path (the crop rectangle or the frame).

#include <QColor>
#include <QPainter>
#include <QPainterPath>

class ImageClipCoverPainter {
public:
    static QColor coverColor() { return QColor(0, 0, 0, 128); }
    static void paint(QPainter &p, const QRectF &area, const QPainterPath &hole, const QColor &color = coverColor())
    {
        QPainterPath cover;
        cover.addRect(area);
        cover = cover.subtracted(hole);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(cover, color);
        p.restore();
    }
};
