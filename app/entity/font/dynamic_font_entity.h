#pragma once

// A font the author can pick for the editor.

#include "core/json/json_fields.h"

struct DynamicFontEntity {
    static constexpr const char *jsonTypeName = "DynamicFontEntity";

    core::Required<QString> fontName;   // display name
    core::Required<QString> fontFamily; // empty for the default font
    core::Required<qint64> type;        // 0 built-in or system, 1 packaged, 2 imported file
    core::Required<QString> path;       // packaged file, or a file relative to the data directory

    static const core::JsonFields<DynamicFontEntity> &jsonFields();
    static DynamicFontEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};
