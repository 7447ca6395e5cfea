#include "utils/sensitive_word_index.h"

#include "utils/sensitive_word_input_util.h"

#include <QRegularExpression>

#include <algorithm>
#include <bit>
#include <deque>
#include <limits>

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
    m_longestWord = 0;
    m_shortestWord = 0;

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
        m_longestWord = std::max(m_longestWord, int(word.size()));
        m_shortestWord = w == 0 ? int(word.size()) : std::min(m_shortestWord, int(word.size()));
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

namespace {

// The settled matches go straight into the list, which holds room for as many as the
// text can hold (no word is shorter than the shortest): room that is never written costs
// no memory, while growing the list step by step touched and copied far more memory
// than the walk itself (a repetitive text keeps millions of matches).
class SensitiveMatchSink {
public:
    SensitiveMatchSink(QList<SensitiveWordMatch> &list, qsizetype textSize, int shortest) : m_list(list)
    {
        m_list.reserve(textSize / std::max(1, shortest) + 1);
    }

    void add(int start, int end) { m_list.append(SensitiveWordMatch{start, end}); }

private:
    QList<SensitiveWordMatch> &m_list;
};

// The starts not settled yet, at most a longest word back, in a ring: per start the
// occurrence that sorts first there (list order, then word order) and its length.
class SensitiveStartRing {
public:
    explicit SensitiveStartRing(int longest)
    {
        std::size_t size = 1;
        while (size <= std::size_t(longest)) size *= 2;
        m_mask = size - 1;
        m_rank.assign(size, kNone);
        m_length.assign(size, 0);
    }

    void offer(int start, std::uint64_t rank, int length)
    {
        const std::size_t slot = std::size_t(start) & m_mask;
        if (rank < m_rank[slot]) {
            m_rank[slot] = rank;
            m_length[slot] = length;
        }
    }

    // Keeps the start's first occurrence unless it begins inside the last one kept.
    void settle(int start, SensitiveMatchSink &sink)
    {
        const std::size_t slot = std::size_t(start) & m_mask;
        if (m_rank[slot] == kNone) return;
        m_rank[slot] = kNone;
        if (start < m_keptEnd) return;
        m_keptEnd = start + m_length[slot];
        sink.add(start, m_keptEnd);
    }

private:
    static constexpr std::uint64_t kNone = ~std::uint64_t(0);
    std::vector<std::uint64_t> m_rank;
    std::vector<int> m_length;
    std::size_t m_mask = 0;
    int m_keptEnd = 0;
};

} // namespace

inline void SensitiveWordIndex::step(std::int32_t &state, char16_t unit) const
{
    while (true) {
        const std::int32_t next = child(state, unit);
        if (next != 0 || state == 0) {
            state = next;
            return;
        }
        state = m_states[state].fail;
    }
}

QList<SensitiveWordMatch> SensitiveWordIndex::matchIndexes(QStringView text, const QList<Ptr> &indexes)
{
    QList<SensitiveWordMatch> result;
    if (text.isEmpty()) return result;

    // One walker per list that has words, in list order.
    struct Walker {
        const SensitiveWordIndex *index;
        std::int32_t state;
        // Per word: the end of its last accepted occurrence (0: none yet, which no start
        // is below).
        std::vector<int> lastEnd;
    };
    std::vector<Walker> walkers;
    int longest = 0;
    int shortest = std::numeric_limits<int>::max();
    for (const Ptr &index : indexes) {
        if (!index || index->m_words.isEmpty()) continue;
        walkers.push_back({index.get(), 0, std::vector<int>(std::size_t(index->m_words.size()), 0)});
        longest = std::max(longest, index->m_longestWord);
        shortest = std::min(shortest, index->m_shortestWord);
    }
    if (walkers.empty() || longest == 0) return result;

    SensitiveStartRing ring(longest);
    SensitiveMatchSink sink(result, text.size(), shortest);
    const char16_t *units = text.utf16();
    const int n = int(text.size());
    // The occurrences ending at j + 1 offered to the ring; for the list `order`.
    auto offerEnding = [&ring](const SensitiveWordIndex &index, std::int32_t state, int *lastEnd, std::uint64_t order,
                               int j) {
        const State *states = index.m_states.data();
        for (std::int32_t s = states[state].word >= 0 ? state : states[state].output; s != 0; s = states[s].output) {
            const State &ending = states[s];
            const int start = j + 1 - ending.depth;
            if (start < lastEnd[ending.word]) continue;
            lastEnd[ending.word] = j + 1;
            ring.offer(start, (order << 32) | std::uint32_t(ending.word), ending.depth);
        }
    };
    if (walkers.size() == 1) {
        const SensitiveWordIndex &index = *walkers.front().index;
        int *lastEnd = walkers.front().lastEnd.data();
        std::int32_t state = 0;
        for (int j = 0; j < n; ++j) {
            index.step(state, units[j]);
            if (state != 0) offerEnding(index, state, lastEnd, 0, j);
            // Every occurrence that starts a longest word back has ended by now.
            if (j + 1 >= longest) ring.settle(j + 1 - longest, sink);
        }
    } else {
        for (int j = 0; j < n; ++j) {
            for (std::size_t order = 0; order < walkers.size(); ++order) {
                Walker &walker = walkers[order];
                walker.index->step(walker.state, units[j]);
                if (walker.state != 0) offerEnding(*walker.index, walker.state, walker.lastEnd.data(), order, j);
            }
            if (j + 1 >= longest) ring.settle(j + 1 - longest, sink);
        }
    }
    for (int start = std::max(0, n - longest + 1); start < n; ++start) ring.settle(start, sink);
    // Callers keep the list: room far beyond the matches is given back (a copy of a few).
    if (result.size() < result.capacity() / 4) result.squeeze();
    return result;
}
