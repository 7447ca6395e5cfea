/*
 * Runs the courtyard: it follows the coordinator's home, turns changes into animations and speech,
 * and carries out the author's actions. changed() compares each fresh home with the last one seen,
 * while run() sends an action and shows its reply. Boarding, nests and purchases have their own
 * logic objects, which ask for confirmation through this scene and pass their changes on to its
 * listeners. Because a login can change during an await, the session generation is noted before it
 * and compared after it. A scene is made with create() and ended with dispose().
 */
#include "pages/pet/courtyard/pet_scene_logic.h"

#include "core/async.h"
#include "data/account/account.h"
#include "entity/pet/pet_action_feedback_entity.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/panels/pet_boarding_logic.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/wardrobe/pet_nest_logic.h"
#include "pages/pet/panels/pet_purchase_logic.h"
#include "pages/pet/art/pet_animation_policy.h"
#include "pages/pet/courtyard/pet_feedback.h"
#include "pages/pet/courtyard/pet_line.h"
#include "utils/state_error.h"
#include "widget/hud_util.h"

namespace {

// A static empty optional, so that home() can hand out a reference even while the coordinator is
// not ready.
const std::optional<PetHomeEntity> &petNoHome()
{
    static const std::optional<PetHomeEntity> none;
    return none;
}

// Keeps "no home" apart from "not boarding", so a home that appears counts as a change.
std::optional<bool> petBoardingOf(const std::optional<PetHomeEntity> &home)
{
    if (!home) return std::nullopt;
    return home->boarding.active;
}

} // namespace

// init() runs after the shared_ptr exists because it calls weak_from_this(), which gives an empty
// pointer inside the constructor.
std::shared_ptr<PetSceneLogic> PetSceneLogic::create(std::shared_ptr<PetDialogSession> session, Services services)
{
    std::shared_ptr<PetSceneLogic> scene(new PetSceneLogic(std::move(session), std::move(services)));
    scene->init();
    return scene;
}

PetSceneLogic::PetSceneLogic(std::shared_ptr<PetDialogSession> session, Services services)
    : m_session(std::move(session)),
      m_coordinator(services.coordinator ? services.coordinator : &PetCoordinatorApi::real()),
      m_services(std::move(services))
{
    // The generation and user id are later called without a check, so missing ones get the
    // account's here.
    if (!m_services.sessionGeneration)
        m_services.sessionGeneration = [] { return Account::instance().sessionGeneration(); };
    if (!m_services.userId) m_services.userId = [] { return Account::instance().userId(); };
    if (m_services.progressWriter) m_progress.setWriter(m_services.progressWriter);
}

void PetSceneLogic::init()
{
    // The starting state is noted before listening, so a pet that is already hungry or dead when
    // the courtyard opens is not announced as news.
    m_generation = currentGeneration();
    const std::optional<PetHomeEntity> &current = home();
    m_lastStatus = current ? std::optional<QString>(current->status) : std::nullopt;
    m_lastFeeling = petFeeling(current);
    m_lastBoarding = petBoardingOf(current);

    // The callbacks below are given to objects this scene owns. A strong pointer in them would
    // form a cycle and keep the scene from being destroyed.
    const std::weak_ptr<PetSceneLogic> weak = weak_from_this();
    PetConfirmedAction::Services owned;
    owned.dismiss = m_services.dismissPrompt;
    owned.coordinator = m_coordinator;
    owned.sessionGeneration = m_services.sessionGeneration;
    if (m_services.toast) owned.toast = m_services.toast;
    const auto boardingChanged = [weak] {
        if (const auto self = weak.lock(); self && !self->m_disposed) self->notify();
    };

    // `self` lives in the coroutine frame and keeps the scene alive until the author answers. If
    // the scene is already gone, the answer is no.
    m_boarding = PetBoardingLogic::create(
        [weak](PetBoardingPrompt prompt) -> QCoro::Task<bool> {
            const auto self = weak.lock();
            if (!self) co_return false;
            QCoro::Task<bool> asked =
                self->confirm(prompt.confirmLabel, prompt.message, prompt.tag, prompt.title, prompt.cancelLabel);
            co_return co_await std::move(asked);
        },
        owned);
    // The nest logic passes just name, price and tag, so the prompt's wording is made here: a
    // price of 120 gives the button "120 积分 · 购买".
    m_nests = PetNestLogic::create(
        [weak](QString name, qint64 price, QString tag) -> QCoro::Task<bool> {
            const auto self = weak.lock();
            if (!self) co_return false;
            QCoro::Task<bool> asked = self->confirm(QString::number(price) + QStringLiteral(" 积分 · 购买"),
                                                    QStringLiteral("永久拥有，仅改变外观。"), tag,
                                                    QStringLiteral("购买") + name, QStringLiteral("再想想"));
            co_return co_await std::move(asked);
        },
        owned);
    m_purchases = PetPurchaseLogic::create(
        [weak](PetPurchasePrompt prompt) -> QCoro::Task<bool> {
            const auto self = weak.lock();
            if (!self) co_return false;
            QCoro::Task<bool> asked = self->confirm(prompt.confirmLabel, prompt.message, prompt.tag, prompt.title,
                                                    QStringLiteral("再想想"));
            co_return co_await std::move(asked);
        },
        owned);
    m_boardingSubscription = m_boarding->listen(boardingChanged);
    m_nestsSubscription = m_nests->listen(boardingChanged);
    m_purchasesSubscription = m_purchases->listen(boardingChanged);
    // Loaded before the coordinator is listened to, so the first changed() already has a progress
    // baseline to work from.
    loadProgress();
    m_coordinatorSubscription = m_coordinator->listen([weak] {
        if (const auto self = weak.lock()) self->changed();
    });
    // `this` is the key under which the courtyard is reported visible; dispose() or the destructor
    // withdraws it with the same key.
    m_coordinator->setCourtyardVisible(this, true);
}

