#pragma once

// The scene's prompts: each shows a compact confirmation over the courtyard under its
// tag, and `dismiss` closes it.

#include "pages/pet/courtyard/pet_scene_logic.h"

struct PetScenePrompts {
    static void dismiss(const QString &tag);
    // The scene controller's prompts and their dismissal, as in the app.
    static PetSceneLogic::Services sceneServices();
};
