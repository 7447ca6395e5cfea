// The request wrapper of a sync run and the transaction every pull page is applied in.

#include "data/sync/sync_util.h"

#include "core/async.h"
#include "core/clock.h"
#include "data/http/http.h"
#include "data/sync/sync_request.h"
#include "data/sync/sync_run_steps.h"
#include "entity/http/response_entity.h"
#include "event/app_events.h"
#include "utils/log_util.h"

namespace {

// Sends the requests of a sync run and applies pulled data, checking the writer session again
// after waits. _requestSync repeats requests that failed for a passing reason. _runPullTransaction
// saves the editors first, then keeps deletions and applies the change in one transaction, and
// publishes replaced ids once that has committed. _pushWithContentVersionRetries repeats a push
// pass after an id repair or after pulling newer content.
constexpr int kSyncRequestAttempts = 3;

// The pause before attempt 2 and before attempt 3.
qint64 syncRequestRetryDelayMs(int nextAttempt)
{
    // Only 2 and 3 arrive here, so a request that keeps failing pauses 350 + 1000 = 1350 ms in
    // total.
    return nextAttempt == 2 ? 350 : 1000;
}

bool syncRequestIsTransient(HttpFailureKind kind)
{
    return kind == HttpFailureKind::connection || kind == HttpFailureKind::timeout ||
           kind == HttpFailureKind::serverUnavailable;
}

} // namespace

// Gives back the last reply even when it is a failure, so callers must test isSuccess()
// themselves.
QCoro::Task<ResponseEntity> SyncUtil::_requestSync(API api, SyncRequest request, WriterSession session)
{
    auto self = shared_from_this();
    // Repeating a get changes nothing on the service. Other methods must opt in, because a lost
    // reply does not tell whether the first attempt was carried out.
    const bool retryable = request.retryTransientNetwork || api.method == QLatin1String("get");
    for (int attempt = 1;; ++attempt) {
        session.check();
        // Built anew for each attempt, since the previous one was moved into the call.
        HttpRequest http{session};
        http.data = request.data;
        http.queryParameters = request.queryParameters;
        http.cancelToken = self->m_syncCancelToken;
        QCoro::Task<ResponseEntity> sending = Http::instance().request(api, std::move(http));
        ResponseEntity reply = co_await sending;
        // A reply that came back after an account switch belongs to nobody.
        session.check();
        // publishEvent classifies errors from these two, so the latest request decides how a
        // failure is worded.
        self->m_lastHttpFailureKind = reply.failureKind;
        self->m_lastHttpStatus = reply.status;
        if (!retryable || !syncRequestIsTransient(reply.failureKind) || attempt >= kSyncRequestAttempts)
            co_return reply;

        const int nextAttempt = attempt + 1;
        const qint64 delayMs = syncRequestRetryDelayMs(nextAttempt);
        LogUtil::w(QStringLiteral("云同步请求准备重试 trigger=") + enumName(self->m_activeTrigger) + QStringLiteral(", url=") +
                   api.url + QStringLiteral(", method=") + api.method + QStringLiteral(", nextAttempt=") +
                   QString::number(nextAttempt) + QLatin1Char('/') + QString::number(kSyncRequestAttempts) +
                   QStringLiteral(", delayMs=") + QString::number(delayMs) + QStringLiteral(", failureKind=") +
                   httpFailureKindName(reply.failureKind) + QStringLiteral(", status=") + QString::number(reply.status) +
                   QStringLiteral(", message=") + reply.message);
        QCoro::Task<> pausing = core::Scheduler::instance().delay(delayMs);
        co_await pausing;
    }
}

// An empty optional means the editors were saved; otherwise it holds the failure text. A session
// change is passed on as an exception, so callers do not mistake it for a failed save.
QCoro::Task<std::optional<QString>> SyncUtil::flushEditorsForSync(WriterSession session)
{
    auto self = shared_from_this();
    std::optional<QString> failure;
    try {
        QCoro::Task<void> flushing = self->_flushCurrentEditorData();
        co_await flushing;
    } catch (const WriterDatabaseSessionChangedException &) {
        throw;
    } catch (...) {
        failure = core::describeException(std::current_exception());
    }
    session.check();
    co_return failure;
}

