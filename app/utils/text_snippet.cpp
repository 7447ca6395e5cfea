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

} // namespace

QString snippet(QStringView text, qsizetype matchStart, qsizetype matchLength, SnippetOptions options)
{
    const qsizetype length = text.size();
    qsizetype start = 0;
    qsizetype end = kSnippetWithoutHit;
    if (matchStart >= 0) {
        const qsizetype at = std::min(matchStart, length);
        start = std::max<qsizetype>(0, at - kSnippetBefore);
        end = at + std::max<qsizetype>(0, matchLength) + kSnippetAfter;
    }
    end = std::min(end, length);
    if (start > 0 && start < length && snippetIsLowSurrogate(text[start])) --start;
    if (end > 0 && end < length && snippetIsLowSurrogate(text[end])) ++end;

    QString piece = text.mid(start, end - start).toString();
    for (QChar &c : piece) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\t' || (options.blankObjectReplacement && u == 0xFFFC))
            c = QLatin1Char(' ');
    }
    QString out;
    out.reserve(piece.size() + 2);
    if (start > 0) out += QChar(0x2026);
    out += piece;
    if (end < length) out += QChar(0x2026);
    return out;
}

} // namespace text_search
