/*
 * Carries a selection across a reformatting that changes whitespace, by counting the other
 * characters before an offset and finding the same count in the new text. Base and extent are
 * mapped independently.
 */
#include "pages/book/editor/editor_text_selection_mapper.h"

#include <algorithm>

bool EditorTextSelectionMapper::isFormattingWhitespace(QChar c)
{
    switch (c.unicode()) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case 0x3000:
        return true;
    default:
        return false;
    }
}

namespace {

int formattingRunEnd(const QString &text, int from)
{
    int i = from;
    while (i < text.size() && EditorTextSelectionMapper::isFormattingWhitespace(text.at(i))) ++i;
    return i;
}

} // namespace

int EditorTextSelectionMapper::mapOffset(const QString &oldText, const QString &newText, int offset)
{
    const int oldLength = int(oldText.size());
    const int newLength = int(newText.size());
    const int o = std::clamp(offset, 0, oldLength);
    // Both text ends are pinned, so offset 0 stays ahead of any indent newly inserted there.
    if (o == 0) return 0;
    if (o == oldLength) return newLength;

    int k = 0;
    int b = 0;
    for (int i = 0; i < o; ++i) {
        if (!isFormattingWhitespace(oldText.at(i))) {
            ++k;
            b = i + 1;
        }
    }
    int n = 0;
    if (k >= 1) {
        int seen = 0;
        int i = 0;
        for (; i < newLength; ++i) {
            if (!isFormattingWhitespace(newText.at(i)) && ++seen == k) break;
        }
        // The new text holds fewer counted characters than the old prefix, so fall back to its
        // end.
        if (seen < k) return newLength;
        n = i + 1;
    }
    if (o == b) return n;
    const int c = formattingRunEnd(oldText, b);
    const int r = formattingRunEnd(newText, n);
    // A position right before the next character stays attached to it, however long the new run
    // is.
    if (o >= c) return r;
    // Inside a run the distance from its start is kept, capped at the new run: offset 4 in "ab
    // cd" becomes 3 in "ab cd".
    return std::clamp(n + (o - b), n, r);
}

EditorTextSelection EditorTextSelectionMapper::mapAfterFormatting(const QString &newText,
                                                                  EditorTextSelection oldSelection,
                                                                  const QString &oldText)
{
    if (oldSelection.base < 0 || oldSelection.extent < 0) {
        const int end = int(newText.size());
        return {end, end};
    }
    return {mapOffset(oldText, newText, oldSelection.base), mapOffset(oldText, newText, oldSelection.extent)};
}
