/*
 * Maps the social records to and from JSON. The summary, friend and visitor records are described
 * fully by their descriptors, so the shared macro defines their readers and writers. A visit also
 * carries a map of gift allowances that its descriptor does not list; its own fromJson and toJson
 * run the descriptor first and then handle that map. An allowance that is not a usable number
 * fails the whole visit, which the converter reports and returns as none.
 */
#include "entity/pet/pet_social_records.h"

#include <cmath>
#include <limits>

const core::JsonFields<PetSocialSummaryEntity> &PetSocialSummaryEntity::jsonFields()
{
    using E = PetSocialSummaryEntity;
    // A switch whose value does not convert keeps its initialiser, so the four permission and
    // notice switches then read as on, while snackAvailable reads as false.
    static const auto fields = core::JsonFields<E>()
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
                                   .field("snackAvailable", &E::snackAvailable);
    return fields;
}
SORV_PET_RECORD_DEFINE(PetSocialSummaryEntity)

const core::JsonFields<PetFriendEntity> &PetFriendEntity::jsonFields()
{
    using E = PetFriendEntity;
    // A nest or equipment that fails to read leaves its default record, and the friend itself
    // still reads.
    static const auto fields = core::JsonFields<E>()
                                   .nested("nest", &E::nest)
                                   .nested("equipment", &E::equipment)
                                   .field("userId", &E::userId)
                                   .field("nick", &E::nick)
                                   .field("avatar", &E::avatar)
                                   .field("open", &E::open)
                                   .field("boarding", &E::boarding)
                                   .field("petName", &E::petName)
                                   .field("status", &E::status)
                                   .field("health", &E::health)
                                   .field("satiety", &E::satiety)
                                   .field("mood", &E::mood)
                                   .field("stateVersion", &E::stateVersion)
                                   .field("assetVersion", &E::assetVersion);
    return fields;
}
SORV_PET_RECORD_DEFINE(PetFriendEntity)

const core::JsonFields<PetVisitEntity> &PetVisitEntity::jsonFields()
{
    using E = PetVisitEntity;
    // The key "friend" is a C++ keyword, hence the different member name. giftAllowance is left
    // out here, so petrecord::read and the descriptor's write do not touch it.
    static const auto fields = core::JsonFields<E>()
                                   .field("canGift", &E::canGift)
                                   .field("giftDone", &E::giftDone)
                                   .field("giftHint", &E::giftHint)
                                   .field("giftsRemaining", &E::giftsRemaining)
                                   .nested("friend", &E::friendEntity)
                                   .field("feedHint", &E::feedHint)
                                   .field("serverTime", &E::serverTime)
                                   .field("visitDone", &E::visitDone)
                                   .field("canPlay", &E::canPlay)
                                   .field("playDone", &E::playDone)
                                   .field("canFeed", &E::canFeed)
                                   .field("feedDone", &E::feedDone)
                                   .field("canEncourage", &E::canEncourage)
                                   .field("freeFeeds", &E::freeFeeds)
                                   .field("paidFeeds", &E::paidFeeds)
                                   .field("feedGold", &E::feedGold)
                                   .field("feedAmount", &E::feedAmount);
    return fields;
}

