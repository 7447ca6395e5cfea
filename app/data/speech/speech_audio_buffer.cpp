/*
 * Runs a detached producer that loads one clip after another into a queue, while take removes them
 * from the front and starts the producer again when there is room. Both sides meet through
 * m_signal: each change wakes the waiters, which then test their own conditions again. The queued
 * byte and duration totals must change together with the queue, because they decide when
 * production stops.
 */
#include "data/speech/speech_audio_buffer.h"

#include "core/clock.h"
#include "data/speech/speech_synthesis_cache.h"
#include "vrek_onnxruntime/speech_audio.h"
#include "vrek_onnxruntime/speech_error.h"

std::shared_ptr<SpeechAudioBuffer> SpeechAudioBuffer::create(int count, OnReady onReady,
                                                             std::shared_ptr<SpeechBufferPolicy> policy, Load load,
                                                             int startIndex)
{
    return std::make_shared<SpeechAudioBuffer>(count, std::move(onReady), std::move(policy), std::move(load), startIndex);
}

// A missing policy is replaced by a fresh one, so the other methods use m_policy without a null
// check.
SpeechAudioBuffer::SpeechAudioBuffer(int count, OnReady onReady, std::shared_ptr<SpeechBufferPolicy> policy, Load load,
                                     int startIndex)
    : m_count(count), m_onReady(std::move(onReady)),
      m_policy(policy ? std::move(policy) : std::make_shared<SpeechBufferPolicy>()), m_load(std::move(load)),
      m_nextIndex(startIndex)
{
}

// Tested before a load, so the last clip may pass a limit: with 59 s queued, one more clip is
// still made.
bool SpeechAudioBuffer::isFull() const
{
    return int(m_queue.size()) >= kMaxItems || m_queuedBytes >= kMaxBytes || m_queuedDurationUs >= kMaxAheadUs
        || m_queuedDurationUs >= m_policy->aheadDurationMs() * 1000;
}

void SpeechAudioBuffer::signal()
{
    // A fresh signal is in place before the waiters run: they may wait again at once.
    auto fired = m_signal;
    m_signal = core::Completer<void>();
    fired.complete();
}

void SpeechAudioBuffer::fill()
{
    // m_error is never cleared, so production does not start again after a failure.
    if (m_cancelled || m_producing || m_error || m_nextIndex >= m_count) return;
    if (isFull()) return;
    // Set before the producer starts, so a nested call to fill cannot start a second one.
    m_producing = true;
    core::spawnDetached(produce(), QStringLiteral("SpeechAudioBuffer.produce"));
}

QCoro::Task<> SpeechAudioBuffer::produce()
{
    auto self = shared_from_this();
    try {
        while (!m_cancelled && m_nextIndex < m_count && !isFull()) {
            const qint64 startedMs = core::Clock::instance().monotonicMs();
            const int index = m_nextIndex;
            auto loading = m_load(index);
            QByteArray bytes = co_await std::move(loading);
            // cancel does not interrupt a running load; its clip is dropped here, which keeps the
            // totals at zero.
            if (m_cancelled) break;
            const auto duration = vrek::SpeechAudio::duration(bytes);
            if (!duration) throw vrek::SpeechError::format(SpeechSynthesisCache::formatErrorMessage());
            const qint64 size = bytes.size();
            m_queue.push_back(SpeechBufferedAudio{index, std::move(bytes), *duration});
            ++m_nextIndex;
            m_queuedDurationUs += *duration;
            m_queuedBytes += size;
            // Called before the waiters wake, so a measurement recorded by the callback already
            // counts when warmUp reads its target again.
            if (m_onReady) m_onReady(index, (core::Clock::instance().monotonicMs() - startedMs) * 1000, *duration);
            signal();
        }
    } catch (...) {
        m_error = std::current_exception();
    }
    // Cleared before the signal, because take and warmUp test it to recognise the end of
    // production.
    m_producing = false;
    signal();
}

QCoro::Task<std::optional<SpeechBufferedAudio>> SpeechAudioBuffer::take()
{
    auto self = shared_from_this();
    fill();
    while (!m_cancelled && m_queue.empty()) {
        if (m_error) std::rethrow_exception(m_error);
        if (!m_producing && m_nextIndex >= m_count) co_return std::nullopt;
        const auto waiting = m_signal;
        co_await waiting;
    }
    if (m_cancelled) co_return std::nullopt;
    SpeechBufferedAudio audio = std::move(m_queue.front());
    m_queue.pop_front();
    m_queuedDurationUs -= audio.durationUs;
    m_queuedBytes -= audio.bytes.size();
    fill();
    co_return audio;
}

// A failure only ends the wait here; it is raised later by take.
QCoro::Task<> SpeechAudioBuffer::warmUp()
{
    auto self = shared_from_this();
    fill();
    while (!m_cancelled && !m_error && (m_producing || m_nextIndex < m_count) && !isFull()
           && m_queuedDurationUs < m_policy->startupTargetMs() * 1000) {
        const auto waiting = m_signal;
        co_await waiting;
    }
}

void SpeechAudioBuffer::cancel()
{
    m_cancelled = true;
    m_queue.clear();
    m_queuedDurationUs = 0;
    m_queuedBytes = 0;
    signal();
}
