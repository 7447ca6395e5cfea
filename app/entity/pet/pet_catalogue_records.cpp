/*
 * Holds the JSON key tables of the pet records: items, outfits, equipment, nests, keepsake
 * rewards, story chapters and timed events. Each jsonFields builds its own table on first use and
 * hands out a reference to it, so the tables share no state and can be asked for in any order.
 * Each table is followed by a SORV_PET_RECORD_DEFINE line for the same type.
 */
#include "entity/pet/pet_catalogue_records.h"

const core::JsonFields<PetItemEntity> &PetItemEntity::jsonFields()
{
    using E = PetItemEntity;
    // auto stores the finished table by value, so it outlives the temporary that starts the chain;
    // a reference bound to the chain's result could dangle after this statement. A local static is
    // initialised once even when several threads make the first call together.
    static const auto fields = core::JsonFields<E>()
                                   .field("giftableQuantity", &E::giftableQuantity)
                                   .field("id", &E::id)
                                   .field("itemType", &E::itemType)
                                   .field("name", &E::name)
                                   .field("effectValue", &E::effectValue)
                                   .field("quantity", &E::quantity)
                                   .field("priceGold", &E::priceGold)
                                   .field("stock", &E::stock)
                                   .field("orderNo", &E::orderNo);
    return fields;
}
SORV_PET_RECORD_DEFINE(PetItemEntity)

const core::JsonFields<PetOutfitEntity> &PetOutfitEntity::jsonFields()
{
    using E = PetOutfitEntity;
    // The alias E is local to each function, so the same spelling names a different type in each
    // table; a row copied between tables compiles whenever the new type has a member of that name.
    // available, owned and equipped are separate keys and none is derived from another here, so
    // owned without equipped is passed on as it came.
    static const auto fields = core::JsonFields<E>()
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
                                   .field("orderNo", &E::orderNo);
    return fields;
}
SORV_PET_RECORD_DEFINE(PetOutfitEntity)

const core::JsonFields<PetEquipmentEntity> &PetEquipmentEntity::jsonFields()
{
    using E = PetEquipmentEntity;
    // Both slots and the version belong to one object and are mapped by one table, so the version
    // read here is the one that came with that head and chest.
    static const auto fields = core::JsonFields<E>()
                                   .field("head", &E::head)
                                   .field("chest", &E::chest)
                                   .field("version", &E::version);
    return fields;
}
SORV_PET_RECORD_DEFINE(PetEquipmentEntity)

const core::JsonFields<PetNestEntity> &PetNestEntity::jsonFields()
{
    using E = PetNestEntity;
    // Ten keys, among them code, theme, priceGold and owned, are spelled as in the outfit table,
    // but nothing links the two: a key that changes in both formats has to be edited in both
    // places. The counterparts of equipped and purchasedAt are called selected and acquiredAt
    // here.
    static const auto fields = core::JsonFields<E>()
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
                                   .field("selected", &E::selected);
    return fields;
}
SORV_PET_RECORD_DEFINE(PetNestEntity)

const core::JsonFields<PetNestSelectionEntity> &PetNestSelectionEntity::jsonFields()
{
    using E = PetNestSelectionEntity;
    // Only the code and a version are mapped, so a nest's name, theme or price has to come from a
    // PetNestEntity.
    static const auto fields = core::JsonFields<E>().field("code", &E::code).field("version", &E::version);
    return fields;
}
SORV_PET_RECORD_DEFINE(PetNestSelectionEntity)

const core::JsonFields<PetKeepsakeRewardEntity> &PetKeepsakeRewardEntity::jsonFields()
{
    using E = PetKeepsakeRewardEntity;
    // progress, current, target and progressText are independent keys. Nothing here computes one
    // from the others, so a current of 3 and a target of 10 match the progress value only if the
    // sender made them agree. The item's name is under "itemName", while PetItemEntity uses
    // "name", so the item table cannot stand in for this one.
    static const auto fields = core::JsonFields<E>()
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
                                   .field("grantedAt", &E::grantedAt);
    return fields;
}
SORV_PET_RECORD_DEFINE(PetKeepsakeRewardEntity)

const core::JsonFields<PetStoryChapterEntity> &PetStoryChapterEntity::jsonFields()
{
    using E = PetStoryChapterEntity;
    // requiredWritingDays and writingDays differ by a prefix only, so take care to keep each key
    // with its own member. unlocked is read as its own key and is not worked out here by comparing
    // the two.
    static const auto fields = core::JsonFields<E>()
                                   .field("requiredWritingDays", &E::requiredWritingDays)
                                   .field("writingDays", &E::writingDays)
                                   .field("code", &E::code)
                                   .field("title", &E::title)
                                   .field("theme", &E::theme)
                                   .field("completed", &E::completed)
                                   .field("total", &E::total)
                                   .field("days", &E::days)
                                   .field("unlocked", &E::unlocked)
                                   .field("current", &E::current);
    return fields;
}
SORV_PET_RECORD_DEFINE(PetStoryChapterEntity)

const core::JsonFields<PetRecordEntity> &PetRecordEntity::jsonFields()
{
    using E = PetRecordEntity;
    // detail is the one entry in these tables registered through requiredObject instead of field.
    // Keep that call when rows are moved or copied, since field would take the member without the
    // object requirement.
    static const auto fields = core::JsonFields<E>()
                                   .field("eventId", &E::eventId)
                                   .field("kind", &E::kind)
                                   .field("occurredAt", &E::occurredAt)
                                   .requiredObject("detail", &E::detail);
    return fields;
}
SORV_PET_RECORD_DEFINE(PetRecordEntity)
