/*
 * Reads a home snapshot straight from JSON text into PetHomeEntity, without building a JSON
 * document first, and falls back to the document reader when the direct way declines. The
 * jsonTextFields specialisations give the direct reader one table per record, leaf records first
 * and PetHomeEntity last. petHomeFromText is the full entry: it tries petHomeFromTextDirect, then
 * checks the nesting depth, then parses and goes through PetHomeEntity::fromJson. Because both
 * ways must yield the same record, these tables have to match the jsonFields() descriptors;
 * petHomeTextReaderKeys lists their keys by record name so that the two can be compared.
 */
#include "entity/pet/pet_home_text.h"

#include "core/json/json_nesting.h"
#include "core/json/json_text_fields.h"

// The tables: the same keys, in the same order, as each record's own descriptor.

template<>
const core::JsonTextFields<PetItemEntity> &core::jsonTextFields<PetItemEntity>()
{
    using E = PetItemEntity;
    // One table serves both lists of items in the snapshot, inventory and goods, though id means
    // something different in each. The table is built on the first call and shared afterwards, as
    // a function-local static. Each chain in these specialisations ends with done(); add new keys
    // before it, at the place they have in the record's own descriptor.
    static const auto fields = core::JsonTextFields<E>()
                                   .field("giftableQuantity", &E::giftableQuantity)
                                   .field("id", &E::id)
                                   .field("itemType", &E::itemType)
                                   .field("name", &E::name)
                                   .field("effectValue", &E::effectValue)
                                   .field("quantity", &E::quantity)
                                   .field("priceGold", &E::priceGold)
                                   .field("stock", &E::stock)
                                   .field("orderNo", &E::orderNo)
                                   .done();
    return fields;
}

// An explicit specialisation has to be declared before the first use that would instantiate the
// general template. Keeping the tables of element records above those of the records that contain
// them keeps to that rule, so put a new record's table above its first user.
template<>
const core::JsonTextFields<PetOutfitEntity> &core::jsonTextFields<PetOutfitEntity>()
{
    using E = PetOutfitEntity;
    // equipped is a flag of the outfit, while PetEquipmentEntity names what is worn by slot. Both
    // are read as they come, and nothing here checks one against the other.
    static const auto fields = core::JsonTextFields<E>()
                                   .field("requiredWritingWeeks", &E::requiredWritingWeeks)
                                   .field("unlockHint", &E::unlockHint)
                                   .field("code", &E::code)
                                   .field("name", &E::name)
                                   .field("slot", &E::slot)
                                   .field("theme", &E::theme)
                                   .field("priceGold", &E::priceGold)
                                   .field("available", &E::available)
                                   .field("owned", &E::owned)
                                   .field("equipped", &E::equipped)
                                   .field("purchasedAt", &E::purchasedAt)
                                   .field("paidGold", &E::paidGold)
                                   .field("orderNo", &E::orderNo)
                                   .done();
    return fields;
}

template<>
const core::JsonTextFields<PetEquipmentEntity> &core::jsonTextFields<PetEquipmentEntity>()
{
    using E = PetEquipmentEntity;
    // head and chest are plain strings with an empty default, so a slot without an outfit needs no
    // special value. version is a number of this record alone, apart from the snapshot's
    // stateVersion.
    static const auto fields =
        core::JsonTextFields<E>().field("head", &E::head).field("chest", &E::chest).field("version", &E::version).done();
    return fields;
}

template<>
const core::JsonTextFields<PetNestEntity> &core::jsonTextFields<PetNestEntity>()
{
    using E = PetNestEntity;
    // unlocked, available, owned and selected are four independent flags; the table derives none
    // of them from requiredStage, priceGold or acquiredAt. selected sits beside the separate
    // PetNestSelectionEntity, which names the nest in use by code.
    static const auto fields = core::JsonTextFields<E>()
                                   .field("requiredWritingWeeks", &E::requiredWritingWeeks)
                                   .field("unlockHint", &E::unlockHint)
                                   .field("code", &E::code)
                                   .field("name", &E::name)
                                   .field("unlockType", &E::unlockType)
                                   .field("stageName", &E::stageName)
                                   .field("source", &E::source)
                                   .field("theme", &E::theme)
                                   .field("orderNo", &E::orderNo)
                                   .field("requiredStage", &E::requiredStage)
                                   .field("priceGold", &E::priceGold)
                                   .field("sort", &E::sort)
                                   .field("paidGold", &E::paidGold)
                                   .field("acquiredAt", &E::acquiredAt)
                                   .field("unlocked", &E::unlocked)
                                   .field("available", &E::available)
                                   .field("owned", &E::owned)
                                   .field("selected", &E::selected)
                                   .done();
    return fields;
}

