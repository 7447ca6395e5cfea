#pragma once

// The home snapshot: everything the service says about the user's writing pet, as one
// record. The pet core keeps the newest one and caches it; the pet scene and features
// read it. Times are milliseconds on the service's clock ("serverTime" is "now" for
// everything the snapshot shows).

#include "entity/pet/pet_catalogue_records.h"
#include "entity/pet/pet_social_records.h"

#include <QList>
#include <QString>
#include <QStringList>

// The pet itself.
struct PetStateEntity {
    QString name = QStringLiteral("奎洛");
    qint64 at = 0;
    qint64 hatchedAt = 0;        // 0 while an egg
    qint64 diedAt = 0;
    double health = 100.0;
    double satiety = 100.0;
    double mood = 100.0;
    qint64 growth = 0;
    qint64 companionWords = 0;
    qint64 protectedUntil = 0;
    QString strokeDay;           // day key
    qint64 taskStartedAt = 0;    // the writing revival task of a dead pet
    qint64 taskDays = 0;
    qint64 taskWords = 0;
    qint64 taskRequiredDays = 0;
    qint64 taskDayWords = 0;
    QString taskWordDay;
    QString taskLastDay;
    core::Json milestones = core::Json::object(); // milestone key → time reached; required

    bool hatched() const { return hatchedAt > 0; }

    SORV_PET_RECORD(PetStateEntity)
};

// The service's numbers for care, hatching and revival.
struct PetRulesEntity {
    qint64 firstTierMood = 16;
    QList<qint64> growthByTier = {10, 3, 2};
    qint64 hatchWords = 5000;
    qint64 feedWords = 500;
    qint64 moodWords = 1500;
    qint64 growthWords = 3000;
    qint64 dailySatiety = 40;
    qint64 dailyMood = 10;
    qint64 strokeMood = 8;
    qint64 reviveGold = 300;
    qint64 reviveWords = 500;
    qint64 reviveDays = 3;

    SORV_PET_RECORD(PetRulesEntity)
};

// Growth and the journal's read position.
struct PetProgressEntity {
    qint64 stage = 0;
    QString stageName = QStringLiteral("初见");
    qint64 growth = 0;
    qint64 stageFloor = 0;
    qint64 nextGrowth = 0;
    qint64 remaining = 0;
    QString nextName;
    qint64 companionWords = 0;
    qint64 memoryCount = 0;
    qint64 latestId = 0;
    qint64 readId = 0;           // never lowered by the pet core
    qint64 unreadCount = 0;
    QStringList stages;

    SORV_PET_RECORD(PetProgressEntity)
};

// This week's writing agreement.
struct PetWeeklyWritingEntity {
    qint64 writingDays = 0;
    bool available = false;
    QString weekStart;
    QString weekEnd;
    qint64 todayIndex = 0;       // 0 Monday … 6 Sunday
    qint64 dailyWords = 500;
    qint64 requiredDays = 4;
    qint64 qualifiedMask = 0;
    QList<qint64> dayWords;
    qint64 completedDays = 0;
    qint64 completedWeeks = 0;
    qint64 grantedAt = 0;
    QString rewardName;
    qint64 rewardQuantity = 0;
    qint64 previousCompletedDays = 0;
    qint64 previousGrantedAt = 0;
    QList<PetKeepsakeRewardEntity> milestones;

    SORV_PET_RECORD(PetWeeklyWritingEntity)
};

// The present or the last boarding.
struct PetBoardingEntity {
    QString id;
    bool active = false;
    qint64 startedAt = 0;
    qint64 durationMillis = 0;
    qint64 remainingMillis = 0;
    qint64 expectedEndAt = 0;    // 0 or less: the end is not set yet
    qint64 endedAt = 0;
    QString endReason;

    SORV_PET_RECORD(PetBoardingEntity)
};

struct PetBoardingPlanEntity {
    QString code;
    QString name;
    qint64 days = 0;
    qint64 durationMillis = 0;
    qint64 priceGold = 0;
    bool available = false;

    SORV_PET_RECORD(PetBoardingPlanEntity)
};

struct PetStoryChoiceEntity {
    QString code;
    QString text;

    SORV_PET_RECORD(PetStoryChoiceEntity)
};

// A story waiting for the user's answer; none is pending while the code is empty.
struct PetStoryEntity {
    QString code;
    QString title;
    QString text;
    QString art = QStringLiteral("idle");
    QList<PetStoryChoiceEntity> choices;

    bool pending() const { return !code.isEmpty(); }

    SORV_PET_RECORD(PetStoryEntity)
};

struct PetHomeEntity {
    PetWeeklyWritingEntity weeklyWriting;
    PetStoryEntity pendingStory;
    QList<PetKeepsakeRewardEntity> keepsakeRewards;   // catalogue list
    QList<PetKeepsakeRewardEntity> upcomingGoals;
    QList<PetStoryChapterEntity> storyChapters;       // catalogue list
    QString returnGreeting;
    QString storyHint;
    PetNestSelectionEntity nest;
    QList<PetNestEntity> nests;                       // catalogue list
    PetProgressEntity progress;
    PetBoardingEntity boarding;
    QList<PetBoardingPlanEntity> boardingPlans;       // catalogue list
    QList<PetOutfitEntity> outfits;                   // catalogue list
    PetEquipmentEntity equipment;
    PetSocialSummaryEntity social;
    qint64 serverTime = 0;
    qint64 stateVersion = 0;
    qint64 ruleVersion = 0;
    QString assetVersion;
    QString status = QStringLiteral("egg");
    PetRulesEntity rules;
    PetStateEntity pet;
    qint64 hatchWords = 0;
    qint64 todayWords = 0;
    qint64 todayCareWords = 0;
    qint64 todayProcessedMask = 0;
    qint64 todayRewardMask = 0;
    qint64 nextGoal = 0;
    qint64 gold = 0;
    QList<PetItemEntity> inventory;
    QList<PetItemEntity> goods;                       // catalogue list
    QList<PetRecordEntity> history;

    SORV_PET_RECORD(PetHomeEntity)
};
