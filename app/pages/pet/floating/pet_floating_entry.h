#pragma once

// The floating pet over every page of the main window: 奎洛 at 80 × 80, which the author
// drags anywhere, tucks against the left or right edge (a 44-px strip peeks out) or hides
// completely. A click opens its quick actions unless a menu would get in the way (the
// writing lock, immersive writing, a dialog on top, the courtyard open); dragging always
// works. Its place and mode are the author's preference, kept by the pet coordinator.
// The overlay scope stacks it over the pages and their dialogs as a child sized to the
// figure, so it never catches input meant for what lies under it.

#include "core/clock.h"
#include "data/pet/pet_change_notifier.h"
#include "pages/pet/floating/pet_overlay_geometry.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class PetArt;
class PetCoordinatorApi;
class PetFloatingEntry;

class PetOverlayScope : public QWidget {
public:
    explicit PetOverlayScope(QWidget *child, QWidget *parent = nullptr, PetCoordinatorApi *coordinator = nullptr);
    PetFloatingEntry *entry() const { return m_entry; }
    QWidget *child() const { return m_child; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_child;
    PetFloatingEntry *m_entry;
};

class PetFloatingEntry : public QWidget {
public:
    static constexpr int kSize = 80;
    static constexpr int kStrip = 44;
    static constexpr qint64 kPollMs = 250;
    static constexpr int kDragStart = 4;

    // The window's state as the pet needs it; tests replace it.
    struct WindowFacts {
        std::function<bool()> visible;
        std::function<bool()> focused;
    };

    explicit PetFloatingEntry(QWidget *scope, PetCoordinatorApi *coordinator = nullptr);
    ~PetFloatingEntry() override;

    void setWindowFacts(WindowFacts facts);
    // Whether a pet menu would get in the way now.
    static bool menuBlockedNow();
    // Re-applies everything (coordinator, window, route or session changed).
    void rebuild();

    bool shown() const { return m_shown; }
    bool edge() const { return m_edge; }
    bool dragging() const { return m_dragging; }
    bool menuBlocked() const { return m_menuBlocked; }
    const std::optional<QString> &requestedAnimation() const { return m_requested; }
    int animationVersion() const { return m_animationVersion; }
    PetArt *art() const { return m_art; }
    PetOverlayBounds area() const;
    // The figure's top-left corner (without a drag: the stored place).
    QPointF base() const;
    bool polling() const { return m_poll.isActive(); }

    // The gestures, as the pointer drives them (tests call them too).
    void click();
    void secondaryClick();
    void dragStart(QPointF globalPointer);
    void dragMove(QPointF globalPointer);
    void dragEnd();
    void dragCancel();
    QCoro::Task<> stroke();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool gestureCurrent() const;
    bool windowVisible() const;
    bool windowFocused() const;
    void showQuickActions();
    void closeQuickActions();
    void scheduleCloseQuickActions();
    void poll();
    void updatePoll();
    void saveOverlay(QString mode, std::optional<bool> right, std::optional<double> x, std::optional<double> y);
    void clearDrag(bool animation);
    void onCoordinator();
    void onWindow();
    void onRoute();
    void toast(const QString &text);

    QPointer<QWidget> m_scope;
    PetCoordinatorApi *m_coordinator;
    WindowFacts m_facts;
    PetArt *m_art = nullptr;
    qint64 m_sessionGeneration = 0;
    qint64 m_artGeneration = -1;
    int m_routeRevision = 0;
    int m_quickActionsGeneration = 0;
    bool m_menuBlocked = true;
    bool m_quickActionsOpen = false;
    std::optional<QPointF> m_dragPosition;
    QPointF m_dragOrigin;
    QPointF m_pointerOrigin;
    bool m_dragging = false;
    std::optional<QString> m_requested;
    int m_animationVersion = 0;
    bool m_shown = false;
    bool m_edge = false;
    std::optional<QPointF> m_pressGlobal;
    Qt::MouseButton m_pressButton = Qt::NoButton;
    core::TimerHandle m_poll;
    PetChangeNotifier::Subscription m_coordinatorSubscription;
    PetChangeNotifier::Subscription m_windowSubscription;
    PetChangeNotifier::Subscription m_routeSubscription;
    PetChangeNotifier::Subscription m_sessionSubscription;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
