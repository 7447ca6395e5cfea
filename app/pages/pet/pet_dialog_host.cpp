/*
 * Builds the courtyard's view and moves it between the own courtyard and a friend's. Scene, window
 * state, session, load and visit report through subscriptions, and rebuild() and syncPanels() turn
 * the present state into what is visible. A move starts in _visit() or _home() and goes through
 * _prepare(), whose load runs runLoader(); runPrepare() completes the switch. Until then
 * m_preparing keeps the transition card up and m_goingHome gives the direction. The host can go
 * away during any wait, so coroutines test m_alive before using it again.
 */
#include "pages/pet/pet_dialog.h"

#include "core/async.h"
#include "data/account/account.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/kit/pet_panel_text.h"
#include "pages/pet/kit/pet_scene_dialogs.h"
#include "pages/pet/kit/pet_scene_prompts.h"
#include "pages/pet/visit/pet_visit_scene.h"
#include "pages/pet/coordinator/pet_coordinator.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/courtyard/pet_scene_transition_load.h"
#include "pages/pet/floating/pet_window_state.h"
#include "pages/pet/art/pet_assets.h"
#include "pages/pet/courtyard/pet_courtyard.h"
#include "pages/pet/courtyard/pet_name_sheet.h"
#include "pages/pet/friends/pet_friends_panel.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_panel_frame.h"
#include "pages/pet/visit/pet_scene_journey.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "pages/pet/courtyard/pet_scene_stage.h"
#include "utils/state_error.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The title bar: "宠物小院" and the close button.
class PetDialogTitle final : public QWidget {
public:
    explicit PetDialogTitle(std::function<void()> onClose)
    {
        setFixedHeight(PetDialogHost::kTitleHeight);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 0, 0);
        row->setSpacing(0);
        auto *title = PlainTextLabel::create(QStringLiteral("宠物小院"), ThemeUtil::uiFont(12), ThemeUtil::titleColor());
        row->addWidget(title, 1);
        auto *holder = new QWidget;
        // The margins leave just the icon: 34 - 11 - 11 = 12 wide and 32 - 10 - 10 = 12 high. The
        // whole holder is pressable, which makes the target larger than the drawing.
        holder->setFixedSize(34, 32);
        auto *inner = new QHBoxLayout(holder);
        inner->setContentsMargins(11, 10, 11, 10);
        auto *icon = new SvgAssetWidget({QStringLiteral("assets/svgs/close.svg"), 12.0, ThemeUtil::titleColor()});
        icon->setFixedSize(12, 12);
        inner->addWidget(icon);
        m_close = new PetPressable(holder);
        m_close->setFadeWhenDisabled(false);
        m_close->setLabel(QStringLiteral("关闭宠物小院"));
        m_close->setOnTap(std::move(onClose));
        row->addWidget(m_close);
    }
    PetPressable *close() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ThemeUtil::containerColor());
    }

private:
    PetPressable *m_close = nullptr;
};

// The courtyard's paper; the host clips it to its rounded corners.
class PetDialogPaper final : public QWidget {
public:
    explicit PetDialogPaper(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(PetScenePalette::current().paper());
        p.drawRect(rect());
    }
};

} // namespace

// Returns a reference to a function-local static, so assigning to the result replaces the factory
// for later visits. An empty one makes _visit() do nothing.
std::function<std::shared_ptr<PetVisitScene>(qint64)> &PetDialogHost::visitFactory()
{
    static std::function<std::shared_ptr<PetVisitScene>(qint64)> factory = [](qint64 userId) -> std::shared_ptr<PetVisitScene> {
        return PetVisitSceneHost::create(userId);
    };
    return factory;
}

std::function<QWidget *(std::function<void(qint64)>)> &PetDialogHost::friendsPanelFactory()
{
    static std::function<QWidget *(std::function<void(qint64)>)> factory = [](std::function<void(qint64)> onVisit) -> QWidget * {
        return new PetFriendsPanel(std::move(onVisit));
    };
    return factory;
}

std::function<std::shared_ptr<PetSceneLogic>(std::shared_ptr<PetDialogSession>)> &PetDialogHost::sceneFactory()
{
    // Empty until someone assigns it; the constructor then makes the scene with the application's
    // services.
    static std::function<std::shared_ptr<PetSceneLogic>(std::shared_ptr<PetDialogSession>)> factory;
    return factory;
}

