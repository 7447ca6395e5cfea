#pragma once

// A handle with which the caller of a request can cancel it. One token may serve many
// requests; cancelling ends every one of them that is still running, and a request
// started with a cancelled token ends at once without being sent.

#include <QString>

#include <functional>
#include <map>
#include <memory>

class CancelToken : public std::enable_shared_from_this<CancelToken> {
public:
    static std::shared_ptr<CancelToken> create() { return std::shared_ptr<CancelToken>(new CancelToken); }

    // Cancels once; later calls do nothing.
    void cancel(const QString &reason = {});
    bool isCancelled() const { return m_cancelled; }
    const QString &reason() const { return m_reason; }

    // Called once on cancellation (at once when already cancelled); returns an id for
    // removeListener.
    quint64 addListener(std::function<void()> listener);
    void removeListener(quint64 id);

private:
    CancelToken() = default;

    bool m_cancelled = false;
    QString m_reason;
    quint64 m_nextId = 0;
    std::map<quint64, std::function<void()>> m_listeners;
};
