/*
 * Pairs quote marks in a single scan and removes overlaps in a second step. The scan adds a range
 * when a quote closes, so an inner quote comes before the outer one, and the ranges must be sorted
 * by start before overlaps can be judged. A quote still open at the end of the text gives nothing.
 */
#include "pages/book/highlights/dialogue_highlight_parser.h"

#include <algorithm>
#include <array>

namespace {

struct DialogueQuoteKind {
    char16_t open;
    char16_t close;
};

constexpr std::array<DialogueQuoteKind, 4> kDialogueQuoteKinds = {{
    {0x201C, 0x201D}, // “ ”
    {0x300C, 0x300D}, // 「 」
    {0x300E, 0x300F}, // 『 』
    {0x2018, 0x2019}, // ‘ ’
}};

// Marks at 2 and 5 give [2, 6) with symbols and [3, 5) without.
void addDialogueRange(QList<TextRange> &ranges, int open, int close, bool includeSymbols)
{
    const TextRange range = includeSymbols ? TextRange{open, close + 1} : TextRange{open + 1, close};
    if (range.end > range.start) ranges.append(range);
}

} // namespace

QList<TextRange> DialogueHighlightParser::parse(const QString &text, bool includeSymbols)
{
    QList<TextRange> ranges;
    if (text.isEmpty()) return ranges;

    // Every kind keeps its own open quote; the kinds never interact while scanning, so
    // one pass serves all five.
    std::array<int, kDialogueQuoteKinds.size()> open;
    open.fill(-1);
    int straightOpen = -1;
    int backslashes = 0;
    const QChar *data = text.constData();
    const int length = int(text.size());
    for (int i = 0; i < length; ++i) {
        const char16_t c = data[i].unicode();
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Counts just the backslashes directly before this character, so two of them leave a
        // straight quote active. The other kinds ignore escaping.
        const bool escaped = backslashes % 2 == 1;
        backslashes = 0;
        if (c == u'"') {
            if (escaped) continue;
            if (straightOpen < 0) {
                straightOpen = i;
            } else {
                addDialogueRange(ranges, straightOpen, i, includeSymbols);
                straightOpen = -1;
            }
            continue;
        }
        // No mark in the table lies below 0x2018, so plain Latin text skips the loop.
        if (c < 0x2018) continue;
        for (size_t k = 0; k < kDialogueQuoteKinds.size(); ++k) {
            if (c == kDialogueQuoteKinds[k].open) {
                // A repeated opening mark does not move the start: in “a“b” the range begins at
                // the first one.
                if (open[k] < 0) open[k] = i;
            } else if (c == kDialogueQuoteKinds[k].close && open[k] >= 0) {
                addDialogueRange(ranges, open[k], i, includeSymbols);
                open[k] = -1;
            }
        }
    }

    std::sort(ranges.begin(), ranges.end(), [](const TextRange &a, const TextRange &b) {
        if (a.start != b.start) return a.start < b.start;
        return a.end - a.start > b.end - b.start;
    });
    QList<TextRange> kept;
    kept.reserve(ranges.size());
    // Starts ascend, so comparing with the last kept range is enough: of [0, 10), [3, 6) and [10,
    // 14) the second is dropped.
    for (const TextRange &range : ranges)
        if (kept.isEmpty() || range.start >= kept.back().end) kept.append(range);
    return kept;
}