QSize PetDialogHost::sizeFor(QSize window)
{
    // Leaves 32 px free in each direction and never goes negative: a window of 1000 x 600 gives
    // 440 x 568, one of 20 x 20 gives 0 x 0.
    return {std::min(kMaxWidth, std::max(0, window.width() - 32)), std::min(kMaxHeight, std::max(0, window.height() - 32))};
}

PetDialogHost::PetDialogHost(std::shared_ptr<PetDialogSession> session, std::function<void()> onWrite, QWidget *parent)
    : QWidget(parent), m_session(std::move(session)), m_onWrite(std::move(onWrite))
{
    setObjectName(QStringLiteral("petDialogHost"));
    setAttribute(Qt::WA_StyledBackground, false);
    // Remembered for current(), which turns false for good purposes of this host once the account
    // session is another one.
    m_generation = Account::instance().sessionGeneration();
    if (sceneFactory()) {
        m_scene = sceneFactory()(m_session);
    } else {
        PetSceneLogic::Services services = PetScenePrompts::sceneServices();
        // Hatching and renaming ask for the name in the courtyard's sheet.
        services.askName = &PetNameSheet::ask;
        m_scene = PetSceneLogic::create(m_session, services);
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The close button holds the session weakly, so the view's own controls add no owner to it.
    const std::weak_ptr<PetDialogSession> weakSession = m_session;
    auto *title = new PetDialogTitle([weakSession] {
        if (const auto s = weakSession.lock()) core::spawnDetached(s->close(), QStringLiteral("PetDialogHost.close"));
    });
    m_title = title;
    m_close = title->close();
    column->addWidget(m_title);
    m_body = new PetDialogPaper(this);
    column->addWidget(m_body, 1);

    // Children made later lie above earlier ones, so the order of creation here is the stacking
    // order: backdrop, scrolling courtyard, transition card.
    m_background = new PetSceneBackground(false, m_body);
    m_scroll = petpanel::paperScroll(nullptr, m_body);
    m_courtyard = new PetCourtyard(m_scene, m_onWrite, [this] { _friends(); });
    m_courtyard->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->setWidget(m_courtyard);

    // The transition card.
    m_card = new PetDialogPaper(m_body);
    auto *cardColumn = new QVBoxLayout(m_card);
    cardColumn->setContentsMargins(24, 24, 24, 24);
    cardColumn->setSpacing(14);
    cardColumn->addStretch(1);
    m_journey = new PetSceneJourney(false);
    m_journey->setFixedSize(220, 136);
    cardColumn->addWidget(m_journey, 0, Qt::AlignHCenter);
    m_cardText = PlainTextLabel::create(QString(), ThemeUtil::uiFont(14), QColor());
    m_cardText->setAlignment(Qt::AlignCenter);
    m_cardText->setWordWrap(true);
    cardColumn->addWidget(m_cardText);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_retry = new PetGameButton(QStringLiteral("重试"), [this] {
        if (m_load) m_load->retry();
    });
    // Text and action stay empty here because both depend on the direction of the move; rebuild()
    // sets them.
    m_leave = new PetGameButton(QString(), {});
    buttons->addStretch(1);
    buttons->addWidget(m_retry);
    buttons->addWidget(m_leave);
    buttons->addStretch(1);
    cardColumn->addLayout(buttons);
    cardColumn->addStretch(1);
    m_card->hide();

    // This listener and those below capture the bare host, which is why the destructor cancels
    // each subscription by hand.
    m_sceneSubscription = m_scene->listen([this] { rebuild(); });
    m_sessionSubscription = m_session->listen([this] {
        _panelActivity();
        syncPanels();
    });
    PetWindowState::instance().start();
    m_windowSubscription = PetWindowState::instance().listen([this] { _activity(); });
    _activity();
    // After the first frame: the home, fresh.
    const std::weak_ptr<int> alive = m_alive;
    // The copy of m_alive is tested first: current() reads members and must not run on a host
    // destroyed before the frame came.
    core::Scheduler::instance().nextFrame([this, alive] {
        if (alive.expired() || !current()) return;
        core::spawnDetached(m_scene->coordinator().refresh(), QStringLiteral("PetDialogHost.refresh"));
    });
    // The host has a fixed size, so it watches the dialog layer to follow the window. Without a
    // layer a window of 472 x 752 is assumed, which gives the full 440 x 720.
    if (DialogLayer::host()) DialogLayer::host()->installEventFilter(this);
    const QSize window = DialogLayer::host() ? DialogLayer::host()->size() : QSize(kMaxWidth + 32, kMaxHeight + 32);
    setFixedSize(sizeFor(window));
    rebuild();
}

PetDialogHost::~PetDialogHost()
{
    // Set first, so a notification caused by the teardown below finds rebuild(), syncPanels() and
    // _activity() returning at once. m_alive cannot do this: it expires only after this body, when
    // the members are destroyed.
    m_disposed = true;
    ++m_loadSerial;
    // Cancelled before the load is disposed, so the load cannot call back into a host that is
    // being taken down.
    m_loadSubscription.cancel();
    if (m_load) m_load->dispose();
    m_windowSubscription.cancel();
    m_sessionSubscription.cancel();
    m_sceneSubscription.cancel();
    m_visitSubscription.cancel();
    if (m_visit) m_visit->dispose();
    m_scene->dispose();
    // In any other mode the assets are left loaded.
    if (PetCoordinator::instance().mode() == QLatin1String("hidden")) PetAssets::release();
}

bool PetDialogHost::current() const
{
    // Reads members, so code resuming from a wait has to test m_alive before calling this. A host
    // made in generation 5 stops being current in generation 6, even if the coordinator is ready
    // again.
    return !m_disposed && !m_session->isClosed() && Account::instance().sessionGeneration() == m_generation
           && m_scene->coordinator().ready();
}

PetSceneVisual PetDialogHost::ownVisual() const
{
    PetSceneVisual v;
    v.animation = m_scene->animation();
    const std::optional<PetHomeEntity> &home = m_scene->home();
    if (home) {
        v.head = home->equipment.head;
        v.chest = home->equipment.chest;
        // Before hatching (hatchedAt below 1) the nest is left empty even if the home names one.
        // With no home at all only the animation is filled in.
        v.nest = home->pet.hatchedAt < 1 ? QString() : home->nest.code;
    }
    return v;
}

// ---- layout ----

bool PetDialogHost::eventFilter(QObject *watched, QEvent *event)
{
    // Only the layer's own resize counts. The event is passed on to the base class, so the layer
    // still handles it.
    if (event->type() == QEvent::Resize && watched == DialogLayer::host())
        setFixedSize(sizeFor(DialogLayer::host()->size()));
    return QWidget::eventFilter(watched, event);
}

void PetDialogHost::resizeEvent(QResizeEvent *)
{
    // The courtyard's corners are rounded and everything in it (the title bar, a scene
    // scrolled under a corner) is clipped to them.
    QPainterPath corners;
    corners.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    // A mask does not grow with its widget, so it is made anew for each size; an old one would cut
    // off a courtyard that became larger.
    setMask(QRegion(corners.toFillPolygon().toPolygon()));
    layoutBody();
    recordRect();
}

void PetDialogHost::moveEvent(QMoveEvent *)
{
    recordRect();
}

void PetDialogHost::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layoutBody();
    const std::weak_ptr<int> alive = m_alive;
    // Recorded once more a frame later, because a widget gets no move event when only its parent
    // is moved.
    core::Scheduler::instance().nextFrame([this, alive] {
        if (!alive.expired()) recordRect();
    });
}

