// The check itself and the following of the task on the service: start (quote,
// confirmation, submission), the acceptance of task replies, the task query with the
// result download, the 2 s poll, the release of a task the service no longer has, and
// the cancellation of a queued task.

#include "data/correction/correction_session.h"

#include "core/async.h"
#include "data/correction/correction_edits.h"
#include "utils/log_util.h"

#include <QUuid>

namespace {

// Shared by invalidCorrectionTask() and adoptRefusalTask(), so a task rejected on either path
// reads the same to the author.
const char *const kCorrectionInvalidTask = "任务响应不匹配，请重新查询";

// After one of these codes start() forgets the pending record, as there is no task to look for.
// Any other code keeps the record, and the next query settles it by request id.
bool isDefinitiveSubmitRefusal(const QString &code)
{
    static const QStringList codes = {
        QStringLiteral("QUOTE_EXPIRED"),    QStringLiteral("QUOTE_CHANGED"),     QStringLiteral("QUOTE_USED"),
        QStringLiteral("TIER_UNAVAILABLE"), QStringLiteral("QUEUE_FULL"),        QStringLiteral("INSUFFICIENT_GOLD"),
        QStringLiteral("REQUEST_CONFLICT"), QStringLiteral("INVALID_REQUEST"),   QStringLiteral("TEXT_TOO_LONG"),
        QStringLiteral("INVALID_UNICODE")};
    return codes.contains(code);
}

CorrectionApiError invalidCorrectionTask()
{
    return CorrectionApiError(QStringLiteral("INVALID_TASK"), QString::fromUtf8(kCorrectionInvalidTask));
}

// The service's refusal inside a failure; any other failure is logged under `what`.
std::optional<CorrectionApiError> correctionRefusalOf(std::exception_ptr failure, const QString &what)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CorrectionApiError &error) {
        return error;
    } catch (...) {
        LogUtil::w(what + QStringLiteral("：") + core::describeException(failure));
    }
    return std::nullopt;
}

} // namespace

// The view number catches what the other checks miss: hiding and reattaching the same chapter
// while the quote dialog is open leaves visibility and text equal, but moves the number by two.
bool CorrectionSession::stillChecking(qint64 epoch, qint64 viewNumber, const QString &text) const
{
    return _current(epoch) && m_visible && m_viewNumber == viewNumber && m_text == text;
}

