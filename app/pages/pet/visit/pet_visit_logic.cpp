/*
 * Loads a friend's visit snapshot, sends social actions about it through the pet coordinator, and
 * turns each outcome into a timed message and animation. A load stores the server's reply; an
 * action runs, reloads the snapshot and then reacts to the fresh data. The busy, loading and
 * refreshing flags keep these operations from overlapping, and work that comes due meanwhile waits
 * in flags. That is why operations end by clearing their own flag and then calling the refresh and
 * schedule methods, which test those flags again. Timers, posted calls and the coordinator's
 * listener hold weak pointers, so none of them keeps the object alive.
 */
#include "pages/pet/visit/pet_visit_logic.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/account/account_request_guard.h"
#include "data/http/account_request.h"
#include "data/http/api.h"
#include "data/http/cancel_token.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "data/pet/pet_clock.h"
#include "entity/pet/pet_action_feedback_entity.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/art/pet_animation_policy.h"
#include "utils/state_error.h"
#include "widget/hud_util.h"

#include <exception>
#include <stdexcept>

namespace {

// Source of the number that ends each instance's confirm tag, so two visits open at once get
// different tags and dismissing one panel does not name the other.
quint64 &petVisitCounter()
{
    static quint64 counter = 0;
    return counter;
}

} // namespace

std::shared_ptr<PetVisitLogic> PetVisitLogic::create(qint64 targetUserId)
{
    return create(targetUserId, Services());
}

// Creation takes two steps because attach() needs weak_from_this(), which is still empty while the
// constructor runs.
std::shared_ptr<PetVisitLogic> PetVisitLogic::create(qint64 targetUserId, Services services)
{
    std::shared_ptr<PetVisitLogic> logic(new PetVisitLogic(targetUserId, std::move(services)));
    logic->attach();
    return logic;
}

// m_services is declared before m_coordinator, so it is already filled when the coordinator's
// initializer reads it; keep that order in the class.
PetVisitLogic::PetVisitLogic(qint64 targetUserId, Services services)
    : m_targetUserId(targetUserId), m_services(std::move(services)),
      m_coordinator(m_services.coordinator ? m_services.coordinator : &PetCoordinatorApi::real()),
      m_cancel(CancelToken::create())
{
    // The defaults must be in place before the lines below, which call sessionGeneration and hand
    // it to the guard.
    if (!m_services.sessionGeneration) m_services.sessionGeneration = [] { return Account::instance().sessionGeneration(); };
    if (!m_services.fetch) m_services.fetch = &PetVisitLogic::fetchVisit;
    if (!m_services.timer)
        m_services.timer = [](qint64 ms, std::function<void()> fn) { return core::Scheduler::instance().after(ms, std::move(fn)); };
    if (!m_services.post) m_services.post = [](std::function<void()> fn) { core::Scheduler::instance().post(std::move(fn)); };
    if (!m_services.dismiss) m_services.dismiss = [](const QString &) {};
    // The session this visit belongs to. valid() compares it with the current one, so a change of
    // account fails every later check.
    m_generation = m_services.sessionGeneration();
    m_confirmTag = QString::fromLatin1(kTagPrefix) + QString::number(++petVisitCounter());
    // Starting value for changed(), which detects that the own pet began or stopped boarding by
    // comparing against it.
    m_ownBoarding = ownBoarding();
    m_guard = std::make_unique<AccountRequestGuard>(m_services.sessionGeneration, [this] { return valid(); });
}

PetVisitLogic::~PetVisitLogic()
{
    m_guard->dispose();
    m_cancel->cancel();
}

void PetVisitLogic::attach()
{
    const std::weak_ptr<PetVisitLogic> weak = weak_from_this();
    m_coordinatorSubscription = m_coordinator->listen([weak] {
        if (const auto self = weak.lock()) self->changed();
    });
}