template<>
const core::JsonTextFields<PetNestSelectionEntity> &core::jsonTextFields<PetNestSelectionEntity>()
{
    using E = PetNestSelectionEntity;
    // Fills the snapshot's nest member, not an element of nests. The small table is still needed,
    // since the direct reader takes a record's keys from its specialisation.
    static const auto fields = core::JsonTextFields<E>().field("code", &E::code).field("version", &E::version).done();
    return fields;
}

template<>
const core::JsonTextFields<PetKeepsakeRewardEntity> &core::jsonTextFields<PetKeepsakeRewardEntity>()
{
    using E = PetKeepsakeRewardEntity;
    // This table is used in three places: keepsakeRewards and upcomingGoals of the home snapshot,
    // and milestones of the weekly writing record. A key changed here changes all three. progress
    // is a double next to the whole numbers current and target, and missingCodes is a list of
    // strings, so the member types, not the key names, decide how a value is read.
    static const auto fields = core::JsonTextFields<E>()
                                   .field("key", &E::key)
                                   .field("title", &E::title)
                                   .field("requirement", &E::requirement)
                                   .field("progressText", &E::progressText)
                                   .field("code", &E::code)
                                   .field("group", &E::group)
                                   .field("theme", &E::theme)
                                   .field("originalItemName", &E::originalItemName)
                                   .field("replacementNote", &E::replacementNote)
                                   .field("missingCodes", &E::missingCodes)
                                   .field("progress", &E::progress)
                                   .field("current", &E::current)
                                   .field("target", &E::target)
                                   .field("requiredDays", &E::requiredDays)
                                   .field("ageDays", &E::ageDays)
                                   .field("fallback", &E::fallback)
                                   .field("itemType", &E::itemType)
                                   .field("itemName", &E::itemName)
                                   .field("quantity", &E::quantity)
                                   .field("effectValue", &E::effectValue)
                                   .field("grantedAt", &E::grantedAt)
                                   .done();
    return fields;
}

template<>
const core::JsonTextFields<PetStoryChapterEntity> &core::jsonTextFields<PetStoryChapterEntity>()
{
    using E = PetStoryChapterEntity;
    // completed is a count that goes with total, not a flag; unlocked and current are the two
    // booleans. In PetKeepsakeRewardEntity current is a number instead, so do not copy entries
    // between the two tables by name.
    static const auto fields = core::JsonTextFields<E>()
                                   .field("requiredWritingDays", &E::requiredWritingDays)
                                   .field("writingDays", &E::writingDays)
                                   .field("code", &E::code)
                                   .field("title", &E::title)
                                   .field("theme", &E::theme)
                                   .field("completed", &E::completed)
                                   .field("total", &E::total)
                                   .field("days", &E::days)
                                   .field("unlocked", &E::unlocked)
                                   .field("current", &E::current)
                                   .done();
    return fields;
}

template<>
const core::JsonTextFields<PetRecordEntity> &core::jsonTextFields<PetRecordEntity>()
{
    using E = PetRecordEntity;
    // detail is an open JSON value, so its shape and depth are set by the text and not by the
    // types. That is one reason the nesting limit matters to this reader: the typed records have a
    // fixed depth, an open object does not. It is declared with requiredObject here as in the
    // header's note, and must not be weakened to a plain field.
    static const auto fields = core::JsonTextFields<E>()
                                   .field("eventId", &E::eventId)
                                   .field("kind", &E::kind)
                                   .field("occurredAt", &E::occurredAt)
                                   .requiredObject("detail", &E::detail)
                                   .done();
    return fields;
}

template<>
const core::JsonTextFields<PetSocialSummaryEntity> &core::jsonTextFields<PetSocialSummaryEntity>()
{
    using E = PetSocialSummaryEntity;
    // The record behind this table is declared in pet_social_records.h, unlike the pet's own state
    // and rules below. feedWords is also a key of PetRulesEntity; the two belong to different
    // objects and fill different members.
    static const auto fields = core::JsonTextFields<E>()
                                   .field("allowGifts", &E::allowGifts)
                                   .field("giftWeeklyLimit", &E::giftWeeklyLimit)
                                   .field("giftsRemaining", &E::giftsRemaining)
                                   .field("allowVisits", &E::allowVisits)
                                   .field("allowFeed", &E::allowFeed)
                                   .field("noticeEnabled", &E::noticeEnabled)
                                   .field("unreadVisitors", &E::unreadVisitors)
                                   .field("readCursor", &E::readCursor)
                                   .field("freeDailyLimit", &E::freeDailyLimit)
                                   .field("freeFeeds", &E::freeFeeds)
                                   .field("paidFeeds", &E::paidFeeds)
                                   .field("playRemaining", &E::playRemaining)
                                   .field("feedGold", &E::feedGold)
                                   .field("feedAmount", &E::feedAmount)
                                   .field("feedWords", &E::feedWords)
                                   .field("snackAvailable", &E::snackAvailable)
                                   .done();
    return fields;
}

