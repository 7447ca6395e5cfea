/*
 * Binds the pet state to one login, identified by the pair m_userId and m_generation, and drives
 * the timers that keep it current. start() subscribes to the account events; these lead to
 * adopt(), which loads the stored home, overlay and notice, builds the action queue and starts a
 * refresh, or to forget(), which empties all of it again. ready() compares the stored pair with
 * the live account and gates nearly every entry point. Code that runs later, in a timer or after a
 * wait, fetches the coordinator through instance() and tests a check first, because the session
 * may have changed in between.
 */
#include "pages/pet/coordinator/pet_coordinator.h"

#include "core/singletons.h"
#include "data/account/account.h"
#include "data/account/account_request_guard.h"
#include "data/http/api.h"
#include "data/http/cancel_token.h"
#include "data/pet/pet_clock.h"
#include "data/pet/pet_writing_coordinator.h"
#include "data/pet/pet_writing_transport.h"
#include "entity/pet/pet_home_text.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/pet/coordinator/pet_action_queue.h"
#include "pages/pet/coordinator/pet_observation_queue.h"
#include "pages/pet/coordinator/pet_social_read_queue.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"

#include <algorithm>

namespace {

std::unique_ptr<PetCoordinator> &petCoordinatorSlot()
{
    static std::unique_ptr<PetCoordinator> slot;
    return slot;
}

bool petAccountReady()
{
    const Account &account = Account::instance();
    return account.isLogin() && account.sessionReady() && account.accountDataReady();
}

// Forces a stored or dragged position into 0..1: -0.2 gives 0, 1.4 gives 1.0. The negated
// comparison matters, since NaN fails every comparison and would slip past a plain `value < 0`.
double petClamp01(double value)
{
    if (!(value >= 0)) return 0; // NaN too
    return std::min(value, 1.0);
}

bool petOverlayMode(const QString &mode)
{
    return mode == QLatin1String("shown") || mode == QLatin1String("edge") || mode == QLatin1String("hidden");
}

} // namespace

PetCoordinator &PetCoordinator::instance()
{
    // The static initializer runs once per process, so the reset hook is registered a single time
    // however often instance() is called. After a reset the slot is empty and the next call builds
    // a fresh coordinator, which must be started again.
    static const bool registered = core::registerSingletonReset([] { petCoordinatorSlot().reset(); });
    Q_UNUSED(registered);
    auto &slot = petCoordinatorSlot();
    if (!slot) slot.reset(new PetCoordinator());
    return *slot;
}

PetCoordinator::PetCoordinator()
    : m_guard(std::make_unique<AccountRequestGuard>(AccountRequestGuard::SessionFn{}, petAccountReady)),
      m_cancelToken(CancelToken::create())
{
}

PetCoordinator::~PetCoordinator()
{
    m_guard->dispose();
    m_cancelToken->cancel();
    if (m_observations) m_observations->close();
}

QString PetCoordinator::homeKey(qint64 userId)
{
    return QStringLiteral("pet.home.%1").arg(userId);
}

QString PetCoordinator::overlayKey(qint64 userId)
{
    return QStringLiteral("pet.overlay.%1").arg(userId);
}

QString PetCoordinator::actionKey(qint64 userId)
{
    return QStringLiteral("pet.action.%1").arg(userId);
}

QString PetCoordinator::observationsKey(qint64 userId)
{
    return QStringLiteral("pet.observations.%1").arg(userId);
}

void PetCoordinator::start()
{
    // A non-empty subscription list is what counts as started, so a second call adds no duplicate
    // listeners.
    if (isStarted()) return;
    // The writing feed listens first: a session is adopted there before a refresh here
    // asks it to synchronize.
    PetWritingCoordinator::instance().start();
    auto add = [this](EventSubscription subscription) {
        m_subscriptions.push_back(std::make_unique<EventSubscription>(std::move(subscription)));
    };
    add(eventBus.on<AccountSessionChangedEvent>([this](const AccountSessionChangedEvent &) { forget(); }));
    add(eventBus.on<AccountSessionReadyEvent>([this](const AccountSessionReadyEvent &) { adopt(); }));
    add(eventBus.on<LoginSuccessEvent>([this](const LoginSuccessEvent &) { adopt(); }));
    // User info can change many times within a session; only an update that arrives while the
    // coordinator is not ready may complete the conditions adopt() waits for.
    add(eventBus.on<UserInfoUpdatedEvent>([this](const UserInfoUpdatedEvent &) {
        if (!ready()) adopt();
    }));
    adopt();
}

