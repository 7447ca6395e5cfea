// Pet actions: one at a time, the writing confirmed first, the request stored before it
// is sent and settled only by the reply that echoes it.

#include "pages/pet/logics/pet_coordinator.h"

#include "data/account/account.h"
#include "data/account/account_request_guard.h"
#include "pages/pet/utils/pet_action_queue.h"
#include "utils/id_util.h"
#include "utils/state_error.h"

namespace {

[[noreturn]] void petActionFailure(const char *text)
{
    throw StateError(QString::fromUtf8(text));
}

} // namespace

// Settles the stored action, if there is one, and gives its feedback. The check is repeated after
// each wait, because the session can end while the coroutine is suspended; the result is then none
// and no state is changed after that point.
QCoro::Task<std::optional<PetActionFeedbackEntity>> PetCoordinator::resolvePending(Check check)
{
    if (!check() || !m_actions) co_return std::nullopt;
    // Taken before the request goes out, so the reply is accepted against the account revision it
    // was asked under.
    const qint64 revision = Account::instance().userRevision();
    QCoro::Task<std::optional<PetActionReceipt>> resolving = m_actions->resolve();
    const std::optional<PetActionReceipt> receipt = co_await resolving;
    if (!check() || !receipt) co_return std::nullopt;
    QCoro::Task<> accepting = instance()._accept(receipt->reply, revision, check);
    co_await accepting;
    if (!check()) co_return std::nullopt;
    PetCoordinator &self = instance();
    self.m_stale = false;
    self.m_error.clear();
    co_return receipt->feedback;
}

QCoro::Task<std::optional<PetActionFeedbackEntity>> PetCoordinator::act(QString action, core::Json payload)
{
    // Both refusals come before m_acting is set, so a refused call leaves the flag of the running
    // action alone. They reach the caller when it awaits the task.
    if (!ready()) petActionFailure("请登录后使用宠物");
    if (m_acting) petActionFailure("上一项照料操作正在确认");
    QCoro::Task<std::optional<PetActionFeedbackEntity>> running = runAct(std::move(action), std::move(payload));
    co_return co_await running;
}

QCoro::Task<std::optional<PetActionFeedbackEntity>> PetCoordinator::runAct(QString action, core::Json payload)
{
    // A QCoro task starts running at once, so nothing suspends between the test in act() and this
    // line, and a second call meets the flag.
    m_acting = true;
    notify();
    const Check check = sessionCheck();
    // Remembered before anything is settled, since the wait below may clear the pending action.
    const bool pendingBefore = hasPendingAction();
    std::optional<PetActionFeedbackEntity> result;
    std::exception_ptr failure;
    try {
        // The local copy keeps the completer valid during the wait, even if the member is reset
        // meanwhile.
        if (const std::optional<core::Completer<bool>> refreshing = m_refreshInFlight) co_await *refreshing;
        if (!check()) petActionFailure("写作结果待确认，请重试");
        QCoro::Task<bool> writing = instance().syncWriting(check, *instance().m_userId);
        const bool writingHeld = co_await writing;
        if (!writingHeld || !check()) petActionFailure("写作结果待确认，请重试");

        // Settles what an earlier call left behind; its feedback is dropped here.
        QCoro::Task<std::optional<PetActionFeedbackEntity>> settling = instance().resolvePending(check);
        co_await settling;
        if (check()) {
            PetCoordinator &self = instance();
            if (self.hasPendingAction()) petActionFailure("上一项操作还在确认中，请刷新后重试");
            // Stops a repeated tap from acting twice: if a feeding was left unconfirmed and the
            // user feeds again, the first is confirmed above and the second ends here, before it
            // is stored.
            if (pendingBefore) petActionFailure("上次操作已确认，请查看结果");

            // A payload that is not an object counts as empty. The two keys are written last, so
            // they win over the same keys in the payload.
            core::Json request = payload.is_object() ? payload : core::Json::object();
            request["requestId"] = IDUtil::getId().toStdString();
            request["action"] = action.toStdString();
            QCoro::Task<> beginning = self.m_actions->storage()->begin(request);
            co_await beginning;
            if (check()) {
                QCoro::Task<std::optional<PetActionFeedbackEntity>> sending = instance().resolvePending(check);
                result = co_await sending;
                if (check()) {
                    instance().m_stale = false;
                    instance().m_error.clear();
                } else {
                    result.reset();
                }
            }
        }
    } catch (...) {
        // Kept and not rethrown yet, so that the state below is put in order first.
        failure = std::current_exception();
    }
    PetCoordinator &self = instance();
    // An action still stored after a failure has an unknown outcome, so the home is marked stale.
    // A failure that left nothing pending changes neither field.
    if (failure && check() && self.hasPendingAction()) {
        self.m_stale = true;
        self.m_error = QString::fromUtf8(PetActionStorage::kPendingUnconfirmed);
    }
    // The flag falls before notify(), so listeners already see the coordinator idle. When the
    // session has ended, none of this state is touched.
    if (check()) {
        self.m_acting = false;
        self.scheduleBoardingRefresh();
        self.notify();
        self.flushReadQueues();
    }
    // An action of a session that has ended ends with none: there is nobody to tell.
    if (failure && check()) std::rethrow_exception(failure);
    co_return check() ? result : std::nullopt;
}