void PetDialogHost::recordRect()
{
    if (!window()) return;
    // Expressed in the coordinates of the whole window, not of the direct parent.
    m_session->setRect(QRect(mapTo(window(), QPoint(0, 0)), size()));
}

void PetDialogHost::layoutBody()
{
    // The parts overlap and share one rectangle, so they are placed by hand instead of by a
    // layout. In a window 560 high the host is 528 and this area 496; that is below 530, so the
    // courtyard keeps 530 and scrolls. In one 600 high the area is 536 and no minimum is set.
    const QRect area = m_body->rect();
    m_background->setGeometry(area);
    m_scroll->setGeometry(area);
    // A low courtyard scrolls instead of squeezing.
    m_courtyard->setMinimumHeight(area.height() < kMinCourtyardHeight ? kMinCourtyardHeight : 0);
    if (m_visitView) m_visitView->setGeometry(area);
    for (const QPointer<QWidget> &panel : m_panels)
        if (panel) panel->setGeometry(area);
    m_card->setGeometry(area);
}

void PetDialogHost::rebuild()
{
    // Derives everything from the present state and keeps none of its own, so it can run after any
    // change and more than once.
    if (m_disposed) return;
    const bool foreground = PetWindowState::instance().foreground();
    // The backdrop stands still under the transition card; otherwise it follows whichever
    // courtyard is in use.
    const bool animate = m_preparing ? false : m_visit ? m_visit->active() : m_scene->active();
    m_background->setAnimate(animate);
    // The own courtyard is hidden as soon as a visit exists, also while that visit is still
    // loading under the card.
    m_scroll->setVisible(!m_visit);
    if (m_visitView) m_visitView->setVisible(bool(m_visit));
    m_card->setVisible(m_preparing);
    if (m_preparing) {
        m_card->raise();
        const QString error = m_load ? m_load->error() : QString();
        // The journey stops in the background and on an error, when the card offers its two
        // buttons instead.
        m_journey->setMoving(foreground && error.isEmpty());
        m_cardText->setText(!error.isEmpty() ? error
                            : m_goingHome    ? QStringLiteral("正在返回我的小院…")
                                             : QStringLiteral("正在前往好友小院…"));
        petpanel::setColour(m_cardText, PetScenePalette::current().ink());
        m_retry->setVisible(!error.isEmpty());
        m_leave->setVisible(!error.isEmpty());
        const QString leave = m_goingHome ? QStringLiteral("离开小院") : QStringLiteral("返回我的小院");
        m_leave->labelWidget()->setText(leave);
        m_leave->pressable()->setLabel(leave);
        const std::weak_ptr<PetDialogSession> weakSession = m_session;
        // Set on every pass because the direction can change while the card is up. After a failed
        // trip to a friend the button leads home; after a failed way home only closing is left.
        if (m_goingHome)
            m_leave->pressable()->setOnTap([weakSession] {
                if (const auto s = weakSession.lock()) core::spawnDetached(s->close(), QStringLiteral("PetDialogHost.leave"));
            });
        else m_leave->pressable()->setOnTap([this] { _home(); });
    } else {
        m_journey->setMoving(false);
    }
    layoutBody();
}

