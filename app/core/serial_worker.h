#pragma once

// One background thread of its own that runs jobs strictly in the order they were given,
// each to its end before the next: for work that keeps state between jobs and must not
// share a thread (a loaded model, an open file). The caller awaits each job's result on
// its own thread; a job's exception crosses back to it. Neither the shared worker pool
// (no order, no own state) nor the UI-thread serial queue fits such work.
//
// Inline mode runs each job at once on the caller's thread (tests that follow the steps).

#include "core/async.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

class QThread;

namespace core {

class SerialWorker {
public:
    enum class Mode { Thread, Inline };

    explicit SerialWorker(QString name, Mode mode = Mode::Thread);
    // Stops the thread after the job it is running; jobs still queued are dropped.
    ~SerialWorker();
    SerialWorker(const SerialWorker &) = delete;
    SerialWorker &operator=(const SerialWorker &) = delete;

    // Queues `job`; the task completes with its value (or its exception) once every job
    // before it has run. After close() it fails with a std::logic_error.
    template<typename T>
    QCoro::Task<T> run(std::function<T()> job)
    {
        if (m_closed) throw std::logic_error(closedMessage().toStdString());
        Completer<T> result;
        ++m_pending;
        post([job = std::move(job), result](Deliver deliver) mutable {
            std::function<void()> answer;
            try {
                if constexpr (std::is_void_v<T>) {
                    job();
                    answer = [result]() mutable { result.complete(); };
                } else {
                    answer = [result, value = job()]() mutable { result.complete(std::move(value)); };
                }
            } catch (...) {
                answer = [result, error = std::current_exception()]() mutable { result.fail(error); };
            }
            deliver(std::move(answer));
        });
        co_return co_await result;
    }

    // Lets every queued job finish, then stops the thread. The same task for every call;
    // run() fails from the moment close() is called.
    QCoro::Task<> close();
    bool isClosed() const { return m_closed; }
    int pendingJobs() const { return m_pending; }
    // The message of the error a job given after close() fails with.
    static QString closedMessage();

private:
    // Hands a job's answer to the caller's thread.
    using Deliver = std::function<void(std::function<void()>)>;
    void post(std::function<void(Deliver)> job);
    void answered();

    QString m_name;
    Mode m_mode;
    QThread *m_thread = nullptr;
    QObject *m_target = nullptr;           // lives on the worker thread
    std::unique_ptr<QObject> m_callerSide; // lives on the caller's thread
    int m_pending = 0;
    bool m_closed = false;
    Completer<void> m_drained;
    std::optional<Completer<void>> m_closeOperation;
};

} // namespace core