PetSceneLogic::~PetSceneLogic()
{
    // Covers a scene destroyed without dispose(), so its address does not stay reported as a
    // visible courtyard.
    if (!m_disposed) m_coordinator->setCourtyardVisible(this, false);
}

qint64 PetSceneLogic::currentGeneration() const
{
    return m_services.sessionGeneration();
}

// The result can change whenever the coordinator does, so code that resumes after a co_await must
// call this again instead of keeping an earlier reference.
const std::optional<PetHomeEntity> &PetSceneLogic::home() const
{
    return m_coordinator->ready() ? m_coordinator->home() : petNoHome();
}

// Stricter than the presence reported to the coordinator: a cover makes the scene inactive, though
// the courtyard still counts as visible.
bool PetSceneLogic::active() const
{
    return m_foreground && m_visible && m_coverCount == 0;
}

// True when a home is loaded and up to date and nothing is running or unconfirmed. Callers rely on
// it to dereference home() without their own check.
bool PetSceneLogic::canAct() const
{
    if (m_disposed || (m_session && m_session->isClosed())) return false;
    const PetCoordinatorApi &c = *m_coordinator;
    if (!c.ready() || !c.home() || c.loading() || c.acting() || c.stale() || c.hasPendingAction()) return false;
    return !m_purchases->busy();
}

// hatchedAt below 1 marks an egg, so a pet is alive between hatching and death.
bool PetSceneLogic::alive() const
{
    const std::optional<PetHomeEntity> &h = home();
    return h && h->pet.hatchedAt >= 1 && h->status != QLatin1String("dead");
}

bool PetSceneLogic::canRest() const
{
    const std::optional<PetHomeEntity> &h = home();
    // The order matters: `h->` is reached after canAct() and alive() have shown that a home
    // exists.
    return canAct() && alive() && !h->boarding.active && !PetAnimationPolicy::needsCare(h->status);
}

bool PetSceneLogic::sleeping() const
{
    return m_requested && *m_requested == QLatin1String("sleep");
}

std::optional<QString> PetSceneLogic::speech() const
{
    return active() ? m_speechText : std::nullopt;
}

// With no home loaded, the policy is asked as if for an egg. It weighs the status, the requested
// animation and boarding together.
QString PetSceneLogic::animation() const
{
    const std::optional<PetHomeEntity> &h = home();
    return PetAnimationPolicy::resolve(h ? h->status : QStringLiteral("egg"), m_requested, h && h->boarding.active);
}

void PetSceneLogic::notify()
{
    m_changes.notify();
}

void PetSceneLogic::toast(const QString &text) const
{
    if (m_services.toast) m_services.toast(text);
    else core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("PetSceneLogic.toast"));
}

void PetSceneLogic::loadProgress()
{
    m_progress.load(m_services.userId(), home());
    // Makes the next recorded progress a silent starting point.
    m_progressBaseline = true;
}

// The version rises on each request, even when it repeats or clears the animation, so that
// animationFinished() can tell an old ending from the current one.
void PetSceneLogic::request(std::optional<QString> animation)
{
    m_requested = std::move(animation);
    ++m_animationVersion;
}

