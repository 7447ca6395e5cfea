#pragma once

// The drain of the writing pet's outbox: pending events are read in capture order,
// dated where needed, sent one device at a time in batches of up to 200, and deleted
// only once the service acknowledged each of them in a reply that passes every check.
// It is built from plain operations (the outbox, the upload, the dating), so it knows
// nothing of the database or the network; PetWritingTransport binds them.
//
// A drain stops (false) as soon as its is-current check fails after any wait, and fails
// (an error) on anything it cannot trust: rows of another owner, an untrustworthy reply,
// a failed upload. Either way every row that was not acknowledged stays for the next
// drain, which starts again from the table.

#include "core/json/json.h"
#include "entity/pet/pet_writing_event_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace core {
template<typename T>
class Completer;
}

class PetWritingSync {
public:
    using Events = QList<PetWritingEventEntity>;

    struct Parts {
        qint64 ownerId = 0;
        std::function<bool()> isCurrent;
        std::function<QCoro::Task<Events>(qint64 ownerId, QSet<QString> excluding)> pending;
        // Dates the undated events of one device.
        std::function<QCoro::Task<Events>(QString deviceId, Events events)> calibrate;
        // The upload; gives the reply's data object.
        std::function<QCoro::Task<core::Json>(QString deviceId, Events events)> send;
        std::function<QCoro::Task<>(qint64 ownerId, QStringList eventIds)> acknowledge;
        // Stores or shows the drain's notice.
        std::function<void(QString text)> notice;
    };

    static constexpr const char *kOwnerMismatch = "码字账号不一致，请重试";
    static constexpr const char *kUntrustedReply = "码字结果待确认，请重试";
    static constexpr const char *kProgressOnlyNotice = "较早的码字已补记写作进度，过去的照料状态保持原样。";
    static constexpr qint64 kFinishLimitMs = 5000;

    explicit PetWritingSync(Parts parts) : m_parts(std::move(parts)) {}

    // True when the owner's outbox had nothing more to send and the check still held.
    QCoro::Task<bool> drain();

    // Whether the reply data of an upload of `sent` passes every rule.
    static bool replyIsTrustworthy(const core::Json &data, const Events &sent);

    // The last synchronization before the window closes: flush the editors' pending
    // saves; within 5 s wait for the running synchronization (`inFlight`, if any), flush
    // again and run `refresh`; flush once more. Waiting past the limit or an error ends
    // the middle step quietly; errors of the first and last flush reach the caller.
    static QCoro::Task<> finish(std::function<std::optional<core::Completer<bool>>()> inFlight,
                                std::function<QCoro::Task<>()> refresh, std::function<QCoro::Task<>()> flushSaves);

private:
    void runNotice() const;

    Parts m_parts;
    QSet<QString> m_excluded;
    qint64 m_refused = 0;
    QString m_reason;
    bool m_progressOnly = false;
};
