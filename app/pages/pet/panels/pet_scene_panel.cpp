/*
 * Shows one pet panel at a time inside a frame and moves between panels. PetPanelStackState holds
 * what must outlast a rebuild (panel, history, scroll positions), while PetPanelStack holds the
 * widgets made from it. Changes from the scene and the coordinator go through shape(), a small
 * summary of what should be on screen, and the widgets are rebuilt when it differs from the last
 * one. Navigation changes the state first, then rebuilds, then tells the coordinator whether the
 * catalogue is needed. Actions that leave the stack copy what they need before closing it, since
 * closing can destroy the view.
 */
#include "pages/pet/panels/pet_scene_panel.h"

#include "core/async.h"
#include "core/clock.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/kit/pet_panel_text.h"
#include "pages/pet/kit/pet_scene_dialogs.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/courtyard/pet_courtyard_welcome.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_panel_frame.h"
#include "pages/pet/kit/pet_scene_kit.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Indexed by the value of PetScenePanel, so the order must match the enum: "journal" at index 2 is
// PetScenePanel::journal. A new panel needs its name at the same position, or both name lookups go
// wrong.
constexpr const char *kPanelNames[] = {"backpack", "shop", "journal", "care", "settings", "wardrobe", "boarding"};

// These panels are wrapped in a scroll area by the stack, which also saves and restores their
// position. The others are put into the frame as they are.
bool petStackScrolls(PetScenePanel panel)
{
    return panel == PetScenePanel::care || panel == PetScenePanel::settings || panel == PetScenePanel::boarding;
}

QString petStackScrollKey(PetScenePanel panel)
{
    return QStringLiteral("pet.panel.") + petScenePanelName(panel);
}

// Keeps a subscription as long as the view it is parented to.
class PetStackSubscriptionHolder : public QObject {
public:
    PetStackSubscriptionHolder(PetChangeNotifier::Subscription subscription, QObject *parent)
        : QObject(parent), m_subscription(std::move(subscription))
    {
    }

private:
    PetChangeNotifier::Subscription m_subscription;
};

// The frame's title, close and (where there is a way back) back arrow.
PetPanelFrame::Params petStackFrameParams(PetPanelStack *stack, const QString &title, bool canBack)
{
    PetPanelFrame::Params params;
    params.title = title;
    // The frame's buttons can outlive the stack for a moment, so the callbacks hold a guarded
    // pointer and do nothing once it is gone.
    const QPointer<PetPanelStack> self(stack);
    params.onClose = [self] {
        if (self) self->close();
    };
    if (canBack)
        params.onBack = [self] {
            // back() returns false when neither the body nor the history had a step to take; the
            // arrow then closes the panel.
            if (self && !self->back()) self->close();
        };
    return params;
}

} // namespace

// The comparison is exact and case-sensitive; a name outside the table gives nullopt, which
// callers treat as nothing to open.
std::optional<PetScenePanel> petScenePanelFromName(const QString &name)
{
    for (int i = 0; i < int(std::size(kPanelNames)); ++i)
        if (name == QLatin1String(kPanelNames[i])) return static_cast<PetScenePanel>(i);
    return std::nullopt;
}

QString petScenePanelName(PetScenePanel panel)
{
    return QString::fromLatin1(kPanelNames[static_cast<int>(panel)]);
}

QString petScenePanelTitle(PetScenePanel panel, const PetHomeEntity *home)
{
    switch (panel) {
    case PetScenePanel::backpack: return QStringLiteral("奎洛背包");
    case PetScenePanel::shop: return QStringLiteral("道具小铺");
    case PetScenePanel::journal: return QStringLiteral("陪伴日记");
    case PetScenePanel::settings: return QStringLiteral("小院设置");
    case PetScenePanel::wardrobe: return QStringLiteral("奎洛装扮");
    case PetScenePanel::boarding: return QStringLiteral("安心托管");
    case PetScenePanel::care:
        // Death is tested before hatching, because a dead pet still has its hatching time and
        // would otherwise get the "今日照料" title. A null home gets the hatching title.
        if (home && home->status == QLatin1String("dead")) return QStringLiteral("迎回奎洛");
        if (home && home->pet.hatchedAt != 0) return QStringLiteral("今日照料");
        return QStringLiteral("孵化奎洛");
    }
    return {};
}

bool petScenePanelNeedsCatalog(PetScenePanel panel)
{
    return panel == PetScenePanel::shop || panel == PetScenePanel::wardrobe || panel == PetScenePanel::journal
           || panel == PetScenePanel::boarding;
}

// ---- the stack ----

