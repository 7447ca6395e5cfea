#pragma once

// A fragment of a text before and after correction.

#include "core/json/json_fields.h"

struct CorrectedFragmentEntity {
    static constexpr const char *jsonTypeName = "CorrectedFragmentEntity";

    qint64 beginPos = 0;
    qint64 endPos = 0;
    QString oriFrag;
    QString correctFrag;

    static const core::JsonFields<CorrectedFragmentEntity> &jsonFields();
    static CorrectedFragmentEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};
