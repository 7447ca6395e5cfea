/*
 * Runs the writing lock from its start to its release and counts the progress that opens it.
 * startLock() stores the goal and spawns lockApp(), which enters the session; reported input and a
 * one-second timer then feed the counters, and checkTarget() spawns finishLock() once the goal is
 * met. releaseLock() is the other way out and closes the session instead of leaving it. Coroutines
 * hold a shared pointer to the object across their waits, while timers and session callbacks hold
 * weak ones, so the object must be owned by a shared_ptr.
 */
#include "pages/book/bars/editor_top_bar_logic.h"

#include "core/async.h"
#include "core/channels/desktop_kiosk_mode.h"
#include "platform/audio_util.h"
#include "platform/hot_key_util.h"
#include "utils/log_util.h"
#include "utils/state_error.h"
#include "widget/hud_util.h"

#include <QSysInfo>

namespace {

QString writingLockErrorOf(std::exception_ptr error)
{
    return core::describeException(error);
}

} // namespace

QString EditorTopBarLogic::lockAppTypeName(LockAppType type)
{
    return type == LockAppType::time ? QStringLiteral("time") : QStringLiteral("wordCount");
}

// Built on first use, because weak_from_this() gives nothing while the constructor runs. The
// callbacks capture weak pointers: this object owns the session, and a shared capture would make
// the two keep each other alive.
std::shared_ptr<WritingLockSession> EditorTopBarLogic::lockSession()
{
    if (!m_lockSession) {
        std::weak_ptr<EditorTopBarLogic> weak = weak_from_this();
        m_lockSession = std::make_shared<WritingLockSession>(
            [weak]() -> QCoro::Task<> {
                auto self = weak.lock();
                if (!self) throw StateError(QStringLiteral("编辑器已关闭"));
                auto enabling = self->enableNativeLock();
                co_await std::move(enabling);
            },
            [weak]() -> QCoro::Task<> {
                // Leaving must work even once the editor is gone: the window is locked.
                if (auto self = weak.lock()) {
                    auto disabling = self->disableNativeLock();
                    co_await std::move(disabling);
                    co_return;
                }
                auto disabling = core::DesktopKioskMode::disableKioskMode();
                co_await std::move(disabling);
            },
            [weak] {
                if (auto self = weak.lock()) self->updateLockState();
            });
    }
    return m_lockSession;
}

WritingLockState EditorTopBarLogic::lockState() const
{
    return m_lockSession ? m_lockSession->state() : WritingLockState::inactive;
}

bool EditorTopBarLogic::isInKioskMode() const
{
    return lockState() != WritingLockState::inactive;
}

// True only while a lock is fully active; without a lock it is false as well, as it is during
// entering, leaving and closing.
bool EditorTopBarLogic::canSwitchBook() const
{
    return !m_isClosing && !m_isFinishing && lockState() == WritingLockState::active;
}

QString EditorTopBarLogic::lockAppTitle() const
{
    const QString idle = QStringLiteral("小黑屋");
    switch (lockState()) {
    case WritingLockState::entering: return QStringLiteral("开启中");
    case WritingLockState::leaving: return QStringLiteral("解锁中");
    case WritingLockState::inactive: return idle;
    case WritingLockState::active: break;
    }
    if (!m_lockModel) return idle;
    if (m_lockModel->type == LockAppType::wordCount) {
        // One input can pass the target: the count stops at 0.
        return QString::number(std::max(0, m_lockModel->target - m_lockWords)) + QStringLiteral("字");
    }
    // Minutes are rounded down and seconds appear only in the last minute. With a target of 25 and
    // 90 s written, 1500 - 90 = 1410 gives 23分; with a target of 1 and 1 s written, 59 gives 59秒.
    // At zero or below the idle title returns.
    const int remaining = m_lockModel->target * 60 - m_lockSeconds;
    if (remaining / 60 > 0) return QString::number(remaining / 60) + QStringLiteral("分");
    const int seconds = ((remaining % 60) + 60) % 60;
    if (remaining > 0 && seconds > 0) return QString::number(seconds) + QStringLiteral("秒");
    return idle;
}

void EditorTopBarLogic::updateLockState()
{
    // Once closing has begun, listeners hear nothing more, though the release still runs through
    // this method.
    if (!m_isClosing) m_changes.notify();
}

// Clears the progress but leaves m_lockModel to the caller, since startLock() sets a new goal
// right after it and the exits drop the old one. The new generation makes resume functions handed
// out earlier ineffective.
void EditorTopBarLogic::resetLockAppData()
{
    m_idleStopTimer.cancel();
    m_secondTimer.cancel();
    m_lockWords = 0;
    m_lockSeconds = 0;
    ++m_lockGeneration;
    m_pauseCount = 0;
}

// ---- starting -------------------------------------------------------------------------------

