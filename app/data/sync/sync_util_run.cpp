// The sync run: its triggers and refusals, the run's steps in order, the push table,
// and the publishing of every event of a run.

#include "data/sync/sync_util.h"

#include "core/async.h"
#include "core/json/json.h"
#include "data/http/api.h"
#include "data/http/cancel_token.h"
#include "data/local/local_data_progress.h"
#include "data/local/mapper/tb_sync.h"
#include "data/local/writer_db.h"
#include "data/sync/sync_enums.h"
#include "data/sync/sync_feedback_policy.h"
#include "data/sync/sync_push_groups_books.h"
#include "data/sync/sync_request.h"
#include "data/sync/sync_run_steps.h"
#include "entity/http/response_entity.h"
#include "event/app_events.h"
#include "utils/device_util.h"
#include "utils/log_util.h"

#include <cmath>
#include <limits>

namespace {

// Runs one cloud sync at a time for the signed-in account. doSync decides whether a run may start,
// claims m_isSyncing and hands over to _performSync, which saves the editors, checks the device,
// pulls, pushes, pulls again and refreshes the dirty indicator. Progress and errors leave through
// publishEvent, which drops them once the engine is closed or the session has ended, and words
// errors from the last HTTP result. finishRun speaks only for runs whose pulls and pushes
// succeeded.
QString syncRunFlag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The integer of a reply's data; none for anything else (a text, a fraction, a number
// out of range).
std::optional<qint64> syncRunIntegerData(const core::Json &data)
{
    // Tested before is_number_integer(), which is true for unsigned numbers too. Without this
    // branch 9223372036854775808, one above the largest qint64, would wrap to a negative number
    // instead of giving none.
    if (data.is_number_unsigned()) {
        const auto value = data.get<quint64>();
        if (value > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(value);
    }
    if (data.is_number_integer()) return data.get<qint64>();
    return std::nullopt;
}

SyncStateUpdateEvent syncRunProgressEvent(const QString &message, SyncStatus status, qint64 current, qint64 total,
                                          std::optional<QString> stage = std::nullopt,
                                          std::optional<bool> isFullPull = std::nullopt)
{
    SyncStateUpdateDetails more;
    more.syncProgressCurrent = current;
    more.syncProgressTotal = total;
    // A stage or isFullPull that the caller leaves out stays unset instead of turning into an
    // empty text or false.
    more.syncProgressStage = std::move(stage);
    more.isFullPull = isFullPull;
    return SyncStateUpdateEvent(message, status, more);
}

SyncStateUpdateEvent syncRunError(const QString &message)
{
    return SyncStateUpdateEvent(message, SyncStatus::error);
}

// The failure text of rows a run had to leave behind, and its mention in the text of a
// run that failed for another reason.
QString skippedRowsFailure(int count)
{
    return QStringLiteral("有 %1 条内容未能上传，已保留在本机，其余内容已同步").arg(count);
}
QString skippedRowsMention(int count)
{
    return QStringLiteral("；另有 %1 条内容未能上传，已保留在本机").arg(count);
}

// "备忘录、角色": each thing a run left out, once, in the order met.
QString runGapsNames(const QList<SyncRunGap> &gaps)
{
    // Gaps without a name are left out, so a run that met only such gaps gives an empty text,
    // which finishRun treats as no gaps.
    QStringList names;
    for (const SyncRunGap &gap : gaps)
        if (!gap.what.isEmpty() && !names.contains(gap.what)) names << gap.what;
    return names.join(QStringLiteral("、"));
}

} // namespace

// ---- doSync -------------------------------------------------------------------------------

QCoro::Task<void> SyncUtil::doSync(SyncTriggerSource trigger)
{
    auto self = shared_from_this();
    // A copy of the shared pointer, so the account object stays alive and the same across the
    // waits below.
    const std::shared_ptr<SyncEngineNeighbours> account = self->m_neighbours;
    if (self->m_closed) co_return;
    if (self->m_isClearingFragments || LocalDataProgress::busy() || account->isGuestMergeRunning()) co_return;

    // Background runs stay quiet: they skip the restoring of guest data, the login prompt and the
    // toast about gaps.
    const bool background = trigger == SyncTriggerSource::automatic || trigger == SyncTriggerSource::login;
    if (account->isLogin() && !background && (account->guestMigrationError() || account->guestMigrationWarning())) {
        // Taken before the wait. Signing out and in again could leave isLogin() true, and only the
        // changed generation shows that it is another session.
        const qint64 generation = account->sessionGeneration();
        try {
            QCoro::Task<void> restoring = account->restorePendingGuestData();
            co_await restoring;
        } catch (...) {
            // The account keeps the outcome in its notices; the sync goes on as they allow.
            LogUtil::w(QStringLiteral("恢复游客数据未完成: ") + core::describeException(std::current_exception()));
        }
        if (self->m_closed || account->sessionGeneration() != generation || !account->isLogin()) co_return;
        if (account->wantsGuestMigrationFeedback()) {
            account->showGuestMigrationFeedback();
        } else {
            // The error wins over the warning when both are set. The addition about going on
            // appears only if the account may sync, as the check below would otherwise end the
            // call.
            std::optional<QString> notice = account->guestMigrationError();
            if (!notice) notice = account->guestMigrationWarning();
            if (notice) {
                const QString more = account->canSyncAccountData() ? QStringLiteral("；继续同步账号已有数据") : QString();
                self->showToast(*notice + more);
            }
        }
    }

    if (!account->isLogin()) {
        if (background) {
            LogUtil::i(QStringLiteral("忽略未登录状态下的后台云同步 trigger=") + enumName(trigger));
        } else {
            self->showLoginPrompt();
        }
        co_return;
    }
    if (!account->canSyncAccountData()) co_return;
    // The clearing flag is tested a second time because restoring guest data may have waited since
    // the first test. No wait may come between this test and the line that sets m_isSyncing, or
    // two runs could both pass.
    if (self->m_isSyncing || self->m_isClearingFragments) {
        LogUtil::d(QStringLiteral("忽略重复云同步 trigger=") + enumName(trigger) + QStringLiteral(", activeTrigger=") +
                   enumName(self->m_activeTrigger));
        co_return;
    }

    // Tested and set without a wait in between: the flag is the only guard.
    self->m_activeTrigger = trigger;
    self->m_isSyncing = true;
    const std::shared_ptr<CancelToken> token = CancelToken::create();
    // _requestSync reads the token from this member for each attempt, so cancelling it reaches the
    // requests of this run.
    self->m_syncCancelToken = token;
    LogUtil::i(QStringLiteral("云同步流程开始 trigger=") + enumName(trigger) + QStringLiteral(", dirty=") +
               syncRunFlag(self->m_isExistsDirty) + QStringLiteral(", conflict=") + syncRunFlag(self->m_isExistsConflict));

    // Captured once and used for both the run and its error event, so an error that arrives after
    // an account switch is dropped by publishEvent.
    const WriterSession runSession = WriterSession::capture();
    try {
        // A named local on purpose: a coroutine lambda reads its captures from the lambda object,
        // which must outlive the awaited task.
        auto body = [self](WriterSession session) -> QCoro::Task<void> {
            QCoro::Task<void> performing = self->_performSync(session);
            co_await performing;
        };
        QCoro::Task<void> running = WriterDB::inCurrentSession(body, runSession);
        co_await running;
    } catch (const WriterDatabaseSessionChangedException &) {
        LogUtil::i(QStringLiteral("账号会话已变更，已停止旧会话云同步"));
    } catch (...) {
        const QString error = core::describeException(std::current_exception());
        LogUtil::e(QStringLiteral("同步过程发生异常: ") + error, error);
        // Clears what an earlier request left behind; otherwise an exception after a failed
        // request would be worded as that HTTP failure.
        self->m_lastHttpFailureKind = HttpFailureKind::unknown;
        self->m_lastHttpStatus = -1;
        self->_fireEvent(syncRunError(QStringLiteral("同步发生异常，请稍后重试")), runSession);
    }

    LogUtil::i(QStringLiteral("云同步流程结束 trigger=") + enumName(trigger) + QStringLiteral(", hasError=") +
               syncRunFlag(self->m_hasError) + QStringLiteral(", errorKind=") + enumName(self->m_lastErrorKind) +
               QStringLiteral(", httpFailureKind=") + httpFailureKindName(self->m_lastHttpFailureKind) +
               QStringLiteral(", status=") + QString::number(self->m_lastHttpStatus) + QStringLiteral(", localDataSaved=") +
               syncRunFlag(self->m_localDataSaved));
    // Both catch blocks lead here. An early return anywhere between claiming the flag and this
    // line would leave it set, and later syncs would be refused as duplicates.
    self->m_isSyncing = false;
    // Compared first, so a token that someone else has put in the member meanwhile is not thrown
    // away.
    if (self->m_syncCancelToken == token) self->m_syncCancelToken.reset();
    // publishEvent stamps this on events fired outside a run as well, which then count as manual.
    self->m_activeTrigger = SyncTriggerSource::manual;
}

// ---- one run ------------------------------------------------------------------------------

QCoro::Task<void> SyncUtil::_performSync(WriterSession session)
{
    auto self = shared_from_this();
    const std::shared_ptr<SyncRunSteps> steps = self->m_runSteps;

    // 1. A fresh run.
    self->m_preservedCopyNoticeShown = false;
    self->m_progressTotal = 0;
    self->m_lastHttpFailureKind = HttpFailureKind::none;
    self->m_lastHttpStatus = -1;
    self->m_localDataSaved = false;
    self->m_skippedRows = 0;
    self->m_skippedRowKeys.clear();
    self->m_runGaps.clear();
    // The total is still unknown, so this start event carries 0 of 0; a second one follows after
    // the estimate with the real total and the kind of pull.
    self->_fireEvent(syncRunProgressEvent(QStringLiteral("同步开始"), SyncStatus::started, 0, 0,
                                          QStringLiteral("准备同步")),
                     session);

    // 2. What the editors hold goes to the database first, or nothing is sent.
    QCoro::Task<std::optional<QString>> flushing = self->flushEditorsForSync(session);
    const std::optional<QString> flushFailure = co_await flushing;
    if (flushFailure) {
        LogUtil::e(QStringLiteral("云同步前保存本地数据失败: ") + *flushFailure);
        self->_fireEvent(syncRunError(QStringLiteral("本地数据保存失败，请稍后重试")), session);
        co_return;
    }
    // From here on, error texts are chosen knowing that the local content is stored; the failed
    // flush above leaves the flag false.
    self->m_localDataSaved = true;

    // 3. The device check.
    SyncRequest deviceCheck;
    const DeviceUtil &device = DeviceUtil::instance();
    deviceCheck.data = core::Json::object();
    deviceCheck.data["deviceName"] = device.deviceName().toStdString();
    deviceCheck.data["deviceUuid"] = device.deviceUuid().toStdString();
    // Allows the retries of _requestSync whatever method the call uses.
    deviceCheck.retryTransientNetwork = true;
    QCoro::Task<ResponseEntity> checking = self->_requestSync(API::checkDevice(), deviceCheck, session);
    const ResponseEntity checked = co_await checking;
    if (!checked.isSuccess()) {
        self->_fireEvent(syncRunError(checked.message), session);
        co_return;
    }

    // 4. Kinds this database has never pulled.
    QCoro::Task<bool> bootstrapping = steps->bootstrapNewSyncFeatures(self, session);
    const bool bootstrapped = co_await bootstrapping;
    if (!bootstrapped) co_return;

    // 5. The service's sequence number.
    QCoro::Task<ResponseEntity> reading = self->_requestSync(API::getSyncState(), SyncRequest{}, session);
    const ResponseEntity state = co_await reading;
    // Text, fractions and numbers out of range count as no number, so a malformed reply cannot
    // steer the pull.
    const std::optional<qint64> serverUsn = state.isSuccess() ? syncRunIntegerData(state.data) : std::nullopt;
    if (!serverUsn) {
        // An accepted request without a number is a broken reply, not a success text.
        const QString message = state.isSuccess() ? QString::fromUtf8(kMalformedSyncReply) : state.message;
        self->_fireEvent(syncRunError(message), session);
        co_return;
    }

    // 6, 7. Ours, and what the run will move.
    QCoro::Task<qint64> finding = TBSync(session).findLastSyncUsn();
    const qint64 localUsn = co_await finding;
    // Local 0 with service 120 gives a full pull; local 118 gives a partial one. With local 120
    // the pull in step 8 is left out, but step 10 still asks for changes.
    const bool fullPull = localUsn == 0;
    QCoro::Task<qint64> estimating = self->_estimateSyncProgressTotal(localUsn, *serverUsn, fullPull, session);
    self->m_progressTotal = co_await estimating;
    const QString stage = fullPull ? QStringLiteral("加载云端数据") : QStringLiteral("云同步中");
    self->_fireEvent(syncRunProgressEvent(QStringLiteral("同步开始"), SyncStatus::started, 0, self->m_progressTotal,
                                          stage, fullPull),
                     session);

    // 8. Pull what the service has that we have not.
    bool ok = true;
    // From here on ok carries the result forward: a failed pull skips the push, and a failed push
    // skips the second pull, yet steps 11 and 12 still run.
    if (localUsn < *serverUsn) {
        LogUtil::d(QStringLiteral("下载数据 lastSyncUsn=%1, serverSyncUsn=%2, isFullPull=%3")
                       .arg(localUsn)
                       .arg(*serverUsn)
                       .arg(syncRunFlag(fullPull)));
        QCoro::Task<bool> pulling = steps->doPull(self, localUsn, fullPull, session);
        ok = co_await pulling;
    }
    // 9. Push every dirty kind.
    if (ok) {
        LogUtil::d(QStringLiteral("上传数据"));
        QCoro::Task<bool> pushing = self->_doPush(session);
        ok = co_await pushing;
    }
    // 10. Pull what the push and other devices changed meanwhile.
    if (ok) {
        QCoro::Task<qint64> refinding = TBSync(session).findLastSyncUsn();
        // Read again because the steps before may have moved the number; with the old one the
        // second pull would start too far back. It is partial even when the first pull was full.
        const qint64 afterPush = co_await refinding;
        QCoro::Task<bool> pulling = steps->doPull(self, afterPush, false, session);
        ok = co_await pulling;
    }

    // 11. Content visibility, pushing only after a good run.
    const std::shared_ptr<SyncEngineNeighbours> neighbours = self->m_neighbours;
    QCoro::Task<ContentVisibilityRunOutcome> visibilitySync = neighbours->runContentVisibilitySync(ok);
    // Called after a failed run too, with ok telling it whether pushing is allowed.
    const ContentVisibilityRunOutcome visibility = co_await visibilitySync;
    session.check();

    // 12. The indicator as the run left it.
    QCoro::Task<bool> dirtyCheck = self->checkExistsDirtyData(session);
    // Asked of the database after failures as well, so the indicator reflects rows that were not
    // uploaded.
    const bool dirty = co_await dirtyCheck;
    session.check();
    // The engine may have been closed during the waits, and then its indicator must stay
    // untouched.
    if (self->m_closed) co_return;
    self->setIsExistsDirty(dirty);

    // 13. A failed step has fired its error already.
    if (ok) self->finishRun(visibility.ok, visibility.error, session);
}

// An empty text means there is nothing to tell.
QString SyncUtil::_runGapsNotice(const QList<SyncRunGap> &gaps)
{
    const QString names = runGapsNames(gaps);
    if (names.isEmpty()) return {};
    return names + QStringLiteral("暂不支持同步，其余内容已同步");
}

// Picks one ending, most serious first: skipped rows end the run as an error, gaps as finished
// with a notice, and anything else as plainly finished. A failed visibility sync does not turn
// finished into an error; its text is only added.
void SyncUtil::finishRun(bool visibilityOk, const QString &visibilityError, const WriterSession &session)
{
    const QString gapNames = runGapsNames(m_runGaps);
    if (m_skippedRows > 0) {
        QString text = skippedRowsFailure(m_skippedRows);
        if (!gapNames.isEmpty()) text += QStringLiteral("；") + gapNames + QStringLiteral("暂不支持同步");
        if (!visibilityOk && !visibilityError.isEmpty()) text += QStringLiteral("；") + visibilityError;
        // The text names the skipped rows already, so false keeps publishEvent from adding the
        // same count again.
        publishEvent(syncRunError(text), session, false);
        return;
    }
    if (!gapNames.isEmpty()) {
        // Everything this build can sync went through; what it cannot is named, never
        // passed off as a plain "同步结束".
        QString notice = _runGapsNotice(m_runGaps);
        if (!visibilityOk && !visibilityError.isEmpty()) notice += QStringLiteral("；") + visibilityError;
        // Current equals total, so the progress ends full even when the estimate was off.
        _fireEvent(syncRunProgressEvent(notice, SyncStatus::finished, m_progressTotal, m_progressTotal), session);
        // A run the author asked for says so; a background run only leaves its event.
        if (m_activeTrigger != SyncTriggerSource::automatic && m_activeTrigger != SyncTriggerSource::login)
            showToast(notice);
        return;
    }
    const QString message =
        visibilityOk ? QStringLiteral("同步结束") : QStringLiteral("正文同步完成，") + visibilityError;
    _fireEvent(syncRunProgressEvent(message, SyncStatus::finished, m_progressTotal, m_progressTotal), session);
}

// ---- the push -----------------------------------------------------------------------------

QCoro::Task<bool> SyncUtil::_doPush(WriterSession session)
{
    auto self = shared_from_this();
    const std::shared_ptr<SyncRunSteps> steps = self->m_runSteps;
    self->m_booksPushed = false;
    // Cleared for each push, which makes the limit on id repairs in _repairIdentityConflict count
    // per push and not over the engine's life.
    self->m_identityRepairCounts.clear();
    self->m_heldBackBooks.clear();
    // Held by this push alone: its read of the cloud's books ends with it, however it ends.
    const auto cloudBooks = std::make_shared<std::optional<SyncCloudBooks>>();
    // The member holds only a weak reference: when this coroutine ends, by return or by exception,
    // the list goes with it and lock() gives null.
    self->m_pushCloudBooks = cloudBooks;
    QCoro::Task<qint64> finding = TBSync(session).findLastSyncUsn();
    // Read once before the first step, so all steps share the same base even if the stored number
    // moves during the push.
    self->m_pushBaseUsn = co_await finding;

    bool ok = true;
    for (const SyncPushTableEntry &entry : syncPushTable()) {
        // Depends on the order of the table: an entry with this mark must stand after the step
        // that reports the books as pushed, or it is skipped.
        if (entry.onlyAfterBooksPushed && !self->m_booksPushed) continue;
        QCoro::Task<bool> stepping = steps->runPushStep(self, entry.step, session);
        ok = co_await stepping;
        if (!ok && entry.stopsPush) co_return false;
    }
    co_return ok;
}

// True also throws away the cloud's book list read during this push, since the upload may have
// made it outdated. The reset empties the optional inside the shared pointer, so the next step to
// need the list finds none and the holder in _doPush stays valid.
void SyncUtil::_setBooksPushed(bool value)
{
    m_booksPushed = value;
    if (!value) return;
    if (const auto cloudBooks = m_pushCloudBooks.lock()) cloudBooks->reset();
}

// ---- events -------------------------------------------------------------------------------

void SyncUtil::_fireEvent(const SyncStateUpdateEvent &event, const WriterSession &session)
{
    // True lets an error mention the rows skipped so far; finishRun passes false for the text that
    // already has them.
    publishEvent(event, session, true);
}

void SyncUtil::_fireDataSynced(SyncDataDirection direction, SyncDataCategory category, QStringList ids,
                               const QString &message, const WriterSession &session)
{
    SyncStateUpdateDetails more;
    more.syncDataDirection = direction;
    more.syncDataCategory = category;
    more.syncDataIdList = std::move(ids);
    // Reports moved records, not progress, so the progress fields stay unset.
    publishEvent(SyncStateUpdateEvent(message, SyncStatus::syncing, std::move(more)), session, true);
}

void SyncUtil::publishEvent(const SyncStateUpdateEvent &event, const WriterSession &session, bool mentionSkippedRows)
{
    // An old session's events reach nobody, and none of the new account's state.
    if (m_closed || !session.isCurrent()) return;

    // Events other than errors keep their text and the kind none.
    QString text = event.message;
    SyncErrorKind kind = SyncErrorKind::none;
    if (event.status == SyncStatus::error) {
        // Rests on the last HTTP result recorded in the engine, not on anything in the event. A
        // step should therefore fire its error before it sends another request, or the text will
        // describe the wrong failure.
        kind = SyncFeedbackPolicy::classify(m_lastHttpFailureKind, m_lastHttpStatus, event.message);
        text = SyncFeedbackPolicy::userMessage(kind, m_lastHttpFailureKind, m_localDataSaved, event.message);
        // m_skippedRows keeps its value until the next run starts, so m_isSyncing is needed to
        // keep errors fired between runs from mentioning old rows.
        if (mentionSkippedRows && m_isSyncing && m_skippedRows > 0) text += skippedRowsMention(m_skippedRows);
        LogUtil::w(QStringLiteral("云同步失败 trigger=") + enumName(m_activeTrigger) + QStringLiteral(", errorKind=") +
                   enumName(kind) + QStringLiteral(", httpFailureKind=") + httpFailureKindName(m_lastHttpFailureKind) +
                   QStringLiteral(", status=") + QString::number(m_lastHttpStatus) +
                   QStringLiteral(", localDataSaved=") + syncRunFlag(m_localDataSaved) +
                   QStringLiteral(", originalMessage=") + event.message + QStringLiteral(", userMessage=") + text);
    }

    // Copied field by field: a field added to the details must be added here too, or it is lost
    // before listeners see it.
    SyncStateUpdateDetails more;
    more.syncDataDirection = event.syncDataDirection;
    more.syncDataCategory = event.syncDataCategory;
    more.syncDataIdList = event.syncDataIdList;
    more.syncProgressCurrent = event.syncProgressCurrent;
    more.syncProgressTotal = event.syncProgressTotal;
    more.syncProgressStage = event.syncProgressStage;
    more.isFullPull = event.isFullPull;
    // Set here for every event, so the functions that build events need not know the trigger.
    more.triggerSource = m_activeTrigger;
    more.errorKind = kind;
    // Tied to the error status, so progress events do not offer a retry.
    more.canRetry = event.status == SyncStatus::error && SyncEnums::canRetry(kind);
    more.requiresInteraction = event.status == SyncStatus::error && SyncEnums::requiresInteraction(kind);
    const SyncStateUpdateEvent published(text, event.status, std::move(more));
    // The engine notes the event before the bus hands it to listeners, so a listener that asks the
    // engine finds this event already counted.
    _noteFiredEvent(published);
    eventBus.fire(published);
}

// ---- indicators and progress --------------------------------------------------------------

QCoro::Task<bool> SyncUtil::refreshExistsDirtyData()
{
    auto self = shared_from_this();
    // Without a login there is no account to upload to, so the indicator goes off and the database
    // is not asked.
    if (!self->m_neighbours->isLogin()) {
        self->setIsExistsDirty(false);
        co_return false;
    }
    const WriterSession session = WriterSession::capture();
    QCoro::Task<bool> checking = self->checkExistsDirtyData(session);
    const bool dirty = co_await checking;
    // Comes before the indicator is set, so the count of an account that has since been left is
    // not shown for the next one.
    session.check();
    self->setIsExistsDirty(dirty);
    co_return dirty;
}

// Reads a count leniently and gives 0 for what it cannot read: the number 12.9 gives 12 and the
// text "12" gives 12, but the texts "12.9" and "abc" give 0.
qint64 SyncUtil::_parseProgressInt(const nlohmann::ordered_json &value)
{
    if (value.is_number_unsigned()) {
        const auto n = value.get<quint64>();
        // Too large a number is capped at the largest qint64 here, unlike in syncRunIntegerData,
        // which gives none: a progress size may be rough, a sequence number may not.
        return n > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(n);
    }
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number_float()) {
        const double n = std::trunc(value.get<double>());
        // NaN and numbers beyond the integers count as unreadable.
        if (!(n >= -9.2e18 && n <= 9.2e18)) return 0;
        return qint64(n);
    }
    if (value.is_null()) return 0;
    // Booleans, arrays and objects are read through their JSON text, which is no plain integer and
    // so gives 0.
    const QString text = value.is_string() ? QString::fromStdString(value.get<std::string>())
                                           : QString::fromStdString(value.dump());
    bool parsed = false;
    const qint64 n = text.toLongLong(&parsed, 10);
    return parsed ? n : 0;
}

