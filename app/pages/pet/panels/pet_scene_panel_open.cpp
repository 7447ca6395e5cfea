/*
 * Translates a panel name into its enum value and starts the opening coroutine detached, so the
 * caller returns without waiting for the panel to close; an unknown name does nothing.
 */
#include "pages/pet/panels/pet_scene_panel_open.h"

#include "core/async.h"
#include "pages/pet/panels/pet_scene_panel.h"

void showPetScenePanel(std::shared_ptr<PetSceneLogic> scene, const QString &panel, std::optional<PetJournalTarget> target)
{
    const std::optional<PetScenePanel> which = petScenePanelFromName(panel);
    if (!which) return;
    core::spawnDetached(showPetScenePanel(std::move(scene), *which, std::move(target)),
                        QStringLiteral("showPetScenePanel"));
}
