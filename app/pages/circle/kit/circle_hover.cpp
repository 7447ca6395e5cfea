/*
 * Shared painting of rounded backgrounds; both helpers leave their pen and brush set on the
 * painter.
 */
#include "pages/circle/kit/circle_hover.h"

#include "pages/circle/kit/circle_style.h"
#include "pages/learning/learning_style.h"
#include "utils/theme_util.h"

#include <QPainter>

void circlePaintCard(QPainter &p, const QRectF &box, bool hovered, QColor idle, double radius)
{
    p.setPen(QPen(CircleStyle::borderColor(), 1));
    // Hover wins over `idle`, and an invalid QColor as `idle` selects the page background.
    p.setBrush(hovered ? LearningStyle::hoverColor() : (idle.isValid() ? idle : ThemeUtil::pageBgColor()));
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// Leaves the painter without a pen, so set one before drawing text afterwards.
void circlePaintWash(QPainter &p, const QWidget &widget, const QColor &color, double radius)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(widget.rect()), radius, radius);
}
