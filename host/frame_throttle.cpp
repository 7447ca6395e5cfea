#include "frame_throttle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace host {

namespace {

qint64 monotonicMs()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

qint64 refreshPeriodMs(const QWidget *window)
{
    const QScreen *screen = window->screen();
    const qreal hz = screen ? screen->refreshRate() : 60.0;
    // A screen that reports nothing sensible is taken as 60 Hz; faster ones are
    // followed up to 240 Hz.
    if (!(hz >= 24.0 && hz <= 240.0)) return 16;
    return std::max<qint64>(4, qint64(std::floor(1000.0 / hz)));
}

} // namespace

FrameThrottle::FrameThrottle(QWidget *window, std::function<qint64()> clockMs)
    : m_window(window), m_clockMs(clockMs ? std::move(clockMs) : std::function<qint64()>(monotonicMs))
{
    m_intervalMs = refreshPeriodMs(window);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FrameThrottle::releaseHeld);
    window->installEventFilter(this);
}

FrameThrottle::~FrameThrottle()
{
    if (m_window) m_window->removeEventFilter(this);
    // A frame still held is painted rather than lost.
    releaseHeld();
}

void FrameThrottle::releaseHeld()
{
    m_timer.stop();
    if (!m_holding) return;
    m_holding = false;
    if (!m_window) return;
    // The window's repaint manager asked for this frame and asks for no other until it
    // is painted: the request is delivered now.
    m_releasing = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(m_window, &request);
    m_releasing = false;
}

bool FrameThrottle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::UpdateRequest) return false;
    const qint64 now = m_clockMs();
    if (m_releasing || !m_painted || now - m_lastFrameMs >= m_intervalMs) {
        m_painted = true;
        m_lastFrameMs = now;
        return false;
    }
    // Already held: the one request paints whatever was asked for meanwhile.
    if (m_holding) return true;
    m_holding = true;
    m_timer.start(int(std::max<qint64>(1, m_intervalMs - (now - m_lastFrameMs))));
    return true;
}

} // namespace host