template<>
const core::JsonTextFields<PetStateEntity> &core::jsonTextFields<PetStateEntity>()
{
    using E = PetStateEntity;
    // milestones is the second open JSON object among these tables, with requiredObject as in
    // PetStateEntity::jsonFields(). The keys repeat that descriptor one by one, down to
    // taskDayWords and taskWordDay, which are easily swapped: the first is a number, the second a
    // string, so a swapped member pointer would still compile.
    static const auto fields = core::JsonTextFields<E>()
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
                                   .requiredObject("milestones", &E::milestones)
                                   .done();
    return fields;
}

template<>
const core::JsonTextFields<PetRulesEntity> &core::jsonTextFields<PetRulesEntity>()
{
    using E = PetRulesEntity;
    // growthByTier is read as a list of whole numbers of whatever length the text gives. The
    // member pointers are checked by the compiler, but the key strings are not: a misspelt key
    // builds without complaint and shows up only when the key lists are compared.
    static const auto fields = core::JsonTextFields<E>()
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
                                   .field("reviveDays", &E::reviveDays)
                                   .done();
    return fields;
}

template<>
const core::JsonTextFields<PetProgressEntity> &core::jsonTextFields<PetProgressEntity>()
{
    using E = PetProgressEntity;
    // latestId, readId and unreadCount are read as three separate values; the direct reader works
    // out no count from the ids. Whoever moves readId in memory afterwards has to see to
    // unreadCount as well.
    static const auto fields = core::JsonTextFields<E>()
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
                                   .field("stages", &E::stages)
                                   .done();
    return fields;
}

template<>
const core::JsonTextFields<PetWeeklyWritingEntity> &core::jsonTextFields<PetWeeklyWritingEntity>()
{
    using E = PetWeeklyWritingEntity;
    // dayWords is a list of numbers and milestones a list of records, yet both use field: the
    // element type picks the way of reading. For milestones that is the PetKeepsakeRewardEntity
    // table above, which is why that one comes first.
    static const auto fields = core::JsonTextFields<E>()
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
                                   .field("milestones", &E::milestones)
                                   .done();
    return fields;
}

template<>
const core::JsonTextFields<PetBoardingEntity> &core::jsonTextFields<PetBoardingEntity>()
{
    using E = PetBoardingEntity;
    // Times and spans share the type qint64 here, so the compiler will not catch startedAt bound
    // to the key of durationMillis or the reverse. Compare key and member on each line when
    // editing.
    static const auto fields = core::JsonTextFields<E>()
                                   .field("id", &E::id)
                                   .field("active", &E::active)
                                   .field("startedAt", &E::startedAt)
                                   .field("durationMillis", &E::durationMillis)
                                   .field("remainingMillis", &E::remainingMillis)
                                   .field("expectedEndAt", &E::expectedEndAt)
                                   .field("endedAt", &E::endedAt)
                                   .field("endReason", &E::endReason)
                                   .done();
    return fields;
}

template<>
const core::JsonTextFields<PetBoardingPlanEntity> &core::jsonTextFields<PetBoardingPlanEntity>()
{
    using E = PetBoardingPlanEntity;
    // name, days and the other keys match PetBoardingPlanEntity::jsonFields(). The plan's
    // durationMillis and the boarding's durationMillis are separate members of separate records.
    static const auto fields = core::JsonTextFields<E>()
                                   .field("code", &E::code)
                                   .field("name", &E::name)
                                   .field("days", &E::days)
                                   .field("durationMillis", &E::durationMillis)
                                   .field("priceGold", &E::priceGold)
                                   .field("available", &E::available)
                                   .done();
    return fields;
}

template<>
const core::JsonTextFields<PetStoryChoiceEntity> &core::jsonTextFields<PetStoryChoiceEntity>()
{
    using E = PetStoryChoiceEntity;
    // Element table for PetStoryEntity::choices, and so placed before the story's table.
    static const auto fields = core::JsonTextFields<E>().field("code", &E::code).field("text", &E::text).done();
    return fields;
}

