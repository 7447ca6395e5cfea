/*
 * Plays tagged PCM buffers through one QAudioSink that pulls its bytes from a queue counted in
 * stream offsets. Enqueuing appends a buffer and starts the sink when it is not active; a
 * repeating poll then turns the sink's processed time into a byte offset and reports the tags of
 * the buffers that offset has passed. The queue, sink, poll and handlers share one Parts block,
 * which the poll holds weakly.
 */
#include "platform/audio/pcm_queue_player.h"

#include "core/clock.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <cstring>

void PcmQueue::enqueue(QByteArray pcm, quint64 tag)
{
    // An empty buffer is dropped, so its tag is never reported.
    if (pcm.isEmpty()) return;
    m_written += pcm.size();
    m_buffers.push_back({std::move(pcm), tag, m_written});
}

// One call may span buffers. With 100 and 50 bytes queued, a read of 120 takes all of the first
// and 20 of the second; the next read skips the first and takes the last 30.
qint64 PcmQueue::read(char *out, qint64 max)
{
    qint64 copied = 0;
    for (const Buffer &buffer : m_buffers) {
        if (copied >= max) break;
        const qint64 start = buffer.endOffset - buffer.pcm.size();
        if (m_read >= buffer.endOffset) continue; // already handed over
        const qint64 from = m_read - start;
        const qint64 take = std::min(max - copied, qint64(buffer.pcm.size()) - from);
        std::memcpy(out + copied, buffer.pcm.constData() + from, size_t(take));
        copied += take;
        m_read += take;
    }
    return copied;
}

std::deque<quint64> PcmQueue::markPlayed(qint64 playedBytes)
{
    std::deque<quint64> done;
    // Capped at what was handed over, so a buffer still waiting to be pulled is never reported as
    // played.
    const qint64 played = std::min(playedBytes, m_read);
    while (!m_buffers.empty() && m_buffers.front().endOffset <= played) {
        done.push_back(m_buffers.front().tag);
        m_buffers.pop_front();
    }
    return done;
}

void PcmQueue::clear()
{
    m_buffers.clear();
    // Offsets go on from the total written instead of restarting at 0, so the next buffer begins
    // exactly at the read offset.
    m_read = m_written;
}

namespace {

// The sink's pull side over the queue.
class PcmQueueDevice final : public QIODevice {
public:
    explicit PcmQueueDevice(PcmQueue *queue) : m_queue(queue) {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_queue->bytesQueued() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 max) override { return m_queue->read(data, max); }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    PcmQueue *m_queue;
};

} // namespace

struct PcmQueuePlayer::Parts {
    PcmQueue queue;
    QAudioFormat format;
    // Members are destroyed in reverse order, so the sink goes before the device it pulls from,
    // and the device before the queue.
    std::unique_ptr<PcmQueueDevice> device;
    std::unique_ptr<QAudioSink> sink;
    core::TimerHandle poll;
    PlayedHandler onPlayed;
    ErrorHandler onError;
    qint64 playedBase = 0; // stream offset where the sink's current run began
    double volume = 1.0;

    qint64 bytesPlayed() const
    {
        if (!sink) return playedBase;
        // The sink counts from its latest start. At 24000 Hz mono (48000 bytes a second), a run
        // begun at offset 9600 stands at 12000 after 50 ms.
        return playedBase + format.bytesForDuration(sink->processedUSecs());
    }
    void fail(const QString &message)
    {
        queue.clear();
        poll.cancel();
        if (onError) onError(message);
    }
};

PcmQueuePlayer::PcmQueuePlayer(int sampleRate, int channels) : m_parts(std::make_shared<Parts>())
{
    m_parts->format.setSampleRate(sampleRate);
    m_parts->format.setChannelCount(channels);
    m_parts->format.setSampleFormat(QAudioFormat::Int16);
    m_parts->device = std::make_unique<PcmQueueDevice>(&m_parts->queue);
    m_parts->device->open(QIODevice::ReadOnly);
}

PcmQueuePlayer::~PcmQueuePlayer()
{
    m_parts->poll.cancel();
    if (m_parts->sink) m_parts->sink->stop();
}

void PcmQueuePlayer::enqueue(QByteArray pcm, quint64 tag)
{
    auto parts = m_parts;
    parts->queue.enqueue(std::move(pcm), tag);
    if (parts->sink && parts->sink->state() == QAudio::ActiveState) return;
    if (!parts->sink) {
        const QAudioDevice output = QMediaDevices::defaultAudioOutput();
        if (output.isNull() || !output.isFormatSupported(parts->format)) {
            parts->fail(QStringLiteral("音频输出不可用"));
            return;
        }
        parts->sink = std::make_unique<QAudioSink>(output, parts->format);
        parts->sink->setVolume(parts->volume);
    } else {
        // The sink ran dry and went idle: a new run starts where the last one ended.
        parts->sink->stop();
    }
    // Taken before start(), because the sink may pull bytes as soon as it starts and move the read
    // offset.
    parts->playedBase = parts->queue.readOffset();
    parts->sink->start(parts->device.get());
    if (parts->sink->error() != QAudio::NoError) {
        parts->fail(QStringLiteral("音频输出不可用"));
        return;
    }
    std::weak_ptr<Parts> weak = parts;
    parts->poll = core::Scheduler::instance().every(10, [weak] {
        const auto p = weak.lock();
        if (!p) return;
        for (const quint64 tag : p->queue.markPlayed(p->bytesPlayed()))
            if (p->onPlayed) p->onPlayed(tag);
        // Checked after the handlers, so one that enqueues the next buffer keeps the poll alive.
        if (p->queue.isDrained()) p->poll.cancel();
    });
}

void PcmQueuePlayer::setVolume(double volume)
{
    // Kept in Parts as well, since the sink is only created by the first enqueue.
    m_parts->volume = std::clamp(volume, 0.0, 1.0);
    if (m_parts->sink) m_parts->sink->setVolume(m_parts->volume);
}

void PcmQueuePlayer::stop()
{
    m_parts->poll.cancel();
    m_parts->queue.clear();
    if (m_parts->sink) m_parts->sink->stop();
}

void PcmQueuePlayer::setPlayedHandler(PlayedHandler handler)
{
    m_parts->onPlayed = std::move(handler);
}

void PcmQueuePlayer::setErrorHandler(ErrorHandler handler)
{
    m_parts->onError = std::move(handler);
}

bool PcmQueuePlayer::isPlaying() const
{
    // Stays true until the last buffer has been reported played, not merely pulled.
    return !m_parts->queue.isDrained();
}
