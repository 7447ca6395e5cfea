/*
 * Answers the device check and the sequence number on the fake service, and steers the
 * SyncRecords' pushes and pulls through its fault switches and push gate. `arm` sets the state and
 * the handlers use it up as requests arrive, so a fault has to be armed before its sync starts.
 * The handlers keep `this` and a reference to `usn`, so both must outlive the last request served.
 */
#include "sync_faults.h"

namespace syncdevice {

QString syncFaultName(SyncFault fault)
{
    switch (fault) {
    case SyncFault::none: return QStringLiteral("none");
    case SyncFault::lostAck: return QStringLiteral("lostAck");
    case SyncFault::chapterPushTimeout: return QStringLiteral("chapterPushTimeout");
    case SyncFault::chapterPush503: return QStringLiteral("chapterPush503");
    case SyncFault::stateBusyOnce: return QStringLiteral("stateBusyOnce");
    case SyncFault::stateBusy: return QStringLiteral("stateBusy");
    case SyncFault::pullTimeout: return QStringLiteral("pullTimeout");
    }
    return QStringLiteral("?");
}

SyncFaults::SyncFaults(fake::Service &service, fake::SyncRecords &records, fake::SyncUsnCounter &usn)
    : m_records(records)
{
    service.route("POST", QStringLiteral("/app/device/check"), fake::Reply::envelope(200, QStringLiteral("ok")));
    service.route("GET", QStringLiteral("/app/sync/state"), [this, &usn](const fake::Request &request) {
        // The user is checked first: a request answered with 401 uses up no refusal.
        const std::optional<qint64> user = fake::SyncRecords::tokenSuffixUser()(request);
        if (!user) return fake::Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
        if (m_stateRefusals > 0) {
            --m_stateRefusals;
            return fake::Reply::text(503, QStringLiteral("Service Unavailable"));
        }
        return fake::Reply::envelope(200, QStringLiteral("ok"), usn.current(*user));
    });
    m_records.pushGate = [this](qint64, const QString &kind, const nlohmann::ordered_json &) -> std::optional<fake::Reply> {
        if (kind != QLatin1String("chapter") || !m_chapterPushFault) return std::nullopt;
        // Cleared before replying, so one armed fault hits one chapter push and the next gets
        // through; `m_fault` still tells which reply to give.
        m_chapterPushFault = false;
        if (m_fault == SyncFault::chapterPushTimeout) return fake::Reply::hold();
        return fake::Reply::text(503, QStringLiteral("Service Unavailable"));
    };
}

// Every switch is assigned anew, so nothing carries over: with one of `stateBusy`'s three refusals
// unused, arming `none` sets the count to 0.
void SyncFaults::arm(SyncFault fault)
{
    m_fault = fault;
    m_records.faults.applyThenReset = fault == SyncFault::lostAck;
    m_records.faults.holdPulls = fault == SyncFault::pullTimeout;
    m_chapterPushFault = fault == SyncFault::chapterPushTimeout || fault == SyncFault::chapterPush503;
    // Three refusals outlast the run's three attempts.
    m_stateRefusals = fault == SyncFault::stateBusyOnce ? 1 : fault == SyncFault::stateBusy ? 3 : 0;
}

// Affects later requests only; `m_fault` stays, so `holdsAReply` remains true until the next
// `arm`.
void SyncFaults::releaseHolds()
{
    m_records.faults.holdPulls = false;
    m_chapterPushFault = false;
}

} // namespace syncdevice
