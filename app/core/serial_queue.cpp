/*
 * Chains steps through m_tail: a call awaits the completer it found there and leaves its own for
 * the next call.
 */
#include "core/serial_queue.h"

namespace core {

QCoro::Task<> SerialQueue::run(Step step)
{
    Completer<void> previous = m_tail;
    Completer<void> mine;
    m_tail = mine;
    co_await previous; // the tail is always completed, never failed
    std::exception_ptr error;
    try {
        QCoro::Task<> running = step();
        co_await std::move(running);
    } catch (...) {
        error = std::current_exception();
    }
    // Completed before the rethrow, so a failed step still releases the next one.
    mine.complete();
    if (error) std::rethrow_exception(error);
}

} // namespace core
