#pragma once

// The one panel of the courtyard that shows the pet's panels (care, backpack, shop,
// wardrobe, journal, settings, boarding) and moves between them: a panel opened from
// another is pushed on a history, the back arrow and the back key step back the same way
// and close the stack when there is nowhere left to go. It tells the coordinator whether
// the panel shown needs the catalogue, and shows "加载内容" instead of a catalogue panel
// until the catalogue came. Only one stack is open at a time; it lives as long as its
// inline panel "pet.scene.panel" of the courtyard session. UI thread only.
//
//   co_await showPetScenePanel(scene, PetScenePanel::care);   // nothing when one is open
//
// Every panel's body is built by `petPanelBody` (pet_scene_panel_bodies.cpp), which plugs
// in the features' own panels (the journal, the wardrobe, …).

#include "data/pet/pet_change_notifier.h"
#include "entity/pet/pet_catalogue_records.h"
#include "pages/pet/panels/pet_scene_panel_open.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class PetPanelFrame;
class PetSceneLogic;
class QScrollArea;
struct PetHomeEntity;

enum class PetScenePanel { backpack, shop, journal, care, settings, wardrobe, boarding };

// "backpack", "shop", … as the courtyard names them; none for another name.
std::optional<PetScenePanel> petScenePanelFromName(const QString &name);
QString petScenePanelName(PetScenePanel panel);
// The title over the panel; the care panel's follows the pet (dead, hatched, egg).
QString petScenePanelTitle(PetScenePanel panel, const PetHomeEntity *home);
// Shop, wardrobe, journal and boarding read the catalogue.
bool petScenePanelNeedsCatalog(PetScenePanel panel);

class PetPanelStack;

// One panel's content. `back` lets the content step back inside itself first (the
// journal closing a memory): true when it did.
struct PetPanelBody {
    QWidget *widget = nullptr;
    std::function<bool()> back;
};

// Builds the body of a panel for the stack.
using PetPanelBodies = std::function<PetPanelBody(PetScenePanel panel, PetPanelStack &stack)>;
// The bodies of the courtyard's panels: care, backpack, shop, settings, boarding, the
// journal and the wardrobe.
PetPanelBody petPanelBody(PetScenePanel panel, PetPanelStack &stack);

// What the stack keeps while its panel is open (it survives every rebuild of the view).
struct PetPanelStackState {
    PetScenePanel panel = PetScenePanel::care;
    QList<PetScenePanel> history;             // oldest first
    // Scroll positions by key ("pet.bag.pet_food", …); shared with the panels.
    std::shared_ptr<QHash<QString, int>> pageStorage = std::make_shared<QHash<QString, int>>();
    std::optional<PetJournalTarget> journalTarget; // forgotten once the journal used it
    bool journalDeep = false;
    std::optional<PetKeepsakeRewardEntity> collectionReward;
    qint64 generation = 0;
    QPointer<PetPanelStack> view;
    PetPanelBodies bodies = &petPanelBody;
};

class PetPanelStack : public QWidget {
public:
    static constexpr const char *kLoadCatalog = "加载内容";
    static constexpr const char *kLoadingCatalog = "正在整理…";

    PetPanelStack(std::shared_ptr<PetSceneLogic> scene, std::shared_ptr<PetPanelStackState> state,
                  QWidget *parent = nullptr);
    ~PetPanelStack() override;

    const std::shared_ptr<PetSceneLogic> &scene() const { return m_scene; }
    PetPanelStackState &state() const { return *m_state; }
    PetScenePanel panel() const { return m_state->panel; }
    const QList<PetScenePanel> &history() const { return m_state->history; }
    bool needsCatalog() const { return petScenePanelNeedsCatalog(m_state->panel); }
    // What is on screen now.
    PetPanelFrame *frame() const { return m_frame; }
    QWidget *body() const { return m_body; }
    // The catalogue notice shown in place of the body; none otherwise.
    QWidget *catalogNotice() const { return m_notice; }
    bool showsNothing() const { return !m_frame; }

    // Shows `next`, keeping the panel shown to step back to.
    void open(PetScenePanel next);
    // One step back: the body's own first, then the history; false when there is none.
    bool back();
    // Opens the wardrobe on a keepsake reward.
    void openCollection(const PetKeepsakeRewardEntity &reward);
    // Closes the stack's panel.
    void close();
    // The journal's inner view opened or closed.
    void setJournalDeep(bool deep);
    // The journal's target, handed out once.
    std::optional<PetJournalTarget> takeJournalTarget();

    // The care panel's actions that leave the stack: each closes it first and then acts
    // only while the session, and the scene's readiness, still hold.
    QCoro::Task<> _hatch();
    QCoro::Task<> _stroke();
    QCoro::Task<> _use(PetItemEntity item);

    // Rebuilds the frame and the body (done on every change of what they show).
    void rebuild();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Shape {
        int kind = 0; // 0 nothing, 1 the catalogue notice, 2 the body
        PetScenePanel panel = PetScenePanel::care;
        QString title;
        bool canBack = false;
        bool operator==(const Shape &) const = default;
    };
    Shape shape() const;
    void onSceneChanged();
    void saveScroll();
    void tellCatalog();
    QWidget *buildNotice();

    std::shared_ptr<PetSceneLogic> m_scene;
    std::shared_ptr<PetPanelStackState> m_state;
    std::optional<Shape> m_shape;
    PetPanelFrame *m_frame = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_notice = nullptr;
    QScrollArea *m_scroll = nullptr;
    std::function<bool()> m_bodyBack;
    bool m_firstFrameDone = false;
    PetChangeNotifier::Subscription m_sceneSubscription;
    PetChangeNotifier::Subscription m_coordinatorSubscription;
};

// Opens the stack on `panel` over the scene when the coordinator is ready with a home and
// no stack is open; completes when it has closed (at once when it did not open). `bodies`
// builds the panels' bodies (tests put their own in).
QCoro::Task<> showPetScenePanel(std::shared_ptr<PetSceneLogic> scene, PetScenePanel panel,
                                std::optional<PetJournalTarget> journalTarget = std::nullopt,
                                PetPanelBodies bodies = &petPanelBody);