template<>
const core::JsonTextFields<PetStoryEntity> &core::jsonTextFields<PetStoryEntity>()
{
    using E = PetStoryEntity;
    // An empty code is a valid value here and means that no story is pending, so the reader must
    // not treat it as a failure.
    static const auto fields = core::JsonTextFields<E>()
                                   .field("code", &E::code)
                                   .field("title", &E::title)
                                   .field("text", &E::text)
                                   .field("art", &E::art)
                                   .field("choices", &E::choices)
                                   .done();
    return fields;
}

// Comes last because its members draw on the other specialisations, directly or through
// weeklyWriting and pendingStory.
template<>
const core::JsonTextFields<PetHomeEntity> &core::jsonTextFields<PetHomeEntity>()
{
    using E = PetHomeEntity;
    // Single records such as pet and rules use field here, where PetHomeEntity::jsonFields() uses
    // nested; the difference lies in the two builders, and the keys still have to agree. There are
    // 32 of them, from weeklyWriting to history. A new snapshot key needs the member in the
    // header, an entry in the descriptor and an entry here at the same position.
    static const auto fields = core::JsonTextFields<E>()
                                   .field("weeklyWriting", &E::weeklyWriting)
                                   .field("pendingStory", &E::pendingStory)
                                   .field("keepsakeRewards", &E::keepsakeRewards)
                                   .field("upcomingGoals", &E::upcomingGoals)
                                   .field("storyChapters", &E::storyChapters)
                                   .field("returnGreeting", &E::returnGreeting)
                                   .field("storyHint", &E::storyHint)
                                   .field("nest", &E::nest)
                                   .field("nests", &E::nests)
                                   .field("progress", &E::progress)
                                   .field("boarding", &E::boarding)
                                   .field("boardingPlans", &E::boardingPlans)
                                   .field("outfits", &E::outfits)
                                   .field("equipment", &E::equipment)
                                   .field("social", &E::social)
                                   .field("serverTime", &E::serverTime)
                                   .field("stateVersion", &E::stateVersion)
                                   .field("ruleVersion", &E::ruleVersion)
                                   .field("assetVersion", &E::assetVersion)
                                   .field("status", &E::status)
                                   .field("rules", &E::rules)
                                   .field("pet", &E::pet)
                                   .field("hatchWords", &E::hatchWords)
                                   .field("todayWords", &E::todayWords)
                                   .field("todayCareWords", &E::todayCareWords)
                                   .field("todayProcessedMask", &E::todayProcessedMask)
                                   .field("todayRewardMask", &E::todayRewardMask)
                                   .field("nextGoal", &E::nextGoal)
                                   .field("gold", &E::gold)
                                   .field("inventory", &E::inventory)
                                   .field("goods", &E::goods)
                                   .field("history", &E::history)
                                   .done();
    return fields;
}

// Gives the snapshot, or nullopt when this reader does not take the text. nullopt is not a verdict
// that the text is bad: a text with a byte order mark ends here too, though the parser accepts it.
// A caller that wants the final answer or the reason for a failure uses petHomeFromText.
std::optional<PetHomeEntity> petHomeFromTextDirect(std::string_view text)
{
    // The parser passes over a byte order mark; this reader leaves such a text to it.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
    // The cursor works on the caller's characters through a begin and an end pointer, so the text
    // behind the view has to stay alive for the whole call and needs no terminating zero. It gets
    // the same nesting limit that petHomeFromText applies before the document reader, so both ways
    // stop at the same depth.
    core::JsonTextCursor cursor(text.data(), text.data() + text.size(), core::JsonConvert::kMaxNesting);
    try {
        // A snapshot is an object at the top level. A text such as [1] or 5 is left to the
        // document reader, which then decides how it fails.
        if (cursor.peek() != core::JsonTextCursor::Kind::object) return std::nullopt;
        PetHomeEntity home;
        // Both tests are needed. The record may read well and still be followed by more text, as
        // in an object with a stray word after its closing brace; atEnd() turns that into a
        // refusal. home may be partly filled by then, but it is a local and is dropped, so a
        // caller does not see half a snapshot.
        if (!core::jsonTextReadRecord(cursor, home) || !cursor.atEnd()) return std::nullopt;
        return home;
    } catch (const core::JsonTextError &) {
        // Errors of the direct reader become the same nullopt as its refusals, which lets
        // petHomeFromText go on to the document reader. Other exceptions, such as a failed
        // allocation, are not caught here and reach the caller.
        return std::nullopt;
    }
}

