#include "data/reminder/reminder_source.h"

#include "core/clock.h"

#include <QDateTime>

#include <stdexcept>

namespace {

// The service counts days in China's time zone, whatever the machine's zone is.
constexpr qint64 kReminderServiceDayOffsetMs = 8LL * 3600 * 1000;

class ReminderLoadTimedOut : public std::runtime_error {
public:
    ReminderLoadTimedOut() : std::runtime_error("reminder load timed out") {}
};

template<typename T>
QCoro::Task<> relayReminderLoad(QCoro::Task<std::optional<T>> task, core::Completer<std::optional<T>> into)
{
    try {
        std::optional<T> value = co_await std::move(task);
        into.complete(std::move(value));
    } catch (...) {
        into.fail(std::current_exception());
    }
}

} // namespace

bool isSameServiceDay(qint64 aMs, qint64 bMs)
{
    const QDate a = QDateTime::fromMSecsSinceEpoch(aMs + kReminderServiceDayOffsetMs, Qt::UTC).date();
    const QDate b = QDateTime::fromMSecsSinceEpoch(bMs + kReminderServiceDayOffsetMs, Qt::UTC).date();
    return a == b;
}

template<typename T>
ReminderSource<T>::ReminderSource(T initial, Loader loader, ReminderSourceHooks hooks)
    : m_initial(initial), m_loader(std::move(loader)), m_hooks(std::move(hooks)), m_confirmed(std::move(initial))
{
}

template<typename T>
bool ReminderSource<T>::isCurrentSession(qint64 session) const
{
    return m_hooks.isSessionReady() && session == m_hooks.sessionGeneration();
}

template<typename T>
T ReminderSource<T>::value() const
{
    if (m_confirmedSession && isCurrentSession(*m_confirmedSession)) return m_confirmed;
    return m_initial;
}

template<typename T>
bool ReminderSource<T>::isFreshCache(qint64 session) const
{
    if (m_confirmedSession != session || !m_lastRefreshMs) return false;
    const qint64 now = core::Clock::instance().nowMs();
    const qint64 age = now - *m_lastRefreshMs;
    return age >= 0 && age < kCacheMs && isSameServiceDay(now, *m_lastRefreshMs);
}

template<typename T>
QCoro::Task<bool> ReminderSource<T>::refresh(bool force)
{
    auto self = this->shared_from_this();
    if (!m_hooks.isSessionReady()) co_return false;
    if (m_inFlight) {
        const core::Completer<bool> joined = *m_inFlight;
        const bool joinedResult = co_await joined;
        co_return joinedResult;
    }
    const qint64 session = m_hooks.sessionGeneration();
    if (!force && isFreshCache(session)) co_return true;

    const quint64 serial = ++m_serial;
    std::shared_ptr<CancelToken> token = CancelToken::create();
    m_token = token;
    core::Completer<bool> done;
    m_inFlight = done;
    m_inFlightSerial = serial;
    ++m_loadsStarted;
    core::spawnDetached(runLoad(session, serial, token, done), QStringLiteral("ReminderSource.refresh"));
    const bool loaded = co_await done;
    co_return loaded;
}

template<typename T>
QCoro::Task<> ReminderSource<T>::runLoad(qint64 session, quint64 serial, std::shared_ptr<CancelToken> token,
                                         core::Completer<bool> done)
{
    auto self = this->shared_from_this();
    bool loaded = false;
    try {
        QCoro::Task<bool> loading = load(session, serial, token);
        loaded = co_await std::move(loading);
    } catch (...) {
        loaded = false;
    }
    // Only this load's own marks are cleared: an invalidation may already have let a
    // newer load take the slot.
    if (m_inFlight && m_inFlightSerial == serial) m_inFlight.reset();
    if (m_token == token) m_token.reset();
    done.complete(loaded);
}

template<typename T>
QCoro::Task<bool> ReminderSource<T>::load(qint64 session, quint64 serial, std::shared_ptr<CancelToken> token)
{
    auto self = this->shared_from_this();
    if (token->isCancelled()) co_return false;
    if (!isCurrentSession(session)) {
        token->cancel();
        co_return false;
    }

    core::Completer<std::optional<T>> outcome;
    try {
        QCoro::Task<std::optional<T>> loading = m_loader(token);
        core::spawnDetached(relayReminderLoad<T>(std::move(loading), outcome), QStringLiteral("ReminderSource.load"));
    } catch (...) {
        outcome.fail(std::current_exception());
    }
    // A loader that ignores its token must not hold the count (and every caller that
    // joined it) for longer than the time-out.
    core::TimerHandle deadline = core::Scheduler::instance().after(kLoadTimeoutMs, [outcome]() mutable {
        outcome.fail(std::make_exception_ptr(ReminderLoadTimedOut()));
    });
    std::optional<T> result;
    bool failed = false;
    try {
        result = co_await outcome;
    } catch (...) {
        failed = true;
    }
    deadline.cancel();

    if (failed || !result || token->isCancelled()) {
        token->cancel();
        co_return false;
    }
    if (!isCurrentSession(session) || serial != m_serial) {
        token->cancel();
        co_return false;
    }
    const T before = value();
    m_confirmed = *result;
    m_confirmedSession = session;
    m_lastRefreshMs = core::Clock::instance().nowMs();
    if (!(before == *result) && m_hooks.notify) m_hooks.notify();
    token->cancel();
    co_return true;
}

template<typename T>
void ReminderSource<T>::invalidate()
{
    ++m_serial;
    if (m_token) m_token->cancel();
    m_token.reset();
    m_inFlight.reset();
    m_lastRefreshMs.reset();
}

template<typename T>
void ReminderSource<T>::clear()
{
    invalidate();
    m_confirmed = m_initial;
    m_confirmedSession.reset();
    if (m_hooks.notify) m_hooks.notify();
}

template<typename T>
void ReminderSource<T>::updateConfirmed(T next)
{
    invalidate();
    const T before = value();
    m_confirmed = next;
    m_confirmedSession = m_hooks.sessionGeneration();
    if (!(before == next) && m_hooks.notify) m_hooks.notify();
}

template class ReminderSource<int>;
template class ReminderSource<MessageCounts>;
