#pragma once

// The pull of the writing plans. One plan is in force per account; when this device
// changed the plan in force and the service brings another version of it (or another
// plan in force), the author chooses which continues, through the engine's plan
// conflict step (SyncRunSteps::resolveCodeWordPlanConflict), before the page is stored.
// When nobody can decide (no dialog in this build), both plans stay as they are and the
// plans are left out of the run (a gap, so they are pulled again in full later).
// Every other row is stored by sequence number: a local row with changes not yet
// uploaded, or one that is newer, is left alone.

#include "data/local/writer_session.h"
#include "entity/statistic/code_word_plan_entity.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>
#include <optional>

class SyncUtil;

class SyncPullPlans {
public:
    static constexpr int kPageSize = 100;
    static constexpr const char *kTransactionFailed = "事务操作失败";
    static constexpr const char *kChoiceFailed = "计划已修改或保存失败，请重新同步";

    // Every plan changed after `afterUsn`. True when every page was stored; false after
    // its one error event (a choice that could not be stored included). An account
    // switch ends it with the session-changed error.
    static QCoro::Task<bool> pullCodeWordPlan(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                              WriterSession session);

    // The page's plan in force: the active row with the highest usn, the earlier row on
    // a tie.
    static std::optional<CodeWordPlanEntity> cloudActivePlan(const QList<CodeWordPlanEntity> &rows);
};