// ---- speech ----

void PetSceneLogic::say(const QString &line)
{
    // Covers are deliberately not tested: a line said under a cover is stored, speech() hides it,
    // and _uncover() starts its timer, so it gets its full time once it can be seen.
    if (m_disposed || !m_foreground || !m_visible) return;
    m_speechText = line;
    startSpeechTimer();
}

void PetSceneLogic::startSpeechTimer()
{
    // Cancelling first means that a new line gets the full kSpeechMs instead of the rest of the
    // previous line's time.
    m_speechTimer.cancel();
    if (m_disposed || !active() || !m_speechText) return;
    const std::weak_ptr<PetSceneLogic> weak = weak_from_this();
    m_speechTimer = core::Scheduler::instance().after(kSpeechMs, [weak] {
        const auto self = weak.lock();
        if (!self) return;
        // The text is dropped even after disposal, but listeners are told just while the scene is
        // in use.
        self->m_speechText.reset();
        if (!self->m_disposed) self->notify();
    });
}

void PetSceneLogic::clearSpeech()
{
    m_speechTimer.cancel();
    m_speechText.reset();
}

// ---- covers ----

void PetSceneLogic::_cover()
{
    // A count, not a flag, because covers can overlap: after two covers and one uncover it is 1,
    // and the pet stays silent.
    ++m_coverCount;
    clearSpeech();
    notify();
}

void PetSceneLogic::_uncover()
{
    // A surplus uncover stays at 0; a negative count would make active() false.
    m_coverCount = std::max(0, m_coverCount - 1);
    if (m_coverCount == 0) startSpeechTimer();
    if (!m_disposed) notify();
}

// Closing the prompt without an answer yields an empty optional, which counts as a refusal.
QCoro::Task<bool> PetSceneLogic::confirm(QString confirmLabel, QString message, QString tag, QString title,
                                         QString cancel)
{
    // Without a way to ask, nothing is confirmed.
    if (!m_services.confirm) co_return false;
    const Confirm open = m_services.confirm;
    // The callable owns copies of its texts and lives in this coroutine's frame, so it remains
    // valid while the prompt is open.
    std::function<QCoro::Task<bool>()> asking = [open, confirmLabel, message, tag, title, cancel] {
        return open(confirmLabel, message, tag, title, cancel);
    };
    QCoro::Task<std::optional<bool>> shown = surface<bool>(asking);
    const std::optional<bool> answer = co_await std::move(shown);
    co_return answer.value_or(false);
}

// ---- visibility ----

void PetSceneLogic::updatePresence()
{
    // Covers are left out on purpose, so a dialog over the courtyard does not report it as hidden.
    // After disposal the result is false whatever the flags say.
    m_coordinator->setCourtyardVisible(this, !m_disposed && m_foreground && m_visible);
}

void PetSceneLogic::setVisible(bool visible)
{
    setPresence(m_visible, visible);
}

void PetSceneLogic::setForeground(bool foreground)
{
    setPresence(m_foreground, foreground);
}

// `flag` refers to m_visible or m_foreground, so both setters share these steps. It is written
// first because updatePresence() and the test below read the members.
void PetSceneLogic::setPresence(bool &flag, bool on)
{
    if (m_disposed) return;
    flag = on;
    updatePresence();
    // Gone from sight: the pet stops talking; back in sight: the author sees the home.
    if (!on) clearSpeech();
    if (on && m_foreground && m_visible && m_coverCount == 0) m_coordinator->observe(QStringLiteral("home"));
    notify();
}

// ---- coordinator changes ----

std::optional<QString> PetSceneLogic::recordProgress(const PetHomeEntity &h)
{
    // Progress is not taken in while hidden, loading or acting. The baseline flag stays as it is,
    // so the next suitable change still serves as the starting point.
    if (!m_foreground || !m_visible || m_coordinator->loading() || m_coordinator->acting()) return std::nullopt;
    const std::optional<QString> line = m_progress.record(h);
    const bool baseline = m_progressBaseline;
    // The first record after loading is not spoken, or words written earlier would be announced as
    // new. Recording comes before the active() test, so progress made under a cover is taken in
    // and not repeated later.
    m_progressBaseline = false;
    if (baseline || !active()) return std::nullopt;
    return line;
}

