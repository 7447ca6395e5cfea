#pragma once

// The writing pet's social side: the user's social preferences and counters, friends
// and their pets, a visit to one friend's courtyard and visitor records.

#include "entity/pet/pet_catalogue_records.h"

#include <QMap>
#include <QString>

struct PetSocialSummaryEntity {
    bool allowGifts = true;
    qint64 giftWeeklyLimit = 0;
    qint64 giftsRemaining = 0;
    bool allowVisits = true;
    bool allowFeed = true;
    bool noticeEnabled = true;
    qint64 unreadVisitors = 0;
    qint64 readCursor = 0;
    qint64 freeDailyLimit = 0;
    qint64 freeFeeds = 0;
    qint64 paidFeeds = 0;
    qint64 playRemaining = 0;
    qint64 feedGold = 0;
    qint64 feedAmount = 0;
    qint64 feedWords = 0;
    bool snackAvailable = false;

    SORV_PET_RECORD(PetSocialSummaryEntity)
};

// The four switches of what friends may do in the own courtyard, as one value: they
// travel together so that no caller can mix up their order.
struct PetSocialSettings {
    bool allowVisits = true;
    bool allowFeed = true;
    bool allowGifts = true;
    bool noticeEnabled = true;

    static PetSocialSettings of(const PetSocialSummaryEntity &social)
    {
        return {social.allowVisits, social.allowFeed, social.allowGifts, social.noticeEnabled};
    }
    bool operator==(const PetSocialSettings &) const = default;
};

struct PetFriendEntity {
    PetNestSelectionEntity nest;
    PetEquipmentEntity equipment;
    qint64 userId = 0;
    QString nick;
    QString avatar;
    bool open = false;
    bool boarding = false;
    QString petName;
    QString status = QStringLiteral("egg");
    double health = 0.0;
    double satiety = 0.0;
    double mood = 0.0;
    qint64 stateVersion = 0;
    QString assetVersion;

    SORV_PET_RECORD(PetFriendEntity)
};

// The state of a visit to one friend's courtyard.
struct PetVisitEntity {
    bool canGift = false;
    bool giftDone = false;
    QString giftHint;
    qint64 giftsRemaining = 0;
    PetFriendEntity friendEntity; // "friend"
    QString feedHint;
    qint64 serverTime = 0;
    bool visitDone = false;
    bool canPlay = false;
    bool playDone = false;
    bool canFeed = false;
    bool feedDone = false;
    bool canEncourage = false;
    qint64 freeFeeds = 0;
    qint64 paidFeeds = 0;
    qint64 feedGold = 0;
    qint64 feedAmount = 0;
    // Item type → how much effect value may still be given this week. Read from an
    // object it holds exactly "pet_food", "pet_toy" and "pet_medicine"; empty when the
    // reply had none.
    QMap<QString, qint64> giftAllowance;

    // The allowance of an item type; 0 when it has none.
    qint64 allowanceOf(const QString &itemType) const { return giftAllowance.value(itemType, 0); }

    SORV_PET_RECORD(PetVisitEntity)
};

// A visitor record: one social action between the user and a friend.
struct PetSocialRecordEntity {
    QString giftName;
    QString giftType;
    qint64 giftEffect = 0;
    QString giftNote;
    qint64 id = 0;
    qint64 userId = 0;
    QString nick;
    QString avatar;
    QString kind;         // "play", "feed", "gift", "encourage"; anything else is a visit
    bool incoming = false;
    qint64 occurredAt = 0;
    double actorMood = 0.0;
    double targetMood = 0.0;
    double targetSatiety = 0.0;
    qint64 gold = 0;
    QString mode;

    SORV_PET_RECORD(PetSocialRecordEntity)
};
