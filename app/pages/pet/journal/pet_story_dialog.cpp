/*
 * Turns a home's pending story into a panel and passes a tapped answer to PetStoryLogic. open()
 * copies the story and hands a builder to the scene's surface; the widget made there creates its
 * own logic and listens to both logic and scene. A change from either leads to rebuild(), which
 * drops the whole panel and lays it out again from what the logic holds at that moment. The
 * destructor ends both subscriptions before it disposes of the logic.
 */
#include "pages/pet/journal/pet_story_dialog.h"

#include "core/async.h"
#include "pages/pet/kit/pet_scene_dialogs.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/journal/pet_story_logic.h"
#include "pages/pet/art/pet_art.h"
#include "pages/pet/journal/pet_journal_views.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_panel_frame.h"
#include "pages/pet/kit/pet_panel_text.h"
#include "pages/pet/kit/pet_scene_kit.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QString petStoryTag()
{
    return QString::fromLatin1(PetSceneDialogs::kStoryTag);
}

} // namespace

// Compares the opened story with the live home rather than with a snapshot: a dialog opened on
// code "a" stops taking answers once the home's pending code is "b" or empty. The home test has to
// stay ahead of the two terms that dereference it.
bool PetStoryDialog::canAnswer(const PetSceneLogic &scene, const PetStoryEntity &story)
{
    const std::optional<PetHomeEntity> &home = scene.coordinator().home();
    return scene.canAct() && scene.alive() && home && !home->boarding.active && home->pendingStory.code == story.code;
}

QString PetStoryDialog::reason(const PetSceneLogic &scene, const PetStoryEntity &story)
{
    const std::optional<PetHomeEntity> &home = scene.coordinator().home();
    // Goes first because the later tests dereference the home; a missing home therefore reads the
    // same as a story already answered.
    if (!home || home->pendingStory.code != story.code) return QStringLiteral("这件小事已处理，记录在日记里。");
    if (!scene.alive()) return QStringLiteral("等它回来，再继续这个故事。");
    if (home->boarding.active) return QStringLiteral("结束托管后，再来听小故事。");
    // What is left here is a story still pending, a pet alive and no boarding, so of canAnswer's
    // conditions only scene.canAct() can have failed.
    return QStringLiteral("请先刷新小院，再继续回应。");
}

QCoro::Task<> PetStoryDialog::open(std::shared_ptr<PetSceneLogic> scene)
{
    if (!scene || scene->disposed()) co_return;
    const PetCoordinatorApi &c = scene->coordinator();
    if (!c.ready() || !c.home()) co_return;
    // A copy, since the home may get another pending story while the dialog is up.
    const PetStoryEntity story = c.home()->pendingStory;
    // The tag doubles as the lock against a second dialog, so a repeated tap ends here without
    // asking for a surface.
    if (story.code.isEmpty() || PetSceneDialogs::exists(petStoryTag())) co_return;
    const std::weak_ptr<PetSceneLogic> weak = scene;
    // The builder carries its own story and a weak scene, and yields no widget when the scene is
    // gone by the time it runs.
    PetSceneDialogs::Builder builder = [weak, story]() -> QWidget * {
        const std::shared_ptr<PetSceneLogic> s = weak.lock();
        if (!s) return nullptr;
        return new PetStoryDialog(s, story);
    };
    std::function<QCoro::Task<std::optional<QVariant>>()> show = [builder] {
        return PetSceneDialogs::showPanel(builder, petStoryTag());
    };
    QCoro::Task<std::optional<std::optional<QVariant>>> shown = scene->surface<std::optional<QVariant>>(show);
    // The panel's result is dropped; awaiting it only makes open() last as long as the surface's
    // task.
    co_await std::move(shown);
}

PetStoryDialog::PetStoryDialog(std::shared_ptr<PetSceneLogic> scene, PetStoryEntity story, QWidget *parent)
    : QWidget(parent), m_scene(std::move(scene))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    const std::weak_ptr<PetSceneLogic> weak = m_scene;
    // Evaluated anew on each canChoose(), so it follows the scene's present state. It captures its
    // own copy of the story, which has to happen before the story is moved into create() below.
    std::function<bool()> canAct = [weak, story] {
        const std::shared_ptr<PetSceneLogic> s = weak.lock();
        return s && !s->disposed() && canAnswer(*s, story);
    };
    PetStoryLogic::Services services;
    services.coordinator = &m_scene->coordinator();
    services.session = [weak] {
        const std::shared_ptr<PetSceneLogic> s = weak.lock();
        // With the scene gone, -1 no longer matches a generation such as 3 recorded at creation,
        // and valid() turns false.
        return s ? s->sessionGeneration() : qint64(-1);
    };
    m_logic = PetStoryLogic::create(std::move(canAct), std::move(story), std::move(services));
    m_logicSubscription = m_logic->listen([this] { rebuild(); });
    // The logic notifies only from choose(), so changes of home, boarding or pet reach the answers
    // and the status line through this second subscription.
    m_sceneSubscription = m_scene->listen([this] { rebuild(); });
    rebuild();
}

