#pragma once

// Changing, buying and claiming the pet's nest through pet actions. Buying with points
// is confirmed by the author in a prompt; putting an owned nest to use and claiming a
// gift nest are not. Owned by the courtyard scene, which the wardrobe's nest section
// calls.

#include "pages/pet/kit/pet_confirmed_action.h"

struct PetNestEntity;

class PetNestLogic : public PetConfirmedAction {
public:
    static constexpr const char *kTagPrefix = "pet.scene.nest.confirm.";
    // Asks to buy the nest `name` for `price` points under the prompt tag.
    using Confirm = std::function<QCoro::Task<bool>(QString name, qint64 price, QString tag)>;

    static std::shared_ptr<PetNestLogic> create(Confirm confirm, Services services = {});

    bool canAct() const { return !busy() && ready(true); }

    // Puts an owned nest into use.
    QCoro::Task<> select(QString code);
    // Buys (points) or claims (any other kind but "default") a catalogue nest.
    QCoro::Task<> acquire(PetNestEntity nest);

private:
    PetNestLogic(Confirm confirm, Services services);

    Confirm m_confirm;
};