PetPanelStack::PetPanelStack(std::shared_ptr<PetSceneLogic> scene, std::shared_ptr<PetPanelStackState> state,
                             QWidget *parent)
    : QWidget(parent), m_scene(std::move(scene)), m_state(std::move(state))
{
    // The dialog's back handler finds the current view through this pointer, so it has to be set
    // as soon as the view exists.
    m_state->view = this;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Both sources feed the same handler: the scene for disposal and session changes, the
    // coordinator for readiness, the home and the catalogue. One change may arrive twice, which is
    // harmless because an equal shape causes no rebuild.
    m_sceneSubscription = m_scene->listen([this] { onSceneChanged(); });
    m_coordinatorSubscription = m_scene->coordinator().listen([this] { onSceneChanged(); });
    rebuild();
}

PetPanelStack::~PetPanelStack()
{
    m_sceneSubscription.cancel();
    m_coordinatorSubscription.cancel();
    // Also after the scene was disposed (the courtyard closing with the shop open): the
    // coordinator would otherwise keep loading the catalogue.
    m_scene->coordinator().setCatalogVisible(false);
}

// Reads the state without changing anything, so it can be called for comparison alone. Kind 0
// comes back when the scene is disposed, the coordinator is not ready, there is no home, or the
// session is no longer the one the stack was opened in.
PetPanelStack::Shape PetPanelStack::shape() const
{
    Shape s;
    const PetCoordinatorApi &c = m_scene->coordinator();
    if (m_scene->disposed() || !c.ready() || !c.home() || m_scene->sessionGeneration() != m_state->generation)
        return s;
    s.panel = m_state->panel;
    s.title = petScenePanelTitle(s.panel, &*c.home());
    // An open inner view of the journal counts as a step back even with an empty history.
    s.canBack = !m_state->history.isEmpty() || m_state->journalDeep;
    // A panel that needs the catalogue gets the notice (1) until it is loaded, then its body (2).
    // The care panel goes straight to 2.
    s.kind = needsCatalog() && !c.catalogLoaded() ? 1 : 2;
    return s;
}

void PetPanelStack::onSceneChanged()
{
    // Bodies follow the scene themselves; the stack rebuilds only when its frame or the
    // choice between body and notice changes.
    if (!m_shape || shape() != *m_shape) rebuild();
}

void PetPanelStack::saveScroll()
{
    // The key comes from m_shape, the panel on screen, and not from m_state->panel, which open()
    // and back() have already changed by the time rebuild() gets here. Otherwise the old panel's
    // position would be stored under the new panel's key.
    if (m_scroll && m_shape && m_shape->kind == 2)
        m_state->pageStorage->insert(petStackScrollKey(m_shape->panel), m_scroll->verticalScrollBar()->value());
}

// Tears down the frame and builds it again from shape(). The old scroll position has to be saved
// first, while m_scroll and m_shape still describe the old content.
void PetPanelStack::rebuild()
{
    saveScroll();
    const Shape next = shape();
    m_shape = next;
    petpanel::retire(m_frame);
    m_frame = nullptr;
    m_body = nullptr;
    m_notice = nullptr;
    m_scroll = nullptr;
    // The old body's back step belongs to widgets being retired, so it is dropped before anything
    // can call it.
    m_bodyBack = {};
    // Nothing is shown, but m_shape is already updated, so a later notification can bring the
    // panel back once the shape changes.
    if (next.kind == 0) return;

    QWidget *content = nullptr;
    if (next.kind == 1) {
        content = m_notice = buildNotice();
    } else {
        // The first call comes from the constructor, so a body builder may rely on scene() and
        // state() but not on frame(), which is still null here.
        PetPanelBody built = m_state->bodies(next.panel, *this);
        m_body = built.widget;
        m_bodyBack = std::move(built.back);
        content = m_body;
        if (petStackScrolls(next.panel)) {
            m_scroll = petpanel::paperScroll(m_body);
            content = m_scroll;
        }
    }

    PetPanelFrame::Params params = petStackFrameParams(this, next.title, next.canBack);
    params.compact = next.panel == PetScenePanel::settings || next.panel == PetScenePanel::boarding;
    // Only a real body fills the frame; the catalogue notice in front of the same panel does not.
    params.fill = next.kind == 2
                  && (next.panel == PetScenePanel::backpack || next.panel == PetScenePanel::shop
                      || next.panel == PetScenePanel::wardrobe || next.panel == PetScenePanel::journal);
    m_frame = new PetPanelFrame(params, content, this);
    layout()->addWidget(m_frame);
    m_frame->show();

    if (m_scroll) {
        // A panel without a saved position starts at the top. Setting the value right away would
        // clamp it to a range that is not known yet.
        const int saved = m_state->pageStorage->value(petStackScrollKey(next.panel), 0);
        // The range is known only after layout.
        core::Scheduler::instance().post(
            [scroll = QPointer<QScrollArea>(m_scroll), saved] {
                if (scroll) scroll->verticalScrollBar()->setValue(saved);
            },
            m_scroll);
    }
}

