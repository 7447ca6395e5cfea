#pragma once

// A read cursor (of the journal or of the visitor records) on its way to the service:
// the highest cursor asked for is sent once the pet is idle, never a lower one, and a
// cursor the service did not take is sent again by the next flush. `clear` (a session
// change) forgets everything and stops a drain of the earlier epoch.

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class PetSocialReadQueue {
public:
    using CanSend = std::function<bool()>;
    using Send = std::function<QCoro::Task<bool>(qint64 cursor)>;

    PetSocialReadQueue(CanSend canSend, Send send);

    // Asks for `cursor` (kept when higher than what was asked) and flushes.
    QCoro::Task<> add(qint64 cursor);
    // The drain in flight, or a new one when something is wanted and sending is allowed.
    QCoro::Task<> flush();
    void clear();

    qint64 wanted() const;
    qint64 sent() const;
    qint64 epoch() const;

private:
    struct State;
    static QCoro::Task<> drain(std::shared_ptr<State> state, qint64 epoch);

    std::shared_ptr<State> m_state;
};
