#pragma once

// Carrying a document's undo history over to a document built anew (a new look, new
// padding): the states of the old history are read as deltas, and the new document steps
// through them again, one edit step per state, each step replacing only the part that
// differs. Undo then walks the same texts as before, in the new look, and puts the caret
// where each change was.

#include "richtext/delta.h"
#include "richtext/rich_text_style_set.h"

#include <QList>

class QTextDocument;

namespace richtext_history {

// The states of an undo history, oldest first, and the one the document shows.
struct States {
    QList<Delta> states;
    int current = 0;
};

// Reads up to `maxSteps` undo and `maxSteps` redo steps of `document` by undoing and
// redoing them; the document is left showing its current state again. Fewer steps are
// read when the document is so long that reading them would hold the screen up.
States capture(QTextDocument *document, int maxSteps);

// Steps `document`, which shows `states.states.first()` with an empty history, through
// the following states, then undoes back to `states.current`. False when the document
// does not end at the current state (then its history must not be used).
bool replay(QTextDocument *document, const States &states, const RichTextStyleSet &styles);

// The units [from, to) of a delta (a text run cut where needed, an embed whole).
Delta slice(const Delta &delta, qsizetype from, qsizetype to);

} // namespace richtext_history
