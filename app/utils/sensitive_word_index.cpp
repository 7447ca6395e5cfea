#include "utils/sensitive_word_index.h"

#include "utils/sensitive_word_input_util.h"

#include <QRegularExpression>

#include <algorithm>
#include <bit>
#include <deque>

namespace {

constexpr std::size_t kSensitiveRootRowSize = 65536;

std::uint64_t sensitiveEdgeKey(std::int32_t state, char16_t unit)
{
    return (std::uint64_t(std::uint32_t(state)) << 16) | unit;
}

std::uint64_t sensitiveEdgeSlot(std::uint64_t key)
{
    // Fibonacci hashing spreads the (state, unit) pairs over the table.
    return (key * 0x9E3779B97F4A7C15ull) >> 20;
}

} // namespace

SensitiveWordIndex::Ptr SensitiveWordIndex::fromWords(const QStringList &words)
{
    auto index = std::make_shared<SensitiveWordIndex>();
    index->build(SensitiveWordInputUtil::normalizeWordList(words));
    return index;
}

SensitiveWordIndex::Ptr SensitiveWordIndex::fromContent(const QString &content)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n?|\n"));
    return fromWords(content.split(lineEnd));
}

inline std::int32_t SensitiveWordIndex::child(std::int32_t state, char16_t unit) const
{
    if (state == 0) return m_rootRow[unit];
    if (!(m_states[state].childMask & (std::uint64_t(1) << (unit & 63)))) return 0;
    const std::uint64_t key = sensitiveEdgeKey(state, unit);
    for (std::uint64_t slot = sensitiveEdgeSlot(key) & m_edgeMask;; slot = (slot + 1) & m_edgeMask) {
        const std::uint64_t k = m_edgeKeys[slot];
        if (k == key) return m_edgeTargets[slot];
        if (k == 0) return 0;
    }
}

void SensitiveWordIndex::insertEdge(std::int32_t parent, char16_t unit, std::int32_t target)
{
    const std::uint64_t key = sensitiveEdgeKey(parent, unit);
    std::uint64_t slot = sensitiveEdgeSlot(key) & m_edgeMask;
    while (m_edgeKeys[slot] != 0) slot = (slot + 1) & m_edgeMask;
    m_edgeKeys[slot] = key;
    m_edgeTargets[slot] = target;
}

void SensitiveWordIndex::build(const QStringList &words)
{
    m_words = words;
    m_rootRow.assign(kSensitiveRootRowSize, 0);
    m_states.clear();
    m_states.emplace_back();

    // The trie first, with its edges in a plain list (parent, unit, child) in creation
    // order; the lookups while inserting use a temporary table that grows as needed.
    struct BuildEdge {
        std::int32_t parent;
        char16_t unit;
        std::int32_t target;
    };
    std::vector<BuildEdge> edges;
    std::size_t capacity = 1024;
    m_edgeKeys.assign(capacity, 0);
    m_edgeTargets.assign(capacity, 0);
    m_edgeMask = capacity - 1;
    auto grow = [&] {
        capacity *= 2;
        m_edgeKeys.assign(capacity, 0);
        m_edgeTargets.assign(capacity, 0);
        m_edgeMask = capacity - 1;
        for (const BuildEdge &edge : edges)
            if (edge.parent != 0) insertEdge(edge.parent, edge.unit, edge.target);
    };

    for (int w = 0; w < m_words.size(); ++w) {
        const QString &word = m_words.at(w);
        std::int32_t state = 0;
        for (const QChar ch : word) {
            const char16_t unit = ch.unicode();
            std::int32_t next = child(state, unit);
            if (next == 0) {
                next = std::int32_t(m_states.size());
                State created;
                created.depth = m_states[state].depth + 1;
                m_states.push_back(created);
                if (state != 0 && (edges.size() + 1) * 2 > capacity) grow();
                edges.push_back({state, unit, next});
                if (state == 0) {
                    m_rootRow[unit] = next;
                } else {
                    m_states[state].childMask |= std::uint64_t(1) << (unit & 63);
                    insertEdge(state, unit, next);
                }
            }
            state = next;
        }
        m_states[state].word = w;
    }

    // Failure and output links, breadth first. Edges are grouped by parent in the order
    // the parents were created; a parent is always created before its children, so a
    // walk over the states in breadth-first order finds each group through an offset.
    std::vector<std::int32_t> firstEdge(m_states.size() + 1, 0);
    for (const BuildEdge &edge : edges) ++firstEdge[edge.parent + 1];
    for (std::size_t i = 1; i < firstEdge.size(); ++i) firstEdge[i] += firstEdge[i - 1];
    std::vector<std::int32_t> edgeOrder(edges.size());
    {
        std::vector<std::int32_t> fill(firstEdge.begin(), firstEdge.end() - 1);
        for (std::size_t e = 0; e < edges.size(); ++e) edgeOrder[fill[edges[e].parent]++] = std::int32_t(e);
    }
    std::deque<std::int32_t> queue{0};
    while (!queue.empty()) {
        const std::int32_t u = queue.front();
        queue.pop_front();
        for (std::int32_t i = firstEdge[u]; i < firstEdge[u + 1]; ++i) {
            const BuildEdge &edge = edges[edgeOrder[i]];
            const std::int32_t v = edge.target;
            std::int32_t fail = 0;
            if (u != 0) {
                std::int32_t f = m_states[u].fail;
                while (true) {
                    const std::int32_t next = child(f, edge.unit);
                    if (next != 0) {
                        fail = next;
                        break;
                    }
                    if (f == 0) break;
                    f = m_states[f].fail;
                }
            }
            m_states[v].fail = fail;
            m_states[v].output = m_states[fail].word >= 0 ? fail : m_states[fail].output;
            queue.push_back(v);
        }
    }
}