QWidget *PetPanelStack::buildNotice()
{
    PetCoordinatorApi &c = m_scene->coordinator();
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(20, 24, 20, 24);
    layout->setSpacing(12);
    layout->addWidget(new PetSyncNotice(c));
    const bool refreshing = c.loading();
    std::function<void()> tap;
    if (!refreshing) {
        PetCoordinatorApi *coordinator = &c;
        tap = [coordinator] { core::spawnDetached(coordinator->refresh(), QStringLiteral("PetPanelStack.load")); };
    }
    auto *button = new PetGameButton(QString::fromUtf8(refreshing ? kLoadingCatalog : kLoadCatalog), tap);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // A refresh starting or ending changes the button: the coordinator's notification
    // rebuilds the stack only when the shape changes, so the notice follows it itself.
    const QPointer<PetGameButton> guard(button);
    PetChangeNotifier::Subscription sub = c.listen([guard, button, coordinator = &c] {
        if (!guard) return;
        const bool busy = coordinator->loading();
        button->labelWidget()->setText(QString::fromUtf8(busy ? kLoadingCatalog : kLoadCatalog));
        button->pressable()->setOnTap(busy ? std::function<void()>()
                                           : std::function<void()>([coordinator] {
                                                 core::spawnDetached(coordinator->refresh(),
                                                                     QStringLiteral("PetPanelStack.load"));
                                             }));
    });
    // Parented to the box, so the subscription ends together with the notice.
    new PetStackSubscriptionHolder(std::move(sub), box);
    return box;
}

void PetPanelStack::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows need no call, since open() and back() report the catalogue need themselves.
    if (m_firstFrameDone) return;
    m_firstFrameDone = true;
    // After the first frame, while still mounted: the first panel's catalogue need.
    core::Scheduler::instance().nextFrame([this] { tellCatalog(); }, this);
}

// Reads m_state->panel, so it must run after the panel was changed.
void PetPanelStack::tellCatalog()
{
    if (!m_scene->disposed()) m_scene->coordinator().setCatalogVisible(needsCatalog());
}

// Moving from care to backpack to shop leaves the history as care, backpack; back() then returns
// to backpack first. The journal's inner view is forgotten because the new body starts at its top
// level.
void PetPanelStack::open(PetScenePanel next)
{
    m_state->history.append(m_state->panel);
    saveScroll();
    m_state->panel = next;
    m_state->journalDeep = false;
    rebuild();
    tellCatalog();
}

bool PetPanelStack::back()
{
    // The journal may use up the step itself, for example to close its inner view; then the
    // history stays untouched.
    if (m_state->panel == PetScenePanel::journal && m_bodyBack && m_bodyBack()) return true;
    if (m_state->history.isEmpty()) return false;
    saveScroll();
    m_state->panel = m_state->history.takeLast();
    m_state->journalDeep = false;
    rebuild();
    tellCatalog();
    return true;
}

void PetPanelStack::openCollection(const PetKeepsakeRewardEntity &reward)
{
    // Stored before open(), because the wardrobe's body is built inside that call and is given the
    // reward then.
    m_state->collectionReward = reward;
    open(PetScenePanel::wardrobe);
}

void PetPanelStack::close()
{
    PetSceneDialogs::dismiss(QString::fromLatin1(PetSceneDialogs::kPanelTag));
}

// Swaps the frame around the existing content, so the journal keeps its widgets and their state.
// It falls back to a full rebuild when there is no frame or no body is on screen.
void PetPanelStack::setJournalDeep(bool deep)
{
    if (m_state->journalDeep == deep) return;
    m_state->journalDeep = deep;
    // Only the frame's back arrow changes; the journal body stays.
    if (m_frame) {
        const Shape next = shape();
        if (m_shape && next.kind == m_shape->kind && m_shape->kind == 2) {
            QWidget *content = m_scroll ? static_cast<QWidget *>(m_scroll) : m_body;
            // The content is taken out of the old frame first; as its child it would be deleted
            // along with it.
            content->setParent(nullptr);
            m_frame->hide();
            m_frame->deleteLater();
            PetPanelFrame::Params params = petStackFrameParams(this, next.title, next.canBack);
            params.fill = true;
            m_frame = new PetPanelFrame(params, content, this);
            layout()->addWidget(m_frame);
            m_frame->show();
            // Recorded so that the next notification finds an equal shape and does not rebuild the
            // journal after all.
            m_shape = next;
            return;
        }
    }
    rebuild();
}

std::optional<PetJournalTarget> PetPanelStack::takeJournalTarget()
{
    std::optional<PetJournalTarget> target = std::move(m_state->journalTarget);
    // Moving out of an optional leaves it engaged, so without the reset a second call would hand
    // out an emptied target.
    m_state->journalTarget.reset();
    return target;
}

