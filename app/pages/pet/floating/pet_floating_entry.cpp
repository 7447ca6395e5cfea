/*
 * Draws the floating pet above a page widget and turns pointer input into clicks, drags and saved
 * overlay settings. Listeners for coordinator, window, route and dialog session end in rebuild(),
 * which works out visibility, geometry and animation inputs afresh; a timer picks up menu blocking
 * and whether the menu is open. Gestures start only while gestureCurrent() matches the session and
 * route that rebuild() last recorded. Counters mark menus and animations as outdated, and the weak
 * m_alive handle lets deferred work stop before it touches a destroyed widget.
 */
#include "pages/pet/floating/pet_floating_entry.h"

#include "core/async.h"
#include "core/locator.h"
#include "core/router.h"
#include "data/account/account.h"
#include "entity/pet/pet_action_feedback_entity.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "pages/book/book_editor_logic.h"
#include "pages/book/lock/writing_lock_session.h"
#include "pages/book/statistics/editor_dialog_blocker.h"
#include "pages/pet/floating/pet_quick_actions.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/floating/pet_editor_focus.h"
#include "pages/pet/floating/pet_route_observer.h"
#include "pages/pet/floating/pet_window_state.h"
#include "pages/pet/art/pet_animation_policy.h"
#include "pages/pet/art/pet_assets.h"
#include "pages/pet/courtyard/pet_feedback.h"
#include "pages/pet/art/pet_art.h"
#include "utils/state_error.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QEvent>
#include <QMouseEvent>

namespace {

constexpr const char *kPetQuickActionsTag = "pet.quick-actions";

// The static empty value gives the returned reference something lasting to refer to while the
// coordinator is not ready.
const std::optional<PetHomeEntity> &petEntryHome(const PetCoordinatorApi &c)
{
    static const std::optional<PetHomeEntity> none;
    return c.ready() ? c.home() : none;
}

bool petQuickActionsExist()
{
    return DialogLayer::find(QString::fromLatin1(kPetQuickActionsTag)).isOpen();
}

} // namespace

// ---- scope ----

PetOverlayScope::PetOverlayScope(QWidget *child, QWidget *parent, PetCoordinatorApi *coordinator)
    : QWidget(parent), m_child(child)
{
    // The child is parented first and the entry raised afterwards, so the figure stacks above the
    // page.
    if (m_child) m_child->setParent(this);
    m_entry = new PetFloatingEntry(this, coordinator);
    m_entry->raise();
}

void PetOverlayScope::resizeEvent(QResizeEvent *)
{
    if (m_child) m_child->setGeometry(rect());
    // The figure's place depends on the scope's size, so each resize works it out again.
    m_entry->rebuild();
    m_entry->raise();
}

// ---- floating entry ----

PetFloatingEntry::PetFloatingEntry(QWidget *scope, PetCoordinatorApi *coordinator)
    : QWidget(scope), m_scope(scope), m_coordinator(coordinator ? coordinator : &PetCoordinatorApi::real())
{
    setObjectName(QStringLiteral("petFloatingEntry"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_sessionGeneration = Account::instance().sessionGeneration();
    m_routeRevision = petRouteObserver().revision();
    m_facts.visible = [] { return PetWindowState::instance().visible(); };
    m_facts.focused = [] { return PetWindowState::instance().foreground(); };
    hide();
    m_coordinatorSubscription = m_coordinator->listen([this] { onCoordinator(); });
    m_windowSubscription = PetWindowState::instance().listen([this] { onWindow(); });
    m_routeSubscription = petRouteObserver().listen([this] { onRoute(); });
    m_sessionSubscription = PetDialogSession::currentListenable().listen([this] { rebuild(); });
    if (scope) scope->installEventFilter(this);
    // After the first frame: the window state, the coordinator and the poll start.
    const std::weak_ptr<int> alive = m_alive;
    core::Scheduler::instance().nextFrame([this, alive] {
        // The widget can be destroyed before that frame comes, so the handle is tested before any
        // member is used.
        if (alive.expired()) return;
        PetWindowState::instance().start();
        rebuild();
    });
}

PetFloatingEntry::~PetFloatingEntry()
{
    m_poll.cancel();
    // The menu's callbacks point at this object, so an open menu is dismissed along with it.
    if (petQuickActionsExist()) core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(kPetQuickActionsTag)), QStringLiteral("PetFloatingEntry.end"));
}

void PetFloatingEntry::setWindowFacts(WindowFacts facts)
{
    m_facts = std::move(facts);
    rebuild();
}

bool PetFloatingEntry::windowVisible() const
{
    // An unset function counts as false, so empty WindowFacts keep the pet hidden.
    return m_facts.visible && m_facts.visible();
}

