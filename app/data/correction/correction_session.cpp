/*
 * Ties the correction panel's state to one user, one account session and one chapter text, and
 * drops suggestions once that tie breaks. The asynchronous work passes through _account() first,
 * which wipes the state when the user or session has changed and restores a stored task. attach()
 * then fixes chapter and text, loads balance and tiers, and queries the pending task.
 * textChanged(), ignore() and apply() later carry the suggestions along with the text or discard
 * them. Replies compare the counters captured at their start with the current ones before writing
 * anything, and notify() tells the listeners.
 */
#include "data/correction/correction_session.h"

#include "core/async.h"
#include "core/singletons.h"
#include "data/account/account.h"
#include "data/correction/correction_edits.h"
#include "utils/log_util.h"

namespace {

// The shared slot is a function-local static, so it exists by the time either instancePtr() or the
// reset callback first touches it.
std::shared_ptr<CorrectionSession> &correctionSessionSlot()
{
    static std::shared_ptr<CorrectionSession> session;
    return session;
}

const bool kCorrectionSessionReset = core::registerSingletonReset([] { correctionSessionSlot().reset(); });

} // namespace

CorrectionSession::CorrectionSession(Dependencies dependencies) : m_deps(std::move(dependencies)) {}

std::shared_ptr<CorrectionSession> CorrectionSession::create(Dependencies dependencies)
{
    return std::shared_ptr<CorrectionSession>(new CorrectionSession(std::move(dependencies)));
}

CorrectionSession &CorrectionSession::instance()
{
    return *instancePtr();
}

// Creates the session on first use and again after a reset. Callers holding the returned pointer
// keep the old session alive across a reset, while the reference from instance() does not.
std::shared_ptr<CorrectionSession> CorrectionSession::instancePtr()
{
    Q_UNUSED(kCorrectionSessionReset);
    auto &slot = correctionSessionSlot();
    if (!slot) slot = create(applicationDependencies());
    return slot;
}

CorrectionSession::Dependencies CorrectionSession::applicationDependencies()
{
    Dependencies deps;
    deps.currentUserId = []() -> std::optional<qint64> {
        const Account &account = Account::instance();
        if (!account.isLogin()) return std::nullopt;
        return account.user()->userId;
    };
    deps.currentSessionNumber = [] { return Account::instance().sessionGeneration(); };
    deps.api = std::make_shared<CorrectionApi>();
    deps.store = std::make_shared<CorrectionCurrentTaskStore>(CorrectionCurrentTaskStore::forSettings());
    return deps;
}

