#pragma once

// The cloud-sync button of the top bars (bookshelf, memo page, editor, data sync
// dialog). It tells at a glance whether the local data and the cloud agree: a status
// word, a 4-pixel dot (red for attention, blue for unsynced local data or newer data in
// the cloud) and turning arrows while a sync runs. A tap opens the conflict list, shows
// the last failure, or starts a sync. It keeps no sync logic of its own: it reads the
// sync engine's flags and follows the bus.

#include "widget/accessible_info.h"
#include "widget/mouse_hover.h"

#include "event/event_bus.h"

#include <QColor>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LottieComposition;
struct SyncStateUpdateEvent;

class SyncHandleWidget : public MouseHover, public AccessibleActivatable {
public:
    static constexpr int kDesktopStyle = 1;
    static constexpr int kEditorStyle = 2;
    static constexpr int kAnimationWidth = 18;
    static constexpr int kDotSize = 4;
    static constexpr QSize kEditorTileSize{54, 40};
    static constexpr QRgb kDirtyDotColor = 0xFF0099FF;

    struct Params {
        // 1: a row (animation, text); 2: the editor's 54 × 40 tile; anything else is empty.
        int style = kDesktopStyle;
        // After a failed sync a tap shows the failure instead of syncing again.
        bool openFailureOnTap = true;
        // Hears every sync state event before the button updates itself.
        std::function<void(const SyncStateUpdateEvent &)> onSyncEvent{};
        // The editor tile's background under the pointer (the page colour when unset).
        std::optional<QColor> hoverColor{};
    };

    explicit SyncHandleWidget(Params params, QWidget *parent = nullptr);
    ~SyncHandleWidget() override;

    const Params &params() const { return m_params; }

    // What the button shows now.
    QString statusText() const;
    bool hasAttention() const;
    // Transparent while there is no dot.
    QColor indicatorColor() const;
    bool isSyncing() const { return m_syncing; }
    bool isServerAhead() const { return m_serverAhead; }
    const LottieComposition &animation() const { return *m_animation; }
    // The animation file for the current appearance.
    static QString animationAsset();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The tap, as a click runs it.
    void handleTap();
    void accessibleActivate() override { handleTap(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void hoverChanged() override { update(); }

private:
    void checkServerData();
    void startSyncAnimation();
    void stopSyncAnimation();
    void handleAnimationLoaded(qint64 durationMs);
    void onSyncState(const SyncStateUpdateEvent &event);
    void refresh();
    QFont textFont() const;

    Params m_params;
    std::unique_ptr<LottieComposition> m_animation;
    qint64 m_animationDurationMs = 0;
    bool m_syncing = false;
    bool m_serverAhead = false;
    // Numbers the server checks; only the newest one's answer is kept.
    quint64 m_serverCheckSerial = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    std::vector<EventSubscription> m_subscriptions;
};