// A refusal becomes a StateError carrying the server's trimmed message, or kUnreachable when that
// message is blank. load() shows that text as it stands.
QCoro::Task<PetVisitEntity> PetVisitLogic::fetchVisit(qint64 userId, std::shared_ptr<CancelToken> cancel)
{
    QCoro::Task<ResponseEntity> sending = accountRequest(API::petSocialVisit(userId), {.cancelToken = std::move(cancel)});
    const ResponseEntity reply = co_await std::move(sending);
    if (!reply.isSuccess()) {
        const QString message = reply.message.trimmed();
        throw StateError(message.isEmpty() ? QString::fromUtf8(kUnreachable) : message);
    }
    // Deliberately not a StateError: load() then shows its general text instead of this internal
    // wording.
    if (!reply.data.is_object()) throw std::runtime_error("visit reply is not an object");
    co_return PetVisitEntity::fromJson(reply.data);
}

// ---- guards ----

const std::optional<PetHomeEntity> &PetVisitLogic::home() const
{
    return m_coordinator->home();
}

bool PetVisitLogic::ownBoarding() const
{
    const std::optional<PetHomeEntity> &own = m_coordinator->home();
    return own && own->boarding.active;
}

// The base of all the other guards. Work resumed after a wait asks this again, since the session
// or the coordinator may have changed in the meantime.
bool PetVisitLogic::valid() const
{
    return !m_disposed && !m_ended && m_coordinator->ready() && m_services.sessionGeneration() == m_generation;
}

bool PetVisitLogic::active() const
{
    return valid() && m_foreground && m_visible && !covered();
}

// A due refresh blocks actions even before it starts, so nothing is sent on a snapshot known to be
// outdated. A load error blocks them as well, although the old snapshot may still be there.
bool PetVisitLogic::canAct() const
{
    if (!active() || m_refreshing || m_dayDue || m_boardingDue || m_busy || m_loading || !m_error.isEmpty()) return false;
    const PetCoordinatorApi &c = *m_coordinator;
    return !c.loading() && !c.acting() && !c.stale() && !c.hasPendingAction() && c.home().has_value();
}

// The server's permission alone is not enough: with canFeed set but 0 free and 0 paid feeds left,
// the result is false. One paid feed is enough to make it true.
bool PetVisitLogic::canFeed() const
{
    return canAct() && !ownBoarding() && !friendBoarding() && m_visit && m_visit->canFeed
           && (m_visit->freeFeeds > 0 || m_visit->paidFeeds > 0);
}

bool PetVisitLogic::canPlay() const
{
    return canAct() && !ownBoarding() && !friendBoarding() && m_visit && m_visit->canPlay;
}

// Unlike feeding and playing, a gift does not depend on whether either pet is boarding.
bool PetVisitLogic::canGift() const
{
    return canAct() && m_visit && m_visit->canGift;
}

bool PetVisitLogic::canEncourage() const
{
    return canAct() && m_visit && m_visit->canEncourage;
}

// With no home loaded, the own pet is judged as an egg.
bool PetVisitLogic::eitherNeedsCare() const
{
    const std::optional<PetHomeEntity> &own = home();
    return (m_visit && PetAnimationPolicy::needsCare(m_visit->friendEntity.status))
           || PetAnimationPolicy::needsCare(own ? own->status : QStringLiteral("egg"));
}

void PetVisitLogic::notify()
{
    if (!m_disposed) m_changes.notify();
}

void PetVisitLogic::toast(const QString &text) const
{
    if (m_services.toast) m_services.toast(text);
    else core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("PetVisitLogic.toast"));
}

// ---- loading ----

