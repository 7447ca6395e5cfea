/*
 * Runs speech requests as queued jobs on a worker, all using one engine that is built by the first
 * job needing it. Synthesis and warm-up share a single request path, which copies its inputs into
 * the job and brings the outcome back as a value, rethrowing a failure to the awaiting caller.
 * Closing refuses new requests first, then queues the engine's shutdown behind the accepted ones
 * and ends the worker.
 */
#include "data/speech/kokoro_worker.h"

#include "vrek_onnxruntime/kokoro_engine.h"
#include "vrek_onnxruntime/speech_error.h"



// A std::exception or unknown error sets only the message, so it reaches the caller with kind
// State.
struct KokoroWorker::Reply {
    QByteArray audio;
    bool failed = false;
    vrek::SpeechErrorKind kind = vrek::SpeechErrorKind::State;
    QString message;
};

KokoroWorker::KokoroWorker(core::SerialWorker::Mode mode, EngineFactory engine)
    : m_mode(mode), m_engineFactory(std::move(engine)),
      m_engine(std::make_shared<std::unique_ptr<vrek::KokoroEngine>>())
{
    if (!m_engineFactory) m_engineFactory = [] { return std::make_unique<vrek::KokoroEngine>(); };
}

KokoroWorker::~KokoroWorker()
{
    m_closed = true;
    m_worker.reset(); // stops the thread after the job it runs; the engine goes with the holder
}

QString KokoroWorker::closedMessage()
{
    return QStringLiteral("朗读已关闭");
}

core::SerialWorker &KokoroWorker::worker()
{
    if (!m_worker) m_worker = std::make_unique<core::SerialWorker>(QStringLiteral("kokoro-worker"), m_mode);
    return *m_worker;
}

QCoro::Task<QByteArray> KokoroWorker::request(QString modelDir, std::optional<QString> text, int speakerId, double speed,
                                              bool trim)
{
    if (m_closed) throw vrek::SpeechError::state(closedMessage());
    vrek::KokoroRequest job{modelDir, text, speakerId, speed, trim};
    // The job captures copies and not `this`, so it touches no member from the worker and the
    // holder lives as long as the job.
    auto holder = m_engine;
    auto factory = m_engineFactory;
    std::function<Reply()> work = [job, holder, factory]() {
        Reply reply;
        try {
            // If the factory throws, the holder stays empty and the next request tries again.
            if (!*holder) *holder = factory();
            reply.audio = (*holder)->handle(job);
        } catch (const vrek::SpeechError &e) {
            reply.failed = true;
            reply.kind = e.kind();
            reply.message = e.message();
        } catch (const std::exception &e) {
            reply.failed = true;
            reply.message = QString::fromUtf8(e.what());
        } catch (...) {
            reply.failed = true;
            reply.message = QStringLiteral("朗读失败");
        }
        return reply;
    };
    auto pending = worker().run<Reply>(std::move(work));
    const Reply reply = co_await std::move(pending);
    if (reply.failed) throw vrek::SpeechError(reply.kind, reply.message);
    co_return reply.audio;
}

QCoro::Task<QByteArray> KokoroWorker::synthesize(QString modelDir, QString text, int speakerId, double speed)
{
    auto task = request(modelDir, std::optional<QString>(text), speakerId, speed, true);
    co_return co_await std::move(task);
}

QCoro::Task<> KokoroWorker::warmUp(QString modelDir)
{
    // No text, and the returned audio is dropped; a failure still reaches the caller.
    auto task = request(modelDir, std::nullopt, 0, 1.0, false);
    co_await std::move(task);
}

QCoro::Task<> KokoroWorker::close()
{
    // Only the first call shuts down; later ones skip to the wait below. m_closed is set before
    // the first suspension, so no request can queue behind the stop job.
    if (!m_closeOperation) {
        m_closed = true;
        core::Completer<void> operation;
        m_closeOperation = operation;
        if (m_worker) {
            // Queued behind every request already made, so they all finish first.
            auto holder = m_engine;
            std::function<void()> stop = [holder]() {
                try {
                    if (*holder) (*holder)->close();
                } catch (...) {
                }
                // Reached even when the engine's close throws, so the engine is destroyed within
                // the job.
                holder->reset();
            };
            auto stopped = m_worker->run<void>(std::move(stop));
            try {
                co_await std::move(stopped);
            } catch (...) {
            }
            auto ended = m_worker->close();
            co_await std::move(ended);
        }
        operation.complete();
    }
    const auto operation = *m_closeOperation;
    co_await operation;
}