// Goes through the phases quoting, confirming and submitting, and rechecks after each wait that
// the answer still concerns the shown text. Every exit after the epoch is raised runs
// finishStart(), which clears the phase and resumes the query.
QCoro::Task<> CorrectionSession::start(QString bookId, QString chapterId, QString text)
{
    auto self = shared_from_this();
    // _account() comes first because it may clear the memory that canStart() judges.
    if (!_account() || !canStart() || chapterId != m_chapterId || bookId != m_bookId) co_return;
    if (!CorrectionEdits::isWellFormed(text)) {
        m_message = QStringLiteral("正文包含无效字符，请检查后重试");
        notify();
        co_return;
    }
    // A copy, because a catalogue reload during the waits below would replace the list this tier
    // lives in.
    const CorrectionTierEntity tier = *selectedTier();
    const qint64 count = CorrectionEdits::codePoints(text);
    // The limit itself is allowed: with maxChars 10000, 10000 code points pass and 10001 are
    // refused before any quote is requested.
    if (count > tier.maxChars) {
        m_message = correctionTextLimitMessage(count, tier.maxChars, tier.name);
        notify();
        co_return;
    }
    // Identifies the text from here on: the quote must echo it, and the record keeps it to match
    // later task replies and the downloaded result.
    const QString hash = CorrectionEdits::hash(text);
    // Raised only after the local checks, so a refused start leaves a running query or poll
    // undisturbed.
    const qint64 epoch = ++m_epoch;
    // An older query or cancel in flight is dropped by the new epoch; its flags with it.
    m_refreshing = false;
    m_cancelling = false;
    m_pollTimer.cancel();
    const qint64 viewNumber = m_viewNumber;
    m_phase = QStringLiteral("quoting");
    m_message.clear();
    notify();
    // Tells a failed local save, where nothing was sent, from a failure after which the service
    // may hold the task.
    bool stored = false;
    // The handling below has to await, and co_await is not allowed inside a catch block, so the
    // exception is carried out of it.
    std::exception_ptr failure;
    try {
        QCoro::Task<CorrectionQuoteEntity> quoting = m_deps.api->quote(tier.tierId, text);
        const CorrectionQuoteEntity quote = co_await std::move(quoting);
        if (!stillChecking(epoch, viewNumber, text)) {
            QCoro::Task<> ending = finishStart(epoch);
            co_await std::move(ending);
            co_return;
        }
        // A negative price would pass as free and skip the author's confirmation.
        if (quote.originalHash != hash || quote.tierId != tier.tierId || quote.actualChars != count || quote.gold < 0)
            throw CorrectionApiError(QStringLiteral("INVALID_QUOTE"), QStringLiteral("报价与正文不匹配，请重试"));
        m_phase = QStringLiteral("confirming");
        notify();
        bool confirmed = true;
        if (quote.gold > 0) {
            // Nobody to ask (no editor page installed its dialog): a priced check is
            // never submitted unasked, as when the author declines.
            if (!m_confirmQuote) {
                confirmed = false;
            } else {
                QCoro::Task<bool> asking = m_confirmQuote(quote);
                confirmed = co_await std::move(asking);
            }
        }
        // The dialog can stay open for long; an edit, a hidden panel or an account change
        // meanwhile counts as a refusal, and nothing is submitted.
        if (!confirmed || !stillChecking(epoch, viewNumber, text)) {
            QCoro::Task<> ending = finishStart(epoch);
            co_await std::move(ending);
            co_return;
        }
        // The quote is already expired at the very millisecond of expiresAt.
        if (core::Clock::instance().nowMs() >= quote.expiresAt) {
            m_message = QStringLiteral("报价已过期，请重新开始检查");
            QCoro::Task<> ending = finishStart(epoch);
            co_await std::move(ending);
            co_return;
        }
        auto record = std::make_shared<CorrectionPendingEntity>();
        record->userId = *m_userId;
        // Created on this side, so the submission can be looked up even if its answer never
        // arrives. taskId stays empty until _accept() learns it.
        record->clientRequestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        record->quoteId = quote.quoteId;
        record->bookId = bookId;
        record->chapterId = chapterId;
        record->originalHash = hash;
        // Installed before the save, so a text change or cancel during the waits already marks
        // this record. The previous task's suggestions and result go with it, as they must not be
        // taken for the new one's.
        m_pending = record;
        m_task.reset();
        m_edits.clear();
        m_resultText.reset();
        m_resultTaskId.reset();
        m_stale = m_textUpdated = false;
        m_cancelTaskId.reset();
        m_missingSinceMs.reset();
        m_phase = QStringLiteral("submitting");
        notify();
        // Must be finished before the submission: if the application ends in between or the answer
        // is lost, the stored request id still leads to the task.
        QCoro::Task<> saving = m_deps.store->save(*record);
        co_await std::move(saving);
        stored = true;
        // Weaker than stillChecking() on purpose: from here a hidden panel or changed text does
        // not drop the submission but sets cancelRequested, which finishStart() acts on.
        if (!_current(epoch)) {
            QCoro::Task<> ending = finishStart(epoch);
            co_await std::move(ending);
            co_return;
        }
        CorrectionSubmitBody body{record->clientRequestId, quote.quoteId, tier.tierId, text, bookId, chapterId};
        QCoro::Task<CorrectionTaskEntity> submitting = m_deps.api->submit(std::move(body));
        const CorrectionTaskEntity reply = co_await std::move(submitting);
        if (_current(epoch)) {
            QCoro::Task<> accepting = _accept(reply);
            co_await std::move(accepting);
        }
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure && _current(epoch)) {
        const std::optional<CorrectionApiError> refusal =
            correctionRefusalOf(failure, QStringLiteral("纠错检查提交失败"));
        // A submission whose answer was lost on the way may have reached the service: it is
        // unconfirmed, not refused.
        const bool unconfirmed = refusal && refusal->transport && m_phase == QLatin1String("submitting") && stored;
        if (refusal && !unconfirmed) {
            m_message = refusal->message;
            if (refusal->task) {
                // A refusal can name a task of the service; that one is followed in place of the
                // refused submission. The current record is passed along in case it does not fit.
                QCoro::Task<> adopting = adoptRefusalTask(*refusal->task, m_pending);
                co_await std::move(adopting);
            } else if (m_phase == QLatin1String("submitting") && isDefinitiveSubmitRefusal(refusal->code)) {
                // Memory is released first, so a failed write cannot keep the author from starting
                // again.
                m_pending.reset();
                m_task.reset();
                try {
                    QCoro::Task<> clearing = m_deps.store->save(std::nullopt);
                    co_await std::move(clearing);
                } catch (...) {
                    LogUtil::w(QStringLiteral("纠错任务记录清除失败：")
                               + core::describeException(std::current_exception()));
                }
                if (refusal->code == QLatin1String("INSUFFICIENT_GOLD")) {
                    core::spawnDetached(refreshBalance(), QStringLiteral("CorrectionSession.refreshBalance"));
                } else if (refusal->code == QLatin1String("TEXT_TOO_LONG")) {
                    // Quiet, so that a failing reload does not replace the refusal's message.
                    QCoro::Task<> reloading = refreshCatalog(true);
                    co_await std::move(reloading);
                }
            }
        } else if (m_phase == QLatin1String("submitting") && !stored) {
            // The save itself failed, so submit() was not reached and no task can exist for this
            // record.
            m_pending.reset();
            m_task.reset();
            m_message = QStringLiteral("本地任务记录保存失败，请重试");
        } else {
            // A stored record stays; the next query finds the task by its request id.
            m_message = QStringLiteral("请求尚未确认，请查询任务状态后再试");
        }
    }
    // Runs after success and failure alike; without it the phase would stay set and isWorking()
    // would block further checks.
    QCoro::Task<> ending = finishStart(epoch);
    co_await std::move(ending);
}

