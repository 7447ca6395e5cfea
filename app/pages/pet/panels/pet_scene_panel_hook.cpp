/*
 * Opens a panel by name through a replaceable opener: when one is set in the hook it takes the
 * whole request, otherwise the name is resolved and the panel stack is opened directly.
 */
#include "pages/pet/panels/pet_scene_panel_hook.h"

#include "core/async.h"
#include "pages/pet/panels/pet_scene_panel.h"

PetScenePanelOpener &petScenePanelHook()
{
    // One opener for the whole process, empty until someone assigns it through the returned
    // reference.
    static PetScenePanelOpener opener;
    return opener;
}

void showPetScenePanel(std::shared_ptr<PetSceneLogic> scene, const QString &panel, std::optional<PetJournalTarget> target)
{
    // The opener gets the name unchecked, so even unknown names reach it.
    if (petScenePanelHook()) {
        petScenePanelHook()(std::move(scene), panel, std::move(target));
        return;
    }
    const std::optional<PetScenePanel> which = petScenePanelFromName(panel);
    if (!which) return;
    core::spawnDetached(showPetScenePanel(std::move(scene), *which, std::move(target)),
                        QStringLiteral("showPetScenePanel"));
}
