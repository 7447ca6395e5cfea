/*
 * Converts the display choices to and from JSON, merges partial changes into a copy, and computes
 * the side padding. Reading starts from the defaults and lets a valid key overwrite its own field,
 * so writing and reading back also brings out-of-range indexes to their defaults.
 */
#include "pages/memo/memo_editor_preferences.h"

#include <algorithm>

namespace {

// Leaves the field as it was when the key is missing, not an integer or outside 0 to count - 1, so
// the caller's default survives.
void memoPreferenceIndex(const core::Json &map, const char *key, int count, int &field)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number_integer()) return;
    // An unsigned value is capped at count before narrowing: with count 5, a stored 9000000000
    // becomes 5, which the range check below rejects.
    const qint64 value = it->is_number_unsigned() ? qint64(std::min<quint64>(it->get<quint64>(), quint64(count)))
                                                  : it->get<qint64>();
    if (value >= 0 && value < count) field = int(value);
}

} // namespace

MemoEditorPreferences MemoEditorPreferences::fromJson(const core::Json &map)
{
    MemoEditorPreferences p;
    if (!map.is_object()) return p;
    const auto font = map.find("fontFamily");
    if (font != map.end() && font->is_string()) p.fontFamily = QString::fromStdString(font->get<std::string>());
    memoPreferenceIndex(map, "displayScale", kDisplayScaleCount, p.displayScaleIndex);
    memoPreferenceIndex(map, "lineHeight", kLineHeightCount, p.lineHeightIndex);
    memoPreferenceIndex(map, "paragraphSpacing", kParagraphSpacingCount, p.paragraphSpacingIndex);
    memoPreferenceIndex(map, "letterSpacing", kLetterSpacingCount, p.letterSpacingIndex);
    memoPreferenceIndex(map, "horizontalMargin", kHorizontalMarginCount, p.horizontalMarginIndex);
    memoPreferenceIndex(map, "bottomPadding", kBottomPaddingCount, p.bottomPaddingIndex);
    return p;
}

core::Json MemoEditorPreferences::toJson() const
{
    core::Json out = core::Json::object();
    // The null written for no font is not a string, so fromJson skips it and the field stays
    // empty.
    out["fontFamily"] = fontFamily ? core::Json(fontFamily->toStdString()) : core::Json(nullptr);
    out["displayScale"] = displayScaleIndex;
    out["lineHeight"] = lineHeightIndex;
    out["paragraphSpacing"] = paragraphSpacingIndex;
    out["letterSpacing"] = letterSpacingIndex;
    out["horizontalMargin"] = horizontalMarginIndex;
    out["bottomPadding"] = bottomPaddingIndex;
    return out;
}

MemoEditorPreferences MemoEditorPreferences::copyWith(const Changes &changes) const
{
    MemoEditorPreferences p = *this;
    // Following the interface font wins when a family is given as well.
    if (changes.followInterfaceFont) p.fontFamily.reset();
    else if (changes.fontFamily) p.fontFamily = changes.fontFamily;
    // Indexes are taken over without a range check here.
    p.displayScaleIndex = changes.displayScaleIndex.value_or(displayScaleIndex);
    p.lineHeightIndex = changes.lineHeightIndex.value_or(lineHeightIndex);
    p.paragraphSpacingIndex = changes.paragraphSpacingIndex.value_or(paragraphSpacingIndex);
    p.letterSpacingIndex = changes.letterSpacingIndex.value_or(letterSpacingIndex);
    p.horizontalMarginIndex = changes.horizontalMarginIndex.value_or(horizontalMarginIndex);
    p.bottomPaddingIndex = changes.bottomPaddingIndex.value_or(bottomPaddingIndex);
    return p;
}

double MemoEditorPreferences::horizontalPadding(double base, double maxWidth) const
{
    static constexpr double kFactors[kHorizontalMarginCount] = {0.6, 1.0, 1.6};
    // The fields are public and may hold any number, so the index is clamped before it reaches the
    // table.
    const double factor = kFactors[std::clamp(horizontalMarginIndex, 0, kHorizontalMarginCount - 1)];
    // Never negative, because std::clamp needs its upper bound at or above 0. With base 28 and
    // factor 1.6 the padding is 44.8 at width 400 (limit 48), but 36 at width 300.
    const double limit = std::max(0.0, maxWidth * 0.12);
    return std::clamp(base * factor, 0.0, limit);
}
