#pragma once

// A reply that carries a home snapshot, taken over the one held: the catalogue lists the
// reply leaves out ("goods", "outfits", "nests", "boardingPlans", "keepsakeRewards",
// "storyChapters") come from the previous snapshot; a list present, even empty,
// replaces it. Throws core::JsonRecordError for a reply that does not read as a home.

#include "core/json/json.h"
#include "entity/pet/pet_home_entity.h"

#include <optional>

PetHomeEntity mergePetHome(const core::Json &reply, const std::optional<PetHomeEntity> &previous);
