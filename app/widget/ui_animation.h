#pragma once

// A value that runs from 0 to 1 (or back) over a duration on the scheduler's frames,
// like an animation controller: `value()` is the linear progress, `curved()` the
// progress through the current curve. Runs on the UI thread; tests drive it with
// virtual time.

#include "core/clock.h"

#include <QEasingCurve>
#include <QPointer>

#include <functional>
#include <optional>

class UiAnimation {
public:
    explicit UiAnimation(int durationMs, const QObject *context = nullptr);

    double value() const { return m_value; }
    // The progress through the curve (the reverse curve while running backwards).
    double curved() const;
    bool isRunning() const { return m_timer.isActive(); }

    void setCurve(QEasingCurve curve, std::optional<QEasingCurve> reverse = std::nullopt);

    // The toolkit's "ease" cubic (0.25, 0.1, 0.25, 1.0) and its flipped form.
    static QEasingCurve ease();
    static QEasingCurve easeFlipped();
    // Moves at once (stops a running animation).
    void setValue(double value);
    // Runs to 1 / to 0 from where the value is, for the matching share of the duration.
    void forward() { animateTo(1.0); }
    void reverse() { animateTo(0.0); }
    void animateTo(double target);
    void stop() { m_timer.cancel(); }

    // Called after every change of the value.
    std::function<void()> onChanged;

private:
    void step();

    int m_durationMs;
    QPointer<const QObject> m_context;
    bool m_hasContext;
    double m_value = 0;
    double m_from = 0;
    double m_to = 0;
    qint64 m_start = 0;
    qint64 m_duration = 0;
    bool m_backwards = false;
    QEasingCurve m_curve{QEasingCurve::Linear};
    std::optional<QEasingCurve> m_reverseCurve;
    core::TimerHandle m_timer;
};
