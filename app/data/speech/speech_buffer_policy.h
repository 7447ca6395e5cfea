#pragma once

// How fast on-device synthesis runs compared with real time, and what follows from it:
// how much audio must be ready before playback starts and how far ahead the producer
// works. One policy lives as long as a binding of the synthesis cache (voice, speed,
// text), so its measurements carry over from one read run to the next. UI thread only.

#include <QtGlobal>

#include <deque>
#include <optional>

class SpeechBufferPolicy {
public:
    // One measured clip: how long synthesis took and how long the audio plays (µs).
    struct Sample {
        qint64 synthesisUs = 0;
        qint64 audioUs = 0;
    };
    static constexpr int kMaxSamples = 8;

    // The very first measurement is kept apart (`first`); later ones go to `samples`,
    // the oldest dropped beyond eight.
    void observe(qint64 synthesisUs, qint64 audioUs);
    // Counted by the playback each time it had to wait for synthesis.
    void addUnderrun() { ++m_underruns; }

    // Synthesis time over audio time of the samples; 0 without audio. Below 1 is faster
    // than real time.
    double realtimeRatio() const;
    // Audio to have queued before playback starts: 2000 … 6000 ms.
    qint64 startupTargetMs() const;
    // 8000 … 20000 ms.
    qint64 resumeDurationMs() const;
    // How far ahead the producer works: three times the resume duration's whole seconds,
    // 30 … 60 s (in ms).
    qint64 aheadDurationMs() const;

    const std::deque<Sample> &samples() const { return m_samples; }
    const std::optional<Sample> &first() const { return m_first; }
    int segments() const { return m_segments; }
    int underruns() const { return m_underruns; }
    qint64 synthesisTotalUs() const { return m_synthesisTotalUs; }
    qint64 audioTotalUs() const { return m_audioTotalUs; }

private:
    std::deque<Sample> m_samples;
    std::optional<Sample> m_first;
    int m_segments = 0;
    int m_underruns = 0;
    qint64 m_synthesisTotalUs = 0;
    qint64 m_audioTotalUs = 0;
};
