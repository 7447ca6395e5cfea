#include "utils/character/character_highlight_index.h"

#include "entity/character/book_character_entity.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <unordered_map>

struct CharacterHighlightIndex::Automaton {
    struct Node {
        std::vector<QPair<char16_t, int>> next; // in insertion order, for the breadth-first walk
        std::vector<int> outputs;
        int fail = 0;
    };
    struct Pattern {
        int length = 0;
        QString characterId;
    };

    std::vector<Node> nodes;
    std::vector<Pattern> patterns;
    // Transitions of every node but the root, keyed by (node << 16 | unit), while the
    // names are added; then moved into one open-addressed table (`flatten`), which the
    // walk over a chapter probes once per unit.
    std::unordered_map<quint64, int> edges;
    std::vector<quint64> flatKeys; // 0: an empty slot (no key is 0: the root has none)
    std::vector<int> flatTargets;
    int flatShift = 64;
    quint64 flatMask = 0;
    // The root's transitions by unit: the root is visited after every miss.
    std::vector<int> rootNext;
    // What the walk over a chapter reads per node, in flat arrays once built: the failure
    // link and the node's patterns (those of its failure chain included) as the range
    // [outputBegin[node], outputBegin[node + 1]) of `outputs`.
    std::vector<int> fails;
    std::vector<int> outputBegin;
    std::vector<int> outputs;
    std::vector<int> patternLengths;
    int longest = 0; // the longest pattern, in code units

    static quint64 edgeKey(int node, char16_t unit) { return (quint64(node) << 16) | unit; }

    int transition(int node, char16_t unit) const
    {
        if (node == 0) return rootNext[unit];
        const quint64 key = edgeKey(node, unit);
        if (flatMask == 0) {
            const auto it = edges.find(key);
            return it == edges.end() ? -1 : it->second;
        }
        for (quint64 slot = (key * 0x9E3779B97F4A7C15ull) >> flatShift;; slot = (slot + 1) & flatMask) {
            const quint64 k = flatKeys[slot];
            if (k == key) return flatTargets[slot];
            if (k == 0) return -1;
        }
    }

    void flatten()
    {
        int bits = 4;
        while ((size_t(1) << bits) < edges.size() * 2) ++bits;
        const size_t size = size_t(1) << bits;
        flatKeys.assign(size, 0);
        flatTargets.assign(size, -1);
        flatShift = 64 - bits;
        const quint64 mask = size - 1;
        for (const auto &[key, target] : edges) {
            quint64 slot = (key * 0x9E3779B97F4A7C15ull) >> flatShift;
            while (flatKeys[slot] != 0) slot = (slot + 1) & mask;
            flatKeys[slot] = key;
            flatTargets[slot] = target;
        }
        flatMask = mask;
        edges = {};
    }

    int addChild(int node, char16_t unit)
    {
        const int child = int(nodes.size());
        nodes.emplace_back();
        nodes[node].next.emplace_back(unit, child);
        if (node == 0) rootNext[unit] = child;
        else edges.emplace(edgeKey(node, unit), child);
        return child;
    }
};

namespace {

char32_t characterIndexLowerCodePoint(char32_t codePoint)
{
    const char32_t lower = QChar::toLower(codePoint);
    // Only a mapping of the same UTF-16 length keeps offsets aligned with the text.
    return QChar::requiresSurrogates(lower) == QChar::requiresSurrogates(codePoint) ? lower : codePoint;
}

// The lower case of a unit of the Basic Multilingual Plane outside the surrogates,
// from a table made on first use: punctuation such as "，" and "“" comes every few
// characters in a chapter.
char16_t characterIndexLowerUnit(char16_t unit)
{
    static const std::vector<char16_t> table = [] {
        std::vector<char16_t> lowered(0x10000);
        for (char32_t u = 0; u < 0x10000; ++u)
            lowered[u] = QChar::isSurrogate(u) ? char16_t(u) : char16_t(characterIndexLowerCodePoint(u));
        return lowered;
    }();
    return table[unit];
}

} // namespace

