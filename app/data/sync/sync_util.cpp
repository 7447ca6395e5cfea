/*
 * Holds the one engine of the process and the state around a sync run: which operation is active,
 * whether local rows wait for upload or conflict, and how the last run failed. The engine is built
 * on first use from installed or production collaborators, then arms its timers and listens for
 * account changes. A repeating check reads the local database and turns the results into flags,
 * and a changed flag fires an event. The account can change at a suspension point, so the checks
 * compare user and session again after waiting and drop results that no longer belong to the
 * current account. The sync run and the cleanup of cloud fragments exclude each other through two
 * flags.
 */
#include "data/sync/sync_util.h"

#include "core/async.h"
#include "core/singletons.h"
#include "data/app_lock/app_lock_screen.h"
#include "data/http/api.h"
#include "data/http/cancel_token.h"
#include "data/http/http.h"
#include "data/local/local_data_progress.h"
#include "data/local/mapper/tb_sync.h"
#include "data/local/tb_base.h"
#include "data/local/writer_db.h"
#include "data/sync/sync_run_steps.h"
#include "event/app_events.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"

#include <limits>

namespace {

// Process-wide state that exists apart from the engine, so collaborators and presenters can be
// installed before an engine is built. Installed neighbours and steps are read when the engine is
// created; the presenters are looked up at each call.
struct EngineSlots {
    std::shared_ptr<SyncUtil> engine;
    std::shared_ptr<SyncEngineNeighbours> neighbours;
    std::shared_ptr<SyncRunSteps> steps;
    std::function<void()> loginPromptPresenter;
    std::function<void(const QString &)> toastPresenter;
};

EngineSlots &engineSlots()
{
    // A function-local static is built on first use, so it does not depend on the initialization
    // order of other source files.
    static EngineSlots held;
    return held;
}

const bool kSyncUtilReset = core::registerSingletonReset([] {
    auto &held = engineSlots();
    // Closed before it is released: a running coroutine may still own the engine, and the closed
    // flag is what tells it to stop publishing results.
    if (held.engine) held.engine->_close();
    held.engine.reset();
    held.neighbours.reset();
    held.steps.reset();
    held.loginPromptPresenter = {};
    held.toastPresenter = {};
});

// Gives a local refusal the same shape as a service reply, with code -1 and no HTTP failure kind,
// so callers handle one result type.
ResponseEntity refusal(const char *message)
{
    return ResponseEntity(-1, QString::fromUtf8(message), nullptr, HttpFailureKind::none);
}

qint64 firstInteger(const core::SqlRows &rows)
{
    // No row, or a row without columns, counts as 0, which the callers read as "nothing found".
    if (rows.empty() || rows.front().size() == 0) return 0;
    return rows.front().value(0).toInt64();
}

// One EXISTS per synced table on its indexed dirty column, and the visibility changes
// that wait for upload (dirty 1; 2 is a change the service refused).
QString dirtyDataSql()
{
    // The tests are joined into one SELECT that yields a single 0 or 1. For tables a and b it
    // reads SELECT EXISTS(a) OR EXISTS(b) OR EXISTS(content_visibility) AS hasDirty. Table names
    // are spliced in because SQL cannot bind identifiers as arguments.
    QStringList tests;
    for (const QString &table : TBSync::syncedTables())
        tests << QStringLiteral("EXISTS(SELECT 1 FROM %1 WHERE dirty=1)").arg(table);
    tests << QStringLiteral("EXISTS(SELECT 1 FROM content_visibility WHERE dirty=1)");
    return QStringLiteral("SELECT ") + tests.join(QStringLiteral(" OR ")) + QStringLiteral(" AS hasDirty");
}

} // namespace

// ---- creation -----------------------------------------------------------------------------

SyncUtil &SyncUtil::instance()
{
    return *instancePtr();
}

