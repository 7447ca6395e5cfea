#pragma once

// Boarding (安心托管): the pet's values hold while the author is away, for days bought
// with points; it can end early without a refund. Confirmed in a prompt, checked again,
// then sent as a pet action. Owned by the courtyard scene.

#include "pages/pet/kit/pet_confirmed_action.h"

struct PetBoardingEntity;
struct PetBoardingPlanEntity;

struct PetBoardingPrompt {
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelLabel;
    QString tag;
};

// "11月15日 06:13 结束" in UTC+8 whatever the machine's zone; "等待更新" without an end.
QString petBoardingTime(const PetBoardingEntity &boarding);

class PetBoardingLogic : public PetConfirmedAction {
public:
    static constexpr const char *kTagPrefix = "pet.scene.boarding.confirm.";
    using Confirm = std::function<QCoro::Task<bool>(PetBoardingPrompt prompt)>;

    // `confirm` shows the prompt (the scene passes its own confirmation).
    static std::shared_ptr<PetBoardingLogic> create(Confirm confirm, Services services = {});

    bool canStart() const { return !busy() && startAllowed(); }
    bool canEnd() const;

    QCoro::Task<> start(PetBoardingPlanEntity plan);
    QCoro::Task<> end();

private:
    PetBoardingLogic(Confirm confirm, Services services);
    bool startAllowed() const;

    Confirm m_confirm;
};
