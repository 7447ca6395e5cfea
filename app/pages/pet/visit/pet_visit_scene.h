#pragma once

// A visit as the courtyard dialog uses it: the visit logic with the scene's prompts (the
// paid snack's confirmation and the gift panel, under the logic's tag) and the friend's
// courtyard page.

#include "pages/pet/pet_dialog.h"
#include "pages/pet/visit/pet_visit_logic.h"

class PetVisitSceneHost final : public PetVisitScene {
public:
    // The logic's prompts as in the app: PetSceneDialogs and the gift panel.
    static PetVisitLogic::Services sceneServices();
    static std::shared_ptr<PetVisitSceneHost> create(qint64 userId, PetVisitLogic::Services services = sceneServices());

    explicit PetVisitSceneHost(std::shared_ptr<PetVisitLogic> logic) : m_logic(std::move(logic)) {}
    const std::shared_ptr<PetVisitLogic> &logic() const { return m_logic; }

    QCoro::Task<> refresh() override { return m_logic->refresh(); }
    bool hasSnapshot() const override { return m_logic->visit().has_value(); }
    QString errorText() const override { return m_logic->error(); }
    PetSceneVisual visual() const override;
    void setActivity(bool foreground, std::optional<bool> visible) override { m_logic->setActivity(foreground, visible); }
    void setCovered(bool covered) override { m_logic->setCovered(covered); }
    bool active() const override { return m_logic->active(); }
    void dispose() override { m_logic->dispose(); }
    QWidget *buildCourtyard(std::function<void()> onBack) override;
    PetChangeNotifier::Subscription listen(std::function<void()> listener) override
    {
        return m_logic->listen(std::move(listener));
    }

private:
    std::shared_ptr<PetVisitLogic> m_logic;
};
