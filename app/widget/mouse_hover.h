#pragma once

// The kit's clickable element: shows a cursor, knows whether the pointer is over it, and
// reports primary and secondary clicks (with the window position of the press) and long
// presses. The whole area reacts, transparent parts included. Content comes from a
// builder that is called again whenever the hover state changes; subclasses that paint
// instead read `hovering()` in their paint event.

#include "core/clock.h"

#include <QPoint>
#include <QWidget>

#include <functional>

class MouseHover : public QWidget {
public:
    using Builder = std::function<QWidget *(MouseHover *self, bool hovering)>;
    using TapCallback = std::function<void(MouseHover *self, QPoint windowPosition)>;

    struct Params {
        Qt::CursorShape cursor = Qt::ArrowCursor;
        Builder builder{};
        TapCallback onTap{};
        TapCallback onSecondaryTap{};
        std::function<void()> onLongPress{};
    };

    static constexpr int kLongPressMs = 500;
    // Movement after the press that still counts as a click.
    static constexpr int kTapSlop = 18;

    explicit MouseHover(Params params, QWidget *parent = nullptr);

    bool hovering() const { return m_hovering; }
    QPoint lastPressPosition() const { return m_lastPress; }
    QWidget *content() const { return m_content; }
    void setOnTap(TapCallback fn) { m_params.onTap = std::move(fn); }
    void setOnSecondaryTap(TapCallback fn) { m_params.onSecondaryTap = std::move(fn); }

    // Rebuilds the content through the builder.
    void rebuild();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    // Hover changes: rebuilds the content (or repaints). Subclasses may extend.
    virtual void hoverChanged();

private:
    void setHovering(bool hovering);

    Params m_params;
    bool m_hovering = false;
    QPoint m_lastPress{0, 0};
    QPoint m_pressLocal;
    Qt::MouseButton m_pressed = Qt::NoButton;
    bool m_longPressed = false;
    bool m_cancelled = false;
    QWidget *m_content = nullptr;
    core::TimerHandle m_longPressTimer;
};
