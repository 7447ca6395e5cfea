#pragma once

// Neural speech synthesis away from the UI thread. One worker per read-aloud session: its
// own thread owns the loaded model (session, front end, voice table) and handles requests
// strictly in the order they were made, each to its end; the caller awaits each answer on
// its own thread. A failed request is answered with its error (kind and message) and the
// worker goes on with the next one. Created idle; the thread starts with the first request.

#include "core/async.h"
#include "core/serial_worker.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vrek {
class KokoroEngine;
}



class KokoroWorker {
public:
    using EngineFactory = std::function<std::unique_ptr<vrek::KokoroEngine>()>;

    // Inline mode runs each request at once on the caller's thread (tests that follow the
    // steps); `engine` makes the worker side's engine on its thread (the default has the
    // program's CPU patch plan).
    explicit KokoroWorker(core::SerialWorker::Mode mode = core::SerialWorker::Mode::Thread, EngineFactory engine = {});
    ~KokoroWorker();
    KokoroWorker(const KokoroWorker &) = delete;
    KokoroWorker &operator=(const KokoroWorker &) = delete;

    // A WAV of `text` (24 kHz mono 16-bit, trimmed and normalised). Fails with
    // vrek::SpeechError: the worker's error, or "朗读已关闭" once close() was called.
    QCoro::Task<QByteArray> synthesize(QString modelDir, QString text, int speakerId, double speed);
    // Completes once the worker has loaded `modelDir`; a load error fails it.
    QCoro::Task<> warmUp(QString modelDir);
    // Lets every request already made finish, then closes the model and stops the thread.
    // The same task for every call; requests are refused from the first call on.
    QCoro::Task<> close();
    bool isClosed() const { return m_closed; }

    static QString closedMessage();

private:
    struct Reply;
    QCoro::Task<QByteArray> request(QString modelDir, std::optional<QString> text, int speakerId, double speed, bool trim);
    core::SerialWorker &worker();

    core::SerialWorker::Mode m_mode;
    EngineFactory m_engineFactory;
    std::unique_ptr<core::SerialWorker> m_worker;
    // Only the worker's thread touches the engine inside; the holder is shared so that
    // the jobs never outlive it.
    std::shared_ptr<std::unique_ptr<vrek::KokoroEngine>> m_engine;
    bool m_closed = false;
    std::optional<core::Completer<void>> m_closeOperation;
};


