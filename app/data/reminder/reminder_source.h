#pragma once

// One cached count of the personal reminders, loaded from the service and tied to the
// account session generation in which it was loaded. A value of another session is
// never shown; only the newest load may store a value (the request serial); callers
// that refresh while a load runs join it; a non-forced refresh within 15 s of the last
// load, on the same calendar day in UTC+8, is answered from the cache.
//
// UI thread only. Implemented for the value types the reminders use (see the .cpp).

#include "data/http/cancel_token.h"

#include "core/async.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// Unread community messages: system notices and user interactions.
struct MessageCounts {
    int system = 0;
    int user = 0;
    bool operator==(const MessageCounts &) const = default;
};

// What a source asks of its controller.
struct ReminderSourceHooks {
    // The account's current session generation.
    std::function<qint64()> sessionGeneration;
    // The controller's isSessionReady.
    std::function<bool()> isSessionReady;
    // Tells the controller's listeners that a shown count may have changed.
    std::function<void()> notify;
};

template<typename T>
class ReminderSource : public std::enable_shared_from_this<ReminderSource<T>> {
public:
    static constexpr qint64 kLoadTimeoutMs = 8000;
    static constexpr qint64 kCacheMs = 15000;

    // Fetches a new value; none when nothing usable came back. It should end soon
    // after `token` is cancelled; one that does not is abandoned after the time-out.
    using Loader = std::function<QCoro::Task<std::optional<T>>(std::shared_ptr<CancelToken> token)>;

    ReminderSource(T initial, Loader loader, ReminderSourceHooks hooks);

    // True when a value of the current session is held after the call; false when
    // nothing was loaded (not ready, failed, timed out, dropped as stale).
    QCoro::Task<bool> refresh(bool force);
    // The confirmed value when it belongs to the current session, else the initial one.
    T value() const;
    // The session is ready and `session` is its generation.
    bool isCurrentSession(qint64 session) const;
    // Makes every running load stale (and cancels it) and forgets the cache time.
    void invalidate();
    // invalidate(), then back to the initial value of no session.
    void clear();
    // invalidate(), then `next` as the confirmed value of the current session.
    void updateConfirmed(T next);

    bool isLoading() const { return m_inFlight.has_value(); }
    // Loads started so far (diagnostics and tests).
    int loadsStarted() const { return m_loadsStarted; }

private:
    QCoro::Task<bool> load(qint64 session, quint64 serial, std::shared_ptr<CancelToken> token);
    QCoro::Task<> runLoad(qint64 session, quint64 serial, std::shared_ptr<CancelToken> token,
                          core::Completer<bool> done);
    bool isFreshCache(qint64 session) const;

    T m_initial;
    Loader m_loader;
    ReminderSourceHooks m_hooks;
    T m_confirmed;
    std::optional<qint64> m_confirmedSession;
    quint64 m_serial = 0;
    std::optional<qint64> m_lastRefreshMs;
    std::optional<core::Completer<bool>> m_inFlight;
    quint64 m_inFlightSerial = 0;
    std::shared_ptr<CancelToken> m_token;
    int m_loadsStarted = 0;
};

// Whether two instants fall on the same calendar day in UTC+8 (the service's day).
bool isSameServiceDay(qint64 aMs, qint64 bMs);