QCoro::Task<> PetVisitLogic::load(bool recordVisit)
{
    if (!valid()) co_return;
    // Keeps the object alive while the coroutine is suspended, even if the last outside owner lets
    // go.
    const std::shared_ptr<PetVisitLogic> self = shared_from_this();
    const AccountRequestGuard::Check check = m_guard->start(QStringLiteral("visit"));
    // This load brings the boarding state up to date, so a boarding refresh still waiting is
    // satisfied by it.
    m_boardingDue = false;
    m_loading = true;
    m_error.clear();
    notify();

    std::optional<PetVisitEntity> reply;
    std::optional<QString> failure;
    try {
        QCoro::Task<PetVisitEntity> fetching = m_services.fetch(m_targetUserId, m_cancel);
        reply = co_await std::move(fetching);
    } catch (const StateError &error) {
        failure = error.message();
    } catch (...) {
        failure = QString::fromUtf8(kUnreachable);
    }
    // A reply the guard no longer accepts, or one from an ended session, is dropped before it
    // touches any state. end() resets m_loading itself.
    if (!check() || !valid()) co_return;
    // Only the friend asked for, at a known server time: anything else is not this courtyard.
    if (!failure && (reply->friendEntity.userId != m_targetUserId || reply->serverTime <= 0))
        failure = QString::fromUtf8(kStale);
    if (failure) {
        // The last snapshot stays on screen with the error beside it; `canAct` holds back
        // every action until a reload succeeds. Only a visit never loaded shows the card.
        m_visitPending = false;
        clear();
        m_error = *failure;
    } else {
        m_visit = std::move(reply);
        // Reported to the coordinator only while the scene is shown; a load finishing in the
        // background does not count.
        if (active()) m_coordinator->observe(QStringLiteral("visit"));
        scheduleDayRefresh(m_visit->serverTime);
        // With recordVisit and visitDone false, the visit becomes pending. A load without
        // recordVisit cannot raise the flag, but the next line still lowers it once the server
        // reports the visit done.
        if (recordVisit) m_visitPending = !m_visit->visitDone;
        if (m_visit->visitDone) m_visitPending = false;
        // The new snapshot may rule out a running animation. The message is left to its own timer.
        if (ownBoarding() || friendBoarding() || PetAnimationPolicy::needsCare(m_visit->friendEntity.status)) {
            m_animation.reset();
            m_duo = false;
        }
    }
    // Must be cleared before the calls below, which do nothing while loading. When refresh() or
    // run() started this load, their own flag still holds those calls back, and they repeat them
    // at their end.
    m_loading = false;
    notify();
    refreshIfNeeded();
    scheduleBoardingRefresh();
    scheduleVisit();
}

QCoro::Task<> PetVisitLogic::refresh()
{
    // Returning here leaves the due flags untouched, so a refresh that is refused now can still
    // happen later.
    if (!valid() || m_refreshing || m_busy || m_loading) co_return;
    const std::shared_ptr<PetVisitLogic> self = shared_from_this();
    m_dayDue = false;
    m_boardingDue = false;
    m_refreshing = true;
    notify();
    try {
        QCoro::Task<bool> refreshing = m_coordinator->refresh();
        co_await std::move(refreshing);
    } catch (...) {
        // The coordinator keeps its own failed state; the visit loads either way.
    }
    // The coordinator goes first, so that the visit is judged against the newest own home. The
    // session may have ended during that wait.
    if (valid()) {
        QCoro::Task<> loading = load(true);
        co_await std::move(loading);
    }
    m_refreshing = false;
    notify();
    refreshIfNeeded();
    scheduleBoardingRefresh();
    scheduleVisit();
}

// Runs a waiting refresh if the moment allows it. Otherwise the flags stay set and a later call
// tries again, for example when the scene is shown or an action finishes.
void PetVisitLogic::refreshIfNeeded()
{
    if (!(m_dayDue || m_boardingDue) || !active() || m_refreshing || m_busy || m_loading) return;
    if (m_coordinator->loading() || m_coordinator->acting()) return;
    m_dayDue = false;
    m_boardingDue = false;
    core::spawnDetached(refresh(), QStringLiteral("PetVisitLogic.refresh"));
}

// Sends the pending visit record once actions are possible. Several posts may queue up before the
// first one runs; that one clears m_visitPending and the rest then return, so one record is sent.
void PetVisitLogic::scheduleVisit()
{
    if (!m_visitPending || !m_visit || !canAct()) return;
    const std::weak_ptr<PetVisitLogic> weak = weak_from_this();
    m_services.post([weak] {
        const auto self = weak.lock();
        // Everything is tested again because a prompt, a load or the end of the session may have
        // come between posting and running.
        if (!self || !self->m_visitPending || !self->m_visit || !self->canAct()) return;
        // Cleared before sending, so a failed record is not repeated by run()'s own
        // scheduleVisit(). The next load with recordVisit raises it again if the server still
        // reports the visit as not done.
        self->m_visitPending = false;
        core::spawnDetached(self->run(QStringLiteral("social_visit"), core::Json::object(), true),
                            QStringLiteral("PetVisitLogic.visit"));
    });
}

