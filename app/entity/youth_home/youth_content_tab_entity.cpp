/*
 * Reads and writes a content tab through one table of key and member pairs, so fromJson and toJson
 * share the same key names.
 */
#include "entity/youth_home/youth_content_tab_entity.h"

#include "entity/youth_home/youth_record_util.h"

const core::JsonFields<YouthContentTabEntity> &YouthContentTabEntity::jsonFields()
{
    using E = YouthContentTabEntity;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const auto fields = core::JsonFields<E>()
                                   .field("contentType", &E::contentType)
                                   .field("title", &E::title);
    return fields;
}

YouthContentTabEntity YouthContentTabEntity::fromJson(const core::Json &map)
{
    YouthContentTabEntity record;
    jsonFields().read(record, map);
    return record;
}

core::Json YouthContentTabEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(YouthContentTabEntity)
