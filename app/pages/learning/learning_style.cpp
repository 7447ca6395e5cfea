/*
 * Supplies the colours and the dialog box of the learning pages. The getters ask the theme anew on
 * each call and keep nothing, so a colour held by a caller stays as it was until the caller asks
 * again. The dialog box is described by one method and drawn by another, which lets a caller
 * change the description in between.
 */
#include "pages/learning/learning_style.h"

#include "utils/theme_util.h"
#include "widget/decoration/user_center_parts.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

QColor LearningStyle::hoverColor()
{
    if (ThemeUtil::isDarkMode()) return QColor(255, 255, 255, qRound(255 * 0.04));
    return QColor::fromRgba(0xFFF8FAFC);
}

QColor LearningStyle::borderColor()
{
    if (ThemeUtil::isDarkMode()) return ThemeUtil::containerSeparatorColor();
    return QColor::fromRgba(0xFFE8ECF2);
}

QColor LearningStyle::secondaryTextColor()
{
    // The top byte of these constants is the alpha; fromRgba honours it, so they must keep their
    // leading FF to stay opaque.
    return QColor::fromRgba(ThemeUtil::isDarkMode() ? 0xFFA5ADBA : 0xFF626D7C);
}

QColor LearningStyle::softBackgroundColor()
{
    return QColor::fromRgba(ThemeUtil::isDarkMode() ? 0xFF22252B : 0xFFF7F8FA);
}

QColor LearningStyle::mutedTextColor()
{
    return QColor::fromRgba(ThemeUtil::isDarkMode() ? 0xFF8E97A5 : 0xFF8A93A3);
}

QColor LearningStyle::accentHoverColor()
{
    return UserCenterColors::buttonHover();
}

LearningDialogDecoration LearningStyle::dialogDecoration()
{
    LearningDialogDecoration d;
    d.color = ThemeUtil::containerColor();
    d.radius = 8;
    d.shadowColor = QColor(0, 0, 0, qRound(255 * 0.18));
    d.shadowBlur = 24;
    d.shadowOffset = QPointF(0, 0);
    d.shadowSpread = 0;
    return d;
}

void LearningStyle::paintDecoration(QPainter &p, const QRectF &card, const LearningDialogDecoration &decoration)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The blur as a few widening rings whose alpha falls off: cheap, and close enough to
    // a Gaussian at this radius.
    const int steps = 8;
    const double sigma = decoration.shadowBlur / 2.0;
    // Runs from the widest ring inwards, so that the fills pile up towards the card. With blur 24,
    // sigma is 12 and the rings reach from 12 down to 1.5 pixels. The weights (1 - i/9) / 8 * 2
    // add up to 1 over the eight rings, so the full shadow alpha of about 0.18 gathers only next
    // to the card.
    for (int i = steps; i >= 1; --i) {
        const double reach = decoration.shadowSpread + sigma * i / steps;
        QColor c = decoration.shadowColor;
        c.setAlphaF(decoration.shadowColor.alphaF() * (1.0 - double(i) / (steps + 1)) / steps * 2.0);
        QPainterPath ring;
        ring.addRoundedRect(card.translated(decoration.shadowOffset).adjusted(-reach, -reach, reach, reach),
                            decoration.radius + reach, decoration.radius + reach);
        p.fillPath(ring, c);
    }
    QPainterPath body;
    body.addRoundedRect(card, decoration.radius, decoration.radius);
    p.fillPath(body, decoration.color);
    p.restore();
}
