/*
 * Carries the answer to the version check between JSON and a plain record. One table of keys
 * serves reading and writing, and the values are handed on as received, with no check that they
 * agree with each other. Whoever uses the record has to decide what an empty field means.
 */
#include "entity/version/version_upgrade_entity.h"

const core::JsonFields<VersionUpgradeEntity> &VersionUpgradeEntity::jsonFields()
{
    // Several neighbours have the same type and similar names, such as upgradeType and updateType,
    // or version and targetVersion. Binding a key to the wrong one of them still compiles, so
    // check each pair when editing.
    static const auto fields = core::JsonFields<VersionUpgradeEntity>()
                                   .field("id", &VersionUpgradeEntity::id)
                                   .field("clientType", &VersionUpgradeEntity::clientType)
                                   .field("version", &VersionUpgradeEntity::version)
                                   .field("downloadUrl", &VersionUpgradeEntity::downloadUrl)
                                   .field("upgradeType", &VersionUpgradeEntity::upgradeType)
                                   .field("upgradePoint", &VersionUpgradeEntity::upgradePoint)
                                   .field("hasUpdate", &VersionUpgradeEntity::hasUpdate)
                                   .field("targetVersion", &VersionUpgradeEntity::targetVersion)
                                   .field("updateType", &VersionUpgradeEntity::updateType)
                                   .field("updateMessage", &VersionUpgradeEntity::updateMessage)
                                   .field("currentVersionStatus", &VersionUpgradeEntity::currentVersionStatus)
                                   .field("gateStatus", &VersionUpgradeEntity::gateStatus)
                                   .field("gateMessage", &VersionUpgradeEntity::gateMessage)
                                   .field("createdAt", &VersionUpgradeEntity::createdAt)
                                   .field("updatedAt", &VersionUpgradeEntity::updatedAt);
    return fields;
}

VersionUpgradeEntity VersionUpgradeEntity::fromJson(const core::Json &map)
{
    // All fields begin empty, which keeps an absent hasUpdate distinct from an explicit false.
    VersionUpgradeEntity record;
    jsonFields().read(record, map);
    return record;
}

core::Json VersionUpgradeEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(VersionUpgradeEntity)