bool PetFloatingEntry::windowFocused() const
{
    return m_facts.focused && m_facts.focused();
}

PetOverlayBounds PetFloatingEntry::area() const
{
    return PetOverlayGeometry::available(m_scope ? QSizeF(m_scope->size()) : QSizeF());
}

QPointF PetFloatingEntry::base() const
{
    const PetOverlayBounds a = area();
    // A running drag wins over the stored place. Clamping either one keeps the figure inside the
    // area after the window shrinks, without changing what is stored.
    const QPointF point = m_dragPosition ? *m_dragPosition
                                         : PetOverlayGeometry::restore(a, m_coordinator->overlayX(), m_coordinator->overlayY());
    return PetOverlayGeometry::clamp(a, point);
}

// The writing lock, hidden bottom bar and immersive mode count only on the editor route, and only
// when the logic that holds them is registered. On any route a missing top route, one that is not
// a page, a pet dialog session or a blocking dialog also blocks the menu.
bool PetFloatingEntry::menuBlockedNow()
{
    if (petRouteObserver().name() == QLatin1String(PetEditorFocus::kEditorRoute)) {
        if (core::Get::isRegistered<EditorTopBarLogic>()
            && core::Get::find<EditorTopBarLogic>()->lockState() != WritingLockState::inactive)
            return true;
        if (core::Get::isRegistered<EditorConfigLogic>() && core::Get::find<EditorConfigLogic>()->isHideBottomToolBar())
            return true;
        if (core::Get::isRegistered<BookEditorLogic>() && core::Get::find<BookEditorLogic>()->isImmersiveMode()) return true;
    }
    const std::optional<PetRoute> top = petRouteObserver().route();
    if (!top || !top->isPage) return true;
    if (PetDialogSession::current()) return true;
    return EditorDialogBlocker::blockingReason(QString::fromLatin1(kPetQuickActionsTag)).has_value();
}

void PetFloatingEntry::rebuild()
{
    const qint64 generation = Account::instance().sessionGeneration();
    // The first rebuild in a new session drops the drag and the requested animation; the raised
    // version makes a completion callback from the old session do nothing.
    if (generation != m_sessionGeneration) {
        m_sessionGeneration = generation;
        clearDrag(true);
        ++m_animationVersion;
        scheduleCloseQuickActions();
    }
    m_routeRevision = petRouteObserver().revision();
    const std::optional<PetHomeEntity> &home = petEntryHome(*m_coordinator);
    // hatchedAt must be at least 1: a value of 0 keeps the pet hidden even when its home data is
    // there.
    m_shown = windowVisible() && !PetDialogSession::current() && m_coordinator->ready() && home
              && home->pet.hatchedAt >= 1 && m_coordinator->overlayMode() != QLatin1String("hidden");
    // Comes before the hidden branch returns. The poll depends only on focus and overlay mode, so
    // it goes on while, for example, a pet dialog session hides the figure.
    updatePoll();
    if (!m_shown) {
        clearDrag(true);
        scheduleCloseQuickActions();
        hide();
        return;
    }
    const QPointF at = base();
    // During a drag the figure is drawn whole, even while the stored mode is still edge.
    m_edge = m_coordinator->overlayMode() == QLatin1String("edge") && !m_dragging;
    const bool right = m_coordinator->overlayRight();

    if (!m_art || m_artGeneration != generation) {
        delete m_art;
        m_art = new PetArt(PetArtInputs{}, this);
        m_artGeneration = generation;
    }
    PetArtInputs inputs;
    inputs.animation = PetAnimationPolicy::resolve(home->status, m_requested, home->boarding.active);
    inputs.animationVersion = m_animationVersion;
    inputs.head = home->equipment.head;
    inputs.chest = home->equipment.chest;
    inputs.active = windowFocused() && !m_edge && !m_quickActionsOpen;
    inputs.still = m_edge || home->assetVersion != QLatin1String("quillo-v02");
    inputs.held = m_dragging;
    inputs.size = kSize;
    const int version = m_animationVersion;
    const std::weak_ptr<int> alive = m_alive;
    // The captured version must still be current: if a stroke raises it from 4 to 5, the
    // completion of animation 4 leaves the new request alone. Clearing the request does not
    // redraw; the next rebuild() resolves the animation without it.
    inputs.onComplete = [this, alive, version] {
        if (alive.expired() || !gestureCurrent() || m_animationVersion != version) return;
        m_requested.reset();
    };
    m_art->setInputs(inputs);

    const int scopeWidth = m_scope ? m_scope->width() : 0;
    if (m_edge) {
        // A strip of the figure at the window's edge: its inner part shows.
        const int x = right ? scopeWidth - kStrip : 0;
        setGeometry(x, int(std::lround(at.y())), kStrip, kSize);
        // On the right the art starts at 0 and its left 44 px show. On the left it starts at 44 -
        // 80 = -36, so its right 44 px show.
        m_art->setGeometry(right ? 0 : kStrip - kSize, 0, kSize, kSize);
        setAccessibleName(QStringLiteral("展开宠物"));
    } else {
        setGeometry(int(std::lround(at.x())), int(std::lround(at.y())), kSize, kSize);
        m_art->setGeometry(0, 0, kSize, kSize);
        setAccessibleName(m_menuBlocked ? QStringLiteral("宠物，拖动调整位置") : QStringLiteral("宠物，点击照料，拖动调整位置"));
    }
    setCursor(m_dragging ? Qt::ClosedHandCursor : Qt::PointingHandCursor);
    show();
    raise();
}

