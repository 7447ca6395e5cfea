#pragma once

// Which Chinese system voices really speak: each candidate renders a short test text to
// memory and counts as usable once a buffer holds an audible sample. Verdicts are kept
// for a minute; one run visits the voices one after another within a fixed time.
// Everything but the rendering runs on the main thread.

#include "system_speech/espeak_engine.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>

namespace host {

// A rendered buffer handed to the probe (on any thread). `frames` 0 is the end of output.
struct SpeechProbeBuffer {
    enum class Format { Int16, Float32, NotPcm };
    Format format = Format::Int16;
    int frames = 0;
    const void *samples = nullptr; // the first channel's samples, `frames` of them
};

// The system speech synthesizer as the probe uses it.
class SpeechProbeSynthesizer {
public:
    class Job {
    public:
        virtual ~Job() = default;
        // Ends the rendering at once; no buffer matters afterwards.
        virtual void stop() = 0;
    };
    using BufferHandler = std::function<void(const SpeechProbeBuffer &buffer)>;

    virtual ~SpeechProbeSynthesizer() = default;
    // The system's voices in the order the system lists them.
    virtual QList<SpeechVoice> voices() = 0;
    // The same for a caller that must not wait: `done` runs with them, at once or later
    // on any thread. The default asks voices() at once.
    virtual void listVoices(std::function<void(QList<SpeechVoice>)> done) { done(voices()); }
    // Starts rendering `text` with the voice; buffers arrive on any thread.
    virtual std::unique_ptr<Job> render(const SpeechVoice &voice, const QString &text, BufferHandler onBuffer) = 0;
};

// espeak-ng behind the probe's seam.
class EspeakProbeSynthesizer final : public SpeechProbeSynthesizer {
public:
    QList<SpeechVoice> voices() override;
    void listVoices(std::function<void(QList<SpeechVoice>)> done) override;
    std::unique_ptr<Job> render(const SpeechVoice &voice, const QString &text, BufferHandler onBuffer) override;
};

// Time as the probe sees it: monotonic for the run's deadline, the wall clock for the
// cache, and main-thread timers.
class SpeechProbeTime {
public:
    virtual ~SpeechProbeTime() = default;
    virtual qint64 monotonicMs() const = 0;
    virtual qint64 wallMs() const = 0;
    // Runs `fn` on the main thread after `ms` (0: on a later turn), unless `context` is gone.
    virtual void after(qint64 ms, std::function<void()> fn, QObject *context) = 0;

    static std::shared_ptr<SpeechProbeTime> system();
};

class SpeechVoiceAvailability {
public:
    static constexpr qint64 kRunMs = 12000;
    static constexpr qint64 kProbeMs = 2000;
    static constexpr qint64 kCacheMs = 60000;

    struct CachedResult {
        bool usable = false;
        qint64 checkedAt = 0; // wall-clock ms
    };
    using Completion = std::function<void(const QVariantList &voices)>;

    SpeechVoiceAvailability(std::shared_ptr<SpeechProbeSynthesizer> synthesizer, std::shared_ptr<SpeechProbeTime> time);
    ~SpeechVoiceAvailability();

    // Queues the completion; starts a run unless one is in progress (then it joins it).
    void requestVoices(Completion completion);
    // The voice counts as not usable for the next minute.
    void invalidateVoice(const QString &identifier);

    // The wire record of one voice.
    static QVariantMap voiceEntry(const SpeechVoice &voice);
    // True for a Chinese voice that is worth probing.
    static bool isCandidate(const SpeechVoice &voice);
    // Whether one buffer of the first channel holds an audible sample.
    static bool isAudible(const SpeechProbeBuffer &buffer);

    bool isRunning() const { return !m_completions.isEmpty(); }
    const QHash<QString, CachedResult> &cache() const { return m_cache; }

private:
    // The run over the voices the synthesizer listed (on the main thread).
    void startRun(const QList<SpeechVoice> &voices);
    void probeNextCandidate();
    void startProbe(const SpeechVoice &voice);
    void finishProbe(const QUuid &probeId, const SpeechVoice &voice, bool usable);

    std::shared_ptr<SpeechProbeSynthesizer> m_synthesizer;
    std::shared_ptr<SpeechProbeTime> m_time;
    QObject m_context; // guards every callback: gone with this object
    struct Mailbox {
        std::mutex mutex;
        QObject *context = nullptr;
    };
    std::shared_ptr<Mailbox> m_mailbox = std::make_shared<Mailbox>();
    QHash<QString, CachedResult> m_cache;
    QList<Completion> m_completions;
    QList<SpeechVoice> m_candidates;
    QVariantList m_available;
    std::unique_ptr<SpeechProbeSynthesizer::Job> m_job;
    QUuid m_probeId;
    qint64 m_deadline = 0;
};

} // namespace host
