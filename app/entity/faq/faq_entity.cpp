/*
 * Reads and writes a help-centre question through one field table, built on first use and shared
 * by both directions.
 */
#include "entity/faq/faq_entity.h"

const core::JsonFields<FaqEntity> &FaqEntity::jsonFields()
{
    // The quoted names are the JSON keys; renaming one changes what is read and what is written,
    // even if the member keeps its name.
    static const auto fields = core::JsonFields<FaqEntity>()
                                   .field("id", &FaqEntity::id)
                                   .field("title", &FaqEntity::title)
                                   .field("content", &FaqEntity::content)
                                   .field("faqType", &FaqEntity::faqType)
                                   .field("sort", &FaqEntity::sort)
                                   .field("createdAt", &FaqEntity::createdAt)
                                   .field("updatedAt", &FaqEntity::updatedAt);
    return fields;
}

FaqEntity FaqEntity::fromJson(const core::Json &map)
{
    FaqEntity record;
    jsonFields().read(record, map);
    return record;
}

core::Json FaqEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(FaqEntity)
