// Where each panel of the courtyard's stack comes from: the care, backpack, shop, settings
// and boarding panels of this folder, the journal and the wardrobe of their features.

#include "pages/pet/panels/pet_scene_panel.h"

#include "core/async.h"
#include "pages/pet/journal/pet_journal_panel.h"
#include "pages/pet/panels/pet_boarding_panel.h"
#include "pages/pet/panels/pet_care_panel.h"
#include "pages/pet/panels/pet_item_panels.h"
#include "pages/pet/panels/pet_settings_panel.h"
#include "pages/pet/wardrobe/pet_wardrobe_panel.h"

// Builds a fresh body on each call; the stack calls it again on every rebuild that shows a body,
// so whatever must survive belongs in the stack's state and not in these widgets.
PetPanelBody petPanelBody(PetScenePanel panel, PetPanelStack &stack)
{
    PetPanelBody body;
    // The callbacks run later, on a press, when the stack may already be gone; each checks this
    // pointer first.
    const QPointer<PetPanelStack> self(&stack);
    switch (panel) {
    case PetScenePanel::care:
        body.widget = new PetCarePanel(
            stack.scene(),
            [self] {
                if (self) core::spawnDetached(self->_stroke(), QStringLiteral("PetPanelStack.stroke"));
            },
            [self] {
                if (self) self->open(PetScenePanel::backpack);
            },
            [self] {
                if (self) core::spawnDetached(self->_hatch(), QStringLiteral("PetPanelStack.hatch"));
            },
            [self] {
                if (self) self->open(PetScenePanel::boarding);
            });
        break;
    case PetScenePanel::backpack:
        body.widget = new PetBackpackPanel(
            stack.scene(),
            [self](const PetItemEntity &item) {
                if (self) core::spawnDetached(self->_use(item), QStringLiteral("PetPanelStack.use"));
            },
            [self] {
                if (self) self->open(PetScenePanel::shop);
            },
            stack.state().pageStorage);
        // The stack does not wrap the backpack or the shop in its own scroll area. They get the
        // shared position map instead, which outlives their widgets.
        break;
    case PetScenePanel::shop:
        body.widget = new PetShopPanel(stack.scene(), stack.state().pageStorage);
        break;
    case PetScenePanel::settings:
        body.widget = new PetSettingsPanel(stack.scene());
        break;
    case PetScenePanel::boarding:
        body.widget = new PetBoardingPanel(stack.scene());
        break;
    case PetScenePanel::journal:
        // Takes the whole PetPanelBody, so the journal can supply its own back step; the other
        // panels set only the widget, and back() goes straight to the history for them.
        body = petJournalPanelBody(stack);
        break;
    case PetScenePanel::wardrobe:
        body.widget = new PetWardrobePanel(stack.scene(), stack.state().collectionReward);
        break;
    }
    return body;
}
