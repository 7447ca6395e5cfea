#pragma once

// What a merge import into the account's cloud word list did: the service's counts and
// the whole cloud list afterwards.

#include "entity/sensitive/editor_sensitive_word_entity.h"

struct EditorSensitiveWordImportResultEntity {
    static constexpr const char *jsonTypeName = "EditorSensitiveWordImportResultEntity";

    qint64 totalLines = 0;
    qint64 validLines = 0;
    qint64 insertedCount = 0;
    qint64 duplicateCount = 0;
    qint64 invalidLines = 0;
    qint64 overflowCount = 0;
    qint64 limit = 0;
    QList<EditorSensitiveWordItemEntity> items;

    bool operator==(const EditorSensitiveWordImportResultEntity &) const = default;

    static const core::JsonFields<EditorSensitiveWordImportResultEntity> &jsonFields();
    // As the list: a member that is missing or does not convert keeps its default.
    static EditorSensitiveWordImportResultEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};
