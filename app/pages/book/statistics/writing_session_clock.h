#pragma once

// Books the editor's session time as focus or idle time. After each activity the first
// 180 s count as focus and the rest as idle, for as long as writing stays eligible. Time
// is measured on the monotonic clock and checked against the wall clock: a step longer
// than 30 s, a clock running backwards, or the two clocks disagreeing by more than 3 s
// (the machine slept, the clock was set) is not booked, and nothing accrues again until
// the next activity. The 1 s eligibility poll settles the clock, so steps are short.

#include <QtGlobal>

#include <functional>
#include <optional>

class WritingSessionClock {
public:
    static constexpr qint64 kFocusStretchMicros = 180'000'000;
    static constexpr qint64 kLongestStepMicros = 30'000'000;
    static constexpr qint64 kClockDisagreementMicros = 3'000'000;

    // startedAt: wall time in microseconds since the epoch.
    using Sink = std::function<void(qint64 startedAtMicros, qint64 elapsedMicros, bool isIdle)>;
    using MicrosSource = std::function<qint64()>;

    // Without sources: the process clock (core::Clock), wall and monotonic.
    explicit WritingSessionClock(Sink sink, MicrosSource wallMicros = {}, MicrosSource elapsedMicros = {});

    // Books the time since the last settle.
    void settle();
    void setEligible(bool eligible);
    // An activity: a new stretch of focus starts (when eligible).
    void recordActivity();

    bool isEligible() const { return m_eligible; }
    bool isTracking() const { return m_tracking; }
    qint64 stretchMicros() const { return m_stretchMicros; }

private:
    Sink m_sink;
    MicrosSource m_wallMicros;
    MicrosSource m_elapsedMicros;
    std::optional<qint64> m_lastWall;
    std::optional<qint64> m_lastElapsed;
    qint64 m_stretchMicros = 0;
    bool m_eligible = false;
    bool m_tracking = false;
};
