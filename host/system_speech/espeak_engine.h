#pragma once

// The process's only caller of libespeak-ng. espeak-ng keeps global state and is not
// thread-safe, so every call runs on one worker thread of its own, in order; the library
// is initialised once there and synthesises synchronously into memory (no sound device).

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace host {

struct SpeechVoice {
    QString identifier; // "sit/cmn"
    QString name;       // "Chinese (Mandarin, latin as English)"
    QString language;   // the voice's first language code ("cmn")
};

// Mono 16-bit PCM in the machine's byte order.
struct SpeechPcm {
    QByteArray samples;
    int sampleRate = 0;
    bool stopped = false; // ended early by a stop request
    int frameCount() const { return int(samples.size() / 2); }
};

class EspeakEngine {
public:
    // Receives each rendered chunk on the worker thread; returning false stops the
    // synthesis before the next chunk. The last call has no samples (end of output).
    using ChunkHandler = std::function<bool(const qint16 *samples, int count)>;

    static EspeakEngine &instance();
    ~EspeakEngine();

    // The voices, known once the library has started: waits for that start only, never
    // behind a synthesis under way. Empty when the library could not start (no voice
    // data).
    QList<SpeechVoice> voices();
    // The same without waiting at all: `done` runs at once (on the caller's thread) when
    // the library has started, else on the engine's thread as soon as it has.
    void voicesAsync(std::function<void(QList<SpeechVoice>)> done);
    int sampleRate();
    // Queues a synthesis and returns at once. `rate` 1 is the normal speed, `volume` 1
    // the normal level. A `stop` flag that turns true ends it between two chunks.
    void renderAsync(QString voiceIdentifier, QString text, double rate, double volume, ChunkHandler onChunk,
                     std::shared_ptr<std::atomic_bool> stop = {});
    // Renders the whole text to memory (blocks the caller: tests and worker code only).
    SpeechPcm render(const QString &voiceIdentifier, const QString &text, double rate = 1.0, double volume = 1.0);

private:
    EspeakEngine();
    struct Worker;
    std::unique_ptr<Worker> m_worker;
};

} // namespace host
