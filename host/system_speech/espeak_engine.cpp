/*
 * Keeps every call to the espeak-ng library on one worker thread, since the library has
 * process-wide state and a single synthesis callback. The thread starts the library, publishes the
 * sample rate and voices, then runs queued jobs one at a time. Render calls post such jobs, and
 * their samples return through the callback, which finds the current render through a global
 * pointer. One mutex guards the queue, the quit flag and the start results.
 */
#include "system_speech/espeak_engine.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

namespace {

// The synthesis in progress on the worker thread (the library calls back on it).
struct EspeakRenderState {
    // Called on the worker thread with each block of samples. A null pointer with count 0 marks
    // the end; returning false stops the synthesis.
    EspeakEngine::ChunkHandler onChunk;
    std::shared_ptr<std::atomic_bool> stop;
    bool stopped = false;
};
EspeakRenderState *g_espeakRender = nullptr;

// Returning 1 makes the library abort, 0 lets it go on. The stop flag is tested first, so a
// cancelled render passes on no further block.
int espeakSynthCallback(short *wav, int count, espeak_EVENT *)
{
    EspeakRenderState *state = g_espeakRender;
    if (!state) return 1;
    if (state->stop && state->stop->load()) {
        state->stopped = true;
        return 1;
    }
    // Calls without samples are not forwarded, because count 0 is the end mark and synthesize()
    // sends that itself.
    if (wav && count > 0 && state->onChunk && !state->onChunk(wav, count)) {
        state->stopped = true;
        return 1;
    }
    return 0;
}

QString espeakFirstLanguage(const char *languages)
{
    // A priority byte, then a zero-terminated code, repeated; the first code counts.
    if (!languages || !languages[0]) return {};
    // Skips the priority byte: the bytes 5, 'e', 'n', 0 give "en".
    return QString::fromLatin1(languages + 1);
}

} // namespace

struct EspeakEngine::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool quitting = false;
    int sampleRate = 0; // 0 until started, -1 when the library failed to start
    QList<SpeechVoice> voices;
    // Told when the start has ended (either way); the voices never change after it.
    std::condition_variable started;
    std::vector<std::function<void(QList<SpeechVoice>)>> voiceWaiters;
    std::thread thread;

    void run()
    {
        start();
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return quitting || !jobs.empty(); });
                // The wait also ends on quitting, so an empty queue here means it is time to
                // leave.
                if (jobs.empty()) break;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // Runs with the mutex released, so other threads can post during a long synthesis.
            job();
        }
        if (sampleRate > 0) espeak_Terminate();
    }

    void start()
    {
        // Without DONT_EXIT the library ends the process when its data is missing.
        const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (rate <= 0) {
            // A failed start is published too; otherwise callers blocked on a rate of 0 would
            // never wake.
            finishStart(-1, {});
            return;
        }
        espeak_SetSynthCallback(&espeakSynthCallback);
        QList<SpeechVoice> found;
        if (const espeak_VOICE **list = espeak_ListVoices(nullptr)) {
            for (int i = 0; list[i]; ++i) {
                const espeak_VOICE *v = list[i];
                found.append({QString::fromUtf8(v->identifier ? v->identifier : ""), QString::fromUtf8(v->name ? v->name : ""),
                              espeakFirstLanguage(v->languages)});
            }
        }
        finishStart(rate, found);
    }

    void finishStart(int rate, QList<SpeechVoice> found)
    {
        std::vector<std::function<void(QList<SpeechVoice>)>> waiting;
        {
            std::lock_guard lock(mutex);
            voices = found;
            sampleRate = rate;
            // Swapped under the same lock that sets the rate, so a concurrent voicesAsync() either
            // lands in this list or sees the finished start. The callbacks run after unlocking and
            // may therefore call voices() themselves.
            waiting.swap(voiceWaiters);
        }
        started.notify_all();
        for (const auto &done : waiting) done(found);
    }

    void post(std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }

    // Runs on the worker: the whole synthesis of one text.
    void synthesize(const QString &voice, const QString &text, double rate, double volume, EspeakRenderState &state)
    {
        // Only this thread writes sampleRate, so it is read here without the lock. A failed start
        // or refused voice yields just the end mark.
        if (sampleRate <= 0 || espeak_SetVoiceByName(voice.toUtf8().constData()) != EE_OK) {
            if (state.onChunk) state.onChunk(nullptr, 0);
            return;
        }
        // Limits the speed to 80 to 525 words a minute: 0.1 becomes 80, 1.0 gives 175 and 5.0
        // becomes 525. NaN or infinity counts as 1.0.
        const double speed = std::isfinite(rate) ? std::clamp(rate, 80.0 / 175.0, 3.0) : 1.0;
        const double level = std::isfinite(volume) ? std::clamp(volume, 0.0, 2.0) : 1.0;
        espeak_SetParameter(espeakRATE, int(std::lround(175 * speed)), 0);
        espeak_SetParameter(espeakVOLUME, int(100 * level), 0);
        const QByteArray utf8 = text.toUtf8();
        g_espeakRender = &state;
        // The size includes the terminating zero, hence the + 1.
        espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
        espeak_Synchronize();
        // Cleared only after synthesis has finished, because the state lives on the job's stack
        // and is gone once the job returns.
        g_espeakRender = nullptr;
        if (state.onChunk) state.onChunk(nullptr, 0);
    }
};

