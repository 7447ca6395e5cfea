/*
 * Maps a corrected fragment to and from JSON through one key table shared by the reader and the
 * writer.
 */
#include "entity/correction/corrected_fragment_entity.h"

const core::JsonFields<CorrectedFragmentEntity> &CorrectedFragmentEntity::jsonFields()
{
    static const auto fields = core::JsonFields<CorrectedFragmentEntity>()
                                   .field("beginPos", &CorrectedFragmentEntity::beginPos)
                                   .field("endPos", &CorrectedFragmentEntity::endPos)
                                   .field("oriFrag", &CorrectedFragmentEntity::oriFrag)
                                   .field("correctFrag", &CorrectedFragmentEntity::correctFrag);
    return fields;
}

CorrectedFragmentEntity CorrectedFragmentEntity::fromJson(const core::Json &map)
{
    // Starts with positions 0 and empty strings. These members are not optional, so the record
    // itself cannot mark a key as missing.
    CorrectedFragmentEntity e;
    jsonFields().read(e, map);
    return e;
}

core::Json CorrectedFragmentEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(CorrectedFragmentEntity)
