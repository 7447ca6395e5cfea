/*
 * Declares the row's fields, all held as core::Required where the points records use
 * std::optional, and the JSON conversions that share the table from jsonFields().
 */
#pragma once

// A row of the random-name database.

#include "core/json/json_fields.h"

struct RandomNameEntity {
    static constexpr const char *jsonTypeName = "RandomNameEntity";

    core::Required<qint64> id;
    core::Required<QString> type;
    core::Required<QString> location;
    core::Required<QString> category;
    core::Required<QString> condition;
    core::Required<QString> content;

    static const core::JsonFields<RandomNameEntity> &jsonFields();
    static RandomNameEntity fromJson(const core::Json &map);
    core::Json toJson() const;
};
