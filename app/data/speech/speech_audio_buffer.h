#pragma once

// Synthesises ahead of playback and hands the clips out in sentence order. A producer
// loop loads one sentence at a time until the queue is full (128 clips, 8 MiB, 60 s, or
// the policy's ahead distance); taking a clip restarts it. A synthesis failure is kept
// and raised by the next take that finds the queue empty, so clips already made still
// play. One buffer per read run; UI thread only. Held by shared_ptr: the producer loop
// keeps it alive while it runs.

#include "core/async.h"
#include "data/speech/speech_buffer_policy.h"

#include <QByteArray>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

struct SpeechBufferedAudio {
    int index = 0;
    QByteArray bytes;  // a WAV
    qint64 durationUs = 0;
};

class SpeechAudioBuffer : public std::enable_shared_from_this<SpeechAudioBuffer> {
public:
    // Produces the WAV of one sentence.
    using Load = std::function<QCoro::Task<QByteArray>(int index)>;
    // Told after each clip is queued: its index, how long its synthesis was awaited and
    // how long it plays (µs).
    using OnReady = std::function<void(int index, qint64 waitUs, qint64 durationUs)>;

    static constexpr int kMaxItems = 128;
    static constexpr qint64 kMaxBytes = 8 * 1024 * 1024;
    static constexpr qint64 kMaxAheadUs = 60'000'000;

    static std::shared_ptr<SpeechAudioBuffer> create(int count, OnReady onReady, std::shared_ptr<SpeechBufferPolicy> policy,
                                                     Load load, int startIndex = 0);

    // Completes once the policy's startup target is queued, the buffer is full, the
    // production has ended or failed, or the buffer was cancelled.
    QCoro::Task<> warmUp();
    // The next clip; none at the end of the sentences or after cancel. Raises a stored
    // synthesis failure once the queue is empty.
    QCoro::Task<std::optional<SpeechBufferedAudio>> take();
    // Empties the queue; every take returns none from now on.
    void cancel();
    bool isEmpty() const { return m_queue.empty(); }

    qint64 queuedDurationUs() const { return m_queuedDurationUs; }
    qint64 queuedBytes() const { return m_queuedBytes; }
    int queuedCount() const { return int(m_queue.size()); }
    int nextIndex() const { return m_nextIndex; }
    bool isProducing() const { return m_producing; }
    bool isCancelled() const { return m_cancelled; }

    SpeechAudioBuffer(int count, OnReady onReady, std::shared_ptr<SpeechBufferPolicy> policy, Load load, int startIndex);

private:
    bool isFull() const;
    void fill();
    QCoro::Task<> produce();
    void signal();

    int m_count;
    OnReady m_onReady;
    std::shared_ptr<SpeechBufferPolicy> m_policy;
    Load m_load;
    std::deque<SpeechBufferedAudio> m_queue;
    qint64 m_queuedDurationUs = 0;
    qint64 m_queuedBytes = 0;
    int m_nextIndex;
    bool m_producing = false;
    bool m_cancelled = false;
    std::exception_ptr m_error;
    core::Completer<void> m_signal;
};