namespace {

QCoro::Task<> petStackCloseAndWait()
{
    QCoro::Task<> closing = PetSceneDialogs::close(QString::fromLatin1(PetSceneDialogs::kPanelTag));
    co_await std::move(closing);
}

} // namespace

QCoro::Task<> PetPanelStack::_hatch()
{
    // Closing can destroy this stack while the coroutine waits, so the scene and generation are
    // copied beforehand and no member is used after the wait.
    const std::shared_ptr<PetSceneLogic> scene = m_scene;
    const qint64 generation = m_state->generation;
    QCoro::Task<> closing = petStackCloseAndWait();
    co_await std::move(closing);
    if (scene->disposed() || scene->sessionGeneration() != generation || !scene->canAct()) co_return;
    QCoro::Task<> hatching = scene->hatch();
    co_await std::move(hatching);
}

QCoro::Task<> PetPanelStack::_stroke()
{
    const std::shared_ptr<PetSceneLogic> scene = m_scene;
    const qint64 generation = m_state->generation;
    QCoro::Task<> closing = petStackCloseAndWait();
    co_await std::move(closing);
    if (scene->disposed() || scene->sessionGeneration() != generation) co_return;
    QCoro::Task<> stroking = scene->stroke();
    co_await std::move(stroking);
}

QCoro::Task<> PetPanelStack::_use(PetItemEntity item)
{
    const std::shared_ptr<PetSceneLogic> scene = m_scene;
    // Checked twice: before closing, so that a refused use leaves the backpack open, and after it,
    // because the pet may have died or gone to boarding meanwhile.
    auto allowed = [scene] {
        const std::optional<PetHomeEntity> &home = scene->home();
        return !scene->disposed() && scene->canAct() && scene->alive() && home && !home->boarding.active;
    };
    if (!allowed()) co_return;
    const qint64 generation = m_state->generation;
    QCoro::Task<> closing = petStackCloseAndWait();
    co_await std::move(closing);
    if (scene->sessionGeneration() != generation || !allowed()) co_return;
    core::Json args = core::Json::object();
    args["lotId"] = item.id;
    // Food plays "eat"; toys, medicine and other types play "happy".
    const QString animation = item.itemType == QLatin1String("pet_food") ? QStringLiteral("eat") : QStringLiteral("happy");
    QCoro::Task<bool> running = scene->run(QStringLiteral("use_item"), args, animation);
    co_await std::move(running);
}

// ---- opening ----

QCoro::Task<> showPetScenePanel(std::shared_ptr<PetSceneLogic> scene, PetScenePanel panel,
                                std::optional<PetJournalTarget> journalTarget, PetPanelBodies bodies)
{
    if (!scene || scene->disposed()) co_return;
    const PetCoordinatorApi &c = scene->coordinator();
    const QString tag = QString::fromLatin1(PetSceneDialogs::kPanelTag);
    // The tag check keeps it to one stack: a second request while a panel is open ends here
    // without changing it.
    if (!c.ready() || !c.home() || PetSceneDialogs::exists(tag)) co_return;
    auto state = std::make_shared<PetPanelStackState>();
    state->panel = panel;
    state->journalTarget = std::move(journalTarget);
    // Pins the stack to this session. When the scene's generation moves on, shape() falls to kind
    // 0 and pending actions stop.
    state->generation = scene->sessionGeneration();
    state->bodies = std::move(bodies);
    // The builder holds the scene weakly, so the dialog's callbacks do not keep it alive; if it is
    // gone, no view is built. The state is held strongly and shared with the back handler.
    const std::weak_ptr<PetSceneLogic> weakScene = scene;
    PetSceneDialogs::Builder builder = [weakScene, state]() -> QWidget * {
        const std::shared_ptr<PetSceneLogic> s = weakScene.lock();
        if (!s) return nullptr;
        return new PetPanelStack(s, state);
    };
    PetSceneDialogs::BackHandler onBack = [state]() -> QCoro::Task<bool> {
        const bool handled = state->view ? state->view->back() : false;
        co_return handled;
    };
    std::function<QCoro::Task<std::optional<QVariant>>()> open = [builder, tag, onBack] {
        return PetSceneDialogs::showPanel(builder, tag, onBack);
    };
    QCoro::Task<std::optional<std::optional<QVariant>>> shown = scene->surface<std::optional<QVariant>>(open);
    co_await std::move(shown);
}

void showPetScenePanel(std::shared_ptr<PetSceneLogic> scene, const QString &panel, std::optional<PetJournalTarget> target)
{
    const std::optional<PetScenePanel> which = petScenePanelFromName(panel);
    if (!which) return;
    core::spawnDetached(showPetScenePanel(std::move(scene), *which, std::move(target)),
                        QStringLiteral("showPetScenePanel"));
}