// Handles four cases in order: another login, no home, a fresh home, and a stale one. A stale home
// leaves the last seen values alone, so the next fresh one is compared with the last reliable
// state.
void PetSceneLogic::changed()
{
    if (m_disposed) return;
    const std::optional<PetHomeEntity> &h = home();
    const qint64 generation = currentGeneration();
    if (generation != m_generation) {
        // Another account, or a new login: the courtyard belonged to the old one.
        m_generation = generation;
        request(std::nullopt);
        clearSpeech();
        // The new account's home becomes the baseline, so a dead pet of the old login and a
        // healthy one of the new are not taken for a revival.
        m_lastStatus = h ? std::optional<QString>(h->status) : std::nullopt;
        m_lastFeeling = petFeeling(h);
        m_lastBoarding = petBoardingOf(h);
        loadProgress();
        closeSession();
    } else if (!h) {
        request(std::nullopt);
        clearSpeech();
        // With the last values forgotten, the next home to load is neither spoken about nor taken
        // for a hatching or revival.
        m_lastStatus.reset();
        m_lastFeeling.reset();
        m_lastBoarding.reset();
    } else if (!m_coordinator->stale()) {
        const QString newStatus = h->status;
        const std::optional<QString> newFeeling = petFeeling(h);
        const std::optional<QString> news = recordProgress(*h);
        // A dead pet that becomes an egg is not a revival, while dead to hungry is. Hatching is
        // narrower: an egg must become exactly "healthy".
        const bool revived = m_lastStatus && *m_lastStatus == QLatin1String("dead")
                             && newStatus != QLatin1String("dead") && newStatus != QLatin1String("egg");
        const bool hatched = m_lastStatus && *m_lastStatus == QLatin1String("egg") && newStatus == QLatin1String("healthy");
        if (revived || hatched) {
            request(revived ? QStringLiteral("revive") : QStringLiteral("hatch"));
        } else if (PetAnimationPolicy::interrupts(m_lastStatus, newStatus)
                   || m_lastBoarding != std::optional<bool>(h->boarding.active)) {
            // A change of boarding, or a status change the policy treats as interrupting, ends the
            // requested animation, such as sleep.
            request(std::nullopt);
        }
        // A change of feeling takes precedence over progress news, which has been recorded by now
        // and is not spoken later. An empty last feeling means there is nothing to compare with.
        if (m_lastFeeling && newFeeling != m_lastFeeling) {
            QString line;
            const QString feeling = newFeeling.value_or(QString());
            // Revival and hatching are tested before the feeling, so a pet going from dead to
            // hungry speaks its revival line, not its hunger.
            if (revived) line = petLine(QStringLiteral("revive"), {}, nextVariant());
            else if (hatched) line = petLine(QStringLiteral("hatch"), {}, nextVariant());
            else if (feeling == QLatin1String("egg")) line = QStringLiteral("快见面啦");
            else if (feeling == QLatin1String("dead")) line = QStringLiteral("等你带我回家");
            else if (feeling == QLatin1String("critical")) line = QStringLiteral("我需要照顾");
            else if (feeling == QLatin1String("sick")) line = QStringLiteral("有点不舒服");
            else if (feeling == QLatin1String("hungry")) line = QStringLiteral("肚子饿啦");
            else if (feeling == QLatin1String("low_mood")) line = QStringLiteral("陪我玩一会儿");
            else line = petLine(QStringLiteral("idle"), {}, nextVariant());
            say(line);
        } else if (news) {
            say(*news);
            // The happy animation waits for a free, healthy pet at home: a sleeping pet has a
            // request set and is not woken by reaching a stage.
            if (m_progress.memory().stageReached() && active() && !m_requested && newStatus == QLatin1String("healthy")
                && !h->boarding.active)
                request(QStringLiteral("happy"));
        }
        // Stored last, since the comparisons above need the previous values.
        m_lastStatus = newStatus;
        m_lastFeeling = newFeeling;
        m_lastBoarding = h->boarding.active;
    }
    if (active() && !m_coordinator->loading() && !m_coordinator->stale()) m_coordinator->observe(QStringLiteral("home"));
    notify();
}

void PetSceneLogic::closeSession()
{
    // A supplied closer replaces the scene's own way of closing, so the session is not closed
    // twice from here.
    if (m_services.closeSession) {
        m_services.closeSession();
        return;
    }
    if (!m_session) return;
    QCoro::Task<> closing = m_session->close();
    core::spawnDetached(std::move(closing), QStringLiteral("PetSceneLogic.close"));
}

// ---- actions ----

