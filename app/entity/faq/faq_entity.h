/*
 * Holds one question whose members are all optional, so an absent value stays distinct from an
 * empty text or a zero; equality keeps that distinction, and a missing title differs from "".
 */
#pragma once

// One question of the help centre with its answer.

#include "core/json/json_fields.h"

#include <QString>

#include <optional>

struct FaqEntity {
    static constexpr const char *jsonTypeName = "FaqEntity";

    std::optional<qint64> id;
    std::optional<QString> title;
    std::optional<QString> content;
    std::optional<QString> faqType;
    std::optional<qint64> sort;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    static const core::JsonFields<FaqEntity> &jsonFields();
    static FaqEntity fromJson(const core::Json &map);
    core::Json toJson() const;

    bool operator==(const FaqEntity &other) const = default;
};
