/*
 * Finds the voices that produce sound by rendering a short text with one voice after another. A
 * request leads through the voice list to startRun; from there probeNextCandidate, startProbe and
 * finishProbe take turns until the candidates or the time run out, and all waiting completions get
 * the same list. Buffers are judged on the thread that delivers them, and only a verdict is posted
 * to the main thread, which owns the cache, the candidates and the probe id. The id ties each
 * verdict or time-out to its probe, so a late one has no effect.
 */
#include "system_speech/speech_voice_availability.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <cmath>

namespace host {

namespace {

// Lower-case primary subtags, because isCandidate lowers the language and cuts it at the first
// hyphen before comparing.
const QStringList kProbeLanguages = {QStringLiteral("zh"), QStringLiteral("cmn"), QStringLiteral("yue")};
const QString kProbeText = QStringLiteral("你好。");

class SystemSpeechProbeTime final : public SpeechProbeTime {
public:
    SystemSpeechProbeTime() { m_started.start(); }
    qint64 monotonicMs() const override { return m_started.elapsed(); }
    qint64 wallMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    void after(qint64 ms, std::function<void()> fn, QObject *context) override
    {
        // The context makes Qt drop the call when that object is destroyed first, so callbacks
        // that capture a raw `this` do not outlive their owner.
        QTimer::singleShot(std::chrono::milliseconds(ms), context, std::move(fn));
    }

private:
    QElapsedTimer m_started;
};

class EspeakProbeJob final : public SpeechProbeSynthesizer::Job {
public:
    explicit EspeakProbeJob(std::shared_ptr<std::atomic_bool> stop) : m_stop(std::move(stop)) {}
    // Dropping the job is enough to stop its rendering.
    ~EspeakProbeJob() override { stop(); }
    void stop() override { m_stop->store(true); }

private:
    // Shared with the chunk handler and the engine, which may still read the flag after the job is
    // gone.
    std::shared_ptr<std::atomic_bool> m_stop;
};

} // namespace

std::shared_ptr<SpeechProbeTime> SpeechProbeTime::system()
{
    return std::make_shared<SystemSpeechProbeTime>();
}

QList<SpeechVoice> EspeakProbeSynthesizer::voices()
{
    return EspeakEngine::instance().voices();
}

void EspeakProbeSynthesizer::listVoices(std::function<void(QList<SpeechVoice>)> done)
{
    EspeakEngine::instance().voicesAsync(std::move(done));
}

std::unique_ptr<SpeechProbeSynthesizer::Job> EspeakProbeSynthesizer::render(const SpeechVoice &voice,
                                                                            const QString &text,
                                                                            BufferHandler onBuffer)
{
    auto stop = std::make_shared<std::atomic_bool>(false);
    EspeakEngine::instance().renderAsync(
        voice.identifier, text, 1.0, 1.0,
        [onBuffer, stop](const qint16 *samples, int count) {
            // A chunk that arrives after the stop is not passed on, and false ends the synthesis.
            if (stop->load()) return false;
            // The closing call with count 0 goes through as well: as a buffer of 0 frames it tells
            // the probe that the output has ended.
            onBuffer(SpeechProbeBuffer{SpeechProbeBuffer::Format::Int16, count, samples});
            return true;
        },
        stop);
    return std::make_unique<EspeakProbeJob>(stop);
}

SpeechVoiceAvailability::SpeechVoiceAvailability(std::shared_ptr<SpeechProbeSynthesizer> synthesizer,
                                                 std::shared_ptr<SpeechProbeTime> time)
    : m_synthesizer(std::move(synthesizer)), m_time(std::move(time))
{
    m_deadline = m_time->monotonicMs();
    m_mailbox->context = &m_context;
}

SpeechVoiceAvailability::~SpeechVoiceAvailability()
{
    {
        // Under the lock a posting thread has either finished posting or will find the null
        // context. Calls already queued vanish with m_context.
        std::lock_guard lock(m_mailbox->mutex);
        m_mailbox->context = nullptr;
    }
    if (m_job) m_job->stop();
}

bool SpeechVoiceAvailability::isCandidate(const SpeechVoice &voice)
{
    const QString language = voice.language.toLower();
    if (language.isEmpty()) return false;
    const QString identifier = voice.identifier.toLower();
    // Romanised variants read Chinese text as Latin letters; mbrola voices need a
    // separate program and often lack their data.
    if (identifier.contains(QLatin1String("-latn")) || language.contains(QLatin1String("-latn"))) return false;
    if (identifier.startsWith(QLatin1String("mb/")) || identifier.contains(QLatin1String("mbrola"))) return false;
    // "zh-CN" has become "zh-cn" and is cut to "zh", which matches; "en-us" gives "en" and is
    // refused.
    return kProbeLanguages.contains(language.section(QLatin1Char('-'), 0, 0));
}

bool SpeechVoiceAvailability::isAudible(const SpeechProbeBuffer &buffer)
{
    // Also covers the end-of-output buffer, which therefore never counts as sound.
    if (!buffer.samples || buffer.frames <= 0) return false;
    if (buffer.format == SpeechProbeBuffer::Format::Float32) {
        const auto *samples = static_cast<const float *>(buffer.samples);
        for (int i = 0; i < buffer.frames; ++i)
            if (std::fabs(samples[i]) > 0.0001f) return true;
    } else if (buffer.format == SpeechProbeBuffer::Format::Int16) {
        const auto *samples = static_cast<const qint16 *>(buffer.samples);
        // Values from -3 to 3 pass as silence, 4 and -4 are audible. Widening to int first lets
        // abs take -32768, whose positive value does not fit 16 bits.
        for (int i = 0; i < buffer.frames; ++i)
            if (std::abs(int(samples[i])) > 3) return true;
    }
    return false;
}

QVariantMap SpeechVoiceAvailability::voiceEntry(const SpeechVoice &voice)
{
    return {{QStringLiteral("identifier"), voice.identifier},
            {QStringLiteral("name"), voice.name},
            {QStringLiteral("locale"), voice.language},
            {QStringLiteral("quality"), QStringLiteral("default")}};
}

void SpeechVoiceAvailability::invalidateVoice(const QString &identifier)
{
    // Replaces an earlier good verdict and starts a new minute from now, so the next runs skip the
    // voice without probing it.
    m_cache.insert(identifier, CachedResult{false, m_time->wallMs()});
}

void SpeechVoiceAvailability::requestVoices(Completion completion)
{
    // A non-empty list is what marks a run in progress, so the completion is added before the size
    // is checked: size 1 means that this call has to start the run.
    m_completions.append(std::move(completion));
    if (m_completions.size() > 1) return; // joins the run in progress
    // The voices are asked without waiting: the synthesizer may still be starting, or
    // busy reading a text aloud, and this runs on the main thread. They come back here at
    // once, or through the mailbox from the synthesizer's thread.
    auto mailbox = m_mailbox;
    QObject *context = &m_context;
    m_synthesizer->listVoices([this, mailbox, context](QList<SpeechVoice> voices) {
        if (QThread::currentThread() == context->thread()) {
            startRun(voices);
            return;
        }
        // The lock is held across the check and the post, so the destructor cannot close the
        // mailbox between them.
        std::lock_guard lock(mailbox->mutex);
        if (!mailbox->context) return;
        QMetaObject::invokeMethod(mailbox->context, [this, voices] { startRun(voices); }, Qt::QueuedConnection);
    });
}

void SpeechVoiceAvailability::startRun(const QList<SpeechVoice> &voices)
{
    m_candidates.clear();
    for (const SpeechVoice &voice : voices)
        if (isCandidate(voice)) m_candidates.append(voice);
    m_available.clear();
    // Counted from here and not from the request, so a slow start of the synthesizer does not use
    // up the time for probing.
    m_deadline = m_time->monotonicMs() + kRunMs;
    probeNextCandidate();
}

// Settles cached voices within the loop and leaves it when a voice needs a probe; finishProbe
// schedules the next call.
void SpeechVoiceAvailability::probeNextCandidate()
{
    while (!m_candidates.isEmpty()) {
        // Checked between voices only: a probe begun at 11999 ms may still take its 2000 ms, so a
        // run can last about 14 seconds.
        if (m_time->monotonicMs() >= m_deadline) {
            // Voices not visited are neither listed nor cached: a later run probes them.
            m_candidates.clear();
            break;
        }
        const SpeechVoice voice = m_candidates.takeFirst();
        const auto cached = m_cache.constFind(voice.identifier);
        // A verdict from wall time 100000 holds up to 159999; at 160000 the voice is probed again.
        if (cached != m_cache.constEnd() && m_time->wallMs() - cached->checkedAt < kCacheMs) {
            if (cached->usable) m_available.append(voiceEntry(voice));
            continue;
        }
        startProbe(voice);
        return;
    }
    // Emptied before the calls, so a completion that asks again starts a new run instead of
    // joining the finished one.
    const auto completions = std::exchange(m_completions, {});
    for (const auto &completion : completions) completion(m_available);
}

void SpeechVoiceAvailability::startProbe(const SpeechVoice &voice)
{
    const QUuid probeId = QUuid::createUuid();
    m_probeId = probeId;
    if (m_job) m_job->stop();
    // The buffers arrive on the synthesizer's thread: each is judged there and only the
    // verdict crosses to the main thread, through the mailbox that this object closes
    // when it goes.
    auto mailbox = m_mailbox;
    // Once set, later buffers of this probe are dropped without being judged.
    auto decided = std::make_shared<std::atomic_bool>(false);
    m_job = m_synthesizer->render(voice, kProbeText, [this, mailbox, probeId, voice, decided](const SpeechProbeBuffer &buffer) {
        if (decided->load() || buffer.format == SpeechProbeBuffer::Format::NotPcm) return;
        // Stays false only for a buffer without frames: the output ended before anything audible
        // came, so the voice is unusable.
        bool usable = false;
        if (isAudible(buffer))
            usable = true;
        else if (buffer.frames > 0)
            return; // silence so far: wait for the next buffer
        decided->store(true);
        std::lock_guard lock(mailbox->mutex);
        if (!mailbox->context) return;
        QMetaObject::invokeMethod(
            mailbox->context, [this, probeId, voice, usable] { finishProbe(probeId, voice, usable); },
            Qt::QueuedConnection);
    });
    // Uses the same id as the buffers, so whichever of verdict and time-out comes first ends the
    // probe and the other is ignored.
    m_time->after(kProbeMs, [this, probeId, voice] { finishProbe(probeId, voice, false); }, &m_context);
}

void SpeechVoiceAvailability::finishProbe(const QUuid &probeId, const SpeechVoice &voice, bool usable)
{
    // A late time-out of a probe that ended by a buffer, or a buffer after the verdict.
    if (m_probeId.isNull() || probeId != m_probeId) return;
    m_probeId = QUuid();
    // After a time-out the rendering may still be going on and would otherwise run beside the next
    // voice's.
    if (m_job) {
        m_job->stop();
        m_job.reset();
    }
    // Failures and time-outs are kept too, so a silent voice does not cost its two seconds again
    // within the minute.
    m_cache.insert(voice.identifier, CachedResult{usable, m_time->wallMs()});
    if (usable) m_available.append(voiceEntry(voice));
    // Goes through the event loop instead of calling directly, so a long list does not nest calls
    // and the main thread can do other work between voices.
    m_time->after(0, [this] { probeNextCandidate(); }, &m_context);
}

} // namespace host