// Creates the engine on the first call. The slot is filled before _internal runs, so a nested call
// from there finds this engine instead of building a second one, and weak_from_this already has an
// owner to refer to.
std::shared_ptr<SyncUtil> SyncUtil::instancePtr()
{
    auto &held = engineSlots();
    if (!held.engine) {
        auto neighbours = held.neighbours ? held.neighbours : SyncEngineNeighbours::production();
        auto steps = held.steps ? held.steps : SyncRunSteps::production();
        held.engine = std::shared_ptr<SyncUtil>(new SyncUtil(std::move(neighbours), std::move(steps)));
        held.engine->_internal();
    }
    return held.engine;
}

bool SyncUtil::exists()
{
    return engineSlots().engine != nullptr;
}

// Takes effect for an engine created later; one that already exists keeps the neighbours it was
// constructed with.
void SyncUtil::installNeighbours(std::shared_ptr<SyncEngineNeighbours> neighbours)
{
    engineSlots().neighbours = std::move(neighbours);
}

// An existing engine's neighbours win over the slot, which may have been replaced since. Without
// an engine, the production ones are stored in the slot so that the engine created next shares the
// same object.
std::shared_ptr<SyncEngineNeighbours> SyncUtil::currentNeighbours()
{
    auto &held = engineSlots();
    if (held.engine) return held.engine->m_neighbours;
    if (!held.neighbours) held.neighbours = SyncEngineNeighbours::production();
    return held.neighbours;
}

// As with the neighbours, an engine that already exists keeps its own steps.
void SyncUtil::installRunSteps(std::shared_ptr<SyncRunSteps> steps)
{
    engineSlots().steps = std::move(steps);
}

bool SyncUtil::hasActiveOperation()
{
    // Reads the slot directly, so asking does not create an engine and start its timers; no engine
    // means no operation.
    const auto &engine = engineSlots().engine;
    return engine && (engine->m_isSyncing || engine->m_isClearingFragments);
}

SyncUtil::SyncUtil(std::shared_ptr<SyncEngineNeighbours> neighbours, std::shared_ptr<SyncRunSteps> steps)
    : m_neighbours(std::move(neighbours)), m_lastErrorKind(SyncErrorKind::none), m_runSteps(std::move(steps)),
      m_activeTrigger(SyncTriggerSource::manual)
{
}

SyncUtil::~SyncUtil() = default;

void SyncUtil::_close()
{
    // Set first, because callbacks and coroutines that still hold the engine test this flag before
    // they act.
    m_closed = true;
    m_autoSyncTimer.cancel();
    m_localDataTimer.cancel();
    m_subscriptions.clear();
}

void SyncUtil::_internal()
{
    LogUtil::d(QStringLiteral("初始化SyncUtil"));
    // A store that is not open yet, or a value of another type, reads as off.
    qint64 minutes = 0;
    if (HiveUtil::isOpen()) {
        try {
            minutes = HiveUtil().getInt(QString::fromLatin1(kAutoSyncDurationKey));
        } catch (const std::exception &e) {
            LogUtil::w(QStringLiteral("读取自动同步间隔失败: ") + QString::fromUtf8(e.what()));
        }
    }
    m_autoSyncDuration = minutes;
    checkAutoSyncTimer();

    // The engine owns these subscriptions and timers, so a strong capture would be a cycle that
    // keeps it alive. Each callback locks the weak pointer and gives up when the engine is gone or
    // closed.
    const std::weak_ptr<SyncUtil> weak = weak_from_this();
    m_subscriptions.push_back(eventBus.on<AccountSessionChangedEvent>([weak](const AccountSessionChangedEvent &) {
        if (auto self = weak.lock(); self && !self->m_closed) self->onAccountSessionChanged();
    }));
    m_subscriptions.push_back(eventBus.on<LoginSuccessEvent>([weak](const LoginSuccessEvent &) {
        if (auto self = weak.lock(); self && !self->m_closed) self->m_neighbours->startContentVisibilitySync();
    }));
    m_localDataTimer = core::Scheduler::instance().every(kLocalDataCheckIntervalMs, [weak] {
        auto self = weak.lock();
        if (!self || self->m_closed) return;
        // Runs detached, so a slow check can still be going at the next tick; _checkLocalDataState
        // then returns at once through its own flag.
        core::spawnDetached(self->_checkLocalDataState(), QStringLiteral("SyncUtil._checkLocalDataState"));
    });
    // Started here for a session that is already logged in, and again on each login success event.
    m_neighbours->startContentVisibilitySync();
}