namespace {

// Lower-cases in[begin, end) into dst[0, end - begin); `end` never splits a surrogate pair.
void characterIndexLowerRange(const char16_t *in, qsizetype begin, qsizetype end, char16_t *dst)
{
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t unit = in[i];
        char16_t *out = dst + (i - begin);
        if (unit < 0x80) {
            *out = (unit >= u'A' && unit <= u'Z') ? char16_t(unit + 32) : unit;
            continue;
        }
        // CJK punctuation, kana and the unified ideographs have no case: most of a
        // Chinese chapter takes this way.
        if (unit >= 0x3000 && unit <= 0x9FFF) {
            *out = unit;
            continue;
        }
        if (QChar::isHighSurrogate(unit) && i + 1 < end && QChar::isLowSurrogate(in[i + 1])) {
            const char32_t lower = characterIndexLowerCodePoint(QChar::surrogateToUcs4(unit, in[i + 1]));
            out[0] = QChar::highSurrogate(lower);
            out[1] = QChar::lowSurrogate(lower);
            ++i;
            continue;
        }
        if (QChar::isSurrogate(unit)) {
            *out = unit; // a lone surrogate stays as it is
            continue;
        }
        *out = char16_t(characterIndexLowerCodePoint(unit));
    }
}

} // namespace

QString CharacterHighlightIndex::lowerPreservingLength(const QString &text)
{
    QString out(text.size(), Qt::Uninitialized);
    characterIndexLowerRange(reinterpret_cast<const char16_t *>(text.constData()), 0, text.size(),
                             reinterpret_cast<char16_t *>(out.data()));
    return out;
}

CharacterHighlightIndex::CharacterHighlightIndex(const CharacterNameList &names) : m_automaton(std::make_unique<Automaton>())
{
    Automaton &a = *m_automaton;
    a.nodes.emplace_back();
    a.rootNext.assign(0x10000, -1);

    // Owners of every normalised name, in first-seen order.
    QList<QString> order;
    QHash<QString, QSet<QString>> owners;
    for (const auto &[characterId, list] : names) {
        for (const QString &name : list) {
            const QString normalised = lowerPreservingLength(BookCharacterEntity::trimmedName(name));
            if (normalised.isEmpty()) continue;
            auto it = owners.find(normalised);
            if (it == owners.end()) {
                order.append(normalised);
                it = owners.insert(normalised, {});
            }
            it->insert(characterId);
        }
    }

    for (const QString &name : order) {
        const QSet<QString> &ids = owners[name];
        if (ids.size() != 1) continue;
        int node = 0;
        for (const QChar unit : name) {
            const int next = a.transition(node, unit.unicode());
            node = next >= 0 ? next : a.addChild(node, unit.unicode());
        }
        a.nodes[node].outputs.push_back(int(a.patterns.size()));
        a.patterns.push_back({int(name.size()), *ids.begin()});
    }

    a.flatten();

    // Failure links, breadth first.
    std::vector<int> queue;
    queue.reserve(a.nodes.size());
    for (const auto &edge : a.nodes[0].next) queue.push_back(edge.second);
    for (size_t head = 0; head < queue.size(); ++head) {
        const int node = queue[head];
        // Indexes, not references: nothing is appended to nodes here, but keep it plain.
        for (size_t e = 0; e < a.nodes[node].next.size(); ++e) {
            const auto [unit, child] = a.nodes[node].next[e];
            queue.push_back(child);
            int f = a.nodes[node].fail;
            while (f != 0 && a.transition(f, unit) < 0) f = a.nodes[f].fail;
            const int target = a.transition(f, unit);
            const int fail = (target >= 0 && target != child) ? target : 0;
            a.nodes[child].fail = fail;
            const auto &inherited = a.nodes[fail].outputs;
            a.nodes[child].outputs.insert(a.nodes[child].outputs.end(), inherited.begin(), inherited.end());
        }
    }

    a.fails.resize(a.nodes.size());
    a.outputBegin.resize(a.nodes.size() + 1);
    for (size_t node = 0; node < a.nodes.size(); ++node) {
        a.fails[node] = a.nodes[node].fail;
        a.outputBegin[node] = int(a.outputs.size());
        a.outputs.insert(a.outputs.end(), a.nodes[node].outputs.begin(), a.nodes[node].outputs.end());
    }
    a.outputBegin[a.nodes.size()] = int(a.outputs.size());
    for (const auto &pattern : a.patterns) {
        a.patternLengths.push_back(pattern.length);
        a.longest = std::max(a.longest, pattern.length);
    }
    // Only the building needs the nodes themselves.
    a.nodes = {};
}

