/*
 * Turns a credential into JSON in two ways: toJson writes every entry of the key table, both
 * secret parts included, while toString builds a reduced text.
 */
#include "entity/youth_home/youth_credential_entity.h"

#include "entity/youth_home/youth_record_util.h"

const core::JsonFields<YouthCredentialEntity> &YouthCredentialEntity::jsonFields()
{
    using E = YouthCredentialEntity;
    static const auto fields = core::JsonFields<E>()
                                   .field("rightId", &E::rightId)
                                   .field("businessNo", &E::businessNo)
                                   .field("qrPayload", &E::qrPayload)
                                   .field("backupCode", &E::backupCode)
                                   .field("issuedAt", &E::issuedAt);
    return fields;
}

YouthCredentialEntity YouthCredentialEntity::fromJson(const core::Json &map)
{
    YouthCredentialEntity record;
    jsonFields().read(record, map);
    return record;
}

core::Json YouthCredentialEntity::toJson() const
{
    return jsonFields().write(*this);
}

QString YouthCredentialEntity::toString() const
{
    const core::Json full = toJson();
    // Starts empty and takes only named keys, so a field added to the table later stays out of
    // this text until it is listed here.
    core::Json shown = core::Json::object();
    shown["rightId"] = rightId;
    // Read from the written form, so the value looks as it does in toJson; a key absent there
    // shows as null.
    shown["businessNo"] = full.value("businessNo", core::Json());
    shown["credential"] = "[REDACTED]";
    shown["issuedAt"] = full.value("issuedAt", core::Json());
    return QString::fromStdString(shown.dump());
}

SORV_REGISTER_JSON_RECORD(YouthCredentialEntity)
