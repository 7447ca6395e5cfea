#pragma once

// Mono or stereo 16-bit PCM buffers played back to back through one audio sink, so that
// sentences read aloud follow each other without a gap (the sink pulls the next buffer's
// bytes straight after the last byte of the one before). Each buffer carries a tag that is
// reported once the sink has played it.

#include <QByteArray>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

// The queue itself, without a device: what the sink pulls and which buffers it has
// played, counted in bytes.
class PcmQueue {
public:
    void enqueue(QByteArray pcm, quint64 tag);
    // Copies up to `max` queued bytes to `out` and returns how many.
    qint64 read(char *out, qint64 max);
    qint64 bytesQueued() const { return m_written - m_read; }
    // Stream offset of the next byte the sink will pull.
    qint64 readOffset() const { return m_read; }
    // The sink reports how many bytes it has played in all; the tags of the buffers that
    // are now wholly played come back, in order, each once.
    std::deque<quint64> markPlayed(qint64 playedBytes);
    bool isDrained() const { return m_buffers.empty(); }
    void clear();

private:
    struct Buffer {
        QByteArray pcm;
        quint64 tag = 0;
        qint64 endOffset = 0; // the stream offset just past this buffer
    };
    std::deque<Buffer> m_buffers; // not yet wholly played
    qint64 m_written = 0;         // bytes enqueued in all
    qint64 m_read = 0;            // bytes handed to the sink in all
};

class PcmQueuePlayer {
public:
    using PlayedHandler = std::function<void(quint64 tag)>;
    using ErrorHandler = std::function<void(const QString &message)>;

    PcmQueuePlayer(int sampleRate, int channels = 1);
    ~PcmQueuePlayer();

    // Appends a buffer; playback starts with the first and runs on while buffers remain.
    void enqueue(QByteArray pcm, quint64 tag);
    void setVolume(double volume);
    // Stops at once and forgets every queued buffer (none is reported as played).
    void stop();
    void setPlayedHandler(PlayedHandler handler);
    // No output device, or the sink failed: "音频输出不可用".
    void setErrorHandler(ErrorHandler handler);
    bool isPlaying() const;

private:
    struct Parts;
    std::shared_ptr<Parts> m_parts;
};
