/*
 * Converts a page of search results to and from JSON, with venues in one list and the content
 * kinds in three lists of a shared element type.
 */
#include "entity/youth_home/youth_search_result_entity.h"

#include "entity/youth_home/youth_record_util.h"

const core::JsonFields<YouthSearchResultEntity> &YouthSearchResultEntity::jsonFields()
{
    using E = YouthSearchResultEntity;
    // Totals and lists are read independently, and isEmpty looks only at the lists: a page with
    // venueTotal 12 and four empty lists counts as empty. As services, vouchers and activities
    // have the same type, a mixed-up pointer here would compile.
    static const auto fields = core::JsonFields<E>()
                                   .field("keyword", &E::keyword)
                                   .field("page", &E::page)
                                   .field("pageSize", &E::pageSize)
                                   .field("hasMore", &E::hasMore)
                                   .field("venueTotal", &E::venueTotal)
                                   .field("serviceTotal", &E::serviceTotal)
                                   .field("voucherTotal", &E::voucherTotal)
                                   .field("activityTotal", &E::activityTotal)
                                   .field("venues", &E::venues)
                                   .field("services", &E::services)
                                   .field("vouchers", &E::vouchers)
                                   .field("activities", &E::activities);
    return fields;
}

YouthSearchResultEntity YouthSearchResultEntity::fromJson(const core::Json &map)
{
    YouthSearchResultEntity record;
    jsonFields().read(record, map);
    return record;
}

core::Json YouthSearchResultEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(YouthSearchResultEntity)
