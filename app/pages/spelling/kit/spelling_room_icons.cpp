/*
 * Draws the spelling rooms' icons as vector strokes, so that they stay sharp at any size. paint()
 * fits a centred square into the given box, maps a 24-unit grid onto it through SpellingIconGrid
 * and strokes the chosen icon with one round pen. The painter's state is saved before and restored
 * after, so a case may change the brush without cleaning up. setUpButton() stands apart and gives
 * a button its names, cursor and size.
 */
#include "pages/spelling/kit/spelling_room_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

namespace spelling_icons {

namespace {

// Coordinates of a 24 × 24 drawing mapped into the box.
struct SpellingIconGrid {
    QRectF box;
    // The length of one grid unit in painter coordinates. In a box of side 48 at the origin u is
    // 2, so at(12, 12) gives (24, 24), the centre.
    double u;
    QPointF at(double x, double y) const { return {box.left() + x * u, box.top() + y * u}; }
    QRectF rect(double x, double y, double w, double h) const { return {at(x, y), QSizeF(w * u, h * u)}; }
};

} // namespace

void paint(QPainter &p, const QRectF &box, SpellingIcon icon, const QColor &color)
{
    // The shorter side decides, so icons are not stretched: a box of 40 by 24 gives a square of 24
    // that starts 8 from the left.
    const double side = std::min(box.width(), box.height());
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    const SpellingIconGrid g{square, side / 24.0};
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke scales with the icon but stays at least 1 wide: 1.8 at side 24, and 1 instead of
    // 0.9 at side 12.
    QPen pen(color, std::max(1.0, 1.8 * g.u), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case SpellingIcon::numbers: {
        // "#"
        p.drawLine(g.at(9, 4), g.at(7, 20));
        p.drawLine(g.at(17, 4), g.at(15, 20));
        p.drawLine(g.at(4, 9), g.at(20, 9));
        p.drawLine(g.at(4, 15), g.at(20, 15));
        break;
    }
    case SpellingIcon::clock:
        p.drawEllipse(g.rect(3, 3, 18, 18));
        p.drawLine(g.at(12, 7), g.at(12, 12));
        p.drawLine(g.at(12, 12), g.at(15.5, 14));
        break;
    case SpellingIcon::flag: {
        p.drawLine(g.at(5, 3), g.at(5, 21));
        // The path is left open at the pole, whose line already forms the fourth side of the
        // cloth.
        QPainterPath path(g.at(5, 4));
        path.lineTo(g.at(19, 4));
        path.lineTo(g.at(15.5, 8.5));
        path.lineTo(g.at(19, 13));
        path.lineTo(g.at(5, 13));
        p.drawPath(path);
        break;
    }
    case SpellingIcon::playCircle: {
        p.drawEllipse(g.rect(3, 3, 18, 18));
        QPainterPath path(g.at(10, 8));
        path.lineTo(g.at(16, 12));
        path.lineTo(g.at(10, 16));
        path.closeSubpath();
        // The brush is set after the ring is drawn, so only the triangle is filled.
        p.setBrush(color);
        p.drawPath(path);
        break;
    }
    case SpellingIcon::logIn: {
        // The door frame is open on its left, where the arrow drawn below comes in.
        QPainterPath door(g.at(14, 4));
        door.lineTo(g.at(19, 4));
        door.lineTo(g.at(19, 20));
        door.lineTo(g.at(14, 20));
        p.drawPath(door);
        p.drawLine(g.at(4, 12), g.at(14, 12));
        p.drawLine(g.at(10.5, 8.5), g.at(14, 12));
        p.drawLine(g.at(10.5, 15.5), g.at(14, 12));
        break;
    }
    case SpellingIcon::hourglass: {
        p.drawLine(g.at(6, 3), g.at(18, 3));
        p.drawLine(g.at(6, 21), g.at(18, 21));
        QPainterPath path(g.at(7, 3));
        path.lineTo(g.at(17, 21));
        // moveTo() starts a second stroke without joining it to the first, giving two crossing
        // diagonals between the bars.
        path.moveTo(g.at(17, 3));
        path.lineTo(g.at(7, 21));
        p.drawPath(path);
        break;
    }
    case SpellingIcon::block:
        p.drawEllipse(g.rect(3, 3, 18, 18));
        p.drawLine(g.at(6.2, 6.2), g.at(17.8, 17.8));
        break;
    case SpellingIcon::question: {
        p.drawEllipse(g.rect(3, 3, 18, 18));
        QPainterPath path;
        path.moveTo(g.at(9.3, 9.5));
        path.cubicTo(g.at(9.3, 6.5), g.at(14.8, 6.5), g.at(14.8, 9.5));
        path.cubicTo(g.at(14.8, 11.5), g.at(12, 11.5), g.at(12, 14));
        p.drawPath(path);
        // A point drawn with a round-capped pen is a dot as wide as the stroke.
        p.drawPoint(g.at(12, 17));
        break;
    }
    case SpellingIcon::tag: {
        QPainterPath path(g.at(3, 4));
        path.lineTo(g.at(12, 4));
        path.lineTo(g.at(21, 13));
        path.lineTo(g.at(13, 21));
        path.lineTo(g.at(3, 12));
        path.closeSubpath();
        p.drawPath(path);
        p.drawEllipse(g.rect(7, 8, 2.5, 2.5));
        break;
    }
    case SpellingIcon::lock:
        p.drawRoundedRect(g.rect(5, 10, 14, 11), 2 * g.u, 2 * g.u);
        // drawArc() counts in sixteenths of a degree, anticlockwise from three o'clock. This is
        // the upper half of the ellipse, ending at y = 9, where the round caps meet the stroke of
        // the body at y = 10.
        p.drawArc(g.rect(8, 3, 8, 12), 0, 180 * 16);
        break;
    case SpellingIcon::devices:
        p.drawRoundedRect(g.rect(2, 5, 15, 10), 1.5 * g.u, 1.5 * g.u);
        p.drawLine(g.at(6, 19), g.at(13, 19));
        p.drawRoundedRect(g.rect(17, 9, 5, 11), 1 * g.u, 1 * g.u);
        break;
    case SpellingIcon::group:
        p.drawEllipse(g.rect(6, 4, 7, 7));
        p.drawArc(g.rect(3, 13, 13, 12), 0, 180 * 16);
        // From -90 degrees over 180 only the right half is drawn, so the second head seems to
        // stand behind the first. The shoulder below it is just the upper right quarter.
        p.drawArc(g.rect(14, 5, 6, 6), -90 * 16, 180 * 16);
        p.drawArc(g.rect(15, 13, 7, 10), 0, 90 * 16);
        break;
    case SpellingIcon::premium: {
        // A rosette: a star in a ring.
        p.drawEllipse(g.rect(4, 3, 16, 16));
        QPainterPath star;
        for (int i = 0; i < 10; ++i) {
            // Ten points, 36 degrees apart, alternate between the outer radius 5 and the inner 2.2
            // around (12, 11), the ring's centre. The start at -90 degrees puts the first at (12,
            // 6), straight up, and the second falls near (13.3, 9.2).
            const double r = (i % 2 == 0) ? 5.0 : 2.2;
            const double a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt = g.at(12 + r * std::cos(a), 11 + r * std::sin(a));
            if (i == 0) star.moveTo(pt);
            else star.lineTo(pt);
        }
        star.closeSubpath();
        p.setBrush(color);
        p.drawPath(star);
        p.setBrush(Qt::NoBrush);
        p.drawLine(g.at(8, 18), g.at(6.5, 22));
        p.drawLine(g.at(16, 18), g.at(17.5, 22));
        break;
    }
    case SpellingIcon::add:
        p.drawEllipse(g.rect(3, 3, 18, 18));
        p.drawLine(g.at(12, 8), g.at(12, 16));
        p.drawLine(g.at(8, 12), g.at(16, 12));
        break;
    case SpellingIcon::search:
        p.drawEllipse(g.rect(4, 4, 13, 13));
        p.drawLine(g.at(15, 15), g.at(20.5, 20.5));
        break;
    case SpellingIcon::shuffle:
        p.drawLine(g.at(4, 7), g.at(8, 7));
        p.drawLine(g.at(8, 7), g.at(16, 17));
        p.drawLine(g.at(16, 17), g.at(20, 17));
        p.drawLine(g.at(4, 17), g.at(8, 17));
        p.drawLine(g.at(8, 17), g.at(16, 7));
        p.drawLine(g.at(16, 7), g.at(20, 7));
        p.drawLine(g.at(17.5, 4.5), g.at(20, 7));
        p.drawLine(g.at(17.5, 9.5), g.at(20, 7));
        p.drawLine(g.at(17.5, 14.5), g.at(20, 17));
        p.drawLine(g.at(17.5, 19.5), g.at(20, 17));
        break;
    case SpellingIcon::history:
        // A negative span runs clockwise: from 200 degrees over 310 to 250, which leaves a gap of
        // 50 degrees at the lower left. The next two lines form the arrowhead near the start of
        // the arc.
        p.drawArc(g.rect(3, 3, 18, 18), 200 * 16, -310 * 16);
        p.drawLine(g.at(3.5, 9), g.at(4.2, 13.2));
        p.drawLine(g.at(4.2, 13.2), g.at(7.8, 11.5));
        p.drawLine(g.at(12, 7), g.at(12, 12));
        p.drawLine(g.at(12, 12), g.at(15, 14));
        break;
    case SpellingIcon::rules:
        p.drawRoundedRect(g.rect(5, 3, 14, 18), 2 * g.u, 2 * g.u);
        p.drawLine(g.at(8.5, 8), g.at(15.5, 8));
        p.drawLine(g.at(8.5, 12), g.at(15.5, 12));
        p.drawLine(g.at(8.5, 16), g.at(12.5, 16));
        break;
    case SpellingIcon::settings: {
        p.drawEllipse(g.rect(9, 9, 6, 6));
        for (int i = 0; i < 8; ++i) {
            // Eight teeth, 45 degrees apart, reach from radius 6.5 to 9. The first runs from
            // (18.5, 12) to (21, 12), and the ring drawn after the loop has radius 6.5, so the
            // teeth stand on it.
            const double a = i * M_PI / 4;
            p.drawLine(g.at(12 + 6.5 * std::cos(a), 12 + 6.5 * std::sin(a)), g.at(12 + 9 * std::cos(a), 12 + 9 * std::sin(a)));
        }
        p.drawEllipse(g.rect(5.5, 5.5, 13, 13));
        break;
    }
    case SpellingIcon::refresh:
        // From 30 degrees over 300 to 330, leaving a gap of 60 degrees centred on the right side.
        p.drawArc(g.rect(4, 4, 16, 16), 30 * 16, 300 * 16);
        p.drawLine(g.at(19, 4.5), g.at(19, 8.5));
        p.drawLine(g.at(19, 8.5), g.at(15, 8.5));
        break;
    case SpellingIcon::more:
        p.setBrush(color);
        // The pen outlines the filled dots too, so at a stroke of 1.8 units each reaches 2.1 units
        // from its centre instead of 1.2.
        for (double x : {6.0, 12.0, 18.0}) p.drawEllipse(g.at(x, 12), 1.2 * g.u, 1.2 * g.u);
        break;
    case SpellingIcon::close:
        p.drawLine(g.at(6, 6), g.at(18, 18));
        p.drawLine(g.at(18, 6), g.at(6, 18));
        break;
    }
    p.restore();
}

void setUpButton(QWidget *button, const QString &name, const QString &accessibleName, QSize size)
{
    button->setObjectName(name);
    button->setAccessibleName(accessibleName);
    button->setCursor(Qt::PointingHandCursor);
    // A fixed size keeps a layout from stretching or shrinking the button.
    button->setFixedSize(size);
}

} // namespace spelling_icons