// Session and route are compared with what the last rebuild() recorded, so a click that falls
// between a change and its rebuild does nothing.
bool PetFloatingEntry::gestureCurrent() const
{
    return windowFocused() && !PetDialogSession::current() && m_coordinator->ready()
           && m_coordinator->overlayMode() != QLatin1String("hidden")
           && Account::instance().sessionGeneration() == m_sessionGeneration
           && petRouteObserver().revision() == m_routeRevision;
}

// ---- gestures ----

void PetFloatingEntry::click()
{
    if (!gestureCurrent()) return;
    // A click on the tucked strip only brings the figure out; the menu takes another click. Just
    // the mode is passed, no position.
    if (m_edge) {
        saveOverlay(QStringLiteral("shown"), std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    showQuickActions();
}

void PetFloatingEntry::secondaryClick()
{
    // Unlike the left click, this opens the menu from the edge strip too.
    if (gestureCurrent()) showQuickActions();
}

void PetFloatingEntry::dragStart(QPointF globalPointer)
{
    if (!gestureCurrent()) return;
    closeQuickActions();
    // With no drag under way base() yields the stored place. Moves add the pointer's whole travel
    // to it: origin (100, 200) and a pointer going from (130, 220) to (150, 210) give (120, 190)
    // before clamping.
    m_dragOrigin = base();
    m_dragPosition = m_dragOrigin;
    m_pointerOrigin = globalPointer;
    m_dragging = true;
    m_requested = QStringLiteral("drag");
    ++m_animationVersion;
    rebuild();
}

void PetFloatingEntry::dragMove(QPointF globalPointer)
{
    // Covers a dragStart() that was refused and a drag cleared halfway: the move then has no
    // effect.
    if (!m_dragging) return;
    m_dragPosition = PetOverlayGeometry::clamp(area(), m_dragOrigin + globalPointer - m_pointerOrigin);
    rebuild();
}

void PetFloatingEntry::dragCancel()
{
    clearDrag(true);
    rebuild();
}

void PetFloatingEntry::dragEnd()
{
    if (!m_dragging) return;
    // A drag that outlived its session, route or window focus is dropped without saving, and the
    // figure returns to its stored place.
    if (!gestureCurrent()) {
        dragCancel();
        return;
    }
    const PetOverlayBounds a = area();
    const QPointF p = m_dragPosition.value_or(base());
    // The midpoint itself counts as right: with bounds 0 and 320, x = 160 gives true. On collapse
    // the side is saved as exactly 1.0 or 0.0 instead of the x ratio, while y is saved as a ratio
    // either way.
    const bool right = p.x() >= (a.left + a.right) / 2;
    const bool collapse = PetOverlayGeometry::shouldCollapse(a, p);
    m_dragPosition.reset();
    m_dragging = false;
    if (collapse) m_requested.reset();
    const double x = collapse ? (right ? 1.0 : 0.0) : PetOverlayGeometry::xRatio(a, p.x());
    saveOverlay(collapse ? QStringLiteral("edge") : QStringLiteral("shown"), right, x, PetOverlayGeometry::ratio(a, p.y()));
    rebuild();
}

void PetFloatingEntry::clearDrag(bool animation)
{
    m_dragPosition.reset();
    m_dragging = false;
    if (animation) m_requested.reset();
    // The press that began it is over too: a later move starts no new drag and the
    // release neither saves nor clicks.
    m_pressGlobal.reset();
    m_pressButton = Qt::NoButton;
}

void PetFloatingEntry::mousePressEvent(QMouseEvent *event)
{
    m_pressGlobal = event->globalPosition();
    m_pressButton = event->button();
}

void PetFloatingEntry::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressGlobal || m_pressButton != Qt::LeftButton) return;
    if (!m_dragging) {
        // The distance is the sum of both axes: a move of (2, 1) makes 3 and stays a click, (2, 2)
        // makes 4 and starts a drag. dragStart() gets the press point, so the figure does not
        // trail the pointer by those pixels.
        if ((event->globalPosition() - *m_pressGlobal).manhattanLength() < kDragStart) return;
        dragStart(*m_pressGlobal);
    }
    dragMove(event->globalPosition());
}

