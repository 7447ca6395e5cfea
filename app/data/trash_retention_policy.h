#pragma once

// How long an entry stays in the trash: the number of days the service announces
// (stored under "trashRetention.normalDays.v1"), never fewer than 7.

#include "core/json/json_convert.h"

#include <QCoro/QCoroTask>

#include <functional>

struct TrashRetention {
    static constexpr qint64 kMinimumDays = 7;
    static constexpr qint64 kDayMs = 86400000;

    // deletedAt + max(days, 7) days - now; 0 or less once expired.
    static qint64 remainingMilliseconds(qint64 days, qint64 deletedAt, qint64 nowMs)
    {
        return deletedAt + std::max(days, kMinimumDays) * kDayMs - nowMs;
    }
};

class TrashRetentionPolicy {
public:
    static constexpr const char *kNormalDaysKey = "trashRetention.normalDays.v1";
    static constexpr const char *kAgreementKey = "isConfirmAgreement";
    static constexpr qint64 kRequestTimeoutMs = 8000;

    // The reply of GET "/app/vip/normal-trash-retention": its status and its data.
    struct Reply {
        int status = 0;
        core::Json data;
    };
    // Sends the request (without the authorization header, at most `timeoutMs`); it
    // may fail in any way. The default sends it through Http; tests may replace it.
    using Fetcher = std::function<QCoro::Task<Reply>(qint64 timeoutMs)>;
    static void setFetcher(Fetcher fetcher);

    // One request at a time, only after the user agreement was accepted; stores the
    // announced period (at least 7). Never fails and logs nothing of its own.
    QCoro::Task<void> refreshNormalDays();
    bool isRefreshing() const { return m_refreshing; }

    static qint64 currentDays();

private:
    bool m_refreshing = false;
};
