#include "pages/book/editor/editor_text_edit.h"

#include "pages/book/editor/editor_text_diff.h"

#include <algorithm>

EditorTextEdit EditorTextEdit::between(const TextEditingValue &oldValue, const TextEditingValue &newValue)
{
    const QStringView oldText(oldValue.text);
    const QStringView newText(newValue.text);
    const qsizetype oldLength = oldText.size();
    const qsizetype newLength = newText.size();
    const qsizetype delta = newLength - oldLength;

    const int s = std::min(oldValue.selectionBase, oldValue.selectionExtent);
    const int e = std::max(oldValue.selectionBase, oldValue.selectionExtent);
    if (s >= 0 && e >= 0 && e <= oldLength && newLength - (oldLength - e) - s >= 0
        && oldText.left(s) == newText.left(s) && oldText.mid(e) == newText.mid(e + delta)) {
        return {s, e, int(e + delta), newValue.text.mid(s, e + delta - s)};
    }

    const qsizetype start = EditorTextDiff::commonPrefix(oldText, newText);
    const qsizetype suffix = EditorTextDiff::commonSuffix(oldText, newText, start);
    const qsizetype oldEnd = oldLength - suffix;
    const qsizetype newEnd = newLength - suffix;
    return {int(start), int(oldEnd), int(newEnd), newValue.text.mid(start, newEnd - start)};
}