// Returns a complete snapshot or throws; there is no empty result to test for. A text that the
// direct reader takes is read once. One that it declines is gone through again for its depth and
// then parsed, so the slow way costs extra passes but gives the final word.
PetHomeEntity petHomeFromText(std::string_view text)
{
    // The direct reader refuses what nests too deep; the document reader is not given it
    // either: copying, writing or reading a value recurses once per level.
    if (std::optional<PetHomeEntity> home = petHomeFromTextDirect(text)) return std::move(*home);
    // Has to stay ahead of the parse below, since the limit is of no use once the deep value
    // exists. The direct reader's refusal does not say why it declined, so depth is measured
    // afresh here. A text nested exactly to kMaxNesting still goes on; one level more throws
    // JsonRecordError.
    if (core::jsonTextNestsDeeperThan(text.data(), qsizetype(text.size()), core::JsonConvert::kMaxNesting))
        throw core::JsonRecordError("宠物小院缓存嵌套过深");
    // Nothing here catches what the parser or fromJson throws, so callers must be ready for those
    // errors as well as the JsonRecordError above. A text with a byte order mark takes this way on
    // each read.
    return PetHomeEntity::fromJson(core::Json::parse(text.begin(), text.end()));
}

// Maps each record's jsonTypeName to the keys of its text table, in table order, for comparison
// with the record's descriptor. The hash itself has no order, but each QStringList has, so a key
// that moved within a table shows up as well as one that is absent.
QHash<QString, QStringList> petHomeTextReaderKeys()
{
    QHash<QString, QStringList> keys;
    // insert replaces an entry with the same name, so two records sharing a jsonTypeName would
    // leave just the later one in the result; the names have to differ. list is taken by value and
    // moved on, which spares a copy of the temporary that keys() gives.
    const auto add = [&keys](const char *name, QStringList list) { keys.insert(QString::fromUtf8(name), std::move(list)); };
    // The list is kept by hand: 18 lines for the 18 specialisations above. A table without a line
    // here still reads text, but its keys are absent from the result and so escape the comparison.
    // Add the line together with the table.
    add(PetItemEntity::jsonTypeName, core::jsonTextFields<PetItemEntity>().keys());
    add(PetOutfitEntity::jsonTypeName, core::jsonTextFields<PetOutfitEntity>().keys());
    add(PetEquipmentEntity::jsonTypeName, core::jsonTextFields<PetEquipmentEntity>().keys());
    add(PetNestEntity::jsonTypeName, core::jsonTextFields<PetNestEntity>().keys());
    add(PetNestSelectionEntity::jsonTypeName, core::jsonTextFields<PetNestSelectionEntity>().keys());
    add(PetKeepsakeRewardEntity::jsonTypeName, core::jsonTextFields<PetKeepsakeRewardEntity>().keys());
    add(PetStoryChapterEntity::jsonTypeName, core::jsonTextFields<PetStoryChapterEntity>().keys());
    add(PetRecordEntity::jsonTypeName, core::jsonTextFields<PetRecordEntity>().keys());
    add(PetSocialSummaryEntity::jsonTypeName, core::jsonTextFields<PetSocialSummaryEntity>().keys());
    add(PetStateEntity::jsonTypeName, core::jsonTextFields<PetStateEntity>().keys());
    add(PetRulesEntity::jsonTypeName, core::jsonTextFields<PetRulesEntity>().keys());
    add(PetProgressEntity::jsonTypeName, core::jsonTextFields<PetProgressEntity>().keys());
    add(PetWeeklyWritingEntity::jsonTypeName, core::jsonTextFields<PetWeeklyWritingEntity>().keys());
    add(PetBoardingEntity::jsonTypeName, core::jsonTextFields<PetBoardingEntity>().keys());
    add(PetBoardingPlanEntity::jsonTypeName, core::jsonTextFields<PetBoardingPlanEntity>().keys());
    add(PetStoryChoiceEntity::jsonTypeName, core::jsonTextFields<PetStoryChoiceEntity>().keys());
    add(PetStoryEntity::jsonTypeName, core::jsonTextFields<PetStoryEntity>().keys());
    // Calling jsonTextFields here builds a table that has not been used yet, so the function works
    // whether or not a snapshot was read before.
    add(PetHomeEntity::jsonTypeName, core::jsonTextFields<PetHomeEntity>().keys());
    return keys;
}