QCoro::Task<bool> PetSceneLogic::run(QString action, core::Json args, std::optional<QString> animation)
{
    if (m_disposed || (m_session && m_session->isClosed())) co_return false;
    // Keeps the scene alive across the await, as its members are read again when the action
    // returns.
    const std::shared_ptr<PetSceneLogic> self = shared_from_this();
    const qint64 generation = currentGeneration();
    QCoro::Task<PetActOutcome> acting = petActCaught(*m_coordinator, action, args);
    const PetActOutcome outcome = co_await std::move(acting);
    const std::optional<PetActionFeedbackEntity> &feedback = outcome.feedback;
    // False when the scene was disposed or the login changed meanwhile; the result then belongs to
    // a courtyard that is no longer shown, and no toast or speech follows.
    const bool current = !m_disposed && currentGeneration() == generation;
    if (outcome.failed) {
        if (current) toast(outcome.stateMessage.value_or(QString::fromUtf8(kActionFailed)));
        co_return false;
    }
    // An action can end without failure and without feedback; that returns false with no toast.
    if (!feedback || !current || !m_coordinator->ready()) co_return false;
    const std::optional<PetHomeEntity> &h = home();
    // A pet that is dead after the action gets no animation or spoken reply.
    if (animation && !(h && h->status == QLatin1String("dead"))) {
        // changed() requests these two when it sees the status move. Requesting them again here
        // would raise the version, and the end of the first would be ignored.
        if (*animation != QLatin1String("hatch") && *animation != QLatin1String("revive")) request(animation);
        say(petCareMessage(*feedback));
        notify();
    }
    if (action == QLatin1String("outfit_equip")) {
        const auto code = args.find("code");
        // An empty code means the slot was cleared; a missing one does not count as that.
        const bool off = code != args.end() && code->is_string() && code->get<std::string>().empty();
        toast(off ? QStringLiteral("已卸下") : QStringLiteral("已穿戴"));
    } else if (action == QLatin1String("start_revival")) {
        toast(QStringLiteral("任务已开始"));
    }
    co_return true;
}

QCoro::Task<std::optional<QString>> PetSceneLogic::askName(bool hatching, QString current)
{
    AskName ask = m_services.askName;
    if (!ask) co_return std::nullopt;
    std::function<QCoro::Task<std::optional<QString>>()> open = [ask, hatching, current] {
        return ask(hatching, current);
    };
    // Two layers of optional: the outer is empty when the surface gave no result, the inner when
    // the sheet closed without a name. Both become "no name" for the caller.
    QCoro::Task<std::optional<std::optional<QString>>> shown = surface<std::optional<QString>>(open);
    const std::optional<std::optional<QString>> name = co_await std::move(shown);
    if (!name) co_return std::nullopt;
    co_return *name;
}

QCoro::Task<> PetSceneLogic::hatch()
{
    // canAct() knows nothing of an open name sheet, so m_hatching keeps a second tap from opening
    // another.
    if (!canAct() || m_hatching) co_return;
    const PetHomeEntity h = *home();
    // Reaching the goal exactly is enough: with a goal of 500, 499 words stop here and 500 go on.
    if (h.pet.hatchedAt >= 1 || h.hatchWords < h.rules.hatchWords) co_return;
    const std::shared_ptr<PetSceneLogic> self = shared_from_this();
    m_hatching = true;
    const qint64 generation = currentGeneration();
    try {
        QCoro::Task<std::optional<QString>> asking = askName(true, QString());
        const std::optional<QString> name = co_await std::move(asking);
        // The sheet may stay open for a long time, so login, readiness and the egg itself are
        // checked again before the action is sent.
        if (name && !m_disposed && currentGeneration() == generation && canAct() && home()->pet.hatchedAt == 0) {
            core::Json args = core::Json::object();
            args["name"] = name->toStdString();
            QCoro::Task<bool> running = run(QStringLiteral("hatch"), args, QStringLiteral("hatch"));
            co_await std::move(running);
        }
    } catch (...) {
        // Reset on an exception too, or this scene could not start hatching again.
        m_hatching = false;
        throw;
    }
    m_hatching = false;
}

QCoro::Task<> PetSceneLogic::stroke()
{
    if (!canAct() || !alive()) co_return;
    // While boarding, the stroke stays local: the pet moves and speaks, but no action is sent to
    // the coordinator.
    if (home()->boarding.active) {
        request(QStringLiteral("pet"));
        say(petLine(QStringLiteral("stroke"), {}, nextVariant()));
        notify();
        co_return;
    }
    const std::shared_ptr<PetSceneLogic> self = shared_from_this();
    QCoro::Task<bool> running = run(QStringLiteral("stroke"), core::Json::object(), QStringLiteral("pet"));
    co_await std::move(running);
}