CharacterHighlightIndex::~CharacterHighlightIndex() = default;
CharacterHighlightIndex::CharacterHighlightIndex(CharacterHighlightIndex &&) noexcept = default;
CharacterHighlightIndex &CharacterHighlightIndex::operator=(CharacterHighlightIndex &&) noexcept = default;

int CharacterHighlightIndex::patternCount() const
{
    return int(m_automaton->patterns.size());
}

QList<CharacterHighlightMatch> CharacterHighlightIndex::match(const QString &text) const
{
    const Automaton &a = *m_automaton;
    if (a.patterns.empty() || text.isEmpty()) return {};

    const int *fails = a.fails.data();
    const int *outputBegin = a.outputBegin.data();
    const int *outputs = a.outputs.data();
    const int *lengths = a.patternLengths.data();
    const int longest = a.longest;
    std::vector<int> lastEnd(a.patterns.size(), 0);

    // A start is settled once the walk is a longest pattern past it: no occurrence that
    // begins there can end later. Until then a ring keeps, per start, the end of its
    // longest occurrence and that pattern (-1: none).
    size_t ringSize = 1;
    while (ringSize <= size_t(longest)) ringSize *= 2;
    const size_t ringMask = ringSize - 1;
    std::vector<int> ringEnd(ringSize, 0);
    std::vector<int> ringPattern(ringSize, -1);

    QList<CharacterHighlightMatch> out;
    // The matches hold a shared id text each: growing the list step by step copied
    // every one of them again, which cost more than the matching itself.
    out.reserve(text.size() / 16 + 16);
    int keptEnd = 0;
    int pending = 0; // starts in the ring
    auto settle = [&](int start) {
        const size_t slot = size_t(start) & ringMask;
        const int p = ringPattern[slot];
        if (p < 0) return;
        ringPattern[slot] = -1;
        --pending;
        if (start < keptEnd) return;
        keptEnd = ringEnd[slot];
        out.append({start, keptEnd, a.patterns[size_t(p)].characterId});
    };

    // The text is lower-cased unit by unit as it is walked (as characterIndexLowerRange
    // does): a lowered copy of a long chapter cost more than the matching itself.
    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    const int n = int(text.size());
    const int *rootNext = a.rootNext.data();
    int state = 0;
    char16_t pendingLow = 0; // the second half of a lower-cased surrogate pair
    for (int i = 0; i < n; ++i) {
        // At the root with no start waiting, a caseless unit that begins no name changes
        // nothing: most of a chapter is skipped here.
        if (state == 0 && pending == 0 && pendingLow == 0) {
            while (i < n && units[i] >= 0x3000 && units[i] <= 0x9FFF && rootNext[units[i]] < 0) ++i;
            if (i == n) break;
        }
        char16_t c = units[i];
        if (pendingLow != 0) {
            c = pendingLow;
            pendingLow = 0;
        } else if (c >= 0x3000 && c <= 0x9FFF) {
            // CJK punctuation, kana and the unified ideographs have no case: most of a
            // Chinese chapter takes this way.
        } else if (c < 0x80) {
            if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(units[i + 1])) {
            const char32_t lower = characterIndexLowerCodePoint(QChar::surrogateToUcs4(c, units[i + 1]));
            c = QChar::highSurrogate(lower);
            pendingLow = QChar::lowSurrogate(lower);
        } else if (!QChar::isSurrogate(c)) {
            c = characterIndexLowerUnit(c); // a lone surrogate stays as it is
        }

        int next = a.transition(state, c);
        while (next < 0 && state != 0) {
            state = fails[state];
            next = a.transition(state, c);
        }
        state = next < 0 ? 0 : next;
        const int end = i + 1;
        if (state != 0) {
            for (int o = outputBegin[state]; o < outputBegin[state + 1]; ++o) {
                const int p = outputs[o];
                const int start = end - lengths[p];
                if (start < lastEnd[size_t(p)]) continue;
                lastEnd[size_t(p)] = end;
                // Of the occurrences starting together the longest wins.
                const size_t slot = size_t(start) & ringMask;
                if (ringPattern[slot] < 0) ++pending;
                if (ringPattern[slot] < 0 || end > ringEnd[slot]) {
                    ringPattern[slot] = p;
                    ringEnd[slot] = end;
                }
            }
        }
        if (pending != 0 && end >= longest) settle(end - longest);
    }
    for (int start = std::max(0, n - longest + 1); start < n; ++start) settle(start);
    return out;
}
