#pragma once

// One edit of a text value as a single replaced range: [start, oldEnd) of the old text
// became [start, newEnd) of the new text, which holds `insertedText`.

#include "pages/book/editor/editor_text_diff.h"
#include "utils/business_text_input_formatter.h" // TextEditingValue

#include <QString>

struct EditorTextEdit {
    int start = 0;
    int oldEnd = 0;
    int newEnd = 0;
    QString insertedText;

    bool operator==(const EditorTextEdit &) const = default;

    // The edit from `oldValue` to `newValue`. When the old selection [s, e) explains the
    // change (the texts agree before s and after e), the edit is that selection replaced,
    // so typing a character equal to its neighbour counts as inserted at the caret.
    // Otherwise the common prefix and suffix of the two texts bound the edit.
    static EditorTextEdit between(const TextEditingValue &oldValue, const TextEditingValue &newValue);
    // The same edit from `oldValue` to its text spliced as `splice` says, found without
    // building the new text (`splice.oldText` is `oldValue.text`).
    static EditorTextEdit ofSplice(const TextEditingValue &oldValue, const EditorTextDiff::Splice &splice);
};