// Cancels what runs for the former account and forgets its failure, so that its error is not shown
// to the next one. The guest flag is lowered and tagged with the current session until a new check
// decides it.
void SyncUtil::onAccountSessionChanged()
{
    _setGuestContent(false);
    const QString reason = QString::fromUtf8(kSessionChangedReason);
    if (m_syncCancelToken) m_syncCancelToken->cancel(reason);
    if (m_cleanupCancelToken) m_cleanupCancelToken->cancel(reason);
    m_lastFailure.reset();
    m_hasError = false;
    m_lastErrorKind = SyncErrorKind::none;
}

// ---- run state ----------------------------------------------------------------------------

void SyncUtil::_setSyncCancelToken(std::shared_ptr<CancelToken> token)
{
    // Kept so that onAccountSessionChanged can cancel the run from outside.
    m_syncCancelToken = std::move(token);
}

void SyncUtil::startSync(SyncTriggerSource trigger)
{
    // An installed starter replaces the real run entirely. Otherwise doSync is detached, and the
    // caller returns without waiting for its outcome.
    if (m_runStarter) {
        m_runStarter(trigger);
        return;
    }
    core::spawnDetached(doSync(trigger), QStringLiteral("SyncUtil.doSync"));
}

void SyncUtil::showLoginPrompt()
{
    const auto &presenter = engineSlots().loginPromptPresenter;
    if (presenter) {
        presenter();
        return;
    }
    LogUtil::i(QStringLiteral("未登录，无法使用云同步功能"));
}

void SyncUtil::setLoginPromptPresenter(std::function<void()> presenter)
{
    engineSlots().loginPromptPresenter = std::move(presenter);
}

void SyncUtil::showToast(const QString &text)
{
    const auto &presenter = engineSlots().toastPresenter;
    // A closed engine no longer reaches the interface; its text goes to the log instead.
    if (presenter && !m_closed) {
        presenter(text);
        return;
    }
    LogUtil::i(QStringLiteral("同步提示: ") + text);
}

void SyncUtil::setToastPresenter(std::function<void(const QString &)> presenter)
{
    engineSlots().toastPresenter = std::move(presenter);
}

// ---- flags --------------------------------------------------------------------------------

void SyncUtil::setIsExistsDirty(bool value)
{
    // The repeating check sets this flag again and again, so an unchanged value must not fire an
    // event. The new value is stored first, so listeners that read it back see the state they are
    // told about.
    if (m_isExistsDirty == value) return;
    m_isExistsDirty = value;
    if (!m_closed) eventBus.fire(DirtyDataUpdateEvent());
}

void SyncUtil::setIsExistsConflict(bool value)
{
    if (m_isExistsConflict == value) return;
    m_isExistsConflict = value;
    if (!m_closed) eventBus.fire(ConflictDataUpdateEvent());
}

bool SyncUtil::hasGuestContent() const
{
    const auto &n = *m_neighbours;
    if (n.isLogin()) return false;
    if (!n.isSessionReady() || !n.isAccountDataReady()) return false;
    // The flag counts only in the session that set it: a true stored in generation 4 reads as
    // false in generation 5 until a check stores a result there.
    return m_guestContentSession == n.sessionGeneration() && m_guestContent;
}

void SyncUtil::_setGuestContent(bool value)
{
    // Updated before the early return: a true found again in a new session would otherwise keep
    // the old generation, and hasGuestContent would go on reporting false.
    m_guestContentSession = m_neighbours->sessionGeneration();
    if (m_guestContent == value) return;
    m_guestContent = value;
    if (!m_closed) eventBus.fire(GuestContentChangedEvent(value));
}

