#pragma once

// Tells the idle reminder whether the editor's window is in front of the author: focused,
// visible and not minimised. Losing the window (blur, minimise, hide) is published at
// once; getting it back waits for a read of the window state, so a stray notification
// never starts writing time. A 1 s poll catches changes that sent no notification.
//
// Every window change raises a generation: a read that started before it is dropped and
// the change's own refresh reads again, so one read loop serves any number of requests.
// A failed read counts as an inactive window and is logged ("读取写作窗口状态失败：").

#include "platform/window_state_source.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class EditorWindowActivityObserver {
public:
    static constexpr qint64 kRefreshIntervalMs = 1000;
    static constexpr const char *kReadFailed = "读取写作窗口状态失败：";

    // `source`: where the window state is read; null: the running app's source.
    explicit EditorWindowActivityObserver(std::function<void(bool focused)> onFocusChanged,
                                          WindowStateSource *source = nullptr);
    ~EditorWindowActivityObserver();
    EditorWindowActivityObserver(const EditorWindowActivityObserver &) = delete;
    EditorWindowActivityObserver &operator=(const EditorWindowActivityObserver &) = delete;

    // Begins observing (publishes "not focused" first); completes with the first read.
    QCoro::Task<> start();
    // Asks for a read of the window state; completes when the read loop ends.
    QCoro::Task<> refresh();
    // Ends observing for good and publishes "not focused" (when "focused" was published).
    void dispose();

    // Window notifications. The first two kinds pause at once.
    void onWindowFocus() { windowChange(false); }
    void onWindowRestore() { windowChange(false); }
    void onWindowMaximize() { windowChange(false); }
    void onWindowBlur() { windowChange(true); }
    void onWindowMinimize() { windowChange(true); }
    // "hide" pauses at once, "show" waits for a read; other names are ignored.
    void onWindowEvent(const QString &name);
    void didChangeAppLifecycleState() { windowChange(false); }

    bool isStarted() const;
    std::optional<bool> lastPublished() const;
    qint64 generation() const;

    struct State;

private:
    void windowChange(bool immediatePause);

    std::shared_ptr<State> d;
};
