#pragma once

// The paragraph and the sentence around a caret, for focus mode: the range kept at full
// strength while the rest of the chapter is dimmed.

#include "pages/book/editor/rich_text_annotation.h"

#include <QString>

class EditorFocusRangeResolver {
public:
    // The line around `offset`, without its line feeds; the empty range for empty text.
    static TextRange paragraph(const QString &text, int offset);
    // The sentence around `offset` inside its paragraph: sentences end after "……" or one
    // of 。！？!?；; (closing quotes right after the mark belong to the sentence). A caret
    // right after a sentence-ending mark belongs to the next sentence.
    static TextRange sentence(const QString &text, int offset);
};
