// Pet actions: one at a time, the writing confirmed first, the request stored before it
// is sent and settled only by the reply that echoes it.

#include "pages/pet/coordinator/pet_coordinator.h"

#include "data/account/account.h"
#include "data/account/account_request_guard.h"
#include "pages/pet/coordinator/pet_action_queue.h"
#include "utils/id_util.h"
#include "utils/log_util.h"
#include "utils/state_error.h"

namespace {

[[noreturn]] void petActionFailure(const char *text)
{
    throw StateError(QString::fromUtf8(text));
}

} // namespace

QCoro::Task<std::optional<PetActionFeedbackEntity>> PetCoordinator::resolvePending(Check check)
{
    if (!check() || !m_actions) co_return std::nullopt;
    const qint64 revision = Account::instance().userRevision();
    QCoro::Task<std::optional<PetActionReceipt>> resolving = m_actions->resolve();
    const std::optional<PetActionReceipt> receipt = co_await resolving;
    if (!check() || !receipt) co_return std::nullopt;
    // The action is settled from here on: a snapshot that cannot be taken over (it does
    // not read, the cache write or the points update fails) leaves the home behind, not
    // the action undone. Asking the author to retry would spend the points twice.
    std::exception_ptr behind;
    try {
        QCoro::Task<> accepting = instance()._accept(receipt->reply, revision, check);
        co_await accepting;
    } catch (...) {
        behind = std::current_exception();
    }
    if (!check()) co_return std::nullopt;
    PetCoordinator &self = instance();
    if (behind) {
        LogUtil::e(QStringLiteral("宠物操作已完成，小院状态待刷新: ") + core::describeException(behind),
                   QStringLiteral("PetCoordinator.resolvePending"), false);
        self.m_stale = true;
        self.m_error = QString::fromUtf8(kNotUpdated);
        self.m_snapshotBehind = true;
        self.notify();
    } else {
        self.m_stale = false;
        self.m_error.clear();
    }
    co_return receipt->feedback;
}

QCoro::Task<std::optional<PetActionFeedbackEntity>> PetCoordinator::act(QString action, core::Json payload)
{
    if (!ready()) petActionFailure("请登录后使用宠物");
    if (m_acting) petActionFailure("上一项照料操作正在确认");
    QCoro::Task<std::optional<PetActionFeedbackEntity>> running = runAct(std::move(action), std::move(payload));
    co_return co_await running;
}

QCoro::Task<std::optional<PetActionFeedbackEntity>> PetCoordinator::runAct(QString action, core::Json payload)
{
    m_acting = true;
    m_snapshotBehind = false;
    notify();
    const Check check = sessionCheck();
    // The flags belong to this session: a readiness dip inside it (a retried guest-data
    // merge) fails the check for a moment, yet `acting` must still end with the action.
    const qint64 userId = *m_userId;
    const qint64 generation = m_generation;
    const bool pendingBefore = hasPendingAction();
    std::optional<PetActionFeedbackEntity> result;
    std::exception_ptr failure;
    try {
        if (const std::optional<core::Completer<bool>> refreshing = m_refreshInFlight) co_await *refreshing;
        if (!check()) petActionFailure("写作结果待确认，请重试");
        QCoro::Task<bool> writing = instance().syncWriting(check, userId);
        const bool writingHeld = co_await writing;
        if (!writingHeld || !check()) petActionFailure("写作结果待确认，请重试");

        QCoro::Task<std::optional<PetActionFeedbackEntity>> settling = instance().resolvePending(check);
        co_await settling;
        if (check()) {
            PetCoordinator &self = instance();
            if (self.hasPendingAction()) petActionFailure("上一项操作还在确认中，请刷新后重试");
            if (pendingBefore) petActionFailure("上次操作已确认，请查看结果");

            core::Json request = payload.is_object() ? payload : core::Json::object();
            request["requestId"] = IDUtil::getId().toStdString();
            request["action"] = action.toStdString();
            QCoro::Task<> beginning = self.m_actions->storage()->begin(request);
            co_await beginning;
            if (check()) {
                QCoro::Task<std::optional<PetActionFeedbackEntity>> sending = instance().resolvePending(check);
                result = co_await sending;
                if (!check()) result.reset();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    PetCoordinator &self = instance();
    const bool own = self.ownsSession(userId, generation);
    if (own) {
        self.m_acting = false;
        // An action left unconfirmed, by an error or by a check that failed for a moment,
        // marks the home as waiting for it.
        if ((failure || !check()) && self.hasPendingAction()) {
            self.m_stale = true;
            self.m_error = QString::fromUtf8(PetActionStorage::kPendingUnconfirmed);
        }
        self.scheduleBoardingRefresh();
        self.notify();
        self.flushReadQueues();
        if (self.m_snapshotBehind && self.ready()) {
            self.m_snapshotBehind = false;
            core::spawnDetached(self.refresh(), QStringLiteral("PetCoordinator.afterAction"));
        }
    }
    // An action of a session that has ended ends with none: there is nobody to tell.
    if (failure && check()) std::rethrow_exception(failure);
    co_return check() ? result : std::nullopt;
}

bool PetCoordinator::ownsSession(qint64 userId, qint64 generation) const
{
    return m_userId == userId && m_generation == generation;
}
