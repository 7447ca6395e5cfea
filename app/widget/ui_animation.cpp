/*
 * Moves a number in a straight line to a target on the monotonic clock. animateTo() records both
 * ends and the start time, then step() books itself through a single timer handle until the time
 * is used up. Each step computes the value from the start time, not from the previous step, so a
 * late frame jumps ahead instead of lengthening the run.
 */
#include "widget/ui_animation.h"

#include <QPointF>

#include <algorithm>
#include <cmath>

UiAnimation::UiAnimation(int durationMs, const QObject *context)
    : m_durationMs(durationMs), m_context(context), m_hasContext(context != nullptr)
{
}

double UiAnimation::curved() const
{
    if (m_backwards && m_reverseCurve) return m_reverseCurve->valueForProgress(m_value);
    return m_curve.valueForProgress(m_value);
}

void UiAnimation::setCurve(QEasingCurve curve, std::optional<QEasingCurve> reverse)
{
    m_curve = std::move(curve);
    m_reverseCurve = std::move(reverse);
}

void UiAnimation::setValue(double value)
{
    m_timer.cancel();
    value = std::clamp(value, 0.0, 1.0);
    if (value == m_value) return;
    m_value = value;
    if (onChanged) onChanged();
}

void UiAnimation::animateTo(double target)
{
    m_timer.cancel();
    target = std::clamp(target, 0.0, 1.0);
    m_backwards = target < m_value;
    m_from = m_value;
    m_to = target;
    m_start = core::Clock::instance().monotonicMs();
    // With 200 ms, going from 0.25 to 1 takes 150 ms. A target equal to the value gives 0, which
    // step() takes as finished.
    m_duration = qint64(std::lround(m_durationMs * std::abs(target - m_value)));
    step();
}

void UiAnimation::step()
{
    // The QPointer turns null when the context dies; the flag tells that apart from never having
    // had one.
    if (m_hasContext && !m_context) return;
    const qint64 elapsed = core::Clock::instance().monotonicMs() - m_start;
    const double t = m_duration <= 0 ? 1.0 : std::min(1.0, double(elapsed) / double(m_duration));
    const double v = m_from + (m_to - m_from) * t;
    const bool changed = v != m_value;
    m_value = v;
    // Booked before onChanged runs, so a callback that stops or restarts the animation acts on
    // this timer.
    if (t < 1.0) {
        const qint64 next = std::min<qint64>(16, m_duration - elapsed);
        m_timer = core::Scheduler::instance().after(next, [this] { step(); }, m_context.data());
    }
    if (changed && onChanged) onChanged();
}

QEasingCurve UiAnimation::ease()
{
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
    return c;
}

QEasingCurve UiAnimation::easeFlipped()
{
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0.75, 0.0), QPointF(0.75, 0.9), QPointF(1.0, 1.0));
    return c;
}
