#pragma once

// The memo editor's display choices, kept apart from the book editor's: a font and six
// indexes into fixed tables (scale, line height, paragraph and letter spacing, side
// margins, bottom padding). Stored as one JSON text; reading judges every key by itself,
// so one bad value resets only its own field.

#include "core/json/json.h"

#include <QString>

#include <optional>

struct MemoEditorPreferences {
    static constexpr int kDisplayScaleCount = 5;
    static constexpr int kLineHeightCount = 4;
    static constexpr int kParagraphSpacingCount = 4;
    static constexpr int kLetterSpacingCount = 5;
    static constexpr int kHorizontalMarginCount = 3;
    static constexpr int kBottomPaddingCount = 3;

    std::optional<QString> fontFamily; // none: follow the interface font
    int displayScaleIndex = 1;         // × 0.9, 1.0, 1.1, 1.25, 1.5
    int lineHeightIndex = 0;           // own, 1.3, 1.5, 1.8
    int paragraphSpacingIndex = 0;     // own, 0, 6, 12
    int letterSpacingIndex = 0;        // own, 0.0, 0.5, 1.0, 2.0
    int horizontalMarginIndex = 1;     // × 0.6, 1.0, 1.6
    int bottomPaddingIndex = 1;        // × 0.5, 1.0, 2.0

    bool operator==(const MemoEditorPreferences &) const = default;

    // "fontFamily" only as text; each index only as an integer within its range.
    static MemoEditorPreferences fromJson(const core::Json &map);
    // All seven keys in table order, "fontFamily" null when none.
    core::Json toJson() const;

    // What copyWith changes; an unset value keeps the current one. A font family can
    // only be cleared through followInterfaceFont.
    struct Changes {
        std::optional<QString> fontFamily{};
        bool followInterfaceFont = false;
        std::optional<int> displayScaleIndex{};
        std::optional<int> lineHeightIndex{};
        std::optional<int> paragraphSpacingIndex{};
        std::optional<int> letterSpacingIndex{};
        std::optional<int> horizontalMarginIndex{};
        std::optional<int> bottomPaddingIndex{};
    };
    MemoEditorPreferences copyWith(const Changes &changes) const;

    // The side padding: base × the margin factor, between 0 and 12 % of the width.
    double horizontalPadding(double base, double maxWidth) const;
};