bool SyncUtil::hasSyncError() const
{
    // A recorded error belongs to an account, so it is hidden while nobody is logged in.
    return m_neighbours->isLogin() && m_hasError;
}

std::shared_ptr<const SyncStateUpdateEvent> SyncUtil::lastFailure() const
{
    if (!m_neighbours->isLogin()) return nullptr;
    return m_lastFailure;
}

// Folds an event into the error state. A started run lowers the error flag but keeps the details
// of the last failure, which a finished run then drops; progress events change nothing.
void SyncUtil::_noteFiredEvent(const SyncStateUpdateEvent &event)
{
    switch (event.status) {
    case SyncStatus::error:
        m_hasError = true;
        m_lastErrorKind = event.errorKind;
        m_lastFailure = std::make_shared<const SyncStateUpdateEvent>(event);
        break;
    case SyncStatus::started:
        m_hasError = false;
        m_lastErrorKind = SyncErrorKind::none;
        break;
    case SyncStatus::finished:
        m_hasError = false;
        m_lastErrorKind = SyncErrorKind::none;
        m_lastFailure.reset();
        break;
    case SyncStatus::syncing:
        break;
    }
}

// ---- automatic sync -----------------------------------------------------------------------

QCoro::Task<void> SyncUtil::setAutoSyncDuration(qint64 minutes)
{
    // The coroutine frame owns the engine across the wait for the store. The value in memory
    // changes before that wait; an armed timer keeps its period until checkAutoSyncTimer runs,
    // though its ticks do nothing once the value is 0.
    auto self = shared_from_this();
    self->m_autoSyncDuration = minutes;
    const QString key = QString::fromLatin1(kAutoSyncDurationKey);
    QCoro::Task<> storing = HiveUtil().setInt(key, minutes);
    co_await storing;
}

void SyncUtil::checkAutoSyncTimer()
{
    // The old timer goes first, so repeated calls leave at most one running. Values below 1 mean
    // off; 15 minutes become 15 * 60000 = 900000 ms.
    m_autoSyncTimer.cancel();
    if (m_autoSyncDuration < 1) return;
    const std::weak_ptr<SyncUtil> weak = weak_from_this();
    m_autoSyncTimer = core::Scheduler::instance().every(m_autoSyncDuration * 60'000, [weak] {
        auto self = weak.lock();
        if (!self || self->m_closed) return;
        // Not behind the app lock's unlock screen: the next tick after unlocking runs.
        if (self->m_neighbours->isLogin() && self->m_autoSyncDuration > 0 && !AppLockScreen::isShown())
            self->startSync(SyncTriggerSource::automatic);
    });
}

// ---- local data checks --------------------------------------------------------------------

QCoro::Task<bool> SyncUtil::checkExistsDirtyData(WriterSession session)
{
    // Built once, on the first call, and reused by the repeating check.
    static const QString sql = dirtyDataSql();
    const TBBase mapper(std::move(session));
    QCoro::Task<core::SqlRows> querying = mapper.rawQuery(sql);
    const core::SqlRows rows = co_await querying;
    co_return firstInteger(rows) != 0;
}

QCoro::Task<bool> SyncUtil::checkExistsConflictData(WriterSession session)
{
    const QString sql = QStringLiteral("SELECT EXISTS(SELECT 1 FROM book_chapter WHERE conflict=1) AS hasConflict");
    const TBBase mapper(std::move(session));
    QCoro::Task<core::SqlRows> querying = mapper.rawQuery(sql);
    const core::SqlRows rows = co_await querying;
    co_return firstInteger(rows) != 0;
}

bool SyncUtil::_isCurrentLoginUser(std::optional<qint64> userId) const
{
    // Needed before the comparison below: two absent ids would compare equal, and an unknown user
    // must not pass as the current one.
    if (!userId) return false;
    const auto &n = *m_neighbours;
    // Also false while a local data operation is in progress, so the checks stand back during it
    // even though the user is unchanged.
    if (!n.canSyncAccountData() || LocalDataProgress::busy()) return false;
    return n.isLogin() && n.userId() == userId;
}