void SensitiveWordIndex::collect(QStringView text, const QSet<QString> &earlierMatched,
                                 std::vector<Candidate> &out, QStringList &matchedHere) const
{
    if (m_words.isEmpty()) return;
    // Per word: the end of its last accepted occurrence (0: none yet, which no start is
    // below), and whether an earlier list matched it (0 not asked yet, 1 skip, 2 keep).
    std::vector<int> lastEnd(m_words.size(), 0);
    std::vector<std::uint8_t> skip(m_words.size(), 0);
    std::vector<int> firstCandidate(m_words.size(), -1);
    const std::size_t before = out.size();

    const char16_t *units = text.utf16();
    const int n = int(text.size());
    std::int32_t state = 0;
    for (int j = 0; j < n; ++j) {
        const char16_t unit = units[j];
        while (true) {
            const std::int32_t next = child(state, unit);
            if (next != 0 || state == 0) {
                state = next;
                break;
            }
            state = m_states[state].fail;
        }
        if (state == 0) continue;
        for (std::int32_t s = m_states[state].word >= 0 ? state : m_states[state].output; s != 0;
             s = m_states[s].output) {
            const int w = m_states[s].word;
            const int start = j + 1 - m_states[s].depth;
            if (skip[w] == 0) skip[w] = earlierMatched.contains(m_words.at(w)) ? 1 : 2;
            if (skip[w] == 1 || start < lastEnd[w]) continue;
            lastEnd[w] = j + 1;
            if (firstCandidate[w] < 0) firstCandidate[w] = int(out.size());
            // Candidates arrive by end; a word's start lies at most its length back, so
            // moving each one back into (start, word) order is a short walk.
            out.push_back({start, w});
            for (std::size_t k = out.size() - 1; k > before; --k) {
                const Candidate &prev = out[k - 1];
                if (prev.start < start || (prev.start == start && prev.word < w)) break;
                std::swap(out[k - 1], out[k]);
            }
        }
    }
    if (out.size() == before) return;
    for (int w = 0; w < m_words.size(); ++w)
        if (firstCandidate[w] >= 0) matchedHere.append(m_words.at(w));
}

QList<SensitiveWordMatch> SensitiveWordIndex::matchIndexes(QStringView text, const QList<Ptr> &indexes)
{
    QList<SensitiveWordMatch> result;
    if (text.isEmpty()) return result;
    std::vector<Candidate> candidates;
    // Room for one candidate per unit up front: growing (and copying) a long list costs
    // more than the walk itself, and untouched room costs nothing.
    candidates.reserve(std::size_t(text.size()) + 16);
    // Each list's candidates, ordered by (start, word), as a range of `candidates`.
    struct CandidateRange {
        std::size_t next;
        std::size_t end;
        const SensitiveWordIndex *index;
    };
    std::vector<CandidateRange> ranges;
    QSet<QString> matched;
    for (int order = 0; order < indexes.size(); ++order) {
        const Ptr &index = indexes.at(order);
        if (!index) continue;
        QStringList matchedHere;
        const std::size_t begin = candidates.size();
        index->collect(text, matched, candidates, matchedHere);
        if (candidates.size() > begin) ranges.push_back({begin, candidates.size(), index.get()});
        if (order + 1 < indexes.size())
            for (const QString &word : matchedHere) matched.insert(word);
    }
    // Collection order is list, then word, then start; a stable sort of it by start is
    // the same as ordering by (start, list, word): a merge of the lists' ranges. The
    // overlap filter runs during the merge.
    result.reserve(qsizetype(candidates.size()));
    int lastEnd = -1;
    while (true) {
        int best = -1;
        for (int r = 0; r < int(ranges.size()); ++r) {
            if (ranges[r].next == ranges[r].end) continue;
            if (best < 0 || candidates[ranges[r].next].start < candidates[ranges[best].next].start) best = r;
        }
        if (best < 0) break;
        CandidateRange &range = ranges[best];
        const Candidate &c = candidates[range.next++];
        if (lastEnd >= 0 && c.start < lastEnd) continue;
        const int end = c.start + int(range.index->m_words.at(c.word).size());
        result.append({c.start, end});
        lastEnd = end;
    }
    return result;
}
