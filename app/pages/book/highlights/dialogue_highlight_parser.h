#pragma once

// Finds quoted speech in chapter text for the dialogue highlight: “…”, 「…」, 『…』, ‘…’
// and straight double quotes (a quote mark after an odd number of backslashes is
// escaped). Quotes may run over line breaks. Ranges are UTF-16 offsets, end exclusive,
// in text order and never overlapping: where quotes nest or cross, the one starting
// first (at a tie the longer one) wins.

#include "pages/book/editor/rich_text_annotation.h" // TextRange

#include <QList>
#include <QString>

class DialogueHighlightParser {
public:
    // `includeSymbols`: the ranges hold the quote marks too; otherwise only what lies
    // between them (empty quotes then give nothing).
    static QList<TextRange> parse(const QString &text, bool includeSymbols);
};
