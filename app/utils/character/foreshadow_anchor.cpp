/*
 * Pins a stretch of chapter text by its content and finds it again after edits. A selection
 * becomes a snapshot of the text, its offset and its surroundings; the locator scores the places
 * where that text occurs by how much of the surroundings still agrees. The index keeps occurrence
 * lists between edits. Its lists and its last text belong together: the offsets are valid for that
 * string alone, and update() moves both on in one call.
 */
#include "utils/character/foreshadow_anchor.h"

#include <QSet>

#include <algorithm>
#include <cstdlib>

std::optional<ForeshadowAnchorSnapshot> ForeshadowAnchorSnapshot::fromSelection(const QString &text, int base, int extent)
{
    const int start = std::min(base, extent);
    const int end = std::max(base, extent);
    const int length = int(text.size());
    if (start < 0 || end < 0 || start == end || end > length) return std::nullopt;
    const QString selected = text.mid(start, end - start);
    if (selected.trimmed().isEmpty() || selected.size() > kMaxTextLength) return std::nullopt;

    // Near the beginning the prefix is just shorter: a start of 30 takes units 0 to 30, a start of
    // 100 takes 20 to 100. A cut between the halves of a surrogate pair moves one unit outwards,
    // so the prefix does not begin with half a character.
    int contextStart = std::clamp(start - kContextLength, 0, start);
    if (contextStart > 0 && contextStart < length && text.at(contextStart).isLowSurrogate()
        && text.at(contextStart - 1).isHighSurrogate())
        --contextStart;
    int contextEnd = std::clamp(end + kContextLength, end, length);
    if (contextEnd > 0 && contextEnd < length && text.at(contextEnd - 1).isHighSurrogate()
        && text.at(contextEnd).isLowSurrogate())
        ++contextEnd;

    ForeshadowAnchorSnapshot snapshot;
    snapshot.text = selected;
    snapshot.offset = start;
    snapshot.prefix = text.mid(contextStart, start - contextStart);
    snapshot.suffix = text.mid(end, contextEnd - end);
    return snapshot;
}

QList<int> ForeshadowAnchorLocator::occurrences(const QString &text, const QString &needle, int from, int to)
{
    QList<int> found;
    if (needle.isEmpty()) return found;
    const int end = to < 0 ? int(text.size()) : std::min(to, int(text.size()));
    if (from < 0) from = 0;
    // Cutting the view at the end means a match must lie wholly before it, not merely start there.
    // Stepping on by one unit finds overlaps: "aa" in "aaa" gives 0 and 1.
    const QStringView window = QStringView(text).left(end);
    for (qsizetype at = window.indexOf(needle, from); at >= 0; at = window.indexOf(needle, at + 1))
        found.append(int(at));
    return found;
}

std::optional<ForeshadowAnchorLocation> ForeshadowAnchorLocator::locate(const QString &text, const QString &anchoredText,
                                                                        const QString &prefix, const QString &suffix, int hint,
                                                                        const std::optional<QList<int>> &candidateOffsets)
{
    if (anchoredText.isEmpty() || text.isEmpty()) return std::nullopt;
    const int length = int(text.size());
    const int anchoredLength = int(anchoredText.size());
    QList<int> candidates;
    if (candidateOffsets) {
        // A stale offset from the caller must not make us read outside the text.
        for (const int c : *candidateOffsets)
            if (c >= 0 && c + anchoredLength <= length && QStringView(text).mid(c, anchoredLength) == anchoredText)
                candidates.append(c);
    } else {
        candidates = occurrences(text, anchoredText);
    }

    std::optional<ForeshadowAnchorLocation> best;
    int bestScore = 0;
    int bestDistance = 0;
    const int prefixLength = int(prefix.size());
    const int suffixLength = int(suffix.size());
    for (const int c : candidates) {
        int before = 0;
        const int maxBefore = std::min(c, prefixLength);
        while (before < maxBefore && prefix.at(prefixLength - 1 - before) == text.at(c - 1 - before)) ++before;
        int after = 0;
        const int afterStart = c + anchoredLength;
        const int maxAfter = std::min(length - afterStart, suffixLength);
        while (after < maxAfter && suffix.at(after) == text.at(afterStart + after)) ++after;
        int score = before + after;
        // A side matched in full counts twice plus the bonus: 80 of 80 units score 80 + 80 + 16 =
        // 176, 79 of 80 only 79. An empty context side earns nothing.
        if (prefixLength > 0 && before == prefixLength) score += prefixLength + kFullContextBonus;
        if (suffixLength > 0 && after == suffixLength) score += suffixLength + kFullContextBonus;
        const int distance = hint >= 0 ? std::abs(c - hint) : 0;
        if (!best || score > bestScore || (score == bestScore && distance < bestDistance)) {
            // Replacing the whole record also drops an ambiguity noted between weaker candidates.
            // On an exact tie the earlier candidate stays and is flagged.
            best = ForeshadowAnchorLocation{c, false};
            bestScore = score;
            bestDistance = distance;
        } else if (score == bestScore && distance == bestDistance) {
            best->ambiguous = true;
        }
    }
    return best;
}

