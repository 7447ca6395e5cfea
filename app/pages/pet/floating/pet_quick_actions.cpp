/*
 * Builds the floating pet's menu entries from the coordinator's current state and shows them for
 * the context widget, awaiting the menu's task. One PetEditorFocus is shared by the courtyard
 * entry and the menu, so both work on the same object.
 */
#include "pages/pet/floating/pet_quick_actions.h"

#include "entity/pet/pet_home_entity.h"
#include "pages/pet/kit/pet_context_menu.h"
#include "pages/pet/pet_dialog.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/floating/pet_editor_focus.h"

QCoro::Task<> showPetQuickActions(QWidget *context, std::function<bool()> isCurrent, std::function<QCoro::Task<>()> onStroke,
                                  PetCoordinatorApi *coordinator)
{
    PetCoordinatorApi *c = coordinator ? coordinator : &PetCoordinatorApi::real();
    const auto focus = std::make_shared<PetEditorFocus>();
    QList<PetMenuAction> entries;
    // home is read once the coordinator is ready; until then the empty optional leaves the stroke
    // entry in, since just a known dead pet removes it.
    const std::optional<PetHomeEntity> &home = c->ready() ? c->home() : std::optional<PetHomeEntity>();
    if (!(home && home->status == QLatin1String("dead"))) entries << PetMenuAction{QStringLiteral("摸摸它"), onStroke, false};
    entries << PetMenuAction{QStringLiteral("宠物小院"),
                             [focus]() -> QCoro::Task<> {
                                 PetDialog::open(focus);
                                 co_return;
                             },
                             true};
    entries << PetMenuAction{QStringLiteral("完全隐藏"),
                             [c]() -> QCoro::Task<> {
                                 QCoro::Task<> saving = c->setOverlay(QStringLiteral("hidden"));
                                 co_await std::move(saving);
                             },
                             false};
    QCoro::Task<> shown = showPetContextMenu(context, entries, QStringLiteral("pet.quick-actions"), std::move(isCurrent), focus, c);
    co_await std::move(shown);
}