void PetDialogHost::syncPanels()
{
    if (m_disposed) return;
    QSet<quint64> present;
    const QList<PetDialogPanel> &panels = m_session->panels();
    for (int i = 0; i < panels.size(); ++i) {
        const PetDialogPanel &panel = panels[i];
        present.insert(panel.serial);
        // operator[] adds a null entry for a new serial, so a new panel and one whose widget was
        // deleted elsewhere are both built below.
        QPointer<QWidget> &view = m_panels[panel.serial];
        if (!view) {
            QWidget *content = panel.builder ? panel.builder() : nullptr;
            view = new PetInlineSurface(content, m_body);
            view->setGeometry(m_body->rect());
        }
        // Only the last panel is visible. Raising each in list order also leaves them stacked in
        // that order.
        view->setVisible(i == panels.size() - 1);
        view->raise();
    }
    for (auto it = m_panels.begin(); it != m_panels.end();) {
        if (!present.contains(it.key())) {
            // Deleted later, not now, because the change may come from a handler inside this very
            // panel, such as its close button.
            if (it.value()) it.value()->deleteLater();
            // erase() gives the next valid iterator; stepping on from the erased one would be
            // undefined.
            it = m_panels.erase(it);
        } else {
            ++it;
        }
    }
    // The loop above has raised the panels over the card, so a running transition has to be put
    // back on top.
    if (m_preparing) m_card->raise();
}

// ---- window and panels ----

void PetDialogHost::_activity()
{
    if (m_disposed) return;
    const bool foreground = PetWindowState::instance().foreground();
    m_scene->setForeground(foreground);
    if (m_visit) {
        // Passes on only the foreground state; whether the visit is visible is decided by the
        // transitions.
        m_visit->setActivity(foreground, std::nullopt);
        // Refreshes the friend's courtyard when the window is in front. During a transition
        // runLoader() does its own refresh, so none is started here.
        if (foreground && !m_preparing) core::spawnDetached(m_visit->refresh(), QStringLiteral("PetDialogHost.visit"));
    }
    rebuild();
}