// One round of the repeating check. Both queries finish before either flag is set, so the dirty
// and conflict flags come from the same round; a round cut short by an account change leaves them
// as they were.
QCoro::Task<void> SyncUtil::_checkLocalDataState()
{
    auto self = shared_from_this();
    if (self->m_isCheckingLocalData || self->m_closed || !self->m_neighbours->canOpenLocalContent()) co_return;
    self->m_isCheckingLocalData = true;
    QString failure;
    try {
        auto body = [self](WriterSession session) -> QCoro::Task<void> {
            if (!self->m_neighbours->isLogin()) {
                // Without a login there is nothing to upload or resolve, so both flags are lowered
                // and the guest content is checked instead.
                self->setIsExistsDirty(false);
                self->setIsExistsConflict(false);
                QCoro::Task<void> guest = self->_checkGuestContent(session);
                co_await guest;
                co_return;
            }
            const std::optional<qint64> userId = self->m_neighbours->userId();
            if (!self->_isCurrentLoginUser(userId)) co_return;
            self->_setGuestContent(false);
            QCoro::Task<bool> dirtyCheck = self->checkExistsDirtyData(session);
            const bool dirty = co_await dirtyCheck;
            // The query suspended this coroutine, and the user may have logged out or switched
            // meanwhile, so the id taken at the start is compared again.
            if (self->m_closed || !self->_isCurrentLoginUser(userId)) co_return;
            QCoro::Task<bool> conflictCheck = self->checkExistsConflictData(session);
            const bool conflict = co_await conflictCheck;
            if (self->m_closed || !self->_isCurrentLoginUser(userId)) co_return;
            WriterDB::checkSessionScope(session);
            self->setIsExistsDirty(dirty);
            self->setIsExistsConflict(conflict);
        };
        QCoro::Task<void> running = WriterDB::inCurrentSession(body);
        co_await running;
        // Forgets the last message after a round without an exception, so the same failure is
        // logged again if it returns later.
        self->m_lastCheckFailure.clear();
    } catch (const WriterDatabaseSessionChangedException &) {
        // The account changed under the check: its results belong to nobody.
    } catch (...) {
        failure = core::describeException(std::current_exception());
    }
    // A failure that repeats every second is logged once, until a check succeeds.
    if (!failure.isEmpty() && failure != self->m_lastCheckFailure) {
        self->m_lastCheckFailure = failure;
        LogUtil::w(QStringLiteral("检查本地同步状态失败: ") + failure);
    }
    // Reached on success and after both handlers, since the returns inside the body leave only the
    // body. A flag left set would turn away each later check.
    self->m_isCheckingLocalData = false;
}

QCoro::Task<void> SyncUtil::_checkGuestContent(WriterSession session)
{
    auto self = shared_from_this();
    // Guest content means at least one book or memo note that is neither in the trash nor
    // expunged.
    const QString sql = QStringLiteral("SELECT EXISTS(SELECT 1 FROM book WHERE deletedAt=0 AND expunged=0)\n"
                                       "OR EXISTS(SELECT 1 FROM memo_note WHERE deletedAt=0 AND expunged=0) AS hasContent");
    const TBBase mapper(session);
    QCoro::Task<core::SqlRows> querying = mapper.rawQuery(sql);
    const core::SqlRows rows = co_await querying;
    WriterDB::checkSessionScope(session);
    const auto &n = *self->m_neighbours;
    // Repeated after the query because a login may have happened during it; the result would then
    // describe rows that are no longer a guest's.
    if (self->m_closed || n.isLogin() || !n.isSessionReady() || !n.isAccountDataReady()) co_return;
    self->_setGuestContent(firstInteger(rows) == 1);
}

