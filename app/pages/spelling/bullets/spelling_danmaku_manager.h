#pragma once

// The room's chat as bullet comments over the whole window, and the entry notices of
// members ("尊贵的…进入了拼字房间"), while the author writes in a room joined on this
// device.
//
// Chat: one bubble per chat line of the room (the author's own included) while the room
// dialog is closed, bullet comments are on (the room display setting), the application is
// in front and the window has the focus. Entry notices: one at a time, through
// RoomEntryNoticeQueue, also while the room dialog is open. Everything on screen goes at
// once when the window loses the focus or is minimised, the application leaves the
// front, the room channel drops, the room is left or bullet comments are turned off;
// nothing missed meanwhile is shown later.
//
// Each bubble and notice keeps its own name ("spellingDanmaku<n>", "spellingEntry<n>",
// one counter for both), but all of them are painted by one permanent click-through
// canvas over the window, ticked by the scheduler while something moves: a hundred
// overlays of the window's size would each repaint the window under them. The canvas
// never takes the pointer or the keyboard, so typing goes on under it.
//
// Process-wide (instance(), never destroyed); the room controller starts it. UI thread.

#include "core/clock.h"
#include "event/event_bus.h"
#include "pages/spelling/bullets/room_entry_notice_queue.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

class SpellingDanmakuCanvas;
class SpellingDisplaySettingLogic;
struct RoomMessageEntity;
struct SpellingDanmakuItem;

class SpellingDanmakuManager {
public:
    static constexpr const char *kChatPrefix = "spellingDanmaku";
    static constexpr const char *kEntryPrefix = "spellingEntry";
    // The dialog layer's name of the canvas that paints them all.
    static constexpr const char *kCanvasTag = "spellingDanmakuCanvas";
    static constexpr qint64 kFrameMs = 16;
    static constexpr qint64 kFadeInMs = 200;

    static SpellingDanmakuManager &instance();

    // Subscribes once; a second call does nothing.
    void start();
    bool isStarted() const { return m_started; }

    // Looks again at what may stay on screen (after every room change, setting change
    // and account event).
    void syncRoomState();
    void handleEntryNotice(const RoomEntryNoticeEntity &notice);
    // Floats a chat line now, whatever the room and the window say (what a chat line
    // that passed the checks gets).
    void showChatLine(const RoomMessageEntity &message);
    // Removes every bubble and notice, and the notices waiting.
    void clear();

    void onWindowBlur();
    void onWindowMinimize();
    void onWindowFocus();
    void didChangeAppLifecycleState(bool resumed);

    // ---- for checks ---------------------------------------------------------------------
    QStringList visibleChatTags() const { return m_visibleChatTags; }
    std::optional<QString> visibleEntryTag() const { return m_visibleEntryTag; }
    bool isAppActive() const { return m_appActive; }
    bool isWindowFocused() const { return m_windowFocused; }
    const RoomEntryNoticeQueue &entryQueue() const { return m_entryQueue; }
    int tagCounter() const { return m_tagCounter; }
    int laneCounter() const { return m_laneCounter; }
    // The item shown under a tag (null when none).
    const SpellingDanmakuItem *item(const QString &tag) const;
    QStringList itemTags() const;
    // The canvas while something is on screen.
    SpellingDanmakuCanvas *canvas() const;
    DialogHandle canvasHandle() const { return m_canvas; }

    // Tests start over.
    void resetForTesting();

    // The canvas paints and ticks through these.
    void paintItems(class QPainter &painter, QSizeF area, qint64 nowMs);
    void tick();

private:
    SpellingDanmakuManager();
    ~SpellingDanmakuManager();

    void handleMessage(const RoomMessageEntity &message);
    bool canDisplayEntry() const;
    bool chatMayStay() const;
    void showNextEntry();
    void scheduleNextEntry();
    void clearEntrySide();
    void clearChatSide();
    void readWindowState(bool initial);

    // The overlay part: items under their tags on the one canvas.
    void showItem(const QString &tag, std::unique_ptr<SpellingDanmakuItem> item);
    // Removes the item (its dismissal); false when no such item is shown.
    bool dismissItem(const QString &tag);
    void onItemDismissed(const QString &tag);
    void ensureCanvas();
    void closeCanvasIfIdle();
    void onCanvasClosed(quint64 generation);
    QSizeF area() const;

    bool m_started = false;
    EventSubscription m_messages;
    std::unique_ptr<SpellingDisplaySettingLogic> m_settings;
    std::unique_ptr<QObject> m_context;
    QStringList m_visibleChatTags;
    RoomEntryNoticeQueue m_entryQueue;
    std::optional<QString> m_visibleEntryTag;
    bool m_appActive = false;
    bool m_windowFocused = true;
    bool m_minimized = false;
    int m_tagCounter = 0;
    int m_laneCounter = 0;
    bool m_entryScheduled = false;
    quint64 m_epoch = 0;

    std::map<QString, std::unique_ptr<SpellingDanmakuItem>> m_items;
    DialogHandle m_canvas;
    quint64 m_canvasGeneration = 0;
    core::TimerHandle m_ticker;
    // What the last frame painted.
    QRegion m_lastRegion;
};
