// The sync engine's answer to an upload the service refused because of record ids it
// will not take for this account: new ids, written in one transaction, published to
// the open views, and the step uploads again. At most three such repairs per kind in
// one push pass, so that a service that keeps refusing cannot keep the run busy.

#include "data/sync/sync_util.h"

#include "data/sync/sync_enums.h"
#include "data/sync/sync_identity_repair_util.h"
#include "entity/http/response_entity.h"
#include "event/app_events.h"
#include "utils/log_util.h"

#include <algorithm>

namespace {

QString identityConflictIdsText(const QStringList &ids)
{
    return QLatin1Char('[') + ids.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

QCoro::Task<_IdentityRepairStatus> SyncUtil::_repairIdentityConflict(ResponseEntity reply, SyncDataCategory category,
                                                                     QString kind, QStringList pushedIds,
                                                                     WriterSession session)
{
    auto self = shared_from_this();
    const std::optional<SyncIdentityConflict> conflict = SyncIdentityRepairUtil::parseConflict(reply, kind, pushedIds);
    if (!conflict) co_return _IdentityRepairStatus::notConflict;
    const QStringList ids = conflict->ids();
    const QString details = QStringLiteral("dataType=") + kind + QStringLiteral(", ids=") + identityConflictIdsText(ids);

    const int repairs = self->m_identityRepairCounts.value(kind, 0);
    if (repairs >= kIdentityRepairsPerPass) {
        LogUtil::e(QStringLiteral("同步实体标识连续冲突，已停止自动修复: ") + details);
        self->_fireEvent(SyncStateUpdateEvent(QString::fromUtf8(kIdentityRepeatedConflict), SyncStatus::error), session);
        co_return _IdentityRepairStatus::failed;
    }

    QCoro::Task<std::optional<SyncIdentityRepairResult>> repairing = SyncIdentityRepairUtil::repair(ids, kind, session);
    const std::optional<SyncIdentityRepairResult> result = co_await repairing;
    // A repair refused because the account changed is no failure to report: the run
    // is abandoned without a word.
    session.check();
    const SyncIdentityRepairResult::Replacements replaced =
        result ? result->replacementsFor(kind) : SyncIdentityRepairResult::Replacements();
    const bool complete = result && replaced.size() == ids.size() &&
                          std::all_of(ids.cbegin(), ids.cend(), [&replaced](const QString &id) { return replaced.contains(id); });
    if (!complete) {
        LogUtil::e(QStringLiteral("同步实体标识自动修复失败: ") + details);
        self->_fireEvent(SyncStateUpdateEvent(QString::fromUtf8(kIdentityRepairFailed), SyncStatus::error), session);
        co_return _IdentityRepairStatus::failed;
    }

    self->m_identityRepairCounts[kind] = repairs + 1;
    QCoro::Task<void> publishing = self->_publishIdentityRepair(*result, session);
    co_await publishing;
    session.check();

    // Old and new in pairs, in the order the service named the ids.
    QStringList pairs;
    for (const QString &id : ids) pairs << id << replaced.value(id);
    SyncStateUpdateDetails more;
    more.syncDataDirection = SyncDataDirection::push;
    more.syncDataCategory = category;
    more.syncDataIdList = pairs;
    self->_fireEvent(SyncStateUpdateEvent(QString::fromUtf8(kIdentityRepaired), SyncStatus::syncing, more), session);
    co_return _IdentityRepairStatus::repaired;
}
