#pragma once

// The scene's prompts for its confirmed-action controllers: each shows a compact
// confirmation over the courtyard under the controller's tag, and `dismiss` closes it.

#include "pages/pet/panels/pet_boarding_logic.h"
#include "pages/pet/panels/pet_purchase_logic.h"
#include "pages/pet/courtyard/pet_scene_logic.h"

struct PetScenePrompts {
    static PetPurchaseLogic::Confirm purchase();
    static PetBoardingLogic::Confirm boarding();
    static void dismiss(const QString &tag);
    // The controllers' services with the scene's dismissal (the rest as in the app).
    static PetConfirmedAction::Services services();
    // The scene controller's prompts and their dismissal, as in the app.
    static PetSceneLogic::Services sceneServices();
};
