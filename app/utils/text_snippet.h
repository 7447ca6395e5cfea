#pragma once

// One line of text around a search hit, as result lists show it: from 20 UTF-16 units
// before the hit to 100 units after its end (the first 120 units without a hit), never
// cutting a surrogate pair, with line breaks and tabs as blanks and "…" where the text
// goes on. Every search result list (books, memos, the editor's full-book panel) cuts
// its snippets here.

#include <QString>
#include <QStringView>

namespace text_search {

struct SnippetOptions {
    // Also blanks U+FFFC: text whose embeds (images) stand as object-replacement units.
    bool blankObjectReplacement = false;
};

// A snippet in three pieces, for a list that draws the hit apart: `before + match +
// after` is the snippet itself (the ellipses included).
struct SnippetParts {
    QString before;
    QString match;
    QString after;
};

// `matchStart` < 0: no hit. A start beyond the text counts as its end.
QString snippet(QStringView text, qsizetype matchStart, qsizetype matchLength, SnippetOptions options = {});
SnippetParts snippetParts(QStringView text, qsizetype matchStart, qsizetype matchLength, SnippetOptions options = {});

} // namespace text_search
