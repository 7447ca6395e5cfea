#include "pages/book/highlights/editor_focus_range_resolver.h"

#include <algorithm>

namespace {

// The length of the sentence boundary starting at `i`, or 0 when none starts there.
int sentenceBoundaryAt(const QString &text, int i)
{
    const QChar c = text.at(i);
    if (c == QChar(0x2026) && i + 1 < text.size() && text.at(i + 1) == QChar(0x2026)) return 2;
    switch (c.unicode()) {
    case 0x3002: // 。
    case 0xFF01: // ！
    case 0xFF1F: // ？
    case '!':
    case '?':
    case 0xFF1B: // ；
    case ';':
    case '\n':
        return 1;
    default:
        return 0;
    }
}

bool isSentenceClosingQuote(QChar c)
{
    switch (c.unicode()) {
    case 0x201D:
    case 0x2019:
    case 0x300D:
    case 0x300F:
    case '"':
        return true;
    default:
        return false;
    }
}

} // namespace

TextRange EditorFocusRangeResolver::paragraph(const QString &text, int offset)
{
    if (text.isEmpty()) return TextRange::empty();
    const int length = int(text.size());
    const int o = std::clamp(offset, 0, length);
    const int start = o == 0 ? 0 : int(text.lastIndexOf(QLatin1Char('\n'), o - 1)) + 1;
    const qsizetype feed = text.indexOf(QLatin1Char('\n'), o);
    return {start, feed < 0 ? length : int(feed)};
}

TextRange EditorFocusRangeResolver::sentence(const QString &text, int offset)
{
    if (text.isEmpty()) return TextRange::empty();
    const TextRange p = paragraph(text, offset);
    if (p.isCollapsed()) return p;
    const int o = std::clamp(offset, p.start, p.end);

    // Matches are found left to right without overlapping, as a regular expression scan
    // over the text from the paragraph start would find them.
    int start = p.start;
    int end = p.end;
    const int length = int(text.size());
    for (int i = p.start; i < length;) {
        const int n = sentenceBoundaryAt(text, i);
        if (n == 0) {
            ++i;
            continue;
        }
        if (i >= o) {
            if (i < p.end) end = i + n;
            break;
        }
        start = i + n;
        i += n;
    }
    while (end < p.end && isSentenceClosingQuote(text.at(end))) ++end;
    return {start, end};
}
