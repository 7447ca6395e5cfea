/*
 * Connects the visit logic to the widgets that prompt for it and show it. The services built here
 * hand the logic three callbacks, to confirm a paid snack, pick a gift and dismiss a prompt by its
 * tag, so the logic reaches the dialogs only through them. The host shares ownership of the logic
 * with the courtyard page it builds and derives the friend's visual from the logic's current
 * snapshot on each call.
 */
#include "pages/pet/visit/pet_visit_scene.h"

#include "pages/pet/visit/pet_gift_dialog.h"
#include "pages/pet/kit/pet_scene_dialogs.h"
#include "pages/pet/art/pet_animation_policy.h"
#include "pages/pet/visit/pet_visit_courtyard.h"

PetVisitLogic::Services PetVisitSceneHost::sceneServices()
{
    PetVisitLogic::Services s;
    // Quote and tag come by value because the coroutine frame keeps its own copies while the
    // dialog is open.
    s.confirm = [](PetFeedQuote quote, QString tag) -> QCoro::Task<bool> {
        const QString gold = QString::number(quote.expectedGold);
        QCoro::Task<bool> asking = PetSceneDialogs::confirm(
            gold + QStringLiteral(" 积分投喂"), gold + QStringLiteral(" 积分 · 饱食最多 +") + QString::number(quote.expectedAmount),
            tag, QStringLiteral("送一份点心"));
        co_return co_await std::move(asking);
    };
    s.gift = [](PetVisitEntity visit, QList<PetItemEntity> items, QString tag) {
        return showPetGiftDialog(std::move(visit), std::move(items), std::move(tag));
    };
    s.dismiss = [](const QString &tag) { PetSceneDialogs::dismiss(tag); };
    return s;
}

std::shared_ptr<PetVisitSceneHost> PetVisitSceneHost::create(qint64 userId, PetVisitLogic::Services services)
{
    return std::make_shared<PetVisitSceneHost>(PetVisitLogic::create(userId, std::move(services)));
}

PetSceneVisual PetVisitSceneHost::visual() const
{
    PetSceneVisual v;
    const std::optional<PetVisitEntity> &visit = m_logic->visit();
    // Before the first snapshot the visual keeps its default values.
    if (!visit) return v;
    const PetFriendEntity &pal = visit->friendEntity;
    v.animation = PetAnimationPolicy::resolve(pal.status, m_logic->animation(), pal.boarding);
    v.head = pal.equipment.head;
    v.chest = pal.equipment.chest;
    v.nest = pal.nest.code;
    return v;
}

QWidget *PetVisitSceneHost::buildCourtyard(std::function<void()> onBack)
{
    return new PetVisitCourtyard(m_logic, std::move(onBack));
}
