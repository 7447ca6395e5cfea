/*
 * Reads a reply into a new home and fills the catalogue lists it lacks from the previous one,
 * changing neither input.
 */
#include "pages/pet/coordinator/pet_home_merge.h"

PetHomeEntity mergePetHome(const core::Json &reply, const std::optional<PetHomeEntity> &previous)
{
    PetHomeEntity home = PetHomeEntity::fromJson(reply);
    // With nothing held, a list the reply lacks stays as `fromJson` left it.
    if (!previous) return home;
    if (!reply.contains("goods")) home.goods = previous->goods;
    if (!reply.contains("outfits")) home.outfits = previous->outfits;
    if (!reply.contains("nests")) home.nests = previous->nests;
    if (!reply.contains("boardingPlans")) home.boardingPlans = previous->boardingPlans;
    if (!reply.contains("keepsakeRewards")) home.keepsakeRewards = previous->keepsakeRewards;
    if (!reply.contains("storyChapters")) home.storyChapters = previous->storyChapters;
    return home;
}