// ---- actions ----

QCoro::Task<> PetVisitLogic::run(QString action, core::Json args, bool quiet)
{
    if (!canAct() || !m_visit) co_return;
    const std::shared_ptr<PetVisitLogic> self = shared_from_this();
    core::Json payload = core::Json::object();
    payload["targetUserId"] = m_targetUserId;
    // The day is taken from the snapshot's server time, not the device clock, so it names the day
    // the shown data belongs to.
    payload["expectedDay"] = PetClock::day(m_visit->serverTime).toStdString();
    // The action's own terms follow; one that names a key again replaces it in place.
    if (args.is_object())
        for (auto it = args.begin(); it != args.end(); ++it) payload[it.key()] = it.value();
    // Stays set through the action and the reload after it, so no second action can start on the
    // old snapshot.
    m_busy = true;
    notify();

    QCoro::Task<PetActOutcome> acting = petActCaught(*m_coordinator, action, payload);
    const PetActOutcome outcome = co_await std::move(acting);
    const std::optional<PetActionFeedbackEntity> &feedback = outcome.feedback;
    const bool failed = outcome.failed;
    const std::optional<QString> &stateMessage = outcome.stateMessage;
    if (!failed) {
        // No feedback: the coordinator's own session guard dropped the action.
        if (valid() && feedback) {
            // The reload comes before the reaction: a failed load calls clear(), which would wipe
            // a message set earlier. It also gives the boarding test below fresh values.
            QCoro::Task<> loading = load(false);
            co_await std::move(loading);
            if (valid() && m_visit) {
                const bool boarding = ownBoarding() || friendBoarding();
                if (action == QLatin1String("social_feed")) {
                    if (!boarding) react(petvisit::feedMessage(*feedback), QStringLiteral("eat"));
                } else if (action == QLatin1String("social_play")) {
                    if (!boarding)
                        react(petvisit::playMessage(*feedback),
                              eitherNeedsCare() ? std::nullopt : std::optional<QString>(QStringLiteral("happy")), true);
                } else if (action == QLatin1String("social_encourage")) {
                    react(QStringLiteral("等你回来"), std::nullopt);
                } else if (action == QLatin1String("social_gift")) {
                    react(QStringLiteral("礼物已放入好友背包"), std::nullopt);
                }
            }
        }
    } else {
        // A failed action reloads too, so the permissions and counts are read from the server
        // again. The toast follows, unless the action was quiet, as the automatic visit record is.
        if (valid()) {
            QCoro::Task<> loading = load(false);
            co_await std::move(loading);
        }
        if (valid() && !quiet) toast(stateMessage.value_or(QStringLiteral("请稍后重试")));
    }
    if (m_disposed) co_return;
    m_busy = false;
    notify();
    refreshIfNeeded();
    scheduleBoardingRefresh();
    scheduleVisit();
}

// m_ownCover makes active() false, so scheduleBoardingRefresh() stops the poll here. The flags
// must therefore be set before that call.
void PetVisitLogic::openPromptCover()
{
    m_busy = true;
    m_ownCover = true;
    clear();
    scheduleBoardingRefresh();
    notify();
}

// Has to run on every way out of a prompt; otherwise the visit stays busy and covered, and no
// action or refresh can start.
void PetVisitLogic::closePromptCover()
{
    m_busy = false;
    m_ownCover = false;
    notify();
    refreshIfNeeded();
    scheduleBoardingRefresh();
}

