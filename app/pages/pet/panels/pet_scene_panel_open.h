#pragma once

// How the courtyard's parts open the pet panels (settings, care, boarding, backpack,
// wardrobe, journal) by name, through the panel stack (pet_scene_panel.h, which defines it
// and includes this header, so this one includes nothing of the page). A press does
// nothing unless the coordinator is ready with a home and no pet panel is open yet.

#include <QString>

#include <memory>
#include <optional>

class PetSceneLogic;

// The journal's section ("keepsakes" or "weeklyWriting") and, for keepsakes, the reward.
struct PetJournalTarget {
    QString section;
    QString rewardKey;
};

void showPetScenePanel(std::shared_ptr<PetSceneLogic> scene, const QString &panel,
                       std::optional<PetJournalTarget> target = std::nullopt);
