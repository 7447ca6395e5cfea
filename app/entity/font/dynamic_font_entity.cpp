/*
 * Reads and writes a font record through a single field table, so both directions use the same
 * four keys.
 */
#include "entity/font/dynamic_font_entity.h"

const core::JsonFields<DynamicFontEntity> &DynamicFontEntity::jsonFields()
{
    // A function-local static is initialised once, even when several threads make the first call,
    // and later calls return the same table.
    static const auto fields = core::JsonFields<DynamicFontEntity>()
                                   .field("fontName", &DynamicFontEntity::fontName)
                                   .field("fontFamily", &DynamicFontEntity::fontFamily)
                                   .field("type", &DynamicFontEntity::type)
                                   .field("path", &DynamicFontEntity::path);
    return fields;
}

DynamicFontEntity DynamicFontEntity::fromJson(const core::Json &map)
{
    DynamicFontEntity e;
    jsonFields().read(e, map);
    return e;
}

core::Json DynamicFontEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(DynamicFontEntity)