// True only when the change was applied and committed. A failed flush, a refusal by shouldApply
// and a transaction that did not commit all give false.
QCoro::Task<bool> SyncUtil::_runPullTransaction(PullApply apply, SyncDeletedIds deletedIds, PullShouldApply shouldApply,
                                                WriterSession session)
{
    auto self = shared_from_this();

    // Nothing typed may be overwritten by what the cloud sends.
    QCoro::Task<std::optional<QString>> flushing = self->flushEditorsForSync(session);
    const std::optional<QString> flushFailure = co_await flushing;
    if (flushFailure) {
        self->m_localDataSaved = false;
        LogUtil::e(QStringLiteral("应用云端变更前保存本机内容失败: ") + *flushFailure, *flushFailure);
        self->_fireEvent(SyncStateUpdateEvent(QString::fromUtf8(kPullFlushFailed), SyncStatus::error), session);
        co_return false;
    }

    const std::shared_ptr<SyncRunSteps> steps = self->m_runSteps;
    bool applied = false;
    SyncIdentityRepairResult replacements;
    // Captures by reference, which holds because this coroutine's frame keeps the locals until the
    // transaction has been awaited.
    auto body = [&](WriterTransaction transaction) -> QCoro::Task<void> {
        if (shouldApply) {
            QCoro::Task<bool> asking = shouldApply(transaction);
            const bool wanted = co_await asking;
            if (!wanted) co_return; // commits empty
        }
        // Comes before apply and shares its transaction, so the kept copies and the cloud's change
        // are committed together or not at all.
        QCoro::Task<SyncIdentityRepairResult> preserving = steps->preserveDeletions(transaction, deletedIds);
        replacements = co_await preserving;
        QCoro::Task<void> applying = apply(transaction);
        co_await applying;
        applied = true;
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = session});
    const bool committed = co_await running;
    // A transaction of an ended session did not commit: the run stops without a word.
    session.check();
    if (!committed) co_return false;

    // Published after the commit, so that views do not switch to ids that a rollback would take
    // away.
    if (!replacements.isEmpty()) {
        QCoro::Task<void> publishing = self->_publishPreservedCopies(replacements, session);
        co_await publishing;
    }
    co_return applied;
}

QCoro::Task<void> SyncUtil::_publishPreservedCopies(SyncIdentityRepairResult replacements, WriterSession session)
{
    auto self = shared_from_this();
    QCoro::Task<void> publishing = self->_publishIdentityRepair(replacements, session);
    co_await publishing;
    // Many pages can keep copies in one run; the flag, cleared in _performSync, limits the toast
    // to one per run.
    if (!self->m_preservedCopyNoticeShown) {
        self->m_preservedCopyNoticeShown = true;
        self->showToast(QString::fromUtf8(kPreservedCopyToast));
    }
}

bool SyncUtil::_isContentVersionConflict(const ResponseEntity &reply, const QString &dataType)
{
    if (reply.status != 409 || !reply.data.is_object()) return false;
    const auto type = reply.data.find("conflictType");
    const auto kind = reply.data.find("dataType");
    if (type == reply.data.end() || kind == reply.data.end()) return false;
    // get<std::string>() throws on other JSON types, so both fields are tested first.
    if (!type->is_string() || !kind->is_string()) return false;
    return type->get<std::string>() == "content_version" && QString::fromStdString(kind->get<std::string>()) == dataType;
}

// Has no limit of its own on content retries: pass is handed the count and must return failed when
// it has had enough. Two conflicts in a row call it with 0, 1 and 2.
QCoro::Task<bool> SyncUtil::_pushWithContentVersionRetries(PushPass pass, ContentVersionPull pull)
{
    int contentRetries = 0;
    for (;;) {
        QCoro::Task<PushPassOutcome> passing = pass(contentRetries);
        const PushPassOutcome outcome = co_await passing;
        switch (outcome) {
        case PushPassOutcome::succeeded: co_return true;
        case PushPassOutcome::failed: co_return false;
        case PushPassOutcome::identityRepaired:
            // The id repair counts its own rounds per data type and gives up after three.
            contentRetries = 0;
            continue;
        case PushPassOutcome::contentVersionConflict: {
            // The service holds a newer text: take it (as a conflict copy where the
            // author changed it too), then send what is still dirty.
            QCoro::Task<bool> pulling = pull();
            const bool pulled = co_await pulling;
            if (!pulled) co_return false;
            ++contentRetries;
            continue;
        }
        }
        co_return false;
    }
}
