#pragma once

// The floating room entry ("spellingGlobalEntry"): while the user's room is open on
// this device and the room dialog is closed, a 50 × 50 button floats over every page,
// the editor included. It reads "拼字" while the room runs and "等待" before; it can be
// dragged anywhere inside the window and glides back to the nearer side edge when let
// go (and when a resize of the window has settled); a tap opens the quick actions.
//
// The overlay is permanent and lets the pointer through everywhere but the button; it
// never takes the keyboard, so typing in the editor goes on under it. Its position is
// kept as fractions of the window in memory for the life of the process, starting at
// the left edge 65 % down.
//
// Process-wide (instance()); the room controller decides when it shows. UI thread only.

#include "core/clock.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

class SpellingGlobalEntryButton;
class SpellingGlobalEntryOverlay;

class SpellingGlobalEntry {
public:
    static constexpr const char *kTag = "spellingGlobalEntry";
    static constexpr int kSize = 50;
    static constexpr qint64 kSnapIntervalMs = 10;
    static constexpr double kSnapStep = 0.02;
    // Qt tells no end of a resize: a re-snap waits until the size has held this long.
    static constexpr qint64 kResizeSettleMs = 200;
    static constexpr QPointF kStartRatio{0.0, 0.65};

    static SpellingGlobalEntry &instance();

    void show();
    // Also closes the quick-action and quick-message dialogs.
    void dismiss();

    bool isShown() const { return m_shown; }
    QPointF positionRatio() const { return m_position; }
    QPointF restRatio() const { return m_rest; }
    bool isSnapping() const { return m_snap.isActive(); }
    DialogHandle handle() const { return m_handle; }
    // The overlay while shown (null otherwise).
    SpellingGlobalEntryOverlay *overlay() const;

    // ---- geometry (the overlay drives these) --------------------------------------------
    void setOverlaySize(QSizeF size);
    QSizeF overlaySize() const { return m_size; }
    QPointF ratioToSize(QPointF ratio) const;
    QPointF sizeToRatio(QPointF point) const;
    // The ratio of the right-most position.
    double rightLimit() const;
    void dragStart(QPointF pointer);
    void dragUpdate(QPointF pointer);
    void dragEnd() { snap(); }
    // Glides to the nearer side edge.
    void snap();
    // A resize has begun: the glide waits until the size holds.
    void resized();
    // The button was tapped.
    void tap();

    // Tests start over.
    void resetForTesting();

private:
    SpellingGlobalEntry() = default;
    void stepSnap(bool right);
    void place();

    bool m_shown = false;
    quint64 m_generation = 0;
    QPointF m_position = kStartRatio;
    QPointF m_rest = kStartRatio;
    QPointF m_dragStart{0, 0};
    QSizeF m_size{0, 0};
    DialogHandle m_handle;
    core::TimerHandle m_snap;
    core::TimerHandle m_settle;
};

// The full-window content of the overlay: it measures the window and places the button.
class SpellingGlobalEntryOverlay : public QWidget {
public:
    explicit SpellingGlobalEntryOverlay(DialogHandle handle, QWidget *parent = nullptr);
    ~SpellingGlobalEntryOverlay() override;

    SpellingGlobalEntryButton *button() const { return m_button; }
    // Moves the button to the entry's position and keeps the pointer region on it.
    void place();

    QSize sizeHint() const override { return {100000, 100000}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    DialogHandle m_handle;
    SpellingGlobalEntryButton *m_button = nullptr;
    bool m_measured = false;
};

class SpellingGlobalEntryButton : public QWidget {
public:
    explicit SpellingGlobalEntryButton(QWidget *parent = nullptr);
    ~SpellingGlobalEntryButton() override;

    // "拼字" while the room runs, "等待" otherwise.
    QString word() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointF overlayPoint(QMouseEvent *event) const;

    struct Subscription;
    std::unique_ptr<Subscription> m_subscription;
    bool m_pressed = false;
    bool m_dragged = false;
    QPointF m_pressAt;
};
