/*
 * Binds the JSON keys of the journal's two record types to their members and supplies their
 * readers, writers and converter specialisations. One descriptor per type serves both directions:
 * fromJson fills a default record through petrecord::read, and toJson writes from the same list. A
 * value that comes through the converter meets petrecord::convert first, which turns null, a
 * non-object or a failed read into none.
 */
#include "entity/pet/pet_journal_records.h"

const core::JsonFields<PetMemoryEntity> &PetMemoryEntity::jsonFields()
{
    using E = PetMemoryEntity;
    // Built on the first call and shared from then on. A new or moved key also needs its place in
    // the direct text reader's table, which keeps the same order.
    static const auto fields = core::JsonFields<E>()
                                   .field("id", &E::id)
                                   .field("key", &E::key)
                                   .field("kind", &E::kind)
                                   .field("title", &E::title)
                                   .field("caption", &E::caption)
                                   .field("storyText", &E::storyText)
                                   .field("choiceText", &E::choiceText)
                                   .field("occurredAt", &E::occurredAt)
                                   .field("ruleVersion", &E::ruleVersion)
                                   .field("name", &E::name)
                                   .field("head", &E::head)
                                   .field("chest", &E::chest)
                                   .field("assetVersion", &E::assetVersion)
                                   .field("art", &E::art)
                                   .field("stage", &E::stage)
                                   .field("method", &E::method);
    return fields;
}
// Has to stand at global scope, because the macro specialises a member of core::JsonConvert.
SORV_PET_RECORD_DEFINE(PetMemoryEntity)

const core::JsonFields<PetDiaryDayEntity> &PetDiaryDayEntity::jsonFields()
{
    using E = PetDiaryDayEntity;
    // A number that does not convert leaves 0 in its own field, and the rest of the day still
    // reads.
    static const auto fields = core::JsonFields<E>()
                                   .field("day", &E::day)
                                   .field("words", &E::words)
                                   .field("rewardMask", &E::rewardMask)
                                   .field("careTiers", &E::careTiers)
                                   .field("growth", &E::growth)
                                   .field("feeds", &E::feeds)
                                   .field("toys", &E::toys)
                                   .field("medicines", &E::medicines)
                                   .field("strokes", &E::strokes)
                                   .field("boardingStarts", &E::boardingStarts)
                                   .field("boardingEnds", &E::boardingEnds)
                                   .field("revivals", &E::revivals)
                                   .field("health", &E::health)
                                   .field("satiety", &E::satiety)
                                   .field("mood", &E::mood);
    return fields;
}
SORV_PET_RECORD_DEFINE(PetDiaryDayEntity)