// The listeners hold a raw `this` and must be cancelled first. A choose() still waiting keeps the
// logic alive beyond this widget; disposing makes it drop its result when it resumes.
PetStoryDialog::~PetStoryDialog()
{
    m_logicSubscription.cancel();
    m_sceneSubscription.cancel();
    m_logic->dispose();
}

QString PetStoryDialog::statusText() const
{
    return m_status ? m_status->text() : QString();
}

void PetStoryDialog::rebuild()
{
    // A tap can lead here through choose() and its notification, from inside a button of this very
    // frame. The pointers below are cleared along with it, so the accessors never hand out widgets
    // of the retired panel.
    petpanel::retire(m_frame);
    m_frame = nullptr;
    m_choices.clear();
    m_status = nullptr;
    m_done = nullptr;
    // After a session change or disposal the dialog stays without a frame.
    if (!m_logic->valid()) return;

    const PetScenePalette palette = PetScenePalette::current();
    const PetStoryEntity &story = m_logic->story();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 12, 20, 24);
    column->setSpacing(14);
    const std::optional<PetMemoryEntity> &memory = m_logic->memory();
    const std::weak_ptr<PetStoryLogic> weakLogic = m_logic;
    if (!memory) {
        PetArtInputs art;
        art.animation = story.art.isEmpty() ? QStringLiteral("idle") : story.art;
        if (const std::optional<PetHomeEntity> &home = m_scene->coordinator().home()) {
            art.head = home->equipment.head;
            art.chest = home->equipment.chest;
        }
        art.active = false;
        art.still = true;
        art.size = kArtSide;
        auto *pet = new PetArt(art);
        pet->setFixedSize(kArtSide, kArtSide);
        column->addWidget(pet, 0, Qt::AlignHCenter);
        column->addWidget(new PetJournalParagraph(story.text, 14, palette.ink(), 1.7, Qt::AlignLeft | Qt::AlignTop));
        const bool enabled = m_logic->canChoose();
        for (const PetStoryChoiceEntity &choice : story.choices) {
            // Stays empty while no answer can be taken: the choices remain readable but get no
            // action.
            std::function<void()> tap;
            if (enabled) {
                const QString code = choice.code;
                tap = [weakLogic, code] {
                    // The lock covers just this statement; choose() takes its own shared pointer
                    // before its first await.
                    if (const auto logic = weakLogic.lock())
                        core::spawnDetached(logic->choose(code), QStringLiteral("PetStoryDialog.choose"));
                };
            }
            auto *button = new PetGameButton(choice.text, tap);
            m_choices << button;
            column->addWidget(button);
        }
        // Busy is asked first because canChoose() is also false while an answer is being sent, and
        // reason() would then give a cause that does not apply.
        const QString status = m_logic->busy()        ? QStringLiteral("正在记下这一刻…")
                               : m_logic->canChoose() ? QStringLiteral("不着急，故事会为你留着。")
                                                      : reason(*m_scene, story);
        m_status = petpanel::label(status, 12, palette.mutedInk());
        column->addWidget(m_status);
    } else {
        column->addWidget(new PetJournalDetail(*memory, false));
    }
    // Sits outside both branches. After a refusal there is no memory, so the error appears below
    // the answers, which can be tapped again if canChoose() holds.
    if (!m_logic->error().isEmpty()) column->addWidget(petpanel::label(m_logic->error(), 13, palette.mutedInk()));
    if (memory) {
        QLabel *kept = petpanel::label(QStringLiteral("已记入日记"), 12, palette.mutedInk());
        kept->setAlignment(Qt::AlignHCenter);
        column->addWidget(kept);
        m_done = new PetGameButton(QStringLiteral("知道啦"), [] { PetSceneDialogs::dismiss(petStoryTag()); }, true);
        column->addWidget(m_done);
    }
    column->addStretch(1);

    QScrollArea *scroll = petpanel::paperScroll(body);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));

    PetPanelFrame::Params params;
    params.title = story.title;
    params.onClose = [] { PetSceneDialogs::dismiss(petStoryTag()); };
    params.fill = true;
    m_frame = new PetPanelFrame(params, scroll, this);
    m_layout->addWidget(m_frame);
    // On a later rebuild the dialog is already visible, and Qt does not show a child at the moment
    // it is created under a visible parent.
    m_frame->show();
}
