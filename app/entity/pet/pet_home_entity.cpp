/*
 * Binds the JSON keys of the home snapshot, and of the records declared beside it, to their C++
 * members, one table per record. A jsonFields() call builds its table the first time and hands out
 * the same one from then on. PetHomeEntity's table sits on top: its entries lead to the other
 * records through the member types, singly or in lists. pet_home_text.cpp keeps a second table for
 * each of these records, used to read straight from text, so a key that is added, renamed or moved
 * here has to change there too, or the two ways of reading drift apart.
 */
#include "entity/pet/pet_home_entity.h"

// Hands out a reference to a function-local static, so the table stays valid after the call and is
// shared by its callers. C++ runs the initialiser once, on the first call, and makes threads that
// arrive meanwhile wait for it. The other jsonFields() functions below work the same way.
const core::JsonFields<PetStateEntity> &PetStateEntity::jsonFields()
{
    using E = PetStateEntity;
    // Plain auto drops any reference the chained calls return, so fields is an object of its own
    // and does not point into the temporary builder, which dies at the semicolon. health, satiety
    // and mood are doubles and can hold 99.5; growth and the word counts are whole numbers.
    // milestones is an open JSON object rather than a typed member, hence requiredObject instead
    // of field.
    static const auto fields = core::JsonFields<E>()
                                   .field("name", &E::name)
                                   .field("at", &E::at)
                                   .field("hatchedAt", &E::hatchedAt)
                                   .field("diedAt", &E::diedAt)
                                   .field("health", &E::health)
                                   .field("satiety", &E::satiety)
                                   .field("mood", &E::mood)
                                   .field("growth", &E::growth)
                                   .field("companionWords", &E::companionWords)
                                   .field("protectedUntil", &E::protectedUntil)
                                   .field("strokeDay", &E::strokeDay)
                                   .field("taskStartedAt", &E::taskStartedAt)
                                   .field("taskDays", &E::taskDays)
                                   .field("taskWords", &E::taskWords)
                                   .field("taskRequiredDays", &E::taskRequiredDays)
                                   .field("taskDayWords", &E::taskDayWords)
                                   .field("taskWordDay", &E::taskWordDay)
                                   .field("taskLastDay", &E::taskLastDay)
                                   .requiredObject("milestones", &E::milestones);
    return fields;
}
// Goes with the SORV_PET_RECORD line inside the struct. It stands at file scope, after the table,
// and must name the same type; a new record needs the pair and a jsonFields() of its own.
SORV_PET_RECORD_DEFINE(PetStateEntity)

const core::JsonFields<PetRulesEntity> &PetRulesEntity::jsonFields()
{
    using E = PetRulesEntity;
    // growthByTier is a list, so its length comes with the data: a default-constructed record has
    // three tiers (10, 3, 2), and code that indexes it should go by the list's size. hatchWords is
    // also a key of the home snapshot itself. They are separate members with different defaults,
    // 5000 here and 0 there, and nothing in the tables copies one to the other.
    static const auto fields = core::JsonFields<E>()
                                   .field("firstTierMood", &E::firstTierMood)
                                   .field("growthByTier", &E::growthByTier)
                                   .field("hatchWords", &E::hatchWords)
                                   .field("feedWords", &E::feedWords)
                                   .field("moodWords", &E::moodWords)
                                   .field("growthWords", &E::growthWords)
                                   .field("dailySatiety", &E::dailySatiety)
                                   .field("dailyMood", &E::dailyMood)
                                   .field("strokeMood", &E::strokeMood)
                                   .field("reviveGold", &E::reviveGold)
                                   .field("reviveWords", &E::reviveWords)
                                   .field("reviveDays", &E::reviveDays);
    return fields;
}
SORV_PET_RECORD_DEFINE(PetRulesEntity)

const core::JsonFields<PetProgressEntity> &PetProgressEntity::jsonFields()
{
    using E = PetProgressEntity;
    // growth and companionWords appear in PetStateEntity as well. The same key in two objects
    // fills two unrelated members, so code that changes one in memory has to think of the other.
    // stages is a list of plain strings, while stage is a number.
    static const auto fields = core::JsonFields<E>()
                                   .field("stage", &E::stage)
                                   .field("stageName", &E::stageName)
                                   .field("growth", &E::growth)
                                   .field("stageFloor", &E::stageFloor)
                                   .field("nextGrowth", &E::nextGrowth)
                                   .field("remaining", &E::remaining)
                                   .field("nextName", &E::nextName)
                                   .field("companionWords", &E::companionWords)
                                   .field("memoryCount", &E::memoryCount)
                                   .field("latestId", &E::latestId)
                                   .field("readId", &E::readId)
                                   .field("unreadCount", &E::unreadCount)
                                   .field("stages", &E::stages);
    return fields;
}
SORV_PET_RECORD_DEFINE(PetProgressEntity)

