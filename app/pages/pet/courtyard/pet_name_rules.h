#pragma once

// The rules of the pet's name, applied to the name without leading and trailing white
// space: 1 to 12 visible characters (grapheme clusters), no control characters.

#include "utils/business_text.h"

#include <QString>

#include <optional>

inline constexpr int kPetNameLimit = 12;

// The first broken rule's message ("名字需为 1～12 个字", "名字不能包含控制字符"); none
// for a valid name.
inline std::optional<QString> petNameError(const QString &name)
{
    const QString trimmed = name.trimmed();
    const qsizetype length = BusinessText::length(trimmed);
    if (trimmed.isEmpty() || length > kPetNameLimit) return QStringLiteral("名字需为 1～12 个字");
    for (const char32_t c : trimmed.toUcs4())
        if (c < 32 || (c >= 127 && c <= 159)) return QStringLiteral("名字不能包含控制字符");
    return std::nullopt;
}