// Adds what the service reports for the pull to the dirty rows counted here: 30 to pull and 4
// dirty rows give 34.
QCoro::Task<qint64> SyncUtil::_estimateSyncProgressTotal(qint64 localUsn, qint64 serverUsn, bool isFull,
                                                         WriterSession session)
{
    auto self = shared_from_this();
    qint64 pullTotal = 0;
    // With nothing to pull the service is not asked at all.
    if (localUsn < serverUsn) {
        SyncRequest summary;
        summary.queryParameters = core::Json::object();
        summary.queryParameters["afterUsn"] = localUsn;
        summary.queryParameters["isFull"] = isFull;
        // The estimate only sizes the progress: whatever goes wrong while asking (an
        // account switch included) leaves the pull total at 0 and the run goes on.
        QString failure;
        try {
            QCoro::Task<ResponseEntity> asking = self->_requestSync(API::getSyncSummary(), summary, session);
            const ResponseEntity reply = co_await asking;
            if (reply.isSuccess() && reply.data.is_object()) {
                const auto it = reply.data.find("pullTotal");
                // A negative count would eat into the push total, so it is raised to 0. A reply
                // without the field also leaves 0, and without a log line.
                if (it != reply.data.end()) pullTotal = std::max<qint64>(0, _parseProgressInt(*it));
            } else {
                failure = reply.message.isEmpty() ? reply.toString() : reply.message;
            }
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!failure.isEmpty()) LogUtil::w(QStringLiteral("获取同步概览失败: ") + failure);
    }
    // Outside the try: unlike a failed summary, a failed count goes up to doSync and ends the run.
    QCoro::Task<qint64> counting = self->_getLocalPushTotal(session);
    const qint64 pushTotal = co_await counting;
    co_return pullTotal + pushTotal;
}