QCoro::Task<> PetVisitLogic::feed()
{
    if (!canFeed()) co_return;
    const std::optional<PetFeedQuote> quote = PetFeedQuote::fromVisit(*m_visit);
    if (!quote || quote->targetUserId != m_targetUserId) co_return;
    const std::shared_ptr<PetVisitLogic> self = shared_from_this();
    // A free feed skips the prompt and is sent at once.
    if (!quote->free) {
        openPromptCover();
        bool confirmed = false;
        std::exception_ptr failure;
        // The exception is held until the cover is closed, then thrown on to the caller.
        try {
            if (m_services.confirm) {
                QCoro::Task<bool> asking = m_services.confirm(*quote, m_confirmTag);
                confirmed = co_await std::move(asking);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        closePromptCover();
        if (failure) std::rethrow_exception(failure);
        // The answer may come much later, so the conditions are tested again. If closing the cover
        // started a waiting refresh, canFeed() is false and the confirmed feed is not sent.
        if (!confirmed || !canFeed()) co_return;
    }
    // The terms the author agreed to, not rebuilt from a newer snapshot.
    QCoro::Task<> running = run(QStringLiteral("social_feed"), quote->arguments());
    co_await std::move(running);
}

QCoro::Task<> PetVisitLogic::gift()
{
    if (!canGift()) co_return;
    const std::shared_ptr<PetVisitLogic> self = shared_from_this();
    openPromptCover();
    // Copies, because a load or end() can replace or empty m_visit while the panel is open.
    const PetVisitEntity visit = *m_visit;
    const QList<PetItemEntity> items = home() ? home()->inventory : QList<PetItemEntity>();
    std::optional<PetGiftQuote> quote;
    std::exception_ptr failure;
    try {
        if (m_services.gift) {
            QCoro::Task<std::optional<PetGiftQuote>> choosing = m_services.gift(visit, items, m_confirmTag);
            quote = co_await std::move(choosing);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    closePromptCover();
    if (failure) std::rethrow_exception(failure);
    if (!quote || !canGift() || quote->targetUserId != m_targetUserId) co_return;
    QCoro::Task<> running = run(QStringLiteral("social_gift"), quote->arguments());
    co_await std::move(running);
}

QCoro::Task<> PetVisitLogic::play()
{
    if (!canPlay()) co_return;
    QCoro::Task<> running = run(QStringLiteral("social_play"));
    co_await std::move(running);
}

QCoro::Task<> PetVisitLogic::encourage()
{
    if (!canEncourage()) co_return;
    QCoro::Task<> running = run(QStringLiteral("social_encourage"));
    co_await std::move(running);
}

// ---- reactions ----

void PetVisitLogic::react(const QString &message, std::optional<QString> animation, bool duo)
{
    // A reaction due while the scene is hidden or covered is dropped, not shown later.
    if (!active()) return;
    // Cancels the previous timers as well; otherwise an older message's timer would remove the new
    // text early.
    clear();
    m_message = message;
    m_animation = std::move(animation);
    m_duo = duo;
    ++m_reaction;
    const std::weak_ptr<PetVisitLogic> weak = weak_from_this();
    m_messageTimer = m_services.timer(kReactionMs, [weak] {
        const auto self = weak.lock();
        if (!self || self->m_disposed) return;
        self->m_message.reset();
        self->notify();
    });
    m_animationTimer = m_services.timer(kReactionMs, [weak] {
        if (const auto self = weak.lock()) self->finish(self->m_reaction);
    });
    notify();
}

// Ends the animation of the numbered reaction. A late call for number 3 does nothing once number 4
// has begun. The message is not touched.
void PetVisitLogic::finish(int reaction)
{
    if (m_disposed || reaction != m_reaction) return;
    m_animationTimer.cancel();
    m_animation.reset();
    m_duo = false;
    notify();
}

// Does not notify; callers that need a redraw do so themselves.
void PetVisitLogic::clear()
{
    m_messageTimer.cancel();
    m_animationTimer.cancel();
    m_message.reset();
    m_animation.reset();
    m_duo = false;
}

// ---- changes, activity, timers ----

void PetVisitLogic::changed()
{
    if (m_disposed || m_ended) return;
    if (valid()) {
        const std::optional<PetHomeEntity> &own = home();
        // A stale home is ignored. If m_ownBoarding is false and the home now says true, the new
        // value is stored at once, so further notifications with the same value do not make
        // another refresh due.
        if (own && !m_coordinator->stale() && own->boarding.active != m_ownBoarding) {
            m_ownBoarding = own->boarding.active;
            m_boardingDue = true;
        }
        if (ownBoarding() || friendBoarding()) clear();
        else if (PetAnimationPolicy::needsCare(own ? own->status : QStringLiteral("egg"))) m_duo = false;
    } else {
        // Any invalid state seen here is final: m_ended is not reset, so the visit does not revive
        // if the coordinator becomes ready again.
        end();
    }
    notify();
    refreshIfNeeded();
    scheduleBoardingRefresh();
    scheduleVisit();
}

void PetVisitLogic::end()
{
    // Set first, so valid() is already false for whatever the cancellations below may wake.
    m_ended = true;
    m_guard->invalidate();
    m_cancel->cancel();
    m_coordinatorSubscription.cancel();
    m_visit.reset();
    m_loading = false;
    m_visitPending = false;
    m_dayTimer.cancel();
    m_boardingTimer.cancel();
    clear();
    // The prompt or gift panel asked for the ended session: closed, its answer ignored.
    if (m_ownCover) m_services.dismiss(m_confirmTag);
}

// An empty argument leaves that side as it was, so window focus and page visibility can be
// reported separately.
void PetVisitLogic::setActivity(std::optional<bool> foreground, std::optional<bool> visible)
{
    if (foreground) m_foreground = *foreground;
    if (visible) m_visible = *visible;
    if (!active()) clear();
    notify();
    refreshIfNeeded();
    scheduleBoardingRefresh();
    scheduleVisit();
}

void PetVisitLogic::setCovered(bool covered)
{
    if (m_hostCover == covered) return;
    m_hostCover = covered;
    if (!active()) clear();
    refreshIfNeeded();
    scheduleBoardingRefresh();
    scheduleVisit();
}

// Each successful load replaces the timer and drops a waiting day refresh, since the new snapshot
// makes it unnecessary.
void PetVisitLogic::scheduleDayRefresh(qint64 serverTime)
{
    m_dayTimer.cancel();
    m_dayDue = false;
    const std::weak_ptr<PetVisitLogic> weak = weak_from_this();
    m_dayTimer = m_services.timer(petvisit::dayRefreshDelay(serverTime), [weak] {
        const auto self = weak.lock();
        if (!self || self->m_disposed) return;
        // Stays set if the scene is hidden at that moment; the refresh then runs when it is shown
        // again.
        self->m_dayDue = true;
        self->refreshIfNeeded();
    });
}

// Brings the poll in line with the current state and can be called at any time. It stops the timer
// as soon as the scene is not active, the friend's pet is not boarding or a refresh is already
// due.
void PetVisitLogic::scheduleBoardingRefresh()
{
    if (!(active() && m_visit && friendBoarding() && !m_boardingDue)) {
        m_boardingTimer.cancel();
        return;
    }
    // A running timer is left alone. Restarting it on each call would push it back: with a change
    // every 10 seconds, the 60-second wait would not run out.
    if (m_boardingTimer.isActive()) return;
    const std::weak_ptr<PetVisitLogic> weak = weak_from_this();
    m_boardingTimer = m_services.timer(kBoardingPollMs, [weak] {
        const auto self = weak.lock();
        if (!self || !self->active()) return;
        self->m_boardingDue = true;
        self->refreshIfNeeded();
    });
}

void PetVisitLogic::dispose()
{
    if (m_disposed) return;
    // Set before the rest, so a prompt that returns because of dismiss finds valid() false and
    // sends nothing, and notify() stays silent.
    m_disposed = true;
    m_dayTimer.cancel();
    m_boardingTimer.cancel();
    if (m_ownCover) m_services.dismiss(m_confirmTag);
    clear();
    m_guard->dispose();
    m_cancel->cancel();
    m_coordinatorSubscription.cancel();
    m_changes = PetChangeNotifier();
}
