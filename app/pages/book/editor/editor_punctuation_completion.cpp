/*
 * Completes paired marks while text is typed: an opening mark brings its closing one, a closing
 * mark typed in front of an existing one steps over it, and deleting the opening of an empty pair
 * removes both. `format` drives this on the value after an edit, trying these cases in order and
 * stopping at the first that applies. The pairs inserted here are kept in m_pairs as offsets into
 * the current text, so they are first moved through the user's edit and then, by `replace`,
 * through each change made on top of it.
 */
#include "pages/book/editor/editor_punctuation_completion.h"

#include "pages/book/editor/editor_text_diff.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr QChar kOpenDoubleQuote(0x201C);
constexpr QChar kCloseDoubleQuote(0x201D);

std::optional<QChar> pairedClosingOf(QChar opening)
{
    for (const auto &pair : EditorPunctuationCompletion::pairTable())
        if (pair.first == opening) return pair.second;
    return std::nullopt;
}

bool isPairedClosingMark(QChar c)
{
    for (const auto &pair : EditorPunctuationCompletion::pairTable())
        if (pair.second == c) return true;
    return false;
}

} // namespace

// An entry added here is both completed and stepped over. Its two marks must differ:
// findUnclosedOpening tests for the closing mark first, so a mark that closes itself would never
// count as an opening.
const QList<QPair<QChar, QChar>> &EditorPunctuationCompletion::pairTable()
{
    static const QList<QPair<QChar, QChar>> table = {
        {QChar(0x201C), QChar(0x201D)}, {QChar(0x2018), QChar(0x2019)}, {QChar(0x300A), QChar(0x300B)},
        {QChar(0x300C), QChar(0x300D)}, {QChar(0x300E), QChar(0x300F)}, {QChar(0xFF08), QChar(0xFF09)},
        {QLatin1Char('<'), QLatin1Char('>')}, {QLatin1Char('['), QLatin1Char(']')},
        {QLatin1Char('{'), QLatin1Char('}')}, {QChar(0x3010), QChar(0x3011)},
    };
    return table;
}

namespace {

// The last index below `end` holding `a` or `b`, or -1. A typed mark scans back over the
// whole chapter, so the scan runs eight units at a time.
qsizetype lastOfEitherMark(const char16_t *text, qsizetype end, char16_t a, char16_t b)
{
    qsizetype i = end;
#ifdef __SSE2__
    const __m128i va = _mm_set1_epi16(short(a));
    const __m128i vb = _mm_set1_epi16(short(b));
    while (i >= 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i - 8));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(chunk, va), _mm_cmpeq_epi16(chunk, vb)));
        // Each matching unit sets two bits of the mask, and the highest set bit belongs to the
        // last match. A match in unit 5 sets bits 10 and 11, and 11 / 2 gives 5 again.
        if (mask) return i - 8 + (31 - __builtin_clz(unsigned(mask))) / 2;
        i -= 8;
    }
#endif
    // The last units, fewer than eight, or the whole scan where SSE2 is not available.
    while (i > 0) {
        --i;
        if (text[i] == a || text[i] == b) return i;
    }
    return -1;
}

} // namespace

// Walks back from `from`, itself excluded, and counts the closing marks still waiting for their
// opening. In “a “b” with from = 5, the mark at 4 raises the depth, the opening at 2 lowers it
// again, and the one at 0 is returned. Line breaks do not stop the search.
int EditorPunctuationCompletion::findUnclosedOpening(QStringView text, int from, QChar opening, QChar closing)
{
    const char16_t *data = text.utf16();
    int depth = 0;
    qsizetype i = std::min<qsizetype>(from, text.size());
    while ((i = lastOfEitherMark(data, i, opening.unicode(), closing.unicode())) >= 0) {
        if (data[i] == closing.unicode()) {
            ++depth;
        } else {
            if (depth == 0) return int(i);
            --depth;
        }
    }
    return -1;
}