namespace {

// The reader takes just these keys, and the writer puts them out in this order. Iterating the QMap
// instead would sort them, with "pet_medicine" before "pet_toy".
const char *const kGiftItemTypes[] = {"pet_food", "pet_toy", "pet_medicine"};

// One allowance value: a number floored, null as 0; anything else fails the visit.
qint64 allowanceValue(const core::Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return 0;
    if (it->is_number_integer()) {
        // is_number_integer() is also true for unsigned values, and one above the signed maximum
        // would turn negative in the conversion below: 9223372036854775808 is refused,
        // 9223372036854775807 passes.
        if (it->is_number_unsigned() && it->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            throw core::JsonRecordError(std::string("giftAllowance.") + key + " 超出范围");
        return it->get<qint64>();
    }
    if (it->is_number_float()) {
        // Rounds towards minus infinity, not towards zero: 2.7 gives 2 and -0.5 gives -1.
        const double floored = std::floor(it->get<double>());
        // The bounds are -2^63 and 2^63, both exact as doubles. The largest qint64 is not, so the
        // upper test is >= against 2^63, while -2^63 itself still fits. NaN passes both
        // comparisons and is caught by isfinite. The cast below is undefined outside this range.
        if (!std::isfinite(floored) || floored >= 9223372036854775808.0 || floored < -9223372036854775808.0)
            throw core::JsonRecordError(std::string("giftAllowance.") + key + " 超出范围");
        return qint64(floored);
    }
    throw core::JsonRecordError(std::string("giftAllowance.") + key + " 不是数字");
}

} // namespace

// Written out instead of using SORV_PET_RECORD_DEFINE, whose reader would stop after the
// descriptor and leave giftAllowance empty.
PetVisitEntity PetVisitEntity::fromJson(const core::Json &map)
{
    // Throws for a non-object, so the lookup below works on an object.
    PetVisitEntity visit = petrecord::read<PetVisitEntity>(map);
    const auto it = map.find("giftAllowance");
    if (it != map.end() && it->is_object()) {
        // Inserts all three types, so {"pet_food": 4.9} gives 4, 0 and 0; other keys in the object
        // are ignored. A throw here discards the local visit, so the caller gets no half-read one.
        for (const char *type : kGiftItemTypes)
            visit.giftAllowance.insert(QString::fromLatin1(type), allowanceValue(*it, type));
    }
    return visit;
}

core::Json PetVisitEntity::toJson() const
{
    // The descriptor's keys come first; the allowance is added to the finished object afterwards.
    core::Json out = jsonFields().write(*this);
    core::Json allowance = core::Json::object();
    // The three item types in their usual order, then anything else a caller put in.
    for (const char *type : kGiftItemTypes) {
        const QString key = QString::fromLatin1(type);
        // Types the map does not hold are left out, not written as 0, so an empty map gives an
        // empty object.
        if (giftAllowance.contains(key)) allowance[type] = giftAllowance.value(key);
    }
    for (auto it = giftAllowance.cbegin(); it != giftAllowance.cend(); ++it) {
        const std::string key = it.key().toStdString();
        // Skips the item types already written above; the others follow in the map's sorted key
        // order.
        if (!allowance.contains(key)) allowance[key] = it.value();
    }
    out["giftAllowance"] = std::move(allowance);
    return out;
}

// The same specialisation the macro would define. petrecord::convert calls the type's own
// fromJson, so the allowance is read on this path too, and an error it throws becomes none with a
// console line.
template<>
std::optional<PetVisitEntity> core::JsonConvert::convert<PetVisitEntity>(const core::Json &value)
{
    return petrecord::convert<PetVisitEntity>(value);
}
SORV_REGISTER_JSON_RECORD(PetVisitEntity)

const core::JsonFields<PetSocialRecordEntity> &PetSocialRecordEntity::jsonFields()
{
    using E = PetSocialRecordEntity;
    // kind is stored as it was sent, without a check against the known kinds, so code that uses it
    // must handle an unknown one.
    static const auto fields = core::JsonFields<E>()
                                   .field("giftName", &E::giftName)
                                   .field("giftType", &E::giftType)
                                   .field("giftEffect", &E::giftEffect)
                                   .field("giftNote", &E::giftNote)
                                   .field("id", &E::id)
                                   .field("userId", &E::userId)
                                   .field("nick", &E::nick)
                                   .field("avatar", &E::avatar)
                                   .field("kind", &E::kind)
                                   .field("incoming", &E::incoming)
                                   .field("occurredAt", &E::occurredAt)
                                   .field("actorMood", &E::actorMood)
                                   .field("targetMood", &E::targetMood)
                                   .field("targetSatiety", &E::targetSatiety)
                                   .field("gold", &E::gold)
                                   .field("mode", &E::mode);
    return fields;
}
SORV_PET_RECORD_DEFINE(PetSocialRecordEntity)
