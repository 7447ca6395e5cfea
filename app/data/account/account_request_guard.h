#pragma once

// Tells an asynchronous request of an account-bound screen whether its answer is still
// wanted. A request takes a check when it starts and calls it after every wait: the
// answer may be applied only while the owner is alive, the account was ready when the
// request started and is ready now, the session generation and the guard's epoch are
// unchanged and, for a keyed request, no newer request of the same key has started.
// UI thread only.

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AccountRequestGuard {
public:
    using Check = std::function<bool()>;
    using SessionFn = std::function<qint64()>;
    using ReadyFn = std::function<bool()>;

    // Unset functions read the account session: its generation and its readiness.
    explicit AccountRequestGuard(SessionFn session = {}, ReadyFn ready = {});
    ~AccountRequestGuard();
    AccountRequestGuard(const AccountRequestGuard &) = delete;
    AccountRequestGuard &operator=(const AccountRequestGuard &) = delete;

    // A check for a request that starts now; with a key, it also makes every older
    // request of that key stale. A check outliving the guard answers false.
    Check start();
    Check start(const QString &key);

    // Every check handed out so far turns false.
    void invalidate();
    // The owner is gone: every check turns false, for good.
    void dispose();

    bool isDisposed() const { return m_state->disposed; }
    qint64 epoch() const { return m_state->epoch; }

private:
    struct State {
        SessionFn session;
        ReadyFn ready;
        QHash<QString, qint64> latestByKey;
        qint64 epoch = 0;
        bool disposed = false;
    };
    Check startWith(std::optional<QString> key);

    std::shared_ptr<State> m_state;
};
