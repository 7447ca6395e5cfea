#pragma once

// The pet scene's look, shared by every pet view: the palette of the light and dark
// appearance, a paper card, a pressable wrapper (cursor, fading when disabled,
// accessibility) and the marker of a view shown inside the courtyard. Each reads the
// appearance when it paints, so a theme switch shows at the next repaint.

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QGraphicsOpacityEffect;

struct PetScenePalette {
    bool dark = false;

    // The application's appearance now (the "isDarkMode" setting).
    static PetScenePalette current();
    // The same, for a view: the appearance is application-wide.
    static PetScenePalette of(const QWidget *) { return current(); }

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

// Listens to the motion preferences for a view: `onChange` runs on a change while
// `alive` lives. Gives the id to unlisten with.
quint64 petListenMotion(const std::shared_ptr<int> &alive, std::function<void()> onChange);

// Fills the whole of `widget` with the paper colour, its corners `radius` round.
void petPaintPaper(QWidget *widget, double radius);

// A choice's rounded box over the whole of `widget`: accent, lined in accent, when `lit`,
// else `fill` under the line colour; the line, `penWidth` wide, stays inside the widget.
void petPaintChoiceBox(QWidget *widget, bool lit, const QColor &fill, double penWidth, double radius);

// A child on the paper colour with rounded corners: flat (a thin line) or raised (an
// outline, a hard lower edge and a soft shadow). A raised card keeps a strip below the
// card for its edge and shadow; the blurred shadow is drawn once per size and colour.
class PetPaper : public QWidget {
public:
    static constexpr int kEdge = 3;       // the hard lower edge, in `line`
    static constexpr int kShadeDrop = 7;  // how far the soft shadow falls
    static constexpr int kShadeBlur = 12;
    static constexpr int kRaisedStrip = 8; // below a raised card: its edge and some shadow

    PetPaper(QWidget *child, QMargins padding, double radius, bool flat, QWidget *parent = nullptr);

    bool isFlat() const { return m_flat; }
    // The card itself, without the strip below a raised one.
    QRectF cardRect() const;
    // How many times the blurred shadow was drawn (it is kept while size and colour hold).
    int shadeBuilds() const { return m_shadeBuilds; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const QImage &shadeImage(const QSize &card, const QColor &color, qreal ratio);

    double m_radius;
    bool m_flat;
    QImage m_shade;
    QSize m_shadeSize;
    QColor m_shadeColor;
    qreal m_shadeRatio = 0;
    int m_shadeBuilds = 0;
};

// Makes its child a control: enabled when it has a tap callback (pointing hand, taps go
// through), faded to 48 % when disabled, announced as a button (or, when `toggled` is
// given, as a toggle in that state) with `label` in place of what the child would say.
// A widget that a left click released over it, or Space, Return or Enter, taps: the tap
// runs its `onTap` (none: nothing).
class PetTapTarget : public QWidget {
public:
    using QWidget::QWidget;

    bool enabledForTap() const { return static_cast<bool>(m_onTap); }
    // Runs the tap (as a click would); nothing when disabled.
    void tap();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    std::function<void()> m_onTap;

private:
    bool m_pressed = false;
};

class PetPressable : public PetTapTarget {
public:
    explicit PetPressable(QWidget *child, QWidget *parent = nullptr);

    void setOnTap(std::function<void()> onTap);
    void setLabel(const QString &label);
    // Announced only when the control is not a toggle.
    void setSelected(bool selected);
    void setToggled(std::optional<bool> toggled);
    void setFadeWhenDisabled(bool fade);

private:
    void refreshLook();
    void refreshAccessibility();

    bool m_fade = true;
    bool m_selected = false;
    std::optional<bool> m_toggled;
    QGraphicsOpacityEffect *m_opacity = nullptr;
};

// Marks what it holds as shown inside the courtyard rather than over it: panel frames
// inside fill their space edge to edge and offer only a step back.
class PetInlineSurface : public QWidget {
public:
    explicit PetInlineSurface(QWidget *child, QWidget *parent = nullptr);

    // Whether `view` stands inside a PetInlineSurface.
    static bool of(const QWidget *view);
};
