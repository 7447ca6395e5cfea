/*
 * Keeps the set of scenes on screen and derives from it the courtyard flag of a home request and
 * the need to ask again.
 */
#include "pages/pet/coordinator/pet_courtyard_presence.h"

void PetCourtyardPresence::setVisible(const void *scene, bool visible)
{
    if (visible) m_scenes.insert(scene);
    else m_scenes.remove(scene);
}

core::Json PetCourtyardPresence::query(bool foreground) const
{
    core::Json out = core::Json::object();
    if (foreground && visible()) out["courtyard"] = true;
    return out;
}

bool PetCourtyardPresence::needsFollowUp(const core::Json &sentQuery, bool foreground) const
{
    const bool sentCourtyard = sentQuery.is_object() && sentQuery.contains("courtyard")
                               && sentQuery["courtyard"].is_boolean() && sentQuery["courtyard"].get<bool>();
    // One way only: a courtyard that closed meanwhile calls for no second request.
    return !sentCourtyard && query(foreground).contains("courtyard");
}
