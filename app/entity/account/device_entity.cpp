/*
 * Converts a device record to and from JSON through one shared table of key and member pairs, so
 * reading and writing cannot drift apart on a key. fromJson lets the table fill a record whose
 * members all start unset, and toJson passes the finished record through the same table.
 */
#include "entity/account/device_entity.h"

const core::JsonFields<DeviceEntity> &DeviceEntity::jsonFields()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const auto fields = core::JsonFields<DeviceEntity>()
                                   .field("id", &DeviceEntity::id)
                                   .field("userId", &DeviceEntity::userId)
                                   .field("name", &DeviceEntity::name)
                                   .field("uuid", &DeviceEntity::uuid)
                                   .field("status", &DeviceEntity::status)
                                   .field("platform", &DeviceEntity::platform)
                                   .field("lastLoginAt", &DeviceEntity::lastLoginAt)
                                   .field("createdAt", &DeviceEntity::createdAt)
                                   .field("updatedAt", &DeviceEntity::updatedAt);
    return fields;
}

DeviceEntity DeviceEntity::fromJson(const core::Json &map)
{
    DeviceEntity device;
    jsonFields().read(device, map);
    return device;
}

core::Json DeviceEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(DeviceEntity)