// Builds the record from the task's own fields, so the identity checks in _accept() hold by
// construction; an empty task id or an unknown status can still fail. The quote id stays empty, as
// this task was not created from the current quote.
QCoro::Task<> CorrectionSession::adoptRefusalTask(CorrectionTaskEntity task,
                                                  std::shared_ptr<CorrectionPendingEntity> before)
{
    auto self = shared_from_this();
    auto record = std::make_shared<CorrectionPendingEntity>();
    record->userId = *m_userId;
    record->clientRequestId = task.clientRequestId;
    record->taskId = task.taskId;
    record->chapterId = task.chapterId;
    record->bookId = task.bookId;
    record->originalHash = task.originalHash;
    m_pending = record;
    bool mismatched = false;
    try {
        QCoro::Task<> accepting = _accept(task);
        co_await std::move(accepting);
    } catch (const CorrectionApiError &error) {
        mismatched = error.code == QLatin1String("INVALID_TASK");
        if (!mismatched) LogUtil::w(QStringLiteral("纠错任务采用失败：") + error.message);
    } catch (...) {
        // The record could not be written; the refusal's message stays and the next query
        // looks again.
        LogUtil::w(QStringLiteral("纠错任务采用失败：") + core::describeException(std::current_exception()));
    }
    if (!mismatched) co_return;
    // The task does not fit: keep what was stored before the submission, in memory as
    // on disk, and let the next query settle it.
    m_message = QString::fromUtf8(kCorrectionInvalidTask);
    // The comparison leaves a record alone that something else installed during the wait.
    if (m_pending == record) m_pending = before;
}

// Clears the phase before anything else, because refresh() returns at once and cancel() postpones
// its work while the phase is "submitting".
QCoro::Task<> CorrectionSession::finishStart(qint64 epoch)
{
    auto self = shared_from_this();
    if (!_current(epoch)) co_return;
    m_phase.clear();
    notify();
    // Picks up a cancel asked for during the submission, by hiding the panel or by changing the
    // text.
    if (m_pending && m_pending->cancelRequested) {
        QCoro::Task<> cancelling = cancel();
        co_await std::move(cancelling);
    }
    if (m_visible && m_pending) {
        QCoro::Task<> querying = refresh();
        co_await std::move(querying);
    }
}

