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

    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    std::vector<int> lastEnd(a.patterns.size(), 0);
    struct Candidate {
        int start;
        int end;
        int pattern;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(size_t(text.size() / 16 + 16));

    // The text is lower-cased a block at a time into a small buffer: a lowered copy of a
    // whole long chapter cost more in fresh memory than the matching itself.
    constexpr int kLowerBlock = 4096;
    char16_t lowered[kLowerBlock + 1];
    int state = 0;
    const int n = int(text.size());
    for (int blockStart = 0; blockStart < n;) {
        int blockEnd = std::min(n, blockStart + kLowerBlock);
        if (blockEnd < n && QChar::isHighSurrogate(units[blockEnd - 1]) && QChar::isLowSurrogate(units[blockEnd]))
            ++blockEnd;
        characterIndexLowerRange(units, blockStart, blockEnd, lowered);
        for (int i = blockStart; i < blockEnd; ++i) {
            const char16_t c = lowered[i - blockStart];
            int next = a.transition(state, c);
            while (next < 0 && state != 0) {
                state = a.nodes[state].fail;
                next = a.transition(state, c);
            }
            state = next < 0 ? 0 : next;
            const int end = i + 1;
            for (const int p : a.nodes[state].outputs) {
                const int start = end - a.patterns[p].length;
                if (start < lastEnd[p]) continue;
                lastEnd[p] = end;
                candidates.push_back({start, end, p});
            }
        }
        blockStart = blockEnd;
    }

    std::sort(candidates.begin(), candidates.end(), [](const Candidate &l, const Candidate &r) {
        return l.start != r.start ? l.start < r.start : l.end > r.end;
    });
    QList<CharacterHighlightMatch> out;
    // The matches hold a shared id text each: growing the list step by step copied
    // every one of them again, which cost more than the matching itself.
    out.reserve(qsizetype(candidates.size()));
    int keptEnd = -1;
    for (const Candidate &c : candidates) {
        if (c.start < keptEnd) continue;
        keptEnd = c.end;
        out.append({c.start, c.end, a.patterns[c.pattern].characterId});
    }
    return out;
}
