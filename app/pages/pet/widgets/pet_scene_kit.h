#pragma once

// The pet scene's look, shared by every pet view: the palette of the light and dark
// appearance, a paper card and a pressable wrapper (cursor, fading when disabled,
// accessibility). Each reads the appearance when it paints, so a theme switch shows at
// the next repaint.

#include <QColor>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QGraphicsOpacityEffect;

struct PetScenePalette {
    bool dark = false;

    // The application's appearance now.
    static PetScenePalette current();

    QColor ink() const { return dark ? QColor(0xFF, 0xF2, 0xD8) : QColor(0x39, 0x4A, 0x3C); }
    QColor mutedInk() const { return dark ? QColor(0xBE, 0xCF, 0xCB) : QColor(0x68, 0x6F, 0x58); }
    QColor paper() const { return dark ? QColor(0x29, 0x3D, 0x47) : QColor(0xFF, 0xF8, 0xE8); }
    QColor line() const { return dark ? QColor(0x13, 0x2A, 0x32) : QColor(0xC9, 0xB5, 0x90); }
    QColor accent() const { return dark ? QColor(0xA1, 0xCD, 0xB1) : QColor(0x48, 0x75, 0x52); }
    QColor onAccent() const { return dark ? QColor(0x20, 0x3C, 0x30) : QColor(0xFF, 0xFB, 0xEF); }
    QColor well() const { return dark ? QColor(0x20, 0x33, 0x3C) : QColor(0xF0, 0xE7, 0xCF); }
    QColor alert() const { return dark ? QColor(0xF1, 0xA0, 0x98) : QColor(0xB7, 0x58, 0x51); }
    // The outline of a raised card.
    QColor raisedOutline() const { return dark ? QColor(0x52, 0x6A, 0x70) : QColor(Qt::white); }
    // The soft shadow under raised cards and pets.
    QColor shade() const
    {
        QColor c(0x17, 0x2D, 0x26);
        c.setAlphaF(dark ? 0.26 : 0.12);
        return c;
    }
    QString background() const
    {
        return QStringLiteral("assets/pet/courtyard/") + (dark ? QStringLiteral("night") : QStringLiteral("day"))
               + QStringLiteral(".webp");
    }
};

// A child on the paper colour with rounded corners: flat (a thin line) or raised (an
// outline, a hard lower edge and a soft shadow).
class PetPaper : public QWidget {
public:
    PetPaper(QWidget *child, QMargins padding, double radius, bool flat, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_radius;
    bool m_flat;
};

// Makes its child a control: enabled when it has a tap callback (pointing hand, taps go
// through), faded to 48 % when disabled, announced as a button with `label`.
class PetPressable : public QWidget {
public:
    PetPressable(QWidget *child, QWidget *parent = nullptr);

    void setOnTap(std::function<void()> onTap);
    bool enabledForTap() const { return static_cast<bool>(m_onTap); }
    void setLabel(const QString &label);
    void setFadeWhenDisabled(bool fade);
    // Runs the tap (as a click would); nothing when disabled.
    void tap();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void refreshLook();

    std::function<void()> m_onTap;
    bool m_fade = true;
    bool m_pressed = false;
    QGraphicsOpacityEffect *m_opacity = nullptr;
};
