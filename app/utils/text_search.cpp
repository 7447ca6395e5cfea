#include "utils/text_search.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TEXT_SEARCH_X86 1
#endif

namespace {

// Where the hits go: collected, counted, or only the first one.
struct TextSearchSink {
    QList<qsizetype> *hits = nullptr;
    qsizetype count = 0;
    qsizetype first = -1;
    bool firstOnly = false;
};

// One scan over the starts [from, last] (the last start at which the key still fits).
// A candidate needs the key's first and last units in place; the middle is compared in
// full only then. After a hit the scan skips the hit's units (no overlaps).
void textSearchScalar(const char16_t *text, qsizetype from, qsizetype last, const char16_t *key, qsizetype m,
                      qsizetype &next, TextSearchSink &sink)
{
    const char16_t first = key[0];
    const char16_t tail = key[m - 1];
    const size_t middle = size_t(m > 2 ? m - 2 : 0) * sizeof(char16_t);
    for (qsizetype i = std::max(from, next); i <= last; ++i) {
        if (text[i] != first || text[i + m - 1] != tail || std::memcmp(text + i + 1, key + 1, middle) != 0) continue;
        ++sink.count;
        if (sink.hits) sink.hits->append(i);
        if (sink.firstOnly) {
            sink.first = i;
            next = last + 1;
            return;
        }
        next = i + m;
        i = next - 1;
    }
}

#ifdef TEXT_SEARCH_X86
// The candidates of one block (bit pairs in `mask`, from position `base`) checked in full.
// A key of one or two units is matched by its first and last units alone. Hits of a
// common key come every few characters: the sink's kind and the key's length are fixed
// per scan, so the loop carries no test of either.
template<bool Collect, bool FirstOnly, bool Short>
inline bool textSearchBlock(unsigned mask, qsizetype base, const char16_t *text, const char16_t *key, qsizetype m,
                            size_t middle, qsizetype &next, TextSearchSink &sink)
{
    while (mask) {
        const int bit = __builtin_ctz(mask);
        mask &= mask - 1;
        mask &= mask - 1;
        const qsizetype at = base + bit / 2;
        if (at < next) continue;
        if constexpr (!Short) {
            if (std::memcmp(text + at + 1, key + 1, middle) != 0) continue;
        }
        ++sink.count;
        if constexpr (Collect) sink.hits->append(at);
        if constexpr (FirstOnly) {
            sink.first = at;
            return false;
        }
        next = at + m;
    }
    return true;
}

template<bool Collect, bool FirstOnly, bool Short>
void textSearchSse2Of(const char16_t *text, qsizetype from, qsizetype last, const char16_t *key, qsizetype m,
                      qsizetype &next, TextSearchSink &sink)
{
    const __m128i first = _mm_set1_epi16(short(key[0]));
    const __m128i tail = _mm_set1_epi16(short(key[m - 1]));
    const size_t middle = size_t(m > 2 ? m - 2 : 0) * sizeof(char16_t);
    qsizetype i = from;
    for (; i + 7 <= last; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i + m - 1));
        const unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, tail))));
        if (mask && !textSearchBlock<Collect, FirstOnly, Short>(mask, i, text, key, m, middle, next, sink)) return;
    }
    if (i <= last) textSearchScalar(text, i, last, key, m, next, sink);
}

template<bool Collect, bool FirstOnly, bool Short>
__attribute__((target("avx2"))) void textSearchAvx2Of(const char16_t *text, qsizetype from, qsizetype last,
                                                      const char16_t *key, qsizetype m, qsizetype &next,
                                                      TextSearchSink &sink)
{
    const __m256i first = _mm256_set1_epi16(short(key[0]));
    const __m256i tail = _mm256_set1_epi16(short(key[m - 1]));
    const size_t middle = size_t(m > 2 ? m - 2 : 0) * sizeof(char16_t);
    qsizetype i = from;
    for (; i + 15 <= last; i += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + i + m - 1));
        const unsigned mask =
            unsigned(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi16(a, first), _mm256_cmpeq_epi16(b, tail))));
        if (mask && !textSearchBlock<Collect, FirstOnly, Short>(mask, i, text, key, m, middle, next, sink)) return;
    }
    if (i <= last) textSearchSse2Of<Collect, FirstOnly, Short>(text, i, last, key, m, next, sink);
}

template<bool Avx2, bool Collect, bool FirstOnly>
void textSearchVector(const char16_t *text, qsizetype from, qsizetype last, const char16_t *key, qsizetype m,
                      qsizetype &next, TextSearchSink &sink)
{
    if constexpr (Avx2) {
        if (m <= 2) textSearchAvx2Of<Collect, FirstOnly, true>(text, from, last, key, m, next, sink);
        else textSearchAvx2Of<Collect, FirstOnly, false>(text, from, last, key, m, next, sink);
    } else {
        if (m <= 2) textSearchSse2Of<Collect, FirstOnly, true>(text, from, last, key, m, next, sink);
        else textSearchSse2Of<Collect, FirstOnly, false>(text, from, last, key, m, next, sink);
    }
}

template<bool Avx2>
void textSearchDispatch(const char16_t *text, qsizetype from, qsizetype last, const char16_t *key, qsizetype m,
                        qsizetype &next, TextSearchSink &sink)
{
    if (sink.firstOnly) textSearchVector<Avx2, false, true>(text, from, last, key, m, next, sink);
    else if (sink.hits) textSearchVector<Avx2, true, false>(text, from, last, key, m, next, sink);
    else textSearchVector<Avx2, false, false>(text, from, last, key, m, next, sink);
}

using TextSearchKernel = void (*)(const char16_t *, qsizetype, qsizetype, const char16_t *, qsizetype, qsizetype &,
                                  TextSearchSink &);

TextSearchKernel textSearchKernel()
{
    static const TextSearchKernel kernel =
        __builtin_cpu_supports("avx2") ? &textSearchDispatch<true> : &textSearchDispatch<false>;
    return kernel;
}
#else
using TextSearchKernel = void (*)(const char16_t *, qsizetype, qsizetype, const char16_t *, qsizetype, qsizetype &,
                                  TextSearchSink &);
TextSearchKernel textSearchKernel() { return &textSearchScalar; }
#endif

void textSearchRun(QStringView text, QStringView key, qsizetype from, TextSearchSink &sink)
{
    const qsizetype m = key.size();
    if (m == 0 || from < 0) return;
    const qsizetype last = text.size() - m;
    if (from > last) return;
    qsizetype next = from;
    textSearchKernel()(text.utf16(), from, last, key.utf16(), m, next, sink);
}

} // namespace

namespace text_search {

qsizetype firstIndex(QStringView text, QStringView key, qsizetype from)
{
    TextSearchSink sink;
    sink.firstOnly = true;
    textSearchRun(text, key, from, sink);
    return sink.first;
}

QList<qsizetype> findAll(QStringView text, QStringView key)
{
    QList<qsizetype> hits;
    // A common key hits every few characters: counting first (a pass at memory speed)
    // lets the hits go into their final room instead of a list grown again and again.
    const qsizetype expected = count(text, key);
    if (expected == 0) return hits;
    hits.reserve(expected);
    TextSearchSink sink;
    sink.hits = &hits;
    textSearchRun(text, key, 0, sink);
    return hits;
}

qsizetype count(QStringView text, QStringView key)
{
    TextSearchSink sink;
    textSearchRun(text, key, 0, sink);
    return sink.count;
}

} // namespace text_search
