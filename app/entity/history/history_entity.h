/*
 * Holds one chapter version as plain values with defaults, so an id or time of 0 can't be told
 * apart from one that was never set.
 */
#pragma once

// A stored version of a chapter's title and text.

#include "core/json/json_fields.h"

#include <QString>

struct HistoryEntity {
    static constexpr const char *jsonTypeName = "HistoryEntity";

    qint64 id = 0;
    QString chapterId;
    QString title;
    QString content;
    qint64 wordCount = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    static const core::JsonFields<HistoryEntity> &jsonFields();
    static HistoryEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};
