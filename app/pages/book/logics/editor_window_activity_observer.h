#pragma once

// Tells the idle reminder whether the editor's window has the focus: published once when
// started (not focused until the first read says otherwise), then on every change of the
// window activation or the application state, and refreshed every second. Disposing
// stops it for good and publishes "not focused" when "focused" was the last value.

#include "core/clock.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class EditorWindowActivityObserver {
public:
    static constexpr qint64 kRefreshIntervalMs = 1000;

    // `isFocused` reads the window state (by default: the application is active and one
    // of its windows has the focus).
    explicit EditorWindowActivityObserver(std::function<void(bool focused)> onFocusChanged,
                                          std::function<bool()> isFocused = {});
    ~EditorWindowActivityObserver();
    EditorWindowActivityObserver(const EditorWindowActivityObserver &) = delete;
    EditorWindowActivityObserver &operator=(const EditorWindowActivityObserver &) = delete;

    void start();
    void dispose();
    // Reads the window state now and publishes a change.
    void refresh();

    bool isStarted() const { return m_started; }
    std::optional<bool> lastPublished() const { return m_lastPublished; }

private:
    void publish(bool focused);

    std::function<void(bool)> m_onFocusChanged;
    std::function<bool()> m_isFocused;
    bool m_started = false;
    bool m_stopped = false;
    qint64 m_generation = 0;
    std::optional<bool> m_lastPublished;
    core::TimerHandle m_refreshTimer;
    std::unique_ptr<QObject> m_context;
};
