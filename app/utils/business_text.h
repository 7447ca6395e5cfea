#pragma once

// Limits of user texts bound for a service column: a limit the screen states in
// visible characters, and the column's storage limits in code points and UTF-8
// bytes. A text that already broke a limit before the edit (one that came from the
// service, say) is never cut: it may stay as long as it was, but not grow.

#include "utils/business_text_storage.h"

#include <QString>

#include <optional>

class BusinessText {
public:
    // Visible characters: grapheme clusters (an emoji with modifiers or joiners, a
    // letter with combining marks, a Chinese character: each one).
    static qsizetype length(const QString &text);
    // The length of the text's UTF-8 encoding.
    static qsizetype bytes(const QString &text);
    // Unicode scalar values (a surrogate pair is one).
    static qsizetype codePoints(const QString &text);

    // The refusal message for `text`, or nothing when it is acceptable. `original`
    // is the text before the edit; its sizes widen every allowance. Throws
    // ArgumentError for a storage key that is not in the table.
    static std::optional<QString> validate(const QString &text, int maxLength, const QString &label,
                                           const std::optional<QString> &storageKey = std::nullopt,
                                           const std::optional<QString> &original = std::nullopt);
    // The storage part of validate alone.
    static std::optional<QString> validateStorage(const QString &text, const QString &label,
                                                  const std::optional<QString> &storageKey = std::nullopt,
                                                  const std::optional<QString> &original = std::nullopt);
};
