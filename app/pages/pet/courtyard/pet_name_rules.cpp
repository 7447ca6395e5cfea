/*
 * Checks the trimmed name for length before characters, so a name that is too long and holds a tab
 * reports its length.
 */
#include "pages/pet/courtyard/pet_name_rules.h"

#include "utils/business_text.h"

std::optional<QString> petNameError(const QString &name)
{
    const QString trimmed = name.trimmed();
    const qsizetype length = BusinessText::length(trimmed);
    if (trimmed.isEmpty() || length > kPetNameLimit) return QStringLiteral("名字需为 1～12 个字");
    for (const char32_t c : trimmed.toUcs4())
        if (c < 32 || (c >= 127 && c <= 159)) return QStringLiteral("名字不能包含控制字符");
    return std::nullopt;
}