// Being logged in is not enough: the account must still be the adopted one. The same user signing
// in again gets another generation, so state of the earlier login does not pass for current.
bool PetCoordinator::ready() const
{
    if (!petAccountReady() || !m_userId) return false;
    const Account &account = Account::instance();
    return account.userId() == m_userId && account.sessionGeneration() == m_generation;
}

PetCoordinator::Check PetCoordinator::sessionCheck() const
{
    return m_guard->start();
}

const PetClock &PetCoordinator::_clock() const
{
    return PetWritingCoordinator::instance().clock();
}

QString PetCoordinator::_device() const
{
    return PetWritingCoordinator::instance().deviceId();
}

QString PetCoordinator::clockNotice() const
{
    if (ready() && !_clock().valid()) return QString::fromUtf8(kClockNotice);
    return QString();
}

// m_actions exists only between adopt() and forget(), hence the null test.
bool PetCoordinator::hasPendingAction() const
{
    return m_actions && m_actions->hasPending();
}

PetSocialReadQueue &PetCoordinator::readQueue(std::unique_ptr<PetSocialReadQueue> &slot,
                                             QCoro::Task<bool> (PetCoordinator::*send)(qint64 cursor))
{
    if (!slot) {
        // Both lambdas look the coordinator up at call time and capture no `this`. The first is
        // the idle test: a read position waits while a refresh or an action runs or an action is
        // still unconfirmed.
        slot = std::make_unique<PetSocialReadQueue>(
            [] {
                const PetCoordinator &self = PetCoordinator::instance();
                return self.ready() && !self.m_loading && !self.m_acting && !self.hasPendingAction();
            },
            [send](qint64 cursor) { return (PetCoordinator::instance().*send)(cursor); });
    }
    return *slot;
}

PetSocialReadQueue &PetCoordinator::journalReads()
{
    return readQueue(m_journalReads, &PetCoordinator::sendJournalRead);
}

PetSocialReadQueue &PetCoordinator::socialReads()
{
    return readQueue(m_socialReads, &PetCoordinator::sendSocialRead);
}

void PetCoordinator::resetOverlay()
{
    m_mode = QStringLiteral("shown");
    m_right = true;
    m_x = 1.0;
    m_y = 0.55;
}

void PetCoordinator::readStoredSession(qint64 userId)
{
    HiveUtil hive;
    m_home.reset();
    const QString storedHome = hive.preferenceString(homeKey(userId));
    if (!storedHome.isEmpty()) {
        try {
            m_home = petHomeFromText(storedHome.toStdString());
        } catch (const std::exception &e) {
            // A cache that does not read is no cache: the next refresh brings the home.
            LogUtil::w(QStringLiteral("宠物小院缓存无法读取，已忽略: ") + QString::fromUtf8(e.what()));
            m_home.reset();
            resetOverlay();
        }
    }
    const QString storedOverlay = hive.preferenceString(overlayKey(userId));
    if (!storedOverlay.isEmpty()) {
        // With exceptions turned off, malformed text yields a discarded value that is not an
        // object, so it takes the warning branch below.
        const core::Json overlay = core::Json::parse(storedOverlay.toStdString(), nullptr, false);
        if (overlay.is_object()) {
            const std::string mode = overlay.value("mode", std::string());
            m_mode = petOverlayMode(QString::fromStdString(mode)) ? QString::fromStdString(mode) : QStringLiteral("shown");
            // Only a stored boolean false selects the left side; a missing or differently typed
            // entry counts as right.
            m_right = !(overlay.contains("right") && overlay["right"].is_boolean() && !overlay["right"].get<bool>());
            m_x = overlay.contains("x") && overlay["x"].is_number() ? petClamp01(overlay["x"].get<double>()) : 1.0;
            m_y = overlay.contains("y") && overlay["y"].is_number() ? petClamp01(overlay["y"].get<double>()) : 0.55;
        } else {
            LogUtil::w(QStringLiteral("宠物悬浮位置无法读取，已忽略"));
            resetOverlay();
        }
    }
    m_writingNotice = hive.preferenceString(PetWritingTransport::noticeKey(userId));
}