void PetFloatingEntry::mouseReleaseEvent(QMouseEvent *event)
{
    // Copied before the reset because the choice of click below still needs it.
    const Qt::MouseButton button = m_pressButton;
    m_pressGlobal.reset();
    m_pressButton = Qt::NoButton;
    if (m_dragging) {
        dragEnd();
        return;
    }
    // Letting go outside the figure drops the click.
    if (!rect().contains(event->position().toPoint())) return;
    if (button == Qt::LeftButton) click();
    else if (button == Qt::RightButton) secondaryClick();
}

// ---- quick actions ----

void PetFloatingEntry::showQuickActions()
{
    if (m_dragging || menuBlockedNow() || petQuickActionsExist()) return;
    // Raising the counter makes the isCurrent of an earlier menu return false.
    const int quick = ++m_quickActionsGeneration;
    const qint64 generation = m_sessionGeneration;
    const core::Router *router = petRouteObserver().router();
    const QString routeName = router ? router->currentRoute() : QString();
    const int revision = petRouteObserver().revision();
    const std::weak_ptr<int> alive = m_alive;
    // Tells the menu whether the state it was opened in still holds. It compares with values
    // copied now, not with the members, because rebuild() moves those on after each change.
    std::function<bool()> isCurrent = [this, alive, quick, generation, routeName, revision] {
        if (alive.expired() || !windowFocused() || menuBlockedNow() || !m_coordinator->ready()) return false;
        const core::Router *r = petRouteObserver().router();
        return m_quickActionsGeneration == quick && Account::instance().sessionGeneration() == generation
               && (r ? r->currentRoute() : QString()) == routeName && petRouteObserver().name() == routeName
               && petRouteObserver().revision() == revision;
    };
    std::function<QCoro::Task<>()> onStroke = [this, alive]() -> QCoro::Task<> {
        if (alive.expired()) co_return;
        QCoro::Task<> stroking = stroke();
        co_await std::move(stroking);
    };
    core::spawnDetached(showPetQuickActions(this, isCurrent, onStroke, m_coordinator), QStringLiteral("PetFloatingEntry.menu"));
}

void PetFloatingEntry::closeQuickActions()
{
    // Raised even when no menu is found, so one that is still being opened finds itself outdated.
    ++m_quickActionsGeneration;
    if (petQuickActionsExist())
        core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(kPetQuickActionsTag)), QStringLiteral("PetFloatingEntry.close"));
}

void PetFloatingEntry::scheduleCloseQuickActions()
{
    if (!petQuickActionsExist()) return;
    // The counter outdates the menu at once, while the dismissal waits a frame. If the counter
    // rises again before then, the scheduled close does nothing.
    const int quick = ++m_quickActionsGeneration;
    const std::weak_ptr<int> alive = m_alive;
    core::Scheduler::instance().nextFrame([this, alive, quick] {
        if (!alive.expired() && m_quickActionsGeneration == quick) closeQuickActions();
    });
}

QCoro::Task<> PetFloatingEntry::stroke()
{
    PetCoordinatorApi *c = m_coordinator;
    if (!c->ready() || c->acting()) co_return;
    const std::weak_ptr<int> alive = m_alive;
    // For a boarding pet with data that is not stale, only the animation plays: no act() call and
    // no toast. With stale data the stroke goes to the coordinator.
    if (!c->stale() && c->home() && c->home()->boarding.active) {
        m_requested = QStringLiteral("pet");
        ++m_animationVersion;
        rebuild();
        co_return;
    }
    const qint64 generation = Account::instance().sessionGeneration();
    QString failure;
    std::optional<PetActionFeedbackEntity> feedback;
    try {
        QCoro::Task<std::optional<PetActionFeedbackEntity>> acting = c->act(QStringLiteral("stroke"), core::Json::object());
        feedback = co_await std::move(acting);
    } catch (const StateError &error) {
        failure = error.message();
    } catch (...) {
        failure = QStringLiteral("请稍后重试");
    }
    // The widget may have gone while the stroke ran.
    if (alive.expired() || Account::instance().sessionGeneration() != generation) co_return;
    if (!failure.isEmpty()) {
        toast(failure);
        co_return;
    }
    // A stroke without feedback, or one after which the pet's status is dead, ends with no
    // animation and no toast.
    if (!feedback || alive.expired() || !c->ready() || !c->home() || c->home()->status == QLatin1String("dead")) co_return;
    m_requested = QStringLiteral("pet");
    ++m_animationVersion;
    rebuild();
    toast(petCareMessage(*feedback).replace(QLatin1Char('\n'), QStringLiteral(" · ")));
}

