/*
 * Keeps a short window of synthesis measurements and derives three buffer lengths from it. Each
 * length starts from the ratio of synthesis time to audio time, grows with the longest single
 * synthesis and with underruns, and is clamped at the end.
 */
#include "data/speech/speech_buffer_policy.h"

#include <algorithm>
#include <cmath>

namespace {

struct PolicySums {
    qint64 synthesisUs = 0;
    qint64 audioUs = 0;
    qint64 longestMs = 0; // whole milliseconds of the longest synthesis
};

template<typename Range>
PolicySums sumPolicySamples(const Range &samples)
{
    PolicySums sums;
    for (const auto &sample : samples) {
        sums.synthesisUs += sample.synthesisUs;
        sums.audioUs += sample.audioUs;
        sums.longestMs = std::max(sums.longestMs, sample.synthesisUs / 1000);
    }
    return sums;
}

double policyRatioOf(const PolicySums &sums)
{
    return sums.audioUs == 0 ? 0.0 : double(sums.synthesisUs) / double(sums.audioUs);
}

} // namespace

void SpeechBufferPolicy::observe(qint64 synthesisUs, qint64 audioUs)
{
    ++m_segments;
    m_synthesisTotalUs += synthesisUs;
    m_audioTotalUs += audioUs;
    if (!m_first) {
        m_first = Sample{synthesisUs, audioUs};
        return;
    }
    // The window starts with the second measurement; the first one serves startupTargetMs only
    // until then.
    m_samples.push_back(Sample{synthesisUs, audioUs});
    while (int(m_samples.size()) > kMaxSamples) m_samples.pop_front();
}

double SpeechBufferPolicy::realtimeRatio() const
{
    return policyRatioOf(sumPolicySamples(m_samples));
}

// With ratio 0.7, a longest synthesis of 4000 ms and one underrun, the base is 3000, the longest
// gives 4000 * 1.2 + 300 = 5100, and the underrun adds 500, so the target is 5600 ms.
qint64 SpeechBufferPolicy::startupTargetMs() const
{
    if (m_samples.empty() && !m_first) return 3000;
    const PolicySums sums = m_samples.empty() ? sumPolicySamples(std::deque<Sample>{*m_first}) : sumPolicySamples(m_samples);
    const double ratio = policyRatioOf(sums);
    const double base = ratio >= 0.85 ? 5000 : ratio >= 0.6 ? 3000 : 2000;
    const double target = std::max(base, double(sums.longestMs) * 1.2 + 300) + std::min(m_underruns, 2) * 500;
    return std::clamp<qint64>(std::llround(target), 2000, 6000);
}

qint64 SpeechBufferPolicy::resumeDurationMs() const
{
    const PolicySums sums = sumPolicySamples(m_samples);
    const double base = policyRatioOf(sums) >= 0.85 ? 12000 : 8000;
    const double value = std::max(base, double(sums.longestMs) * 1.5 + 1000) + std::min(m_underruns, 4) * 2000;
    return std::clamp<qint64>(std::llround(value), 8000, 20000);
}

// A resume duration of 12500 ms counts as 12 s and gives 36000 ms; 8000 ms gives 24 s, which is
// raised to 30000 ms.
qint64 SpeechBufferPolicy::aheadDurationMs() const
{
    return std::clamp<qint64>(3 * (resumeDurationMs() / 1000), 30, 60) * 1000;
}