void PetCoordinator::adopt()
{
    if (!petAccountReady()) return;
    const Account &account = Account::instance();
    const std::optional<qint64> userId = account.userId();
    if (!userId) return;
    const qint64 generation = account.sessionGeneration();
    // Several events can announce the same login. Without this return each would replace the
    // action queue and reload the state from the store.
    if (m_userId == userId && m_generation == generation) return;
    m_userId = userId;
    m_generation = generation;

    const qint64 uid = *userId;
    // The storage outlives the session: a user who signs out and back in gets the same object,
    // with its pending action and its ordering of writes intact.
    if (!m_actionStores.contains(uid)) {
        const QString key = actionKey(uid);
        m_actionStores.insert(uid, std::make_shared<PetActionStorage>(
                                       [key] { return HiveUtil().preferenceString(key); },
                                       [key](QString text) { return HiveUtil().setString(key, text); },
                                       [key] { return HiveUtil().remove(key); }));
    }
    // Pins the queue to the session it was built for; ready() alone would also hold for a later
    // login.
    const Check queueCheck = [uid, generation] {
        const PetCoordinator &self = PetCoordinator::instance();
        return self.ready() && self.m_userId == uid && self.m_generation == generation;
    };
    m_actions = std::make_unique<PetActionQueue>(m_actionStores.value(uid), queueCheck, [](core::Json request) {
        // The prefix of the action picks the endpoint: "social_x" goes to the social one, "feed"
        // to the ordinary one. A request without an action counts as ordinary.
        const bool social = QString::fromStdString(request.value("action", std::string())).startsWith(QLatin1String("social_"));
        return PetCoordinator::instance().send(social ? API::petSocialAction() : API::petAction(), std::move(request),
                                               core::Json());
    });
    resetOverlay();
    readStoredSession(uid);
    m_periodic = core::Scheduler::instance().every(kPeriodMs, [] {
        PetCoordinator &self = PetCoordinator::instance();
        if (!self.ready() || !self.m_foreground) return;
        // A hidden floating pet with no visible courtyard has nobody to show the result to, so the
        // periodic refresh is skipped.
        if (self.m_mode == QLatin1String("hidden") && !self.m_presence.visible()) return;
        core::spawnDetached(self.refresh(), QStringLiteral("PetCoordinator.periodic"));
    });
    startObservations(uid, generation);
    notify();
    core::spawnDetached(refresh(), QStringLiteral("PetCoordinator.adopt"));
}

void PetCoordinator::forget()
{
    // The snapshot has to be taken before the queue is closed and dropped below; it passes to the
    // per-user store, which remains.
    if (m_userId && m_observations) {
        if (auto store = m_observationStores.value(*m_userId)) store->setLatest(m_observations->snapshot());
    }
    m_cancelToken->cancel(QStringLiteral("宠物账号会话已切换"));
    // A cancelled token stays cancelled, so the next session needs a new one.
    m_cancelToken = CancelToken::create();
    m_guard->invalidate();
    journalReads().clear();
    socialReads().clear();
    if (m_observations) m_observations->close();
    m_observations.reset();
    m_actions.reset();
    m_readId = 0;
    m_periodic.cancel();
    m_boardingTimer.cancel();
    m_boardingDelay.reset();
    m_refreshInFlight.reset();
    // Copied because the member is cleared next, while the removal of the cached home at the end
    // still needs the id.
    const std::optional<qint64> userId = m_userId;
    m_userId.reset();
    m_generation = -1;
    m_home.reset();
    m_catalogVisible = false;
    m_catalogLoaded = false;
    m_loading = false;
    // Cleared here because an action still running will find that it no longer owns the session
    // and leave the flag alone.
    m_acting = false;
    m_stale = true;
    m_error.clear();
    m_writingNotice.clear();
    m_pendingWords = 0;
    resetOverlay();
    // Only the cached home is deleted. The overlay preference and a pending action stay stored
    // under the user's own keys for the next login.
    if (userId) core::spawnDetached(HiveUtil().remove(homeKey(*userId)), QStringLiteral("PetCoordinator.forget"));
    notify();
}