QCoro::Task<qint64> SyncUtil::_getLocalPushTotal(WriterSession session)
{
    QStringList counts;
    for (const QString &table : TBSync::syncedTables()) {
        // Chapters in conflict are not counted even when dirty; other tables count all their dirty
        // rows.
        const QString condition = table == QLatin1String("book_chapter") ? QStringLiteral("dirty=1 AND conflict=0")
                                                                         : QStringLiteral("dirty=1");
        // A table name cannot be bound as an SQL parameter, so it goes into the text and must come
        // from the fixed list in TBSync. Giving both values to one arg() call replaces them in a
        // single pass.
        counts << QStringLiteral("(SELECT COUNT(*) FROM %1 WHERE %2)").arg(table, condition);
    }
    // One statement adds up all tables, for example (SELECT …) + (SELECT …) AS total, so the parts
    // belong to the same state of the database. The list needs at least one table, or there is
    // nothing to select.
    const QString sql = QStringLiteral("SELECT ") + counts.join(QStringLiteral(" + ")) + QStringLiteral(" AS total");
    const TBBase mapper(std::move(session));
    QCoro::Task<core::SqlRows> querying = mapper.rawQuery(sql);
    const core::SqlRows rows = co_await querying;
    // value(0) needs a row with a column; without one the total counts as 0.
    if (rows.empty() || rows.front().size() == 0) co_return 0;
    co_return rows.front().value(0).toInt64();
}