void EditorTopBarLogic::startLock(LockAppModel model)
{
    if (m_isClosing) return;
    auto session = lockSession();
    // A closed session refuses every later start, so after releaseLock() has closed it this object
    // cannot lock again.
    if (session->isClosed() || session->state() != WritingLockState::inactive) return;
    resetLockAppData();
    // Must be set before lockApp() is spawned, which reads the goal from here.
    m_lockModel = model;
    core::spawnDetached(lockApp(), QStringLiteral("EditorTopBarLogic.lockApp"));
}

QCoro::Task<> EditorTopBarLogic::lockApp()
{
    auto self = shared_from_this();
    auto session = lockSession();
    const LockAppModel model = m_lockModel.value_or(LockAppModel{});
    LogUtil::i(QStringLiteral("小黑屋开始进入 platform=") + QSysInfo::kernelType() + QStringLiteral(", type=")
               + lockAppTypeName(model.type) + QStringLiteral(", target=") + QString::number(model.target));
    auto entering = writingLockOutcome(session->enter());
    const std::exception_ptr error = (co_await std::move(entering)).error;
    if (!error) {
        LogUtil::i(QStringLiteral("小黑屋进入成功"));
        co_return;
    }
    // An error does not mean the window is free: enableNativeLock() can fail on the hot key after
    // kiosk mode is already on. The session's state decides between a plain reset and a proper
    // exit.
    const bool locked = session->state() != WritingLockState::inactive;
    LogUtil::e(QStringLiteral("小黑屋进入失败 locked=") + (locked ? QStringLiteral("true") : QStringLiteral("false"))
               + QStringLiteral(": ") + writingLockErrorOf(error));
    if (!locked) {
        self->m_lockModel.reset();
        self->resetLockAppData();
    } else {
        // The window may still be locked: leave through the finish, which retries.
        core::spawnDetached(self->finishLock(false), QStringLiteral("EditorTopBarLogic.finishLock"));
    }
    if (!self->m_isClosing && !session->isClosed())
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("小黑屋开启失败，请重试")), QStringLiteral("EditorTopBarLogic.toast"));
    self->updateLockState();
}

QCoro::Task<> EditorTopBarLogic::enableNativeLock()
{
    auto enabling = core::DesktopKioskMode::enableKioskMode();
    co_await std::move(enabling);
    auto registering = HotKeyUtil::instance().registerKioskHotKey();
    co_await std::move(registering);
}

// A kiosk failure goes to the caller, as the window is then still locked. A hot key failure is
// only logged, so it cannot turn a successful unlock into a failed one.
QCoro::Task<> EditorTopBarLogic::disableNativeLock()
{
    auto disabling = core::DesktopKioskMode::disableKioskMode();
    co_await std::move(disabling);
    auto unregistering = writingLockOutcome(HotKeyUtil::instance().unregisterKioskHotKey());
    const std::exception_ptr error = (co_await std::move(unregistering)).error;
    if (error) LogUtil::w(QStringLiteral("小黑屋快捷键清理失败: ") + writingLockErrorOf(error) + QStringLiteral("\n"));
}

// ---- counting -------------------------------------------------------------------------------

void EditorTopBarLogic::handleStatisticChange(int words)
{
    if (m_isClosing) return;
    if (!m_lockSession || m_lockSession->isClosed() || m_lockSession->state() != WritingLockState::active) return;
    if (m_isFinishing || !m_lockModel) return;
    startWritingStatistic();
    // Negative reports add nothing, so deleting never takes progress away; it does keep the
    // writing time running.
    m_lockWords += std::max(words, 0);
    checkTarget();
    updateLockState();
}

void EditorTopBarLogic::handleInputFragment(const QString &fragment, int words)
{
    // Exactly 40 units still count. At 41 the whole fragment is dropped and does not extend the
    // writing time either.
    if (fragment.size() > kMaxTypedUnits) return;
    handleStatisticChange(words);
}

void EditorTopBarLogic::startWritingStatistic()
{
    // During a pause no timer is started, yet the caller still adds the words.
    if (m_pauseCount >= 1) return;
    std::weak_ptr<EditorTopBarLogic> weak = weak_from_this();
    auto &scheduler = core::Scheduler::instance();
    m_idleStopTimer = scheduler.every(kIdleStopMs, [weak] {
        // The first tick: a minute without counted input stops the seconds.
        if (auto self = weak.lock()) {
            self->m_idleStopTimer.cancel();
            self->m_secondTimer.cancel();
        }
    });
    // A running second timer is left alone. Restarting it on each input would lose the partial
    // second: a key every 300 ms would never let a 1000 ms tick through.
    if (m_secondTimer.isActive()) return;
    m_secondTimer = scheduler.every(kSecondMs, [weak] {
        auto self = weak.lock();
        if (!self) return;
        ++self->m_lockSeconds;
        self->checkTarget();
        self->updateLockState();
    });
}