const core::JsonFields<PetWeeklyWritingEntity> &PetWeeklyWritingEntity::jsonFields()
{
    using E = PetWeeklyWritingEntity;
    // milestones here is a typed list of PetKeepsakeRewardEntity, unlike the milestones of
    // PetStateEntity, which is an open JSON object; the two share a key name and nothing else.
    // dayWords is a list whose length the type does not fix, so check its size before indexing it
    // by weekday.
    static const auto fields = core::JsonFields<E>()
                                   .field("writingDays", &E::writingDays)
                                   .field("available", &E::available)
                                   .field("weekStart", &E::weekStart)
                                   .field("weekEnd", &E::weekEnd)
                                   .field("todayIndex", &E::todayIndex)
                                   .field("dailyWords", &E::dailyWords)
                                   .field("requiredDays", &E::requiredDays)
                                   .field("qualifiedMask", &E::qualifiedMask)
                                   .field("dayWords", &E::dayWords)
                                   .field("completedDays", &E::completedDays)
                                   .field("completedWeeks", &E::completedWeeks)
                                   .field("grantedAt", &E::grantedAt)
                                   .field("rewardName", &E::rewardName)
                                   .field("rewardQuantity", &E::rewardQuantity)
                                   .field("previousCompletedDays", &E::previousCompletedDays)
                                   .field("previousGrantedAt", &E::previousGrantedAt)
                                   .field("milestones", &E::milestones);
    return fields;
}
SORV_PET_RECORD_DEFINE(PetWeeklyWritingEntity)

const core::JsonFields<PetBoardingEntity> &PetBoardingEntity::jsonFields()
{
    using E = PetBoardingEntity;
    // expectedEndAt is signed and has a meaning at 0 and below, so it must not be turned into an
    // unsigned type or taken for a time before that test. active is a key of its own and is not
    // worked out from the times.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("active", &E::active)
                                   .field("startedAt", &E::startedAt)
                                   .field("durationMillis", &E::durationMillis)
                                   .field("remainingMillis", &E::remainingMillis)
                                   .field("expectedEndAt", &E::expectedEndAt)
                                   .field("endedAt", &E::endedAt)
                                   .field("endReason", &E::endReason);
    return fields;
}
SORV_PET_RECORD_DEFINE(PetBoardingEntity)

const core::JsonFields<PetBoardingPlanEntity> &PetBoardingPlanEntity::jsonFields()
{
    using E = PetBoardingPlanEntity;
    // days and durationMillis are both carried; neither is computed from the other here. The
    // 64-bit type matters: 25 days are 25 × 86,400,000 = 2,160,000,000 ms, already above the
    // 32-bit signed limit of 2,147,483,647.
    static const auto fields = core::JsonFields<E>()
                                   .field("code", &E::code)
                                   .field("name", &E::name)
                                   .field("days", &E::days)
                                   .field("durationMillis", &E::durationMillis)
                                   .field("priceGold", &E::priceGold)
                                   .field("available", &E::available);
    return fields;
}
SORV_PET_RECORD_DEFINE(PetBoardingPlanEntity)

const core::JsonFields<PetStoryChoiceEntity> &PetStoryChoiceEntity::jsonFields()
{
    using E = PetStoryChoiceEntity;
    static const auto fields = core::JsonFields<E>().field("code", &E::code).field("text", &E::text);
    return fields;
}
SORV_PET_RECORD_DEFINE(PetStoryChoiceEntity)

const core::JsonFields<PetStoryEntity> &PetStoryEntity::jsonFields()
{
    using E = PetStoryEntity;
    // code carries more than a name: pending() tests it for being empty, so a default-constructed
    // story counts as not pending even though its art is already "idle". choices pulls in the
    // PetStoryChoiceEntity table for its elements.
    static const auto fields = core::JsonFields<E>()
                                   .field("code", &E::code)
                                   .field("title", &E::title)
                                   .field("text", &E::text)
                                   .field("art", &E::art)
                                   .field("choices", &E::choices);
    return fields;
}
SORV_PET_RECORD_DEFINE(PetStoryEntity)

const core::JsonFields<PetHomeEntity> &PetHomeEntity::jsonFields()
{
    using E = PetHomeEntity;
    // Members that are a single record go through nested, while lists of records such as nests or
    // history go through field like plain values. Watch the near-equal names: nest is the
    // selection (code and version), nests the list of nests. inventory and goods share
    // PetItemEntity, and keepsakeRewards and upcomingGoals share PetKeepsakeRewardEntity, so a
    // change to one of those record tables shows in both lists.
    static const auto fields = core::JsonFields<E>()
                                   .nested("weeklyWriting", &E::weeklyWriting)
                                   .nested("pendingStory", &E::pendingStory)
                                   .field("keepsakeRewards", &E::keepsakeRewards)
                                   .field("upcomingGoals", &E::upcomingGoals)
                                   .field("storyChapters", &E::storyChapters)
                                   .field("returnGreeting", &E::returnGreeting)
                                   .field("storyHint", &E::storyHint)
                                   .nested("nest", &E::nest)
                                   .field("nests", &E::nests)
                                   .nested("progress", &E::progress)
                                   .nested("boarding", &E::boarding)
                                   .field("boardingPlans", &E::boardingPlans)
                                   .field("outfits", &E::outfits)
                                   .nested("equipment", &E::equipment)
                                   .nested("social", &E::social)
                                   .field("serverTime", &E::serverTime)
                                   .field("stateVersion", &E::stateVersion)
                                   .field("ruleVersion", &E::ruleVersion)
                                   .field("assetVersion", &E::assetVersion)
                                   .field("status", &E::status)
                                   .nested("rules", &E::rules)
                                   .nested("pet", &E::pet)
                                   .field("hatchWords", &E::hatchWords)
                                   .field("todayWords", &E::todayWords)
                                   .field("todayCareWords", &E::todayCareWords)
                                   .field("todayProcessedMask", &E::todayProcessedMask)
                                   .field("todayRewardMask", &E::todayRewardMask)
                                   .field("nextGoal", &E::nextGoal)
                                   .field("gold", &E::gold)
                                   .field("inventory", &E::inventory)
                                   .field("goods", &E::goods)
                                   .field("history", &E::history);
    return fields;
}
SORV_PET_RECORD_DEFINE(PetHomeEntity)
