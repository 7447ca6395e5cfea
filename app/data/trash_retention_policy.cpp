#include "data/trash_retention_policy.h"

#include "core/clock.h"
#include "core/singletons.h"
#include "data/http/http.h"
#include "utils/hive_util.h"

namespace {

TrashRetentionPolicy::Fetcher &retentionFetcherSlot()
{
    static TrashRetentionPolicy::Fetcher fetcher;
    return fetcher;
}

const bool kRetentionReset = core::registerSingletonReset([] { retentionFetcherSlot() = nullptr; });

// The announced period when the reply is a success carrying an integer "trashPeriod".
std::optional<qint64> announcedDays(const TrashRetentionPolicy::Reply &reply)
{
    if (reply.status != 200 || !reply.data.is_object()) return std::nullopt;
    const auto period = reply.data.find("trashPeriod");
    if (period == reply.data.end() || !period->is_number_integer()) return std::nullopt;
    return period->get<qint64>();
}

// GET "/app/vip/normal-trash-retention" without the authorization header, given up
// after `timeoutMs`.
QCoro::Task<TrashRetentionPolicy::Reply> requestFromService(qint64 timeoutMs)
{
    auto cancel = CancelToken::create();
    const core::TimerHandle deadline =
        core::Scheduler::instance().after(timeoutMs, [cancel] { cancel->cancel(QStringLiteral("timeout")); });
    // Asked of the service, not of the account: it belongs to no session.
    HttpRequest request{WriterSession::unscoped()};
    request.includeAuthorization = false;
    request.notifyTokenInvalid = false;
    request.cancelToken = cancel;
    auto sending = Http::instance().request(API::getNormalTrashRetention(), std::move(request));
    const ResponseEntity response = co_await std::move(sending);
    TrashRetentionPolicy::Reply reply;
    reply.status = response.status;
    reply.data = response.data;
    co_return reply;
}

} // namespace

void TrashRetentionPolicy::setFetcher(Fetcher fetcher)
{
    retentionFetcherSlot() = std::move(fetcher);
}

qint64 TrashRetentionPolicy::currentDays()
{
    const qint64 stored = HiveUtil().preferenceInt(QString::fromUtf8(kNormalDaysKey));
    return std::max(stored, TrashRetention::kMinimumDays);
}

QCoro::Task<void> TrashRetentionPolicy::refreshNormalDays()
{
    if (m_refreshing) co_return;
    m_refreshing = true;
    try {
        if (!HiveUtil().preferenceBool(QString::fromUtf8(kAgreementKey))) throw std::runtime_error("未同意用户协议");
        const Fetcher fetcher = retentionFetcherSlot() ? retentionFetcherSlot() : Fetcher(requestFromService);
        QCoro::Task<Reply> request = fetcher(kRequestTimeoutMs);
        const Reply reply = co_await std::move(request);
        const std::optional<qint64> days = announcedDays(reply);
        if (days) {
            auto store = HiveUtil().setInt(QString::fromUtf8(kNormalDaysKey), std::max(*days, TrashRetention::kMinimumDays));
            co_await std::move(store);
        }
    } catch (...) {
        // No agreement yet, unreadable settings, or a failed, timed-out or refused
        // request: the stored period stays.
    }
    m_refreshing = false;
}
