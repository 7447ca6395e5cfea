#pragma once

// Carries a caret or selection across a formatting of the whole chapter (which adds and
// removes blank lines, indentation and spaces): the caret stays behind the same visible
// character, and inside a run of blanks keeps its distance into the run as far as the
// new run allows.

#include "pages/book/editor/editor_undo_history.h" // EditorTextSelection

#include <QString>

class EditorTextSelectionMapper {
public:
    static EditorTextSelection mapAfterFormatting(const QString &newText, EditorTextSelection oldSelection,
                                                  const QString &oldText);
    // One offset; formatting blanks are space, tab, line feed, carriage return and U+3000.
    static int mapOffset(const QString &oldText, const QString &newText, int offset);
    static bool isFormattingWhitespace(QChar c);
};
