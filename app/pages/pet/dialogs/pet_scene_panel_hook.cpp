/*
 * Holds one process-wide opener callback for the pet scene panel; showing a panel does nothing
 * while none is set.
 */
#include "pages/pet/dialogs/pet_scene_panel_hook.h"

PetScenePanelOpener &petScenePanelHook()
{
    static PetScenePanelOpener opener;
    return opener;
}

void showPetScenePanel(std::shared_ptr<PetSceneLogic> scene, const QString &panel, std::optional<PetJournalTarget> target)
{
    if (petScenePanelHook()) petScenePanelHook()(std::move(scene), panel, std::move(target));
}