void PetCoordinator::setForeground(bool value)
{
    m_foreground = value;
    // Also right when going to the background: the call cancels the running timer first and then
    // returns without setting another.
    scheduleBoardingRefresh();
    if (value) observe(QStringLiteral("mode"));
    if (value && ready()) core::spawnDetached(refresh(), QStringLiteral("PetCoordinator.setForeground"));
}

void PetCoordinator::setCatalogVisible(bool value)
{
    if (m_catalogVisible == value) return;
    m_catalogVisible = value;
    if (value && ready()) core::spawnDetached(refresh(), QStringLiteral("PetCoordinator.setCatalogVisible"));
}

QCoro::Task<> PetCoordinator::setOverlay(QString mode, std::optional<bool> right, std::optional<double> x,
                                         std::optional<double> y)
{
    if (!ready() || !petOverlayMode(mode)) co_return;
    m_mode = mode;
    if (right) m_right = *right;
    if (x) m_x = petClamp01(*x);
    if (y) m_y = petClamp01(*y);
    // Taken before the write so that it stands for the session that made the change. If the write
    // throws, the error reaches the caller and no observation is recorded.
    const Check check = sessionCheck();
    notify();
    const core::Json overlay{{"mode", m_mode.toStdString()}, {"right", m_right}, {"x", m_x}, {"y", m_y}};
    QCoro::Task<> writing = HiveUtil().setString(overlayKey(*m_userId), QString::fromStdString(overlay.dump()));
    co_await writing;
    if (check()) instance().observe(QStringLiteral("mode"));
}

QCoro::Task<> PetCoordinator::dismissWritingNotice(QString text)
{
    // The text must match the notice on display, so a late tap on an old notice cannot dismiss a
    // newer one.
    if (!ready() || m_writingNotice != text) co_return;
    const Check check = sessionCheck();
    m_writingNotice.clear();
    QCoro::Task<> removing = HiveUtil().remove(PetWritingTransport::noticeKey(*m_userId));
    notify();
    bool failed = false;
    try {
        co_await removing;
    } catch (...) {
        failed = true;
    }
    if (!failed) co_return;
    PetCoordinator &self = instance();
    // The notice disappears at once and comes back if its removal from the store failed, but only
    // in the same session and when no other notice has taken its place. The failure is logged, not
    // thrown.
    if (check() && self.m_writingNotice.isEmpty()) {
        self.m_writingNotice = text;
        self.notify();
    }
    LogUtil::w(QStringLiteral("保存宠物提醒已读状态失败"));
}

void PetCoordinator::scheduleBoardingRefresh()
{
    m_boardingTimer.cancel();
    m_boardingDelay.reset();
    if (!m_foreground || !ready() || !m_home || !m_home->boarding.active) return;
    const Check check = sessionCheck();
    qint64 delay = 60000;
    // Waits until the expected end of the boarding, measured between two service times so the
    // device clock plays no part. 45000 ms left gives 45000, 300000 gives 60000, and an end
    // already 5000 ms past gives 1000, which avoids a tight loop of refreshes. While stale or busy
    // the flat minute applies.
    if (!m_stale && !m_loading && !m_acting)
        delay = std::clamp<qint64>(m_home->boarding.expectedEndAt - m_home->serverTime, 1000, 60000);
    m_boardingDelay = delay;
    m_boardingTimer = core::Scheduler::instance().after(delay, [check] {
        PetCoordinator &self = PetCoordinator::instance();
        self.m_boardingDelay.reset();
        if (!check() || !self.m_foreground) return;
        // A refresh now would collide with the running work, so the timer is set again, with the
        // one-minute delay.
        if (self.m_loading || self.m_acting) self.scheduleBoardingRefresh();
        else core::spawnDetached(self.refresh(), QStringLiteral("PetCoordinator.boarding"));
    });
}

std::optional<qint64> PetCoordinator::boardingDelayMs() const
{
    // This is the delay the timer was set with, not the time remaining.
    return m_boardingTimer.isActive() ? m_boardingDelay : std::nullopt;
}

void PetCoordinator::flushReadQueues()
{
    // The queues' idle test decides whether anything is sent, so callers must clear m_acting
    // first, as runAct() does.
    core::spawnDetached(journalReads().flush(), QStringLiteral("PetCoordinator.journalReads"));
    core::spawnDetached(socialReads().flush(), QStringLiteral("PetCoordinator.socialReads"));
}