// Moves the pairs from offsets before `edit` to offsets after it, and drops a pair that lost
// either mark.
void EditorPunctuationCompletion::mapPairs(const EditorTextEdit &edit)
{
    const int shift = edit.newEnd - edit.oldEnd;
    QList<AutomaticPair> mapped;
    mapped.reserve(m_pairs.size());
    for (AutomaticPair pair : std::as_const(m_pairs)) {
        const bool openInside = pair.open >= edit.start && pair.open < edit.oldEnd;
        const bool closeInside = pair.close >= edit.start && pair.close < edit.oldEnd;
        if (openInside || closeInside) continue;
        // A mark right at an insertion point moves behind the new text. With the pair {4, 5}, a
        // letter typed at 5 leaves the opening at 4 and moves the closing to 6, so the pair grows
        // around what is written in it.
        if (pair.open >= edit.oldEnd) pair.open += shift;
        if (pair.close >= edit.oldEnd) pair.close += shift;
        mapped.append(pair);
    }
    m_pairs = std::move(mapped);
}

// m_pairs must already match `value` when this is called. `caret` is an offset in the new text and
// is taken as given.
TextEditingValue EditorPunctuationCompletion::replace(const TextEditingValue &value, int start, int end,
                                                      const QString &insert, int caret)
{
    const EditorTextEdit edit{start, end, start + int(insert.size()), insert};
    mapPairs(edit);
    TextEditingValue result;
    result.text = EditorTextDiff::spliced(value.text, start, end, insert);
    result.selectionBase = result.selectionExtent = caret;
    return result;
}

// The typed mark at `pos` is removed and the equal or closing one behind it stays, with the caret
// after it.
TextEditingValue EditorPunctuationCompletion::overtype(const TextEditingValue &value, int pos)
{
    // Must come before `replace`, which shifts this closing mark to `pos`, where the comparison
    // would miss it.
    m_pairs.removeIf([pos](const AutomaticPair &pair) { return pair.close == pos + 1; });
    return replace(value, pos, pos + 1, QString(), pos + 1);
}

// `q` is the unclosed opening quote before `pos`, or -1. One on the same line settles it; for one
// on an earlier line, the remembered pairs and then the text before the quote decide.
bool EditorPunctuationCompletion::isClosingDoubleQuote(const QString &text, int pos, int q) const
{
    if (q < 0) return false;
    int lineStart = 0;
    for (int i = pos - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            lineStart = i + 1;
            break;
        }
    }
    if (q >= lineStart) return true;
    // The caret is still inside an automatic pair that spans lines.
    for (const AutomaticPair &pair : m_pairs)
        if (pair.open == q && pair.close > pos) return true;
    const QString line = text.mid(lineStart, pos - lineStart).trimmed();
    if (line.isEmpty()) return false;
    // A quote after a colon starts speech, even though an earlier paragraph left its quote open.
    if (line.endsWith(QChar(0xFF1A)) || line.endsWith(QLatin1Char(':'))) return false;
    return true;
}

bool EditorPunctuationCompletion::isMark(QChar c) const
{
    for (const auto &pair : pairTable())
        if (pair.first == c || pair.second == c) return true;
    return false;
}

// The test of `format`'s first step without its changes. It compares with offsets in `oldValue`,
// so it has to run before the edit is mapped.
bool EditorPunctuationCompletion::emptiesPair(const TextEditingValue &oldValue, const EditorTextEdit &edit) const
{
    const bool oldCollapsed = oldValue.selectionBase >= 0 && oldValue.selectionBase == oldValue.selectionExtent;
    for (const AutomaticPair &pair : m_pairs) {
        if (pair.isEmpty() && oldCollapsed && pair.close == oldValue.selectionBase && edit.insertedText.isEmpty()
            && edit.start == pair.open && edit.oldEnd == pair.close)
            return true;
    }
    return false;
}