void PetDialogHost::_panelActivity()
{
    // An open panel covers the friend's courtyard; the last one closing uncovers it.
    if (m_visit) m_visit->setCovered(!m_session->panels().isEmpty());
}

// ---- friends, visits, transitions ----

void PetDialogHost::_friends()
{
    const auto factory = friendsPanelFactory();
    const std::weak_ptr<int> alive = m_alive;
    // Builder and visit callback each test the copied m_alive, since the panel is not owned by
    // this host and may call after it has gone.
    PetSceneDialogs::Builder builder = [this, alive, factory]() -> QWidget * {
        if (alive.expired()) return nullptr;
        PetPanelFrame::Params params;
        params.title = QStringLiteral("好友小院");
        params.fill = true;
        params.onClose = [] { PetSceneDialogs::dismiss(QString::fromLatin1(PetSceneDialogs::kFriendsTag)); };
        params.onBack = params.onClose;
        return new PetPanelFrame(params, factory([this, alive](qint64 userId) {
                                     if (!alive.expired()) _visit(userId);
                                 }));
    };
    std::function<QCoro::Task<std::optional<QVariant>>()> open = [builder] {
        return PetSceneDialogs::showPanel(builder, QString::fromLatin1(PetSceneDialogs::kFriendsTag));
    };
    core::spawnDetached(m_scene->surface<std::optional<QVariant>>(open), QStringLiteral("PetDialogHost.friends"));
}

void PetDialogHost::_visit(qint64 userId)
{
    if (!current() || m_preparing || !visitFactory()) return;
    // Set before the panel is closed, so a second press during that wait is turned away by the
    // test above.
    m_preparing = true;
    rebuild();
    auto go = [](PetDialogHost *self, std::weak_ptr<int> alive, qint64 id) -> QCoro::Task<> {
        QCoro::Task<> closing = PetSceneDialogs::close(QString::fromLatin1(PetSceneDialogs::kFriendsTag));
        co_await std::move(closing);
        // The panel's closing was a wait: the host may be gone or the account changed, and
        // expired() must be asked before `self` is touched.
        if (alive.expired() || !self->current()) co_return;
        self->m_scene->setVisible(false);
        if (self->m_visit) self->m_visit->dispose();
        self->m_visitSubscription.cancel();
        // A former friend's view goes before m_visit is replaced below, so the view is never left
        // without the scene it was built from.
        delete self->m_visitView;
        self->m_visitView = nullptr;
        self->m_visit = visitFactory()(id);
        // Created as not visible; runPrepare() makes it visible once everything is loaded.
        self->m_visit->setActivity(PetWindowState::instance().foreground(), false);
        self->m_visitSubscription = self->m_visit->listen([self] { self->rebuild(); });
        self->m_visitView = self->m_visit->buildCourtyard([self] { self->_home(); });
        // QWidget::setParent() leaves the view hidden. The rebuild() inside _prepare() shows it
        // and gives it its size.
        if (self->m_visitView) self->m_visitView->setParent(self->m_body);
        // While visiting, going back from the root leads home first instead of closing the
        // courtyard.
        self->m_session->setRootBackAction([self] { self->_home(); });
        self->m_goingHome = false;
        self->_prepare();
    };
    core::spawnDetached(go(this, m_alive, userId), QStringLiteral("PetDialogHost.visit"));
}

void PetDialogHost::_home()
{
    // Going home is allowed during a trip to a friend, which it replaces. Only a second request
    // during the way home is ignored.
    if (!current() || (m_preparing && m_goingHome)) return;
    m_goingHome = true;
    if (m_visit) m_visit->setActivity(PetWindowState::instance().foreground(), false);
    _prepare();
}

