/*
 * Cuts a window of text around a hit and returns it as one line. `snippetParts` works out the
 * window in UTF-16 offsets, widens it where an edge would split a surrogate pair, and passes three
 * adjoining ranges through `snippetPiece`; `snippet` only joins the results, so both forms agree.
 */
#include "utils/text_snippet.h"

#include <algorithm>

namespace text_search {

namespace {

constexpr qsizetype kSnippetBefore = 20;
constexpr qsizetype kSnippetAfter = 100;
constexpr qsizetype kSnippetWithoutHit = 120;

bool snippetIsLowSurrogate(QChar c)
{
    return c.unicode() >= 0xDC00 && c.unicode() <= 0xDFFF;
}

QString snippetPiece(QStringView text, qsizetype from, qsizetype to, SnippetOptions options)
{
    QString piece = text.mid(from, std::max<qsizetype>(0, to - from)).toString();
    // Replaced one for one, so a piece keeps its length: "\r\n" becomes two blanks.
    for (QChar &c : piece) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\t' || (options.blankObjectReplacement && u == 0xFFFC))
            c = QLatin1Char(' ');
    }
    return piece;
}

} // namespace

SnippetParts snippetParts(QStringView text, qsizetype matchStart, qsizetype matchLength, SnippetOptions options)
{
    const qsizetype length = text.size();
    qsizetype start = 0;
    // Without a hit the hit range stays 0 to 0 and the whole window lands in `after`.
    qsizetype end = kSnippetWithoutHit;
    qsizetype hitStart = 0;
    qsizetype hitEnd = 0;
    if (matchStart >= 0) {
        const qsizetype at = std::min(matchStart, length);
        // A hit at 30 of length 5 in 200 units gives the window 10 to 135.
        start = std::max<qsizetype>(0, at - kSnippetBefore);
        end = at + std::max<qsizetype>(0, matchLength) + kSnippetAfter;
        hitStart = at;
        hitEnd = std::min(length, at + std::max<qsizetype>(0, matchLength));
    }
    end = std::min(end, length);
    if (start > 0 && start < length && snippetIsLowSurrogate(text[start])) --start;
    // `end` is exclusive: a low surrogate there means its high half is already in the window.
    if (end > 0 && end < length && snippetIsLowSurrogate(text[end])) ++end;
    hitStart = std::clamp(hitStart, start, end);
    hitEnd = std::clamp(hitEnd, hitStart, end);

    SnippetParts parts;
    if (start > 0) parts.before += QChar(0x2026);
    parts.before += snippetPiece(text, start, hitStart, options);
    parts.match = snippetPiece(text, hitStart, hitEnd, options);
    parts.after = snippetPiece(text, hitEnd, end, options);
    if (end < length) parts.after += QChar(0x2026);
    return parts;
}

QString snippet(QStringView text, qsizetype matchStart, qsizetype matchLength, SnippetOptions options)
{
    const SnippetParts parts = snippetParts(text, matchStart, matchLength, options);
    return parts.before + parts.match + parts.after;
}

} // namespace text_search
