/*
 * Converts the storage amounts to and from JSON through one static key table that both directions
 * share, so an amount added to the struct reaches JSON only once it has a row there.
 */
#include "entity/account/storage_entity.h"

const core::JsonFields<StorageEntity> &StorageEntity::jsonFields()
{
    static const auto fields = core::JsonFields<StorageEntity>()
                                   .field("usedSP", &StorageEntity::usedSP)
                                   .field("totalSP", &StorageEntity::totalSP)
                                   .field("expungedSP", &StorageEntity::expungedSP);
    return fields;
}

StorageEntity StorageEntity::fromJson(const core::Json &map)
{
    StorageEntity storage;
    jsonFields().read(storage, map);
    return storage;
}

core::Json StorageEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(StorageEntity)