TextEditingValue EditorPunctuationCompletion::format(const TextEditingValue &oldValue,
                                                     const TextEditingValue &newValue, const EditorTextEdit &edit,
                                                     bool wasComposing, bool quoteRules)
{
    // 1. Deleting the opening mark of an empty pair deletes its closing mark.
    const bool oldCollapsed = oldValue.selectionBase >= 0 && oldValue.selectionBase == oldValue.selectionExtent;
    // Found before mapPairs, which drops a pair whose opening mark was deleted. For the pair {4,
    // 5} with the caret at 5, the deletion is [4, 5).
    std::optional<AutomaticPair> emptied;
    for (const AutomaticPair &pair : std::as_const(m_pairs)) {
        if (pair.isEmpty() && oldCollapsed && pair.close == oldValue.selectionBase && edit.insertedText.isEmpty()
            && edit.start == pair.open && edit.oldEnd == pair.close) {
            emptied = pair;
            break;
        }
    }
    // Done ahead of all the returns below, since the remembered offsets would otherwise go stale
    // even when nothing is completed.
    mapPairs(edit);
    if (emptied) {
        // The closing mark now sits at the edit's start; a text that no longer holds a
        // closing mark there was changed behind our back and is left alone.
        if (edit.start < newValue.text.size() && isPairedClosingMark(newValue.text.at(edit.start)))
            return replace(newValue, edit.start, edit.start + 1, QString(), edit.start);
        return newValue;
    }

    // 2. Single characters typed, and input-method commits of any length.
    if (edit.insertedText.isEmpty()) return newValue;
    if (edit.insertedText.size() > 1 && !wasComposing) return newValue;
    if (!(newValue.selectionBase >= 0 && newValue.selectionBase == newValue.selectionExtent
          && newValue.selectionBase == edit.newEnd))
        return newValue;

    // 3.
    const QString &text = newValue.text;
    // Of a longer commit, only the last character is judged.
    const int pos = edit.newEnd - 1;
    if (pos < 0 || pos >= text.size()) return newValue;
    QChar ch = text.at(pos);
    // The character after the inserted text; U+0000 at the end of the text, which is no mark.
    const QChar next = edit.newEnd < text.size() ? text.at(edit.newEnd) : QChar();

    // 4.
    int q = -1;
    // Without quoteRules `q` stays -1 and step 5 never applies; a closing double quote is then
    // handled by step 6 like the other marks.
    if (quoteRules && (ch == kOpenDoubleQuote || ch == kCloseDoubleQuote)) q = findUnclosedOpening(text, pos, kOpenDoubleQuote, kCloseDoubleQuote);

    // 5. Step over a closing double quote that closes an earlier open quote.
    if (next == kCloseDoubleQuote && q >= 0 && q < edit.start) return overtype(newValue, pos);

    // 6. Step over other closing marks.
    for (const auto &[opening, closing] : pairTable()) {
        if (ch == closing && next == closing) {
            const int r = findUnclosedOpening(text, pos, opening, closing);
            // The opening must be older than the edit; one that arrived in the same commit does
            // not claim the mark after the caret. Typing ） in （a|） gives pos 2 and r 0, so the new
            // mark goes and the caret ends at 3.
            if (r >= 0 && r < edit.start) return overtype(newValue, pos);
        }
    }

    // 7. Orient a typed closing double quote.
    bool oriented = false;
    if (quoteRules && ch == kCloseDoubleQuote) {
        // The commit brought its own opening quote, so this one closes it.
        if (q >= edit.start) return newValue;
        if (isClosingDoubleQuote(text, pos, q)) return newValue;
        // Only the local `ch` changes here; the text still holds the closing quote until step 9 or
        // 10 writes the opening one.
        ch = kOpenDoubleQuote;
        oriented = true;
    }

    // 8.
    const std::optional<QChar> closing = pairedClosingOf(ch);
    if (!closing) return newValue;

    // 9. Insert the closing mark, unless the one after the caret already answers this
    // opening.
    if (next != *closing || findUnclosedOpening(text, pos, ch, *closing) >= 0) {
        TextEditingValue result =
            replace(newValue, pos, edit.newEnd, QString(ch) + *closing, edit.newEnd);
        // Added after `replace`, because these are offsets in the new text and its mapping would
        // drop a pair opening at `pos`.
        m_pairs.append({pos, edit.newEnd});
        return result;
    }

    // 10.
    if (!oriented) return newValue;
    // The closing mark is already there, so only the turned quote is written; the length stays the
    // same and no pair is remembered.
    return replace(newValue, pos, pos + 1, QString(kOpenDoubleQuote), edit.newEnd);
}
