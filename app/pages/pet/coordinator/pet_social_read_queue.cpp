/*
 * Keeps one drain at a time that brings `sent` up to `wanted`. `add` raises the goal and `flush`
 * joins the running drain or spawns one; its waiters share a completer. The state is shared, so a
 * detached drain may outlive the queue object.
 */
#include "pages/pet/coordinator/pet_social_read_queue.h"

#include "core/async.h"

#include <optional>

struct PetSocialReadQueue::State {
    CanSend canSend;
    Send send;
    qint64 wanted = 0;
    qint64 sent = 0;
    qint64 epoch = 0;
    std::optional<core::Completer<void>> inFlight;
    quint64 serial = 0;
};

PetSocialReadQueue::PetSocialReadQueue(CanSend canSend, Send send) : m_state(std::make_shared<State>())
{
    m_state->canSend = std::move(canSend);
    m_state->send = std::move(send);
}

QCoro::Task<> PetSocialReadQueue::add(qint64 cursor)
{
    m_state->wanted = std::max(m_state->wanted, cursor);
    QCoro::Task<> flushing = flush();
    co_await flushing;
}

QCoro::Task<> PetSocialReadQueue::flush()
{
    const std::shared_ptr<State> state = m_state;
    core::Completer<void> running;
    if (state->inFlight) {
        running = *state->inFlight;
    } else {
        if (state->sent >= state->wanted || !state->canSend()) co_return;
        // Marks this drain as the owner of `inFlight`. `clear` raises the number, so an older
        // drain that ends late does not reset a newer one's entry.
        const quint64 serial = ++state->serial;
        state->inFlight = running;
        auto driving = [](std::shared_ptr<State> s, core::Completer<void> done, quint64 serial) -> QCoro::Task<> {
            QCoro::Task<> draining = drain(s, s->epoch);
            co_await draining;
            if (s->serial == serial) s->inFlight.reset();
            done.complete();
        };
        core::spawnDetached(driving(state, running, serial), QStringLiteral("PetSocialReadQueue.flush"));
    }
    co_await running;
}

QCoro::Task<> PetSocialReadQueue::drain(std::shared_ptr<State> state, qint64 epoch)
{
    while (state->epoch == epoch && state->sent < state->wanted) {
        if (!state->canSend()) co_return;
        // Copied because `wanted` may rise during the send: with 5 on its way and 9 added, 5 is
        // noted as sent and the loop sends 9.
        const qint64 cursor = state->wanted;
        bool taken = false;
        try {
            QCoro::Task<bool> sending = state->send(cursor);
            taken = co_await sending;
        } catch (...) {
            co_return; // sent again by the next flush
        }
        // After a `clear` during the send, the old cursor must not enter the new epoch's `sent`.
        if (!taken || state->epoch != epoch) co_return;
        state->sent = std::max(state->sent, cursor);
    }
}

qint64 PetSocialReadQueue::wanted() const
{
    return m_state->wanted;
}

qint64 PetSocialReadQueue::sent() const
{
    return m_state->sent;
}

qint64 PetSocialReadQueue::epoch() const
{
    return m_state->epoch;
}

void PetSocialReadQueue::clear()
{
    ++m_state->epoch;
    m_state->sent = 0;
    m_state->wanted = 0;
    m_state->inFlight.reset();
    ++m_state->serial;
}