// The one place where a service reply becomes m_task. Throws INVALID_TASK before changing anything
// if the reply does not match the pending record, so callers can keep what they had.
QCoro::Task<> CorrectionSession::_accept(CorrectionTaskEntity task)
{
    auto self = shared_from_this();
    if (!m_pending || task.taskId.isEmpty() || task.clientRequestId != m_pending->clientRequestId
        || task.chapterId != m_pending->chapterId || task.bookId != m_pending->bookId
        || task.originalHash != m_pending->originalHash || !CorrectionTaskEntity::isKnownStatus(task.status))
        throw invalidCorrectionTask();
    m_missingSinceMs.reset();
    // A valid reply settles earlier query or cancel warnings, but a message that came from
    // elsewhere stays.
    if (m_taskMessage && m_message == *m_taskMessage) m_message.clear();
    m_taskMessage.reset();
    if (m_task && m_task->taskId == task.taskId) {
        // Statuses never go back.
        if (m_task->isTerminal()) co_return;
        // Replies can overtake each other: a "queued" answer arriving after "running" was seen is
        // dropped, or the task would look cancellable again.
        if (task.hasStatus(CorrectionTaskEntity::kQueued) && m_task->hasStatus(CorrectionTaskEntity::kRunning))
            co_return;
    }
    // A new task or a new accounting status triggers the reloads below; an ordinary poll with the
    // same status does not.
    const bool changed = !m_task || m_task->taskId != task.taskId || m_task->accountingStatus != task.accountingStatus;
    const qint64 epoch = m_epoch;
    // Held locally because m_pending may be replaced during the save; the comparison afterwards
    // detects that.
    const std::shared_ptr<CorrectionPendingEntity> record = m_pending;
    record->taskId = task.taskId;
    m_task = task;
    // A started or finished task can no longer be cancelled, so the wish is dropped rather than
    // repeated on each query.
    if (task.isTerminal() || task.hasStatus(CorrectionTaskEntity::kRunning)) record->cancelRequested = false;
    QCoro::Task<> saving = m_deps.store->save(*record);
    co_await std::move(saving);
    if (changed && _current(epoch) && m_pending == record) {
        // A charge or a refund moved the balance and the free quota.
        core::spawnDetached(refreshBalance(), QStringLiteral("CorrectionSession.refreshBalance"));
        QCoro::Task<> reloading = refreshCatalog(true);
        co_await std::move(reloading);
    }
}

void CorrectionSession::setTaskMessage(const QString &text)
{
    m_taskMessage = text;
    m_message = text;
}

