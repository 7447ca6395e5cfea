#include "core/serial_worker.h"

#include <QMetaObject>
#include <QThread>

namespace core {

SerialWorker::SerialWorker(QString name, Mode mode)
    : m_name(std::move(name)), m_mode(mode), m_callerSide(std::make_unique<QObject>())
{
    if (m_mode == Mode::Inline) return;
    m_thread = new QThread();
    m_thread->setObjectName(m_name);
    m_target = new QObject();
    m_target->moveToThread(m_thread);
    m_thread->start();
}

SerialWorker::~SerialWorker()
{
    m_closed = true;
    if (!m_thread) return;
    m_thread->requestInterruption();
    m_thread->quit();
    m_thread->wait();
    delete m_target; // its thread has ended: nothing else touches it
    delete m_thread;
}

QString SerialWorker::closedMessage()
{
    return QStringLiteral("后台任务已关闭");
}

void SerialWorker::post(std::function<void(Deliver)> job)
{
    if (m_mode == Mode::Inline) {
        job([this](std::function<void()> answer) {
            answered();
            answer();
        });
        return;
    }
    QObject *callerSide = m_callerSide.get();
    SerialWorker *self = this;
    // Queued calls to one receiver run in the order they were posted.
    QMetaObject::invokeMethod(
        m_target,
        [job = std::move(job), callerSide, self] {
            job([callerSide, self](std::function<void()> answer) {
                // The caller-side object is deleted only after the thread has stopped,
                // so it is alive here; a queued call to it dies with it.
                QMetaObject::invokeMethod(
                    callerSide,
                    [self, answer = std::move(answer)] {
                        self->answered();
                        answer();
                    },
                    Qt::QueuedConnection);
            });
        },
        Qt::QueuedConnection);
}

void SerialWorker::answered()
{
    if (--m_pending == 0 && m_closed) m_drained.complete();
}

QCoro::Task<> SerialWorker::close()
{
    if (!m_closeOperation) {
        m_closed = true;
        Completer<void> operation;
        m_closeOperation = operation;
        if (m_pending > 0) co_await m_drained;
        if (m_thread) {
            Completer<void> stopped;
            QObject::connect(m_thread, &QThread::finished, m_callerSide.get(), [stopped]() mutable { stopped.complete(); },
                             Qt::QueuedConnection);
            m_thread->quit();
            co_await stopped;
            m_thread->wait();
        }
        operation.complete();
    }
    const auto operation = *m_closeOperation;
    co_await operation;
}

} // namespace core
