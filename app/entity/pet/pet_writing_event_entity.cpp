/*
 * Turns a PetWritingEventEntity into JSON and back through one table that pairs each key with a
 * member, so reading and writing work from the same list. toRequestJson() starts from toJson() and
 * trims it, so a key added to the table reaches the upload as well as the full form.
 */
#include "entity/pet/pet_writing_event_entity.h"

const core::JsonFields<PetWritingEventEntity> &PetWritingEventEntity::jsonFields()
{
    static const auto fields = core::JsonFields<PetWritingEventEntity>()
                                   .field("eventId", &PetWritingEventEntity::eventId)
                                   .field("sourceId", &PetWritingEventEntity::sourceId)
                                   .field("anchorId", &PetWritingEventEntity::anchorId)
                                   .field("clockId", &PetWritingEventEntity::clockId)
                                   .field("deviceId", &PetWritingEventEntity::deviceId)
                                   .field("ownerId", &PetWritingEventEntity::ownerId)
                                   .field("anchorTime", &PetWritingEventEntity::anchorTime)
                                   .field("offsetMillis", &PetWritingEventEntity::offsetMillis)
                                   .field("words", &PetWritingEventEntity::words)
                                   .field("captureVersion", &PetWritingEventEntity::captureVersion);
    return fields;
}

PetWritingEventEntity PetWritingEventEntity::fromJson(const core::Json &map)
{
    // The member initialisers apply first: before the read, captureVersion is 2, the other numbers
    // are 0 and the strings are empty.
    PetWritingEventEntity e;
    jsonFields().read(e, map);
    return e;
}

core::Json PetWritingEventEntity::toJson() const
{
    return jsonFields().write(*this);
}

core::Json PetWritingEventEntity::toRequestJson() const
{
    core::Json out = toJson();
    // Erased from this local result, so the full form that toJson() gives still carries the key.
    out.erase("clockId");
    return out;
}

SORV_REGISTER_JSON_RECORD(PetWritingEventEntity)