void PetFloatingEntry::toast(const QString &text)
{
    core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("PetFloatingEntry.toast"));
}

void PetFloatingEntry::saveOverlay(QString mode, std::optional<bool> right, std::optional<double> x, std::optional<double> y)
{
    // The lambda captures nothing: its parameters are copied into the coroutine frame, whereas
    // captures would live in this local object and be gone when the coroutine resumes.
    auto save = [](PetFloatingEntry *self, std::weak_ptr<int> alive, PetCoordinatorApi *c, QString m,
                   std::optional<bool> r, std::optional<double> nx, std::optional<double> ny) -> QCoro::Task<> {
        const qint64 generation = Account::instance().sessionGeneration();
        try {
            QCoro::Task<> saving = c->setOverlay(m, r, nx, ny);
            co_await std::move(saving);
        } catch (...) {
            // The handle is tested before self is used. If the widget or the session is gone, the
            // failure is dropped silently.
            if (!alive.expired() && c->ready() && Account::instance().sessionGeneration() == generation)
                self->toast(QStringLiteral("显示已切换，偏好保存失败"));
        }
    };
    core::spawnDetached(save(this, m_alive, m_coordinator, std::move(mode), right, x, y), QStringLiteral("PetFloatingEntry.save"));
}

// ---- listeners and poll ----

void PetFloatingEntry::updatePoll()
{
    const bool wanted = windowFocused() && m_coordinator->overlayMode() != QLatin1String("hidden");
    if (!wanted) {
        m_poll.cancel();
    } else if (!m_poll.isActive()) {
        // A timer already running is left alone; otherwise frequent rebuilds, such as one for each
        // drag move, would keep restarting its 250 ms interval.
        m_poll = core::Scheduler::instance().every(kPollMs, [this] { poll(); }, this);
    }
}

void PetFloatingEntry::poll()
{
    if (!windowFocused() || m_coordinator->overlayMode() == QLatin1String("hidden")) return;
    bool open = petQuickActionsExist();
    const bool blocked = menuBlockedNow();
    if (blocked && open) {
        closeQuickActions();
        // closeQuickActions() only starts the dismissal, so the result is set by hand instead of
        // looking the menu up again.
        open = false;
    }
    // m_quickActionsOpen changes only here, so the art's active input follows an opened or closed
    // menu at the next poll, not at once.
    if (blocked != m_menuBlocked || open != m_quickActionsOpen) {
        m_menuBlocked = blocked;
        m_quickActionsOpen = open;
        rebuild();
    }
}

void PetFloatingEntry::onCoordinator()
{
    const std::optional<PetHomeEntity> &home = petEntryHome(*m_coordinator);
    // Must be worked out before rebuild(), which records the new session generation and would hide
    // the mismatch. Window visibility is left out, as onWindow() deals with it.
    const bool keep = m_coordinator->ready() && Account::instance().sessionGeneration() == m_sessionGeneration && home
                      && home->pet.hatchedAt >= 1 && m_coordinator->overlayMode() != QLatin1String("hidden");
    if (!keep) closeQuickActions();
    rebuild();
}

void PetFloatingEntry::onWindow()
{
    if (!windowFocused()) {
        closeQuickActions();
        // Has to come before clearDrag(), which resets m_dragging. A drag's animation ends when
        // the focus is lost; one requested by a stroke survives as long as the window stays
        // visible.
        if (m_dragging || !windowVisible()) m_requested.reset();
        clearDrag(false);
        if (!windowVisible() && !PetDialogSession::current()) PetAssets::release();
    }
    rebuild();
}

void PetFloatingEntry::onRoute()
{
    // A menu or drag belongs to the page it began on, so both end before rebuild() records the new
    // route revision.
    closeQuickActions();
    clearDrag(true);
    rebuild();
}

bool PetFloatingEntry::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the resize before the scope's own resizeEvent(), whose rebuild() then draws
    // the figure at its stored place. The event itself is passed on.
    if (watched == m_scope && event->type() == QEvent::Resize && m_dragging) {
        // The drag is abandoned; nothing is saved.
        clearDrag(true);
    }
    return QWidget::eventFilter(watched, event);
}