// Asks for the task once, takes over the reply, sends a waiting cancel, loads a finished result
// and arms the next poll. m_refreshing admits one query at a time.
QCoro::Task<> CorrectionSession::refresh(bool allowHidden)
{
    auto self = shared_from_this();
    // While submitting, the service may not know the request yet, and the submission's own answer
    // is still to come. allowHidden lets cancel() look up a task after the panel has closed.
    if (m_refreshing || (!m_visible && !allowHidden) || !m_pending || m_phase == QLatin1String("submitting"))
        co_return;
    const qint64 epoch = m_epoch;
    const std::shared_ptr<CorrectionPendingEntity> record = m_pending;
    auto same = [this, epoch, record] { return _current(epoch) && m_pending == record; };
    m_refreshing = true;
    m_pollTimer.cancel();
    std::exception_ptr failure;
    try {
        // Without a task id the submission is still unconfirmed and is looked up by the ids
        // created before it was sent.
        QCoro::Task<CorrectionTaskEntity> asking = record->taskId.isEmpty()
                                                       ? m_deps.api->byRequest(record->clientRequestId, record->quoteId)
                                                       : m_deps.api->task(record->taskId);
        const CorrectionTaskEntity reply = co_await std::move(asking);
        if (same()) {
            QCoro::Task<> accepting = _accept(reply);
            co_await std::move(accepting);
        }
        if (same()) {
            // The text changed behind a task whose result is not loaded yet.
            if (belongsToChapter() && !m_resultText && hashOfText() != record->originalHash) {
                // Only a queued task is cancelled for this; a running one goes on, and its result
                // will not be loaded for the changed text.
                m_stale = true;
                if (m_task && m_task->hasStatus(CorrectionTaskEntity::kQueued)) record->cancelRequested = true;
            }
            if (record->cancelRequested && m_task && m_task->hasStatus(CorrectionTaskEntity::kQueued)) {
                QCoro::Task<> cancelling = cancel();
                co_await std::move(cancelling);
            }
            // Accepting and cancelling both wait, so the record may have been released or replaced
            // by now.
            if (_current(epoch) && m_pending == record) {
                QCoro::Task<> loading = loadResult(epoch, record);
                co_await std::move(loading);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const std::optional<CorrectionApiError> refusal =
            correctionRefusalOf(failure, QStringLiteral("纠错任务查询失败"));
        // A refusal may mean that the task is gone, which _releaseExpired() decides; otherwise it
        // becomes a message and polling goes on.
        if (refusal) {
            if (same()) {
                QCoro::Task<bool> releasing = _releaseExpired(*refusal, record, epoch);
                const bool released = co_await std::move(releasing);
                if (!released && same()) {
                    if (refusal->code == QLatin1String("TASK_NOT_FOUND") && record->taskId.isEmpty())
                        setTaskMessage(QStringLiteral("提交状态待确认，正在重试。"));
                    else
                        setTaskMessage(refusal->message);
                }
            }
        } else if (_current(epoch)) {
            // Failures other than a service refusal end here. The record stays, so the author can
            // query again.
            setTaskMessage(QStringLiteral("结果暂未获取，请刷新重试"));
            m_edits.clear();
        }
    }
    // After an epoch change the flag belongs to newer work: start() and clearMemory() have already
    // reset it, and clearing it here could let two queries run at once.
    if (_current(epoch)) {
        m_refreshing = false;
        notify();
        _poll();
    }
}

// Downloads suggestions only for a succeeded task whose chapter is shown with the very text that
// was submitted. A bad result raises, and refresh() turns that into a message.
QCoro::Task<> CorrectionSession::loadResult(qint64 epoch, std::shared_ptr<CorrectionPendingEntity> record)
{
    auto self = shared_from_this();
    if (!m_visible || !belongsToChapter() || m_stale || !m_task
        || !m_task->hasStatus(CorrectionTaskEntity::kSucceeded))
        co_return;
    const QString taskId = m_task->taskId;
    // This result is already loaded; downloading again would bring back suggestions the author has
    // ignored or applied.
    if (m_resultTaskId == taskId && m_resultText == m_text) co_return;
    if (hashOfText() != record->originalHash) {
        m_stale = true;
        co_return;
    }
    const QString checked = m_text;
    const qint64 viewNumber = m_viewNumber;
    QCoro::Task<CorrectionResultEntity> downloading = m_deps.api->result(taskId);
    const CorrectionResultEntity result = co_await std::move(downloading);
    // The download took time: the suggestions are dropped unless the same view still shows the
    // same text.
    if (!_current(epoch) || !m_visible || m_viewNumber != viewNumber || m_text != checked || !belongsToChapter()
        || m_stale)
        co_return;
    // The offsets are applied to a QString, so they have to count UTF-16 units; the ids and the
    // hash prove that the result belongs to this task and text.
    if (result.offsetEncoding != QLatin1String("UTF16") || result.taskId != record->taskId
        || result.chapterId != record->chapterId || result.originalHash != record->originalHash)
        throw CorrectionFormatError(QStringLiteral("结果所属正文不匹配"));
    // validate() raises before anything is assigned, so a list with a misfit edit leaves the
    // result unset and resultValid() false.
    m_edits = CorrectionEdits::validate(checked, result.edits);
    m_resultText = checked;
    m_resultTaskId = result.taskId;
}

// Arms a single shot, not a repeating timer: each refresh() calls back here when done, so the 2000
// ms run from the end of one query to the start of the next. A terminal task ends the chain.
void CorrectionSession::_poll()
{
    m_pollTimer.cancel();
    if (!m_visible || !m_pending || (m_task && m_task->isTerminal())) return;
    // Weak, because the session owns the timer; a strong pointer in the callback would keep both
    // alive.
    std::weak_ptr<CorrectionSession> weak = weak_from_this();
    m_pollTimer = core::Scheduler::instance().after(kPollIntervalMs, [weak] {
        if (auto session = weak.lock())
            core::spawnDetached(session->refresh(), QStringLiteral("CorrectionSession.poll"));
    });
}

// Decides whether an error means the task is gone, and if so forgets it in memory and on disk.
// Returns true also when the record or account has changed meanwhile, so that the caller adds no
// message of its own.
QCoro::Task<bool> CorrectionSession::_releaseExpired(CorrectionApiError error,
                                                     std::shared_ptr<CorrectionPendingEntity> record, qint64 epoch)
{
    auto self = shared_from_this();
    if (!_current(epoch) || m_pending != record) co_return true;
    const bool notFound = error.code == QLatin1String("TASK_NOT_FOUND");
    // "Not found" is final only for a task id the service once gave out. With just a quote id it
    // is not, and the record is kept until another code settles it.
    const bool expired = error.code == QLatin1String("RESULT_EXPIRED") || error.code == QLatin1String("REQUEST_EXPIRED")
                         || (notFound && !record->taskId.isEmpty());
    if (notFound && record->taskId.isEmpty() && record->quoteId.isEmpty()) {
        // The service may not have registered the submission yet: give it its window.
        const qint64 now = core::Clock::instance().monotonicMs();
        // The window runs from the first miss and is measured on the monotonic clock, so changing
        // the system time cannot shorten it. With retryForSeconds 30 and a first miss at 10000 ms,
        // a miss at 39999 keeps the record and one at 40000 releases it.
        if (!m_missingSinceMs) m_missingSinceMs = now;
        const qint64 windowSeconds =
            error.retryForSeconds < 1 ? CorrectionApiError::kDefaultRetrySeconds : error.retryForSeconds;
        if (now - *m_missingSinceMs < windowSeconds * 1000) co_return false;
    } else if (!expired) {
        co_return false;
    }
    m_pollTimer.cancel();
    // Everything tied to the task goes together; a leftover result or cancel id could otherwise be
    // matched with a later task.
    m_pending.reset();
    m_task.reset();
    m_edits.clear();
    m_resultText.reset();
    m_resultTaskId.reset();
    m_missingSinceMs.reset();
    m_cancelTaskId.reset();
    m_stale = m_textUpdated = false;
    setTaskMessage(error.code == QLatin1String("RESULT_EXPIRED") ? QStringLiteral("结果已过期，请重新检查")
                                                                  : QStringLiteral("任务记录已失效，请重新检查"));
    try {
        QCoro::Task<> clearing = m_deps.store->save(std::nullopt);
        co_await std::move(clearing);
    } catch (...) {
        LogUtil::w(QStringLiteral("纠错任务记录清除失败：") + core::describeException(std::current_exception()));
    }
    // Read again because the points may have changed with the end of the task.
    if (_current(epoch)) core::spawnDetached(refreshBalance(), QStringLiteral("CorrectionSession.refreshBalance"));
    co_return true;
}

// Records the wish first, then sends it once the task id is known. Whether the task really stopped
// is learned from the reply, which goes through _accept() like any other.
QCoro::Task<> CorrectionSession::cancel(bool force)
{
    auto self = shared_from_this();
    if (!m_pending || !canCancel()) co_return;
    const qint64 epoch = m_epoch;
    const std::shared_ptr<CorrectionPendingEntity> record = m_pending;
    auto same = [this, epoch, record] { return _current(epoch) && m_pending == record; };
    // Kept in the record, so finishStart() and refresh() can carry out the cancel later when it
    // cannot be sent now.
    record->cancelRequested = true;
    try {
        QCoro::Task<> saving = m_deps.store->save(*record);
        co_await std::move(saving);
    } catch (...) {
        // A failed save does not stop the cancel; the flag in memory is enough to go on.
        if (_current(epoch)) setTaskMessage(QStringLiteral("取消状态待确认，请稍候"));
    }
    if (!same()) co_return;
    notify();
    if (record->taskId.isEmpty()) {
        // Unconfirmed: the query finds the task and cancels a queued one from there; while
        // submitting, the end of the start calls cancel again.
        if (m_phase != QLatin1String("submitting")) {
            // Hidden queries are allowed because hide() has already cleared m_visible when it
            // cancels. If refresh() finds the task queued, it calls cancel() again, this time with
            // a task id.
            QCoro::Task<> querying = refresh(true);
            co_await std::move(querying);
        }
        co_return;
    }
    // One request per task: refresh() comes here on every poll while the wish stands, and without
    // this check would send it each time. force, or a new attach() that resets m_cancelTaskId,
    // permits another.
    if (m_cancelling || (!force && m_cancelTaskId == record->taskId)) co_return;
    m_cancelling = true;
    m_cancelTaskId = record->taskId;
    std::exception_ptr failure;
    try {
        QCoro::Task<CorrectionTaskEntity> asking = m_deps.api->cancel(record->taskId);
        const CorrectionTaskEntity reply = co_await std::move(asking);
        if (same()) {
            QCoro::Task<> accepting = _accept(reply);
            co_await std::move(accepting);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && _current(epoch)) {
        const std::optional<CorrectionApiError> refusal =
            correctionRefusalOf(failure, QStringLiteral("纠错任务取消失败"));
        // If the service no longer has the task, the release has set its own message, which the
        // "unconfirmed" one must not replace.
        bool released = false;
        if (refusal) {
            QCoro::Task<bool> releasing = _releaseExpired(*refusal, record, epoch);
            released = co_await std::move(releasing);
        }
        if (!released && _current(epoch)) setTaskMessage(QStringLiteral("取消状态待确认，请刷新重试"));
    }
    // As in refresh(), the flag is left alone once the epoch has moved. Polling resumes so that an
    // unconfirmed cancel is settled by the next query.
    if (_current(epoch)) {
        m_cancelling = false;
        notify();
        _poll();
    }
}
