#pragma once

// The result of one pet action, found under "actionFeedback" of an action reply beside
// the new home snapshot.

#include "entity/pet/pet_journal_records.h"

#include <QString>

#include <optional>

struct PetActionFeedbackEntity {
    QString giftName;
    QString giftNote;
    std::optional<PetMemoryEntity> storyMemory; // the memory of a story answer; none otherwise
    QString requestId;
    QString action;
    double health = 0.0;
    double satiety = 0.0;
    double mood = 0.0;
    qint64 targetUserId = 0;
    bool changed = false;
    double targetMood = 0.0;
    double targetSatiety = 0.0;

    SORV_PET_RECORD(PetActionFeedbackEntity)
};
