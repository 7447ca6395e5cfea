/*
 * Hands out checks that compare the session, epoch and key number captured at a request's start
 * with the values at the moment of the call. Guard and checks share one State, which the guard
 * alone owns.
 */
#include "data/account/account_request_guard.h"

#include "data/account/account.h"

AccountRequestGuard::AccountRequestGuard(SessionFn session, ReadyFn ready) : m_state(std::make_shared<State>())
{
    m_state->session = session ? std::move(session) : SessionFn([] { return Account::instance().sessionGeneration(); });
    m_state->ready = ready ? std::move(ready) : ReadyFn([] { return Account::instance().sessionReady(); });
}

AccountRequestGuard::~AccountRequestGuard()
{
    dispose();
}

AccountRequestGuard::Check AccountRequestGuard::start()
{
    return startWith(std::nullopt);
}

AccountRequestGuard::Check AccountRequestGuard::start(const QString &key)
{
    return startWith(key);
}

AccountRequestGuard::Check AccountRequestGuard::startWith(std::optional<QString> key)
{
    State &state = *m_state;
    const qint64 session = state.session();
    const bool readyAtStart = state.ready();
    const qint64 epoch = state.epoch;
    qint64 number = 0;
    // With a fresh key the first request gets 1 and the next 2; the first one's check then reads
    // 2, not its own 1, and turns false. Unkeyed requests never displace each other.
    if (key) {
        number = state.latestByKey.value(*key, 0) + 1;
        state.latestByKey.insert(*key, number);
    }
    // The check holds the state weakly: once the guard is gone nothing is wanted.
    const std::weak_ptr<State> weak = m_state;
    return [weak, session, readyAtStart, epoch, key, number]() -> bool {
        const std::shared_ptr<State> s = weak.lock();
        if (!s || s->disposed) return false;
        if (!readyAtStart) return false;
        if (!s->ready()) return false;
        if (s->session() != session) return false;
        if (s->epoch != epoch) return false;
        if (key && s->latestByKey.value(*key, 0) != number) return false;
        return true;
    };
}

void AccountRequestGuard::invalidate()
{
    // Clearing the map restarts the numbers at 1, so an old check numbered 1 could match a new
    // request; the raised epoch keeps it false.
    ++m_state->epoch;
    m_state->latestByKey.clear();
}

void AccountRequestGuard::dispose()
{
    m_state->disposed = true;
    invalidate();
}
