#include "data/pet/pet_writing_sync.h"

#include "core/async.h"
#include "data/pet/pet_async.h"
#include "utils/state_error.h"

namespace {

[[noreturn]] void failSync(const char *text)
{
    throw StateError(QString::fromUtf8(text));
}

} // namespace

bool PetWritingSync::replyIsTrustworthy(const core::Json &data, const Events &sent)
{
    if (!data.is_object()) return false;
    const auto list = data.find("acknowledgements");
    if (list == data.end() || !list->is_array()) return false;
    QSet<QString> batch;
    for (const PetWritingEventEntity &e : sent) batch.insert(e.eventId);
    if (qsizetype(batch.size()) != sent.size() || qsizetype(list->size()) != sent.size()) return false;
    QSet<QString> seen;
    for (const core::Json &ack : *list) {
        if (!ack.is_object()) return false;
        const auto id = ack.find("eventId");
        const auto accepted = ack.find("accepted");
        if (id == ack.end() || !id->is_string() || accepted == ack.end() || !accepted->is_boolean()) return false;
        const QString eventId = QString::fromStdString(id->get<std::string>());
        if (!batch.contains(eventId) || seen.contains(eventId)) return false;
        seen.insert(eventId);
        const auto retryable = ack.find("retryable");
        if (!accepted->get<bool>()) {
            const auto reason = ack.find("reason");
            if (reason == ack.end() || !reason->is_string() || reason->get<std::string>().empty()) return false;
            if (retryable == ack.end() || !retryable->is_boolean()) return false;
        } else if (retryable != ack.end() && retryable->is_boolean() && retryable->get<bool>()) {
            return false;
        }
    }
    return true;
}

void PetWritingSync::runNotice() const
{
    QString text;
    if (m_refused > 0) text += QString::number(m_refused) + QStringLiteral(" 笔码字未计入：") + m_reason + QStringLiteral("。");
    if (m_progressOnly) text += QString::fromUtf8(kProgressOnlyNotice);
    if (!text.isEmpty() && m_parts.notice) m_parts.notice(text);
}

QCoro::Task<bool> PetWritingSync::drain()
{
    const Parts parts = m_parts;
    while (true) {
        if (!parts.isCurrent()) co_return false;
        QCoro::Task<Events> reading = parts.pending(parts.ownerId, m_excluded);
        const Events pending = co_await reading;
        if (!parts.isCurrent()) co_return false;
        if (pending.isEmpty()) co_return parts.isCurrent();
        for (const PetWritingEventEntity &e : pending)
            if (e.ownerId != parts.ownerId) failSync(kOwnerMismatch);

        const QString deviceId = pending.first().deviceId;
        Events batch;
        for (const PetWritingEventEntity &e : pending)
            if (e.deviceId == deviceId) batch.append(e);

        QCoro::Task<Events> dating = parts.calibrate(deviceId, batch);
        const Events calibrated = co_await dating;
        if (!parts.isCurrent()) co_return false;
        Events dated;
        QSet<QString> returned;
        for (const PetWritingEventEntity &e : calibrated) {
            if (e.ownerId != parts.ownerId || e.deviceId != deviceId) failSync(kOwnerMismatch);
            returned.insert(e.eventId);
            if (e.anchorId.isEmpty()) m_excluded.insert(e.eventId); // waits for a later drain
            else dated.append(e);
        }
        // A row the dating skipped (acknowledged or set aside meanwhile) is not read
        // again by this drain either, whatever became of it.
        for (const PetWritingEventEntity &e : batch)
            if (!returned.contains(e.eventId)) m_excluded.insert(e.eventId);
        if (dated.isEmpty()) {
            runNotice();
            continue;
        }

        QCoro::Task<core::Json> sending = parts.send(deviceId, dated);
        const core::Json reply = co_await sending;
        if (!parts.isCurrent()) co_return false;
        if (!replyIsTrustworthy(reply, dated)) failSync(kUntrustedReply);

        QStringList done;
        bool firstRefusal = true;
        for (const core::Json &ack : reply["acknowledgements"]) {
            const QString eventId = QString::fromStdString(ack["eventId"].get<std::string>());
            const bool accepted = ack["accepted"].get<bool>();
            if (!accepted && ack["retryable"].get<bool>()) {
                m_excluded.insert(eventId);
                continue;
            }
            done << eventId;
            if (!accepted) {
                ++m_refused;
                if (firstRefusal) {
                    m_reason = QString::fromStdString(ack["reason"].get<std::string>());
                    firstRefusal = false;
                }
            } else {
                const auto progressOnly = ack.find("progressOnly");
                if (progressOnly != ack.end() && progressOnly->is_boolean() && progressOnly->get<bool>())
                    m_progressOnly = true;
            }
        }
        runNotice();
        if (!parts.isCurrent()) co_return false;
        QCoro::Task<> deleting = parts.acknowledge(parts.ownerId, done);
        co_await deleting;
        if (!parts.isCurrent()) co_return false;
    }
}

QCoro::Task<> PetWritingSync::finish(std::function<std::optional<core::Completer<bool>>()> inFlight,
                                     std::function<QCoro::Task<>()> refresh,
                                     std::function<QCoro::Task<>()> flushSaves)
{
    {
        QCoro::Task<> flushing = flushSaves();
        co_await flushing;
    }
    const qint64 deadline = core::Clock::instance().monotonicMs() + kFinishLimitMs;
    auto remaining = [deadline] { return deadline - core::Clock::instance().monotonicMs(); };
    try {
        bool withinLimit = true;
        if (const std::optional<core::Completer<bool>> running = inFlight()) {
            QCoro::Task<bool> waiting = petasync::waitAtMost(*running, remaining());
            withinLimit = co_await waiting;
        }
        if (withinLimit && remaining() > 0) {
            core::Completer<void> flushed = petasync::start(flushSaves(), QStringLiteral("PetWritingSync.finish"));
            QCoro::Task<bool> waiting = petasync::waitAtMost(flushed, remaining());
            withinLimit = co_await waiting;
            // A failed flush ends the step as the limit would.
            if (withinLimit) {
                try {
                    co_await flushed;
                } catch (...) {
                    withinLimit = false;
                }
            }
        }
        if (withinLimit && remaining() > 0) {
            core::Completer<void> refreshed = petasync::start(refresh(), QStringLiteral("PetWritingSync.finish"));
            QCoro::Task<bool> waiting = petasync::waitAtMost(refreshed, remaining());
            co_await waiting;
        }
    } catch (...) {
    }
    QCoro::Task<> flushing = flushSaves();
    co_await flushing;
}
