/*
 * Describes how the outcome of a pet action maps to JSON. One table pairs twelve keys with
 * members; storyMemory alone goes through nested, as it is a record of its own held in an
 * optional, while the others are plain values.
 */
#include "entity/pet/pet_action_feedback_entity.h"

const core::JsonFields<PetActionFeedbackEntity> &PetActionFeedbackEntity::jsonFields()
{
    using E = PetActionFeedbackEntity;
    // The compiler checks the member pointers but not the strings: renaming a member leaves the
    // JSON format as it is, while editing a string changes it.
    static const auto fields = core::JsonFields<E>()
                                   .field("giftName", &E::giftName)
                                   .field("giftNote", &E::giftNote)
                                   .nested("storyMemory", &E::storyMemory)
                                   .field("requestId", &E::requestId)
                                   .field("action", &E::action)
                                   .field("health", &E::health)
                                   .field("satiety", &E::satiety)
                                   .field("mood", &E::mood)
                                   .field("targetUserId", &E::targetUserId)
                                   .field("changed", &E::changed)
                                   .field("targetMood", &E::targetMood)
                                   .field("targetSatiety", &E::targetSatiety);
    return fields;
}
SORV_PET_RECORD_DEFINE(PetActionFeedbackEntity)
