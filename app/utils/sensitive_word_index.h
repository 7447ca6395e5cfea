#pragma once

// The matching engine behind the sensitive-word warnings: an index over one word list
// and the merge of the matches of several lists over one text.
//
// An index is an Aho–Corasick automaton over UTF-16 code units (a character outside the
// Basic Multilingual Plane is two steps): a dense row for the root, hashed children with
// a per-state mask that rules most misses out before the hash is asked, failure links
// and output links. One pass over the text finds every occurrence of every word; what
// is kept is exactly what walking the word tree from every start offset would keep:
// each word's occurrences greedily without overlap, words matched by an earlier list
// skipped, then all of them by start (ties in list order, then word order), dropping
// every match that begins before the end of the last one kept.
//
// The pass decides as it goes: once it is a longest word past a start, no occurrence
// beginning there can still come, so that start is settled by the one occurrence that
// sorts first there. (A word skipped because an earlier list matched it would only
// repeat that list's occurrences, which sort before it at the same starts: it can never
// be kept, so it needs no test.)
//
// An index never changes once built, so any number of threads may match with it.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

struct SensitiveWordMatch {
    int start = 0;
    int end = 0; // exclusive

    // By start alone.
    int compareTo(const SensitiveWordMatch &other) const
    {
        return start < other.start ? -1 : (start > other.start ? 1 : 0);
    }
    bool operator==(const SensitiveWordMatch &) const = default;
};

class SensitiveWordIndex {
public:
    using Ptr = std::shared_ptr<const SensitiveWordIndex>;

    // Over the normalised list (SensitiveWordInputUtil::normalizeWordList).
    static Ptr fromWords(const QStringList &words);
    // One word per line; CR LF, a lone CR and a lone LF all end a line.
    static Ptr fromContent(const QString &content);

    // The normalised words; a word's position is its word index.
    const QStringList &words() const { return m_words; }
    bool isEmpty() const { return m_words.isEmpty(); }
    int stateCount() const { return int(m_states.size()); }

    // The matches of all indexes in `text`, merged: ordered by start, free of overlaps.
    static QList<SensitiveWordMatch> matchIndexes(QStringView text, const QList<Ptr> &indexes);

    SensitiveWordIndex(const SensitiveWordIndex &) = delete;
    SensitiveWordIndex &operator=(const SensitiveWordIndex &) = delete;
    SensitiveWordIndex() = default;

private:
    struct State {
        std::int32_t fail = 0;
        std::int32_t output = 0; // nearest state on the failure chain that ends a word; 0: none
        std::int32_t word = -1;  // the word ending here, or -1
        std::int32_t depth = 0;
        std::uint64_t childMask = 0; // bit (unit & 63) set when a child may have that unit
    };
    void build(const QStringList &words);
    inline std::int32_t child(std::int32_t state, char16_t unit) const;
    // Follows `unit` from `state`, through failure links where it has no child.
    inline void step(std::int32_t &state, char16_t unit) const;
    void insertEdge(std::int32_t parent, char16_t unit, std::int32_t child);

    QStringList m_words;
    std::vector<State> m_states;
    std::vector<std::int32_t> m_rootRow; // 65536 entries: the root's child per unit, 0 for none
    std::vector<std::uint64_t> m_edgeKeys; // (state << 16 | unit), 0 for an empty slot
    std::vector<std::int32_t> m_edgeTargets;
    std::uint64_t m_edgeMask = 0;
    int m_longestWord = 0; // in code units
    int m_shortestWord = 0;
};
