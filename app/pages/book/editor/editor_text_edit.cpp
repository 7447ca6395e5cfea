/*
 * Finds the single replaced range between two values, either from two built texts or from a splice
 * not yet built. Both routes take the common prefix and suffix first, then test whether replacing
 * the old selection accounts for the change, and fall back to the bare common ends. Their
 * conditions mirror each other, so a change to one belongs in the other too.
 */
#include "pages/book/editor/editor_text_edit.h"

#include "core/text_diff.h"
#include "pages/book/editor/editor_text_diff.h"

#include <algorithm>

EditorTextEdit EditorTextEdit::between(const TextEditingValue &oldValue, const TextEditingValue &newValue)
{
    const QStringView oldText(oldValue.text);
    const QStringView newText(newValue.text);
    const qsizetype oldLength = oldText.size();
    const qsizetype newLength = newText.size();
    const qsizetype delta = newLength - oldLength;

    // The old and new text are compared once per key, whoever asks (core/text_diff.h).
    const core::TextDiff::Ends ends = core::TextDiff::commonEnds(oldValue.text, newValue.text);
    const int s = std::min(oldValue.selectionBase, oldValue.selectionExtent);
    const int e = std::max(oldValue.selectionBase, oldValue.selectionExtent);
    // The length left for the inserted text must not be negative. Backspace at caret 3 in "abc"
    // gives 2 - (3 - 3) - 3 = -1, so the fallback reports [2, 3) removed.
    if (s >= 0 && e >= 0 && e <= oldLength && newLength - (oldLength - e) - s >= 0 && ends.prefix >= s) {
        // The text after the old selection is unchanged: the suffix found covers it, or
        // stopped only at the prefix, where the tails are compared in full.
        const bool capped = ends.suffix == std::min(oldLength, newLength) - ends.prefix;
        // Typing "a" at caret 1 in "aa" finds prefix 2 and suffix 0, yet the tails from 1 and 2
        // agree, so the edit starts at 1, not 2.
        if (ends.suffix >= oldLength - e || (capped && oldText.mid(e) == newText.mid(e + delta)))
            return {s, e, int(e + delta), newValue.text.mid(s, e + delta - s)};
    }

    const qsizetype start = ends.prefix;
    const qsizetype oldEnd = oldLength - ends.suffix;
    const qsizetype newEnd = newLength - ends.suffix;
    return {int(start), int(oldEnd), int(newEnd), newValue.text.mid(start, newEnd - start)};
}

EditorTextEdit EditorTextEdit::ofSplice(const TextEditingValue &oldValue, const EditorTextDiff::Splice &splice)
{
    const qsizetype oldLength = splice.oldSize();
    const qsizetype newLength = splice.size();
    const qsizetype delta = newLength - oldLength;
    const EditorTextDiff::Splice::Ends ends = splice.ends();
    const int s = std::min(oldValue.selectionBase, oldValue.selectionExtent);
    const int e = std::max(oldValue.selectionBase, oldValue.selectionExtent);
    if (s >= 0 && e >= 0 && e <= oldLength && newLength - (oldLength - e) - s >= 0 && ends.prefix >= s) {
        const bool capped = ends.suffix == std::min(oldLength, newLength) - ends.prefix;
        // Compares the tails unit by unit through the splice, and runs only when the suffix was
        // cut short by the prefix.
        auto tailsAgree = [&] {
            for (qsizetype i = e; i < oldLength; ++i)
                if (splice.oldText[i] != splice.at(i + delta)) return false;
            return true;
        };
        if (ends.suffix >= oldLength - e || (capped && tailsAgree()))
            return {s, e, int(e + delta), splice.mid(s, e + delta - s)};
    }
    const qsizetype start = ends.prefix;
    const qsizetype oldEnd = oldLength - ends.suffix;
    const qsizetype newEnd = newLength - ends.suffix;
    return {int(start), int(oldEnd), int(newEnd), splice.mid(start, newEnd - start)};
}