void EditorTopBarLogic::checkTarget()
{
    if (m_isClosing || !m_lockSession || m_lockSession->isClosed()) return;
    // Ticks and inputs both come here, so an exit under way or a waiting retry must block another
    // one.
    if (m_isFinishing || m_finishRetryTimer.isActive()) return;
    if (m_lockSession->state() != WritingLockState::active || !m_lockModel) return;
    // Time targets are minutes: a target of 2 is reached at 120 counted seconds. The comparison is
    // >=, as one input can jump past a word target.
    const bool reached = m_lockModel->type == LockAppType::wordCount ? m_lockWords >= m_lockModel->target
                                                                      : m_lockSeconds >= m_lockModel->target * 60;
    if (reached) core::spawnDetached(finishLock(true), QStringLiteral("EditorTopBarLogic.finishLock"));
}

// ---- finishing, releasing, pausing ---------------------------------------------------------------

QCoro::Task<> EditorTopBarLogic::finishLock(bool playSound)
{
    if (m_isFinishing) co_return;
    auto self = shared_from_this();
    // Set before the first wait, so calls arriving during the exit return at once and input stops
    // counting.
    m_isFinishing = true;
    m_secondTimer.cancel();
    m_idleStopTimer.cancel();
    LogUtil::i(QStringLiteral("小黑屋开始退出 words=") + QString::number(m_lockWords) + QStringLiteral(", seconds=")
               + QString::number(m_lockSeconds));
    auto session = lockSession();
    auto leaving = writingLockOutcome(session->leave());
    const std::exception_ptr error = (co_await std::move(leaving)).error;
    if (!error) {
        self->m_lockModel.reset();
        self->resetLockAppData();
        LogUtil::i(QStringLiteral("小黑屋退出成功"));
        if (playSound && !self->m_isClosing && !session->isClosed()) AudioUtil::play(kUnlockSound);
    } else {
        LogUtil::e(QStringLiteral("小黑屋退出失败，稍后重试: ") + writingLockErrorOf(error));
        // On failure the goal and counters stay, and one more attempt follows after 3000 ms with
        // the same sound choice. A closing editor schedules none, because releaseLock() ends the
        // session there.
        if (!self->m_isClosing && !session->isClosed()) {
            std::weak_ptr<EditorTopBarLogic> weak = self;
            self->m_finishRetryTimer = core::Scheduler::instance().after(kFinishRetryMs, [weak, playSound] {
                if (auto retry = weak.lock())
                    core::spawnDetached(retry->finishLock(playSound), QStringLiteral("EditorTopBarLogic.finishLock"));
            });
        }
    }
    self->m_isFinishing = false;
    self->updateLockState();
}

QCoro::Task<> EditorTopBarLogic::releaseLock(QString reason)
{
    auto self = shared_from_this();
    m_finishRetryTimer.cancel();
    resetLockAppData();
    // Read before the session closes, so both log lines depend on the state at the start.
    const bool wasOn = isInKioskMode();
    if (wasOn) LogUtil::i(QStringLiteral("小黑屋清理开始 reason=") + reason);
    auto session = lockSession();
    auto closing = writingLockOutcome(session->close());
    const std::exception_ptr error = (co_await std::move(closing)).error;
    self->m_lockModel.reset();
    // The goal is dropped and listeners are told even on failure; only then does the error go on
    // to the caller.
    if (error) {
        self->updateLockState();
        std::rethrow_exception(error);
    }
    if (wasOn) LogUtil::i(QStringLiteral("小黑屋清理完成 reason=") + reason);
    self->updateLockState();
}

// Pauses nest through the count, and the returned function takes back its own pause once. It
// restarts no timer: the next counted input does that.
std::function<void()> EditorTopBarLogic::pauseWritingTime()
{
    const int generation = m_lockGeneration;
    ++m_pauseCount;
    m_idleStopTimer.cancel();
    m_secondTimer.cancel();
    std::weak_ptr<EditorTopBarLogic> weak = weak_from_this();
    auto used = std::make_shared<bool>(false);
    return [weak, generation, used] {
        if (*used) return;
        *used = true;
        auto self = weak.lock();
        // A pause from an earlier lock must not shorten a newer one. If it was taken in generation
        // 3 and a reset made that 4 with a count of 0, its late resume is ignored.
        if (!self || self->m_lockGeneration != generation) return;
        self->m_pauseCount = std::max(self->m_pauseCount - 1, 0);
    };
}

void EditorTopBarLogic::onClose()
{
    m_isClosing = true;
    auto self = shared_from_this();
    // The pointer is a parameter, not a capture: parameters are copied into the coroutine's frame,
    // while the temporary lambda and its captures end with this statement.
    core::spawnDetached([](std::shared_ptr<EditorTopBarLogic> logic) -> QCoro::Task<> {
        auto releasing = writingLockOutcome(logic->releaseLock(QStringLiteral("editor_closed")));
        const std::exception_ptr error = (co_await std::move(releasing)).error;
        if (error) LogUtil::e(QStringLiteral("关闭编辑器时退出小黑屋失败: ") + writingLockErrorOf(error));
    }(self), QStringLiteral("EditorTopBarLogic.onClose"));
}
