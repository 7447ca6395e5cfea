#pragma once

// How an article picture is sized and placed, read from the picture's own inline style
// ("width: 50%; height: 300px") and the "align" of the line that holds it. Only positive
// pixel sizes and a positive percentage width count; a percentage height, "auto" and
// anything unreadable are ignored, so a picture never collapses or overflows its column.

#include <QString>

#include <optional>

struct LearningArticleImageLayout {
    enum class Alignment { left, center, right };

    std::optional<double> width;
    std::optional<double> widthFactor; // a fraction of the available width
    std::optional<double> height;
    Alignment alignment = Alignment::left;

    bool operator==(const LearningArticleImageLayout &) const = default;

    // `align`: the line's alignment (wins when not blank); `style`: the picture's inline
    // style, whose "alignment" is used otherwise. Names and values are read without
    // regard to case and surrounding spaces; a later name replaces an earlier one.
    static LearningArticleImageLayout fromDeltaStyle(const QString &align, const QString &style);

    // The width in a column `maxWidth` wide: 0 for no room, 640 (or the pixel width) for
    // an unbounded column, else the wanted width held to 1..maxWidth.
    double resolveWidth(double maxWidth) const;
    // The pixel height held to 1..maxHeight; none when the style sets none.
    std::optional<double> resolveHeight(double maxHeight) const;

    struct Length {
        std::optional<double> factor;
        std::optional<double> pixels;
        bool operator==(const Length &) const = default;
    };
    // One length: "" and "auto" give nothing; "N%" (allowed only where asked) a factor;
    // "N" or "Npx" pixels; only values above zero count.
    static Length _parseLength(const QString &value, bool allowPercent = false);
};
