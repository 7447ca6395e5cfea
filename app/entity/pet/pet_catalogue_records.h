#pragma once

// What the writing pet can have and what it has been through: shop goods and backpack
// entries, outfits and the outfits worn, nests and the nest in use, keepsake rewards,
// story chapters and history entries. The home snapshot nests them; the pet scene and
// features read them. Times are milliseconds on the service's clock.

#include "entity/pet/pet_record.h"

#include <QList>
#include <QString>
#include <QStringList>

// A good of the shop, or an entry of the backpack.
struct PetItemEntity {
    qint64 giftableQuantity = 0;
    qint64 id = 0;       // goods id of a good, entry ("lot") id of a backpack entry
    QString itemType;    // "pet_food", "pet_toy" or "pet_medicine"
    QString name;
    qint64 effectValue = 0;
    qint64 quantity = 0;
    qint64 priceGold = 0;
    qint64 stock = -1;   // negative: no number shown, never sold out
    QString orderNo;

    SORV_PET_RECORD(PetItemEntity)
};

struct PetOutfitEntity {
    qint64 requiredWritingWeeks = 0;
    QString unlockHint;
    QString code;
    QString name;
    QString slot;        // "head" or "chest"
    QString theme;
    qint64 priceGold = 0;
    bool available = false;
    bool owned = false;
    bool equipped = false;
    qint64 purchasedAt = 0;
    qint64 paidGold = 0;
    QString orderNo;

    SORV_PET_RECORD(PetOutfitEntity)
};

// The outfits the pet wears.
struct PetEquipmentEntity {
    QString head;
    QString chest;
    qint64 version = 0;

    SORV_PET_RECORD(PetEquipmentEntity)
};

struct PetNestEntity {
    qint64 requiredWritingWeeks = 0;
    QString unlockHint;
    QString code;
    QString name;
    QString unlockType;  // "default", "growth" or "points"
    QString stageName;
    QString source;
    QString theme;
    QString orderNo;
    qint64 requiredStage = 0;
    qint64 priceGold = 0;
    qint64 sort = 0;
    qint64 paidGold = 0;
    qint64 acquiredAt = 0;
    bool unlocked = false;
    bool available = false;
    bool owned = false;
    bool selected = false;

    SORV_PET_RECORD(PetNestEntity)
};

// The nest in use.
struct PetNestSelectionEntity {
    QString code;
    qint64 version = 0;

    SORV_PET_RECORD(PetNestSelectionEntity)
};

struct PetKeepsakeRewardEntity {
    QString key;
    QString title;
    QString requirement;
    QString progressText;
    QString code;
    QString group;
    QString theme;
    QString originalItemName;
    QString replacementNote;
    QStringList missingCodes;
    double progress = 0.0;
    qint64 current = 0;
    qint64 target = 0;
    qint64 requiredDays = 0;
    qint64 ageDays = 0;
    bool fallback = false;
    QString itemType;
    QString itemName;
    qint64 quantity = 0;
    qint64 effectValue = 0;
    qint64 grantedAt = 0; // 0 while pending

    SORV_PET_RECORD(PetKeepsakeRewardEntity)
};

struct PetStoryChapterEntity {
    qint64 requiredWritingDays = 0;
    qint64 writingDays = 0;
    QString code;
    QString title;
    QString theme;
    qint64 completed = 0;
    qint64 total = 0;
    qint64 days = 0;
    bool unlocked = false;
    bool current = false;

    SORV_PET_RECORD(PetStoryChapterEntity)
};

// A history entry of the home snapshot: carried and cached as it came.
struct PetRecordEntity {
    QString eventId;
    QString kind;
    qint64 occurredAt = 0;
    core::Json detail = core::Json::object(); // required

    SORV_PET_RECORD(PetRecordEntity)
};
