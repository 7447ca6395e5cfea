#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace host {

// Lets a window paint at most once per refresh of its screen. Keys typed faster than the
// screen shows them (a fast typist, a held key, a burst from an input method) would each
// lay out, paint and send a frame of their own, most of which the display never shows;
// held back to the refresh, they share one. A frame asked for after a quiet spell is
// painted at once, so a single key shows as soon as before.
class FrameThrottle final : public QObject {
public:
    // `clockMs` reads a monotonic clock in milliseconds (tests give their own).
    explicit FrameThrottle(QWidget *window, std::function<qint64()> clockMs = {});
    ~FrameThrottle() override;

    // The least time between two frames; by default the screen's refresh period.
    void setIntervalMs(qint64 ms) { m_intervalMs = ms; }
    qint64 intervalMs() const { return m_intervalMs; }
    // A frame is held back, to be painted when the interval is up.
    bool isHolding() const { return m_holding; }
    // Paints the held frame now (what the timer does when the interval is up).
    void releaseHeld();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    std::function<qint64()> m_clockMs;
    QTimer m_timer;
    qint64 m_intervalMs = 16;
    qint64 m_lastFrameMs = 0;
    bool m_painted = false;
    bool m_holding = false;
    bool m_releasing = false;
};

} // namespace host
