/*
 * Reads and writes one field of a registration form through a shared key table, and cleans the
 * option list after reading.
 */
#include "entity/youth_home/youth_activity_field_entity.h"

#include "entity/youth_home/youth_record_util.h"

const core::JsonFields<YouthActivityFieldEntity> &YouthActivityFieldEntity::jsonFields()
{
    using E = YouthActivityFieldEntity;
    static const auto fields = core::JsonFields<E>()
                                   .field("fieldId", &E::fieldId)
                                   .field("label", &E::label)
                                   .field("fieldType", &E::fieldType)
                                   .field("required", &E::required)
                                   .field("options", &E::options)
                                   .field("minLength", &E::minLength)
                                   .field("maxLength", &E::maxLength)
                                   .field("sort", &E::sort);
    return fields;
}

YouthActivityFieldEntity YouthActivityFieldEntity::fromJson(const core::Json &map)
{
    YouthActivityFieldEntity record;
    jsonFields().read(record, map);
    // Must follow the read, which fills the list. toJson does no filtering of its own, so blank
    // options set directly on a record are written out, while those that came through here are
    // already gone.
    youth_record::keepNonBlank(record.options);
    return record;
}

core::Json YouthActivityFieldEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(YouthActivityFieldEntity)