void PetDialogHost::_prepare()
{
    // Drops the former load and its listener first, so a late notice from it cannot redraw the
    // card of the new one.
    m_loadSubscription.cancel();
    if (m_load) m_load->dispose();
    const std::weak_ptr<int> alive = m_alive;
    // The loader needs the load it belongs to: made in two steps.
    auto holder = std::make_shared<std::weak_ptr<PetSceneTransitionLoad>>();
    // The holder is weak because the load owns this function; a strong pointer would make the load
    // own itself and never be freed. It is filled before runPrepare() calls start().
    std::shared_ptr<PetSceneTransitionLoad> load = PetSceneTransitionLoad::create([this, alive, holder](bool) -> QCoro::Task<> {
        // Thrown instead of returned, so that a vanished host does not count as a finished load.
        if (alive.expired()) throw StateError(QStringLiteral("请返回后重新进入小院。"));
        QCoro::Task<> running = runLoader(holder->lock());
        co_await std::move(running);
    });
    *holder = load;
    m_load = load;
    m_loadSubscription = m_load->listen([this] { rebuild(); });
    m_preparing = true;
    rebuild();
    core::spawnDetached(runPrepare(load), QStringLiteral("PetDialogHost.prepare"));
}

QCoro::Task<> PetDialogHost::runPrepare(std::shared_ptr<PetSceneTransitionLoad> load)
{
    const std::weak_ptr<int> alive = m_alive;
    QCoro::Task<bool> started = load->start();
    const bool done = co_await std::move(started);
    // If _home() replaced a trip to a friend, m_load is the newer load and the older coroutine
    // ends here without touching the state. A load that was not done leaves m_preparing set, so
    // the card stays.
    if (!done || alive.expired() || !current() || m_load != load) co_return;
    // The visit is kept until the own home has been loaded, and only now taken apart: listener,
    // scene, view.
    if (m_goingHome) {
        m_visitSubscription.cancel();
        if (m_visit) m_visit->dispose();
        m_visit.reset();
        delete m_visitView;
        m_visitView = nullptr;
        // Without this, going back from the root would call _home() again instead of closing the
        // courtyard.
        m_session->setRootBackAction({});
        m_scene->setVisible(true);
    }
    // m_visit is already empty after a way home, so this applies to arriving at a friend.
    if (m_visit) m_visit->setActivity(PetWindowState::instance().foreground(), true);
    // Cleared only after both courtyards are in their final state, so the single rebuild() below
    // uncovers the right one.
    m_preparing = false;
    rebuild();
}

QCoro::Task<> PetDialogHost::runLoader(std::shared_ptr<PetSceneTransitionLoad> load)
{
    const std::weak_ptr<int> alive = m_alive;
    // Tells apart several runs of the same load: if a retry takes serial 2, the run with serial 1
    // is no longer valid although m_load has not changed.
    const quint64 serial = ++m_loadSerial;
    auto valid = [this, alive, load, serial] {
        return !alive.expired() && current() && m_load == load && m_loadSerial == serial;
    };
    if (m_goingHome) {
        QCoro::Task<bool> refreshing = m_scene->coordinator().refresh();
        const bool ok = co_await std::move(refreshing);
        if (!ok) throw StateError(QStringLiteral("我的小院暂未更新，请重试"));
        if (alive.expired() || !valid() || !m_scene->coordinator().ready() || !m_scene->home()) co_return;
        // The visual is handed over as a function, so it is read from the scene when asked for and
        // not fixed at this point.
        QCoro::Task<> preparing = preparePetScene(this, [this] { return ownVisual(); }, valid);
        co_await std::move(preparing);
        co_return;
    }
    // A strong reference of its own keeps this visit alive through the waits, even if m_visit is
    // replaced or reset meanwhile.
    const std::shared_ptr<PetVisitScene> visit = m_visit;
    if (!visit) throw StateError(QStringLiteral("好友小院暂未更新，请重试"));
    QCoro::Task<> refreshing = visit->refresh();
    co_await std::move(refreshing);
    if (alive.expired() || !valid()) co_return;
    // Only a missing snapshot fails the trip. If one is there, the visit goes on even when
    // errorText() has something to say.
    if (!visit->hasSnapshot()) {
        const QString text = visit->errorText();
        throw StateError(text.isEmpty() ? QStringLiteral("好友小院暂未更新，请重试") : text);
    }
    QCoro::Task<> preparing = preparePetScene(this, [visit] { return visit->visual(); }, valid);
    co_await std::move(preparing);
}