void ForeshadowOccurrenceIndex::clear()
{
    m_lastText.reset();
    m_occurrences.clear();
}

void ForeshadowOccurrenceIndex::update(const QString &text, const QStringList &anchoredTexts)
{
    QSet<QString> wanted;
    for (const QString &s : anchoredTexts)
        if (!s.isEmpty()) wanted.insert(s);
    for (auto it = m_occurrences.begin(); it != m_occurrences.end();) {
        if (wanted.contains(it.key())) ++it;
        else it = m_occurrences.erase(it);
    }
    if (wanted.isEmpty()) {
        clear();
        return;
    }

    const bool changed = m_lastText && *m_lastText != text;
    int j = 0;
    int oldEnd = 0;
    int newEnd = 0;
    // Trims the common head and tail, so old [j, oldEnd) became new [j, newEnd). The tail stops at
    // j, or repeated characters would count twice: "aaa" to "aaaa" gives j = 3, oldEnd = 3, newEnd
    // = 4.
    if (changed) {
        const QString &old = *m_lastText;
        const int common = int(std::min(old.size(), text.size()));
        while (j < common && old.at(j) == text.at(j)) ++j;
        oldEnd = int(old.size());
        newEnd = int(text.size());
        while (oldEnd > j && newEnd > j && old.at(oldEnd - 1) == text.at(newEnd - 1)) {
            --oldEnd;
            --newEnd;
        }
    }
    const int shift = newEnd - oldEnd;
    const int length = int(text.size());

    for (const QString &s : std::as_const(wanted)) {
        const auto entry = m_occurrences.find(s);
        if (entry == m_occurrences.end() || !m_lastText) {
            m_occurrences.insert(s, ForeshadowAnchorLocator::occurrences(text, s));
            continue;
        }
        if (!changed) continue;
        // Three disjoint groups, appended in ascending order: matches ending by j stay, those
        // touching the edit are searched anew, those starting at or after oldEnd shift. For "ab"
        // in "abcab" edited to "abXcab", j = 2, oldEnd = 2 and newEnd = 3: 0 stays, the window [1,
        // 4) finds nothing, 3 becomes 4.
        const int c = int(s.size());
        QList<int> updated;
        for (const int p : std::as_const(*entry))
            if (p + c <= j) updated.append(p);
        // The first start whose match reaches past j is j - c + 1; a match starting at newEnd - 1
        // ends at newEnd + c - 1.
        const int w = std::clamp(j - c + 1, 0, length);
        const int windowEnd = std::clamp(newEnd + c - 1, w, length);
        for (const int e : ForeshadowAnchorLocator::occurrences(text, s, w, windowEnd))
            if (e < newEnd && e + c > j) updated.append(e);
        for (const int p : std::as_const(*entry))
            if (p >= oldEnd) updated.append(p + shift);
        *entry = updated;
    }
    m_lastText = text;
}
