#pragma once

// The story dialog of the courtyard ("pet.scene.story"): the pending story with its art,
// its text and one button per answer; after an answer the memory it left, "已记入日记"
// and "知道啦". It opens inside the scene's surface, so the courtyard (and a journal
// under it) counts it as a cover. Its story is the one it was opened with; when the home
// moves on (answered elsewhere, boarding, the pet gone) the answers turn off and a
// status line says why. The courtyard's "听一听" and the journal's story prompt open it.
//
//   co_await PetStoryDialog::open(scene);   // completes when it has closed

#include "data/pet/pet_change_notifier.h"
#include "entity/pet/pet_home_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class PetGameButton;
class PetPanelFrame;
class PetSceneLogic;
class PetStoryLogic;
class QLabel;
class QVBoxLayout;

class PetStoryDialog : public QWidget {
public:
    static constexpr int kArtSide = 144;

    PetStoryDialog(std::shared_ptr<PetSceneLogic> scene, PetStoryEntity story, QWidget *parent = nullptr);
    ~PetStoryDialog() override;

    // Opens the home's pending story; nothing when there is none, its code is empty or
    // the dialog is open already.
    static QCoro::Task<> open(std::shared_ptr<PetSceneLogic> scene);
    // The dialog's rule for answering now.
    static bool canAnswer(const PetSceneLogic &scene, const PetStoryEntity &story);
    // Why no answer can be given now (the first that holds).
    static QString reason(const PetSceneLogic &scene, const PetStoryEntity &story);

    PetStoryLogic &logic() const { return *m_logic; }
    const QList<PetGameButton *> &choiceButtons() const { return m_choices; }
    QString statusText() const;
    PetGameButton *doneButton() const { return m_done; }
    PetPanelFrame *frame() const { return m_frame; }
    void rebuild();

private:
    std::shared_ptr<PetSceneLogic> m_scene;
    std::shared_ptr<PetStoryLogic> m_logic;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_content;
    PetPanelFrame *m_frame = nullptr;
    QList<PetGameButton *> m_choices;
    QLabel *m_status = nullptr;
    PetGameButton *m_done = nullptr;
    PetChangeNotifier::Subscription m_logicSubscription;
    PetChangeNotifier::Subscription m_sceneSubscription;
};