// Tells whether the service is ahead of this database: local usn 40 against 42 gives true, 42
// against 42 gives false. A failed request, an unusable reply or a changed account also gives
// false, so false does not prove that both sides are equal.
QCoro::Task<bool> SyncUtil::checkServerData()
{
    auto self = shared_from_this();
    const std::optional<qint64> userId = self->m_neighbours->userId();
    if (!self->_isCurrentLoginUser(userId)) co_return false;
    // Captured once and used for both the request and the local read, so the two numbers compared
    // belong to the same session.
    const WriterSession session = WriterSession::capture();

    ResponseEntity reply;
    try {
        HttpRequest request{session};
        QCoro::Task<ResponseEntity> asking = Http::instance().request(API::getSyncState(), std::move(request));
        reply = co_await asking;
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return false;
    }
    const auto &data = reply.data;
    if (!reply.isSuccess() || !data.is_number_integer()) co_return false;
    // The JSON type can hold unsigned values beyond the qint64 range; converted, they would turn
    // negative and look older than the local usn.
    if (data.is_number_unsigned() && data.get<quint64>() > quint64(std::numeric_limits<qint64>::max())) co_return false;
    const qint64 serverUsn = data.get<qint64>();
    if (self->m_closed || !self->_isCurrentLoginUser(userId)) co_return false;

    qint64 localUsn = 0;
    try {
        auto reading = [](WriterSession inner) -> QCoro::Task<qint64> {
            QCoro::Task<qint64> finding = TBSync(inner).findLastSyncUsn();
            co_return co_await finding;
        };
        QCoro::Task<qint64> running = WriterDB::inCurrentSession(reading, session);
        localUsn = co_await running;
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return false;
    }
    if (self->m_closed || !self->_isCurrentLoginUser(userId)) co_return false;
    co_return localUsn < serverUsn;
}

QCoro::Task<void> SyncUtil::_flushCurrentEditorData()
{
    // The local copy keeps the neighbours alive until the flush ends, even if the engine is
    // released meanwhile.
    const std::shared_ptr<SyncEngineNeighbours> neighbours = m_neighbours;
    QCoro::Task<void> flushing = neighbours->flushPendingSaves();
    co_await flushing;
}

// Asks the service to clear the account's fragments once pending editor saves are flushed.
// Refusals and exceptions come back as a reply with code -1 instead of being thrown.
QCoro::Task<ResponseEntity> SyncUtil::clearCloudFragments()
{
    auto self = shared_from_this();
    if (!self->m_neighbours->canSyncAccountData()) co_return refusal(kCleanupNotReady);
    // Nothing suspends between this test and setting the flag below, so a second call on the same
    // thread finds the flag set and is refused.
    if (self->m_isSyncing || self->m_isClearingFragments) co_return refusal(kCleanupBusy);

    self->m_isClearingFragments = true;
    const std::shared_ptr<CancelToken> token = CancelToken::create();
    self->m_cleanupCancelToken = token;

    ResponseEntity result;
    try {
        auto body = [self, token](WriterSession session) -> QCoro::Task<ResponseEntity> {
            QCoro::Task<void> flushing = self->_flushCurrentEditorData();
            co_await flushing;
            WriterDB::checkSessionScope(session);
            HttpRequest request{session};
            request.cancelToken = token;
            QCoro::Task<ResponseEntity> sending = Http::instance().request(API::clearFragment(), std::move(request));
            ResponseEntity reply = co_await sending;
            // A reply that arrives after an account change is dropped here and becomes the
            // account-switched refusal.
            WriterDB::checkSessionScope(session);
            co_return reply;
        };
        QCoro::Task<ResponseEntity> running = WriterDB::inCurrentSession(body);
        result = co_await running;
    } catch (const WriterDatabaseSessionChangedException &) {
        result = refusal(kCleanupAccountSwitched);
    } catch (...) {
        LogUtil::e(QStringLiteral("清理云端碎片未完成: ") + core::describeException(std::current_exception()));
        result = refusal(kCleanupFailed);
    }
    self->m_isClearingFragments = false;
    // Compared by identity, so that a token stored by someone else in the meantime is not cleared.
    if (self->m_cleanupCancelToken == token) self->m_cleanupCancelToken.reset();
    co_return result;
}
