#pragma once

// The push of the writing plans. Every dirty revision goes up in one request, after the
// revision numbers this device gave out are made unique within their series. The
// service refuses an upload that clashes with the plans it holds:
// - a revision number already taken in the series: the local revision takes the next
//   number the service expects (never one this device already holds);
// - another plan in force, or a newer version of this one while it is in force here:
//   the author chooses which plan continues (SyncRunSteps::resolveCodeWordPlanConflict);
// - a newer version of a plan that already ended here: both are kept, the service's
//   as an ended plan of its own.
// After each settlement the push runs again. When the upload it would send was already
// tried, or after 32 different uploads, it leaves the plans still dirty behind for a
// later run (kept and counted in the run's ending) and the push goes on; so does a
// conflict it cannot settle (no service plan to settle against, a reply it cannot use,
// a settlement that could not be written), leaving that plan behind.

#include "data/local/writer_session.h"
#include "data/sync/sync_push_kind.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <memory>
#include <optional>

class SyncUtil;

class SyncPushPlans {
public:
    SyncPushPlans() = delete;

    static constexpr int kMaxUploadStates = 32;
    static constexpr qint64 kMaxRevision = 2147483647;
    static constexpr const char *kStillChanging = "计划仍在其他设备修改，本地内容已保留，请稍后同步";
    static constexpr const char *kMalformedAck = "码字计划同步响应异常";
    static constexpr const char *kConflict = "计划同步冲突";
    static constexpr const char *kLocalPlanGone = "计划状态已变化，本地内容已保留，请重新同步";
    static constexpr const char *kBadNextRevision = "计划版本响应异常";

    // The upload states (each row's JSON text joined with "|") one push has tried.
    using AttemptedStates = std::shared_ptr<QStringList>;

    // The plans' kind for one push.
    static SyncPushKind kind(AttemptedStates attemptedStates);
    // One push of the dirty plans: true when nothing was dirty or the upload was
    // acknowledged; false after its one error event.
    static QCoro::Task<bool> _pushCodeWordPlan(std::shared_ptr<SyncUtil> engine, WriterSession session,
                                               AttemptedStates attemptedStates = {});

    // The service's next revision when it is an integer from 1 to kMaxRevision.
    static std::optional<qint64> _nextRevision(const core::Json &value);
};
