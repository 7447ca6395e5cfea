#pragma once

// The kit's on/off switch, 42 × 24. It never changes its own value: a tap, or a drag
// that ends past the middle, asks the owner through `onChanged`, and the owner passes
// the new value back with setValue. Without `onChanged` it is disabled.

#include "widget/accessible_info.h"
#include "widget/ui_animation.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class CustomSwitch : public QWidget, public AccessibleActivatable {
public:
    struct Params {
        bool value = false;
        std::function<void(bool)> onChanged{};
        std::optional<QColor> activeColor{}; // default: the theme's title colour
        std::optional<QColor> trackColor{};  // default: the secondary system fill
        std::optional<QColor> thumbColor{};  // default: white
    };

    static constexpr int kWidth = 42;
    static constexpr int kHeight = 24;
    // Pointer movement (pixels) after which a press becomes a drag.
    static constexpr int kDragSlop = 2;

    explicit CustomSwitch(Params params, QWidget *parent = nullptr);

    bool value() const { return m_params.value; }
    void setValue(bool value);
    void setOnChanged(std::function<void(bool)> fn);
    bool isInteractive() const { return static_cast<bool>(m_params.onChanged); }

    // 0 (off) .. 1 (on), through the current curve.
    double position() const { return m_position.curved(); }
    // 0 at rest, 1 while pressed.
    double reaction() const { return m_reaction.curved(); }
    bool resumePending() const { return m_resumePending; }
    // Where the thumb is drawn, in widget coordinates.
    QRectF thumbRect() const;
    QColor trackColorNow() const;

    // The toolkit's secondary system fill for the current appearance.
    static QColor defaultTrackColor(bool dark, bool highContrast = false);

    QSize sizeHint() const override { return {kWidth, kHeight}; }
    void accessibleActivate() override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void resumePositionAnimation(bool isLinear);
    void applyInteractive();
    void emitChanged(bool next);

    Params m_params;
    UiAnimation m_position;
    UiAnimation m_reaction;
    bool m_resumePending = false;

    bool m_pressed = false;
    bool m_dragging = false;
    double m_pressX = 0;
    double m_lastX = 0;
};
