#pragma once

// Places the selection on the match of a chosen search result once the memo page has
// loaded the note: in the title box when the title holds the keyword and either the
// search found it there or the body no longer does, else on the first match in the body.

#include "pages/memo/search/memo_global_search_logic.h"

#include <QString>

// A text field of the memo page as the reveal needs it (the title box, the rich editor).
class MemoSearchRevealField {
public:
    virtual ~MemoSearchRevealField() = default;
    // The field's text; for the rich editor its document text with each embed as U+FFFC.
    virtual QString plainText() const = 0;
    // Focuses the field and selects [start, end); the rich editor also scrolls the start
    // into view after the next frame, if its selection is still that range then.
    virtual void focusAndSelect(qsizetype start, qsizetype end) = 0;
};

enum class MemoSearchReveal { title, body, noMatch };

// With noMatch the toast "备忘录内容已更新，当前没有匹配文字" is shown and nothing selected.
MemoSearchReveal revealMemoSearchTarget(MemoSearchRevealField &editor, const MemoSearchTarget &target,
                                        MemoSearchRevealField &title);