void PetSceneLogic::toggleSleep()
{
    if (!canRest()) return;
    // Read before request(), which overwrites the value sleeping() looks at.
    const bool wasSleeping = sleeping();
    request(wasSleeping ? std::nullopt : std::optional<QString>(QStringLiteral("sleep")));
    say(petLine(wasSleeping ? QStringLiteral("wake") : QStringLiteral("sleep"), {}, nextVariant()));
    notify();
}

QCoro::Task<> PetSceneLogic::rename()
{
    if (!canAct() || home()->pet.hatchedAt == 0) co_return;
    const std::shared_ptr<PetSceneLogic> self = shared_from_this();
    const qint64 generation = currentGeneration();
    QCoro::Task<std::optional<QString>> asking = askName(false, home()->pet.name);
    const std::optional<QString> name = co_await std::move(asking);
    // Renaming repeats its checks after the sheet closes, as the home may have become stale or
    // busy meanwhile.
    if (!name || m_disposed || currentGeneration() != generation || !canAct()) co_return;
    core::Json args = core::Json::object();
    args["name"] = name->toStdString();
    // Without an animation, run() skips the spoken reply, so a rename succeeds silently.
    QCoro::Task<bool> running = run(QStringLiteral("rename"), args);
    co_await std::move(running);
}

QCoro::Task<> PetSceneLogic::startRevival()
{
    if (!canAct() || home()->status != QLatin1String("dead")) co_return;
    const std::shared_ptr<PetSceneLogic> self = shared_from_this();
    core::Json args = core::Json::object();
    // Sends the time of the death shown by the current home, so the request names one particular
    // death.
    args["expectedDeathAt"] = home()->pet.diedAt;
    QCoro::Task<bool> running = run(QStringLiteral("start_revival"), args);
    co_await std::move(running);
}

QCoro::Task<bool> PetSceneLogic::equipOutfit(QString slot, QString code)
{
    if (!canAct() || home()->pet.hatchedAt == 0) co_return false;
    const std::shared_ptr<PetSceneLogic> self = shared_from_this();
    core::Json args = core::Json::object();
    args["slot"] = slot.toStdString();
    args["code"] = code.toStdString();
    // Sends the equipment version of the loaded home, read in the same step as the check above,
    // with no await between.
    args["expectedVersion"] = home()->equipment.version;
    QCoro::Task<bool> running = run(QStringLiteral("outfit_equip"), args);
    co_return co_await std::move(running);
}

QCoro::Task<> PetSceneLogic::revivePaid()
{
    // The local pointer keeps the purchase logic alive while this coroutine waits, even if the
    // scene is destroyed first. buy() and buyOutfit() do the same.
    const std::shared_ptr<PetPurchaseLogic> purchases = m_purchases;
    QCoro::Task<> running = purchases->revivePaid();
    co_await std::move(running);
}

QCoro::Task<> PetSceneLogic::buy(PetItemEntity item)
{
    const std::shared_ptr<PetPurchaseLogic> purchases = m_purchases;
    QCoro::Task<> running = purchases->buy(std::move(item));
    co_await std::move(running);
}

QCoro::Task<> PetSceneLogic::buyOutfit(PetOutfitEntity outfit)
{
    const std::shared_ptr<PetPurchaseLogic> purchases = m_purchases;
    QCoro::Task<> running = purchases->buyOutfit(std::move(outfit));
    co_await std::move(running);
}

void PetSceneLogic::animationFinished(int version)
{
    // If version 4 was "pet" and 5 is "sleep", a late end of 4 is ignored and the pet sleeps on.
    if (m_disposed || version != m_animationVersion) return;
    m_requested.reset();
    notify();
}

void PetSceneLogic::dispose()
{
    if (m_disposed) return;
    // Set before the teardown, so callbacks arriving during it return early and a second dispose()
    // does nothing. Each subscription is cancelled before its logic object is disposed, so changes
    // made while ending do not come back here.
    m_disposed = true;
    m_coordinator->setCourtyardVisible(this, false);
    clearSpeech();
    m_coordinatorSubscription.cancel();
    m_boardingSubscription.cancel();
    m_boarding->dispose();
    m_nestsSubscription.cancel();
    m_nests->dispose();
    m_purchasesSubscription.cancel();
    m_purchases->dispose();
    closeSession();
    m_changes = PetChangeNotifier();
}