EspeakEngine::EspeakEngine() : m_worker(std::make_unique<Worker>())
{
    Worker *worker = m_worker.get();
    worker->thread = std::thread([worker] { worker->run(); });
}

EspeakEngine::~EspeakEngine()
{
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->quitting = true;
        m_worker->jobs.clear();
    }
    m_worker->wake.notify_one();
    // Waits for a job already running; destroying a thread that is still joinable would terminate
    // the process.
    if (m_worker->thread.joinable()) m_worker->thread.join();
}

EspeakEngine &EspeakEngine::instance()
{
    static EspeakEngine engine;
    return engine;
}

QList<SpeechVoice> EspeakEngine::voices()
{
    Worker *worker = m_worker.get();
    std::unique_lock lock(worker->mutex);
    worker->started.wait(lock, [worker] { return worker->sampleRate != 0; });
    return worker->voices;
}

// The callback runs on the worker thread if the start is still under way, otherwise on the
// caller's thread before this returns.
void EspeakEngine::voicesAsync(std::function<void(QList<SpeechVoice>)> done)
{
    Worker *worker = m_worker.get();
    QList<SpeechVoice> known;
    {
        std::lock_guard lock(worker->mutex);
        if (worker->sampleRate == 0) {
            worker->voiceWaiters.push_back(std::move(done));
            return;
        }
        known = worker->voices;
    }
    done(known);
}

int EspeakEngine::sampleRate()
{
    // Known once the library has started; never asked behind a synthesis under way.
    Worker *worker = m_worker.get();
    std::unique_lock lock(worker->mutex);
    worker->started.wait(lock, [worker] { return worker->sampleRate != 0; });
    // Turns the -1 of a failed start into 0.
    return std::max(0, worker->sampleRate);
}

void EspeakEngine::renderAsync(QString voiceIdentifier, QString text, double rate, double volume, ChunkHandler onChunk,
                               std::shared_ptr<std::atomic_bool> stop)
{
    Worker *worker = m_worker.get();
    worker->post([worker, voiceIdentifier, text, rate, volume, onChunk = std::move(onChunk), stop] {
        EspeakRenderState state{onChunk, stop};
        // A render cancelled while queued never reaches the library but still sends its end mark.
        if (stop && stop->load()) {
            if (onChunk) onChunk(nullptr, 0);
            return;
        }
        worker->synthesize(voiceIdentifier, text, rate, volume, state);
    });
}

SpeechPcm EspeakEngine::render(const QString &voiceIdentifier, const QString &text, double rate, double volume)
{
    std::promise<SpeechPcm> answer;
    auto future = answer.get_future();
    Worker *worker = m_worker.get();
    // Capturing the local promise by reference works because render() blocks until the job sets
    // it. Calling render() from the worker thread would wait forever for a job queued behind
    // itself.
    worker->post([worker, voiceIdentifier, text, rate, volume, &answer] {
        SpeechPcm pcm;
        pcm.sampleRate = std::max(0, worker->sampleRate);
        EspeakRenderState state{[&pcm](const qint16 *samples, int count) {
                                    // Samples are two bytes each, so 1000 samples append 2000
                                    // bytes; the end mark adds nothing.
                                    if (count > 0)
                                        pcm.samples.append(reinterpret_cast<const char *>(samples), count * 2);
                                    return true;
                                },
                                nullptr};
        worker->synthesize(voiceIdentifier, text, rate, volume, state);
        pcm.stopped = state.stopped;
        answer.set_value(std::move(pcm));
    });
    return future.get();
}

} // namespace host