// Ids start at 1 and are not reused, so 0 can stand for "no listener" and a late removeListener()
// cannot hit a newer one.
quint64 CorrectionSession::addListener(std::function<void()> listener)
{
    const quint64 id = ++m_nextListener;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void CorrectionSession::removeListener(quint64 id)
{
    m_listeners.erase(id);
}

void CorrectionSession::notify()
{
    // A listener may add or remove listeners; those present now are called.
    const auto listeners = m_listeners;
    // The copy keeps each callback alive while it runs, even if it removes itself; the lookup
    // skips listeners that an earlier one removed during this round.
    for (const auto &[id, listener] : listeners)
        if (m_listeners.count(id)) listener();
}

// ---- predicates ----

bool CorrectionSession::isWorking() const
{
    // A pending record without a task counts as working: its submission is unresolved, and a
    // second check must not start beside it.
    return !m_phase.isEmpty() || (m_pending && (!m_task || !m_task->isTerminal()));
}

bool CorrectionSession::canCancel() const
{
    // An unconfirmed submission is cancellable too, since it may turn out to be queued; running
    // and finished tasks are not.
    return m_pending && (!m_task || m_task->hasStatus(CorrectionTaskEntity::kQueued));
}

bool CorrectionSession::belongsToChapter() const
{
    return m_pending && m_pending->chapterId == m_chapterId && m_pending->bookId == m_bookId;
}

bool CorrectionSession::resultValid() const
{
    const std::optional<QString> taskId = m_task ? std::optional<QString>(m_task->taskId) : std::nullopt;
    // An empty m_resultText never equals m_text, not even an empty text, so this stays false until
    // a result has been loaded. The task id comparison rules out suggestions left from another
    // task.
    return !m_stale && belongsToChapter() && m_resultText == m_text && m_resultTaskId == taskId;
}

// Points into m_tiers and dangles once the catalogue is replaced, so copy the tier before any
// co_await.
const CorrectionTierEntity *CorrectionSession::selectedTier() const
{
    for (const CorrectionTierEntity &tier : m_tiers)
        if (tier.tierId == m_selectedTierId) return &tier;
    return nullptr;
}

qint64 CorrectionSession::actualChars() const
{
    // Counted in code points, not QString units: one emoji outside the BMP is 1 here but 2 in
    // m_text.size().
    return CorrectionEdits::codePoints(m_text);
}

bool CorrectionSession::canStart() const
{
    const CorrectionTierEntity *tier = selectedTier();
    return m_visible && !m_loadingCatalog && !isWorking() && tier && tier->available && actualChars() > 0;
}

QString CorrectionSession::hashOfText() const
{
    return CorrectionEdits::hash(m_text);
}

// ---- guards ----

bool CorrectionSession::_current(qint64 epoch) const
{
    // The account is asked afresh on each call, so a sign-out or new login is noticed even before
    // clearMemory() has run.
    if (epoch != m_epoch || !m_userId) return false;
    const std::optional<qint64> user = m_deps.currentUserId();
    return user == m_userId && m_sessionNumber == m_deps.currentSessionNumber();
}

// Listeners, the quote confirmer and m_applying survive. Raising the epoch and view number
// invalidates work in flight; its leftovers no longer reset flags such as m_refreshing, so they
// are reset here.
void CorrectionSession::clearMemory()
{
    ++m_epoch;
    ++m_viewNumber;
    m_loadingCatalog = false;
    m_pollTimer.cancel();
    m_visible = m_refreshing = m_cancelling = m_stale = m_textUpdated = false;
    m_userId.reset();
    m_sessionNumber = -1;
    m_missingSinceMs.reset();
    m_pending.reset();
    m_task.reset();
    m_edits.clear();
    m_tiers.clear();
    m_selectedTierId.clear();
    m_message.clear();
    m_catalogMessage.reset();
    m_taskMessage.reset();
    // Balance replies are matched by this number rather than by epoch, so it has to move as well.
    ++m_balanceRequestNumber;
    m_balance.reset();
    m_loadingBalance = false;
    m_phase.clear();
    m_resultText.reset();
    m_resultTaskId.reset();
    m_cancelTaskId.reset();
    m_text.clear();
    m_chapterId.clear();
    m_bookId.clear();
}

bool CorrectionSession::_account()
{
    const std::optional<qint64> user = m_deps.currentUserId();
    if (!user) {
        clearMemory();
        m_message = QStringLiteral("请先登录后使用文本纠错");
        notify();
        return false;
    }
    const qint64 sessionNumber = m_deps.currentSessionNumber();
    // Both must match: the same user signing in again has a new session number and starts from
    // cleared memory.
    if (m_userId == user && m_sessionNumber == sessionNumber) return true;
    clearMemory();
    m_userId = user;
    m_sessionNumber = sessionNumber;
    const std::optional<CorrectionPendingEntity> stored = m_deps.store->read();
    // A record of another user, or one without a request id to query by, is ignored. A restored
    // record has no m_task yet, so it counts as working until a query answers.
    if (stored && stored->userId == *user && !stored->clientRequestId.isEmpty())
        m_pending = std::make_shared<CorrectionPendingEntity>(*stored);
    return true;
}

QCoro::Task<> CorrectionSession::clearForAccountChange()
{
    auto self = shared_from_this();
    // Memory goes before the disk write is awaited, so nothing of the old account is visible while
    // saving.
    clearMemory();
    try {
        QCoro::Task<> saving = m_deps.store->save(std::nullopt);
        co_await std::move(saving);
    } catch (...) {
        // The stored record names its user, so another account never restores it; a
        // failed write must not hold up the account change.
        LogUtil::w(QStringLiteral("纠错任务记录清除失败：") + core::describeException(std::current_exception()));
    }
    notify();
}

// ---- panel ----

QCoro::Task<> CorrectionSession::attach(QString bookId, QString chapterId, QString text)
{
    auto self = shared_from_this();
    if (!_account()) co_return;
    // Moves on with every attach and hide, so a quote or download begun for an earlier view is
    // discarded even if chapter and text are the same again.
    ++m_viewNumber;
    m_textUpdated = false;
    m_message.clear();
    m_visible = true;
    m_bookId = bookId;
    m_chapterId = chapterId;
    m_text = text;
    m_cancelTaskId.reset();
    // Suggestions hold offsets into m_resultText; if the chapter comes back with other text, they
    // no longer point at the right places.
    if (belongsToChapter() && m_resultText && *m_resultText != m_text) {
        m_stale = true;
        m_edits.clear();
    }
    notify();
    const qint64 epoch = m_epoch;
    core::spawnDetached(refreshBalance(), QStringLiteral("CorrectionSession.refreshBalance"));
    QCoro::Task<> loading = refreshCatalog();
    co_await std::move(loading);
    // The catalogue wait may have outlived the account, the panel or the pending record, hence the
    // repeated checks before querying.
    if (_current(epoch) && m_visible && m_pending) {
        QCoro::Task<> querying = refresh();
        co_await std::move(querying);
    }
}

// Chapter, task and suggestions stay in memory for the next attach. A queued or unconfirmed task
// is cancelled, while a running one goes on unpolled.
void CorrectionSession::hide()
{
    m_visible = false;
    ++m_viewNumber;
    m_pollTimer.cancel();
    if (canCancel()) core::spawnDetached(cancel(), QStringLiteral("CorrectionSession.cancel"));
}

// ---- balance and catalogue ----

namespace {

// Holds the client and the completer but not the session, so a slow answer may arrive after the
// wait has ended. A failure becomes an empty balance, meaning unknown.
QCoro::Task<> relayCorrectionBalance(std::shared_ptr<CorrectionApi> api, core::Completer<std::optional<qint64>> into)
{
    try {
        QCoro::Task<qint64> reading = api->balance();
        const qint64 value = co_await std::move(reading);
        into.complete(std::optional<qint64>(value));
    } catch (...) {
        into.complete(std::optional<qint64>());
    }
}

} // namespace

QCoro::Task<> CorrectionSession::refreshBalance()
{
    auto self = shared_from_this();
    if (!_account()) co_return;
    const qint64 number = ++m_balanceRequestNumber;
    const std::optional<qint64> user = m_userId;
    const qint64 sessionNumber = m_sessionNumber;
    // Does not use the epoch: start() raises it, and a balance request already under way should
    // still count.
    auto latest = [this, number, user, sessionNumber] {
        return number == m_balanceRequestNumber && user == m_userId && sessionNumber == m_sessionNumber;
    };
    m_loadingBalance = true;
    notify();
    core::Completer<std::optional<qint64>> outcome;
    core::spawnDetached(relayCorrectionBalance(m_deps.api, outcome), QStringLiteral("CorrectionSession.balance"));
    core::TimerHandle timeout = core::Scheduler::instance().after(
        kBalanceTimeoutMs, [outcome]() mutable { outcome.complete(std::optional<qint64>()); });
    // Resumes on the reply or the 8000 ms timeout. After a timeout the balance is shown as unknown
    // instead of keeping the old figure.
    const std::optional<qint64> value = co_await outcome;
    timeout.cancel();
    if (!latest()) co_return;
    m_balance = value;
    m_loadingBalance = false;
    notify();
}

// Prefers the second tier, then the first available one. With A available, B unavailable and C
// available the choice is A; with none available B stays selected and canStart() refuses.
void CorrectionSession::chooseDefaultTier()
{
    if (m_tiers.isEmpty()) {
        m_selectedTierId.clear();
        return;
    }
    const CorrectionTierEntity &preferred = m_tiers.size() >= 2 ? m_tiers.at(1) : m_tiers.first();
    if (preferred.available) {
        m_selectedTierId = preferred.tierId;
        return;
    }
    for (const CorrectionTierEntity &tier : m_tiers) {
        if (tier.available) {
            m_selectedTierId = tier.tierId;
            return;
        }
    }
    m_selectedTierId = preferred.tierId;
}

QCoro::Task<> CorrectionSession::refreshCatalog(bool quietly)
{
    auto self = shared_from_this();
    if (!_account()) co_return;
    const qint64 epoch = m_epoch;
    const qint64 number = ++m_catalogRequestNumber;
    // A newer request outdates this one, quiet or not.
    auto applies = [this, epoch, number] { return _current(epoch) && number == m_catalogRequestNumber; };
    if (!quietly) {
        m_loadingCatalog = true;
        notify();
    }
    try {
        QCoro::Task<QList<CorrectionTierEntity>> loading = m_deps.api->catalog();
        QList<CorrectionTierEntity> tiers = co_await std::move(loading);
        if (applies()) {
            // Clears the message only while it is still the catalogue's own error, so a newer
            // message from elsewhere survives.
            if (m_catalogMessage && m_message == *m_catalogMessage) m_message.clear();
            m_catalogMessage.reset();
            m_tiers = std::move(tiers);
            if (m_selectedTierId.isEmpty()) {
                // While a check is working the selection stays, even if its tier has become
                // unavailable.
                chooseDefaultTier();
            } else if (!isWorking()) {
                const CorrectionTierEntity *kept = selectedTier();
                if (!kept || !kept->available) chooseDefaultTier();
            }
        }
    } catch (const CorrectionApiError &error) {
        if (applies() && !quietly) m_catalogMessage = m_message = error.message;
    } catch (...) {
        if (applies() && !quietly) m_catalogMessage = m_message = QStringLiteral("档位加载失败，请重试");
    }
    if (applies()) {
        // Reset after quiet loads too: a quiet one may have overtaken a loud one, whose own ending
        // then no longer applies.
        m_loadingCatalog = false;
        notify();
    }
}

void CorrectionSession::selectTier(const QString &tierId)
{
    if (isWorking() || m_loadingCatalog) return;
    for (const CorrectionTierEntity &tier : m_tiers) {
        if (tier.tierId == tierId && tier.available) {
            m_selectedTierId = tierId;
            m_message.clear();
            notify();
            return;
        }
    }
}

// ---- text and suggestions ----

void CorrectionSession::textChanged(const QString &chapterId, const QString &oldText, const QString &newText)
{
    if (oldText == newText || chapterId != m_chapterId) return;
    // Must be computed before m_text changes, since resultValid() and hashOfText() read the old
    // text. It decides whether the author is told that a useful check was lost.
    const bool usable =
        m_visible && belongsToChapter()
        && (isWorking() || resultValid()
            || (!m_stale && m_task && m_task->hasStatus(CorrectionTaskEntity::kSucceeded)
                && hashOfText() == m_pending->originalHash));
    m_text = newText;
    // While apply() writes, the editor reports exactly m_resultText, and the remaining suggestions
    // already fit it. Any other change makes them stale.
    if (belongsToChapter() && (!m_applying || newText != m_resultText)) {
        m_stale = true;
        m_textUpdated = m_textUpdated || usable;
        m_edits.clear();
        m_resultText.reset();
        m_resultTaskId.reset();
        if (canCancel()) core::spawnDetached(cancel(), QStringLiteral("CorrectionSession.cancel"));
    }
    notify();
}

void CorrectionSession::ignore(const CorrectionEditEntity &edit)
{
    if (!resultValid()) return;
    QList<CorrectionEditEntity> kept;
    for (const CorrectionEditEntity &e : std::as_const(m_edits))
        if (e.id != edit.id) kept.append(e);
    m_edits = std::move(kept);
    notify();
}

void CorrectionSession::apply(const QString &chapterId, const std::function<void(const QString &)> &write,
                              const std::optional<CorrectionEditEntity> &edit, const QString &current)
{
    // The editor's text is compared as well as m_text, so a change that was never reported through
    // textChanged() is caught here.
    if (!(resultValid() && chapterId == m_pending->chapterId && current == m_resultText)) {
        m_message = QStringLiteral("正文已更新，请重新检查");
        m_stale = true;
        m_textUpdated = m_visible;
        m_edits.clear();
        notify();
        return;
    }
    if (m_edits.isEmpty() || (edit && !m_edits.contains(*edit))) return;
    const QList<CorrectionEditEntity> validated = CorrectionEdits::validate(current, m_edits);
    const QList<CorrectionEditEntity> toApply = edit ? QList<CorrectionEditEntity>{*edit} : validated;
    const QString newText = CorrectionEdits::apply(current, toApply);
    QList<CorrectionEditEntity> rest;
    if (edit) rest = CorrectionEdits::remaining(validated, *edit);
    // Checked before any member changes or the editor is touched; if it raises, text and
    // suggestions are as before.
    CorrectionEdits::validate(newText, rest);
    // Set before write(), because textChanged() may run inside it and compares the new text with
    // m_resultText.
    m_resultText = newText;
    m_edits = rest;
    m_applying = true;
    try {
        write(newText);
        m_text = newText;
    } catch (...) {
        LogUtil::w(QStringLiteral("纠错建议写入正文失败：") + core::describeException(std::current_exception()));
        m_stale = true;
        m_edits.clear();
        m_message = QStringLiteral("采纳未完成，请核对正文后重新检查");
    }
    m_applying = false;
    notify();
}
