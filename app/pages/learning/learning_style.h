#pragma once

// The learning centre's shared look. Other areas borrow its hover fill for rows, pills
// and small outlined buttons, the youth home its dialog decoration. Every getter reads
// the appearance on each call, so views that re-apply on ThemeNotifier::themeChanged
// pick up the new colours.

#include <QColor>
#include <QPointF>

class QPainter;
class QRectF;

// The box of a learning dialog: a filled rounded card under one soft shadow.
struct LearningDialogDecoration {
    QColor color;
    double radius = 0;
    QColor shadowColor;
    double shadowBlur = 0;
    QPointF shadowOffset;
    double shadowSpread = 0;

    bool operator==(const LearningDialogDecoration &) const = default;
};

class LearningStyle {
public:
    // White at 4 % in dark mode, 0xFFF8FAFC in light mode.
    static QColor hoverColor();
    // The theme's container separator in dark mode, 0xFFE8ECF2 in light mode.
    static QColor borderColor();
    // 0xFFA5ADBA dark, 0xFF626D7C light: summaries, the pager's texts.
    static QColor secondaryTextColor();
    // 0xFF22252B dark, 0xFFF7F8FA light: tinted panels.
    static QColor softBackgroundColor();
    // 0xFF8E97A5 dark, 0xFF8A93A3 light: meta lines, counts.
    static QColor mutedTextColor();

    // The learning accent blue (title-bar icons, book links).
    static QColor accentColor() { return QColor::fromRgb(0x0099FF); }
    // The hovered fill of filled buttons: the title colour at 82 % (dark) or 86 % (light).
    static QColor accentHoverColor();

    // The container colour, radius 8, black at 18 % blurred 24, no offset, no spread.
    static LearningDialogDecoration dialogDecoration();
    // Paints `decoration` as a card filling `card` (its shadow reaches outside it).
    static void paintDecoration(QPainter &p, const QRectF &card, const LearningDialogDecoration &decoration);
};
