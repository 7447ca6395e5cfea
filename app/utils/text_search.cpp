#include "utils/text_search.h"

#include <algorithm>
#include <cstring>
#include <optional>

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

// A key of one unit, or of two different units, can never overlap itself: every
// position where its first and last units stand is a hit, so a scan needs no
// bookkeeping of where the previous hit ended and can count and write its hits
// without a branch per hit. A key hit every few characters then costs about what a
// rare one does.
bool textSearchDense(const char16_t *key, qsizetype m)
{
    return m == 1 || (m == 2 && key[0] != key[1]);
}

// The positions of the set bits of each byte value, ascending, padded with zeros.
struct TextSearchBitPositions {
    alignas(8) unsigned char at[256][8];
    constexpr TextSearchBitPositions() : at{}
    {
        for (int v = 0; v < 256; ++v) {
            int k = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (v & (1 << bit)) at[v][k++] = static_cast<unsigned char>(bit);
        }
    }
};
constexpr TextSearchBitPositions kTextSearchBitPositions;

// The hits of a dense key among the starts [0, last]: counted, or written to `out`
// (which has room for 32 entries beyond the hits). Returns the number of hits.
template<bool Write>
__attribute__((target("avx2,popcnt"))) qsizetype textSearchDenseAvx2(const char16_t *text, qsizetype last,
                                                                   const char16_t *key, qsizetype m, qsizetype *out)
{
    const __m256i first = _mm256_set1_epi16(short(key[0]));
    const __m256i tail = _mm256_set1_epi16(short(key[m - 1]));
    qsizetype found = 0;
    qsizetype i = 0;
    for (; i + 31 <= last; i += 32) {
        const __m256i *a = reinterpret_cast<const __m256i *>(text + i);
        const __m256i *b = reinterpret_cast<const __m256i *>(text + i + m - 1);
        const __m256i low = _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_loadu_si256(a), first),
                                             _mm256_cmpeq_epi16(_mm256_loadu_si256(b), tail));
        const __m256i high = _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_loadu_si256(a + 1), first),
                                              _mm256_cmpeq_epi16(_mm256_loadu_si256(b + 1), tail));
        // One byte per start, in order: packing interleaves the two halves' lanes, the
        // permute puts them back.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(low, high), 0xD8);
        const unsigned mask = unsigned(_mm256_movemask_epi8(packed));
        if constexpr (!Write) {
            found += __builtin_popcount(mask);
        } else {
            if (!mask) continue;
            for (int byte = 0; byte < 4; ++byte) {
                const unsigned bits = (mask >> (byte * 8)) & 0xFF;
                const __m128i positions =
                    _mm_loadl_epi64(reinterpret_cast<const __m128i *>(kTextSearchBitPositions.at[bits]));
                const __m256i base = _mm256_set1_epi64x(i + byte * 8);
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + found),
                                    _mm256_add_epi64(base, _mm256_cvtepu8_epi64(positions)));
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + found + 4),
                                    _mm256_add_epi64(base, _mm256_cvtepu8_epi64(_mm_srli_si128(positions, 4))));
                found += __builtin_popcount(bits);
            }
        }
    }
    for (; i <= last; ++i) {
        if (text[i] != key[0] || text[i + m - 1] != key[m - 1]) continue;
        if constexpr (Write) out[found] = i;
        ++found;
    }
    return found;
}

bool textSearchHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    return has;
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
    static const TextSearchKernel kernel = textSearchHasAvx2() ? &textSearchDispatch<true> : &textSearchDispatch<false>;
    return kernel;
}

// Counts (out null) or writes the hits of a dense key from the start of the text;
// none when this processor or key takes the general scan.
bool textSearchDenseAvailable(QStringView key)
{
    return !key.isEmpty() && textSearchDense(key.utf16(), key.size()) && textSearchHasAvx2();
}

std::optional<qsizetype> textSearchDenseRun(QStringView text, QStringView key, qsizetype *out)
{
    const qsizetype m = key.size();
    if (m > text.size() || !textSearchDenseAvailable(key)) return std::nullopt;
    const qsizetype last = text.size() - m;
    return out ? textSearchDenseAvx2<true>(text.utf16(), last, key.utf16(), m, out)
               : textSearchDenseAvx2<false>(text.utf16(), last, key.utf16(), m, nullptr);
}
#else
bool textSearchDenseAvailable(QStringView)
{
    return false;
}

std::optional<qsizetype> textSearchDenseRun(QStringView, QStringView, qsizetype *)
{
    return std::nullopt;
}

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
    // The dense scan writes whole blocks of positions past its last hit.
    constexpr qsizetype kDenseSlack = 32;
    if (textSearchDenseAvailable(key)) {
        // Room of exactly this size first: a resize alone rounds a long list's room up.
        hits.reserve(expected + kDenseSlack);
        hits.resize(expected + kDenseSlack);
        const std::optional<qsizetype> written = textSearchDenseRun(text, key, hits.data());
        if (written && *written == expected) {
            hits.resize(expected);
            return hits;
        }
        hits.clear();
    }
    hits.reserve(expected);
    TextSearchSink sink;
    sink.hits = &hits;
    textSearchRun(text, key, 0, sink);
    return hits;
}

qsizetype count(QStringView text, QStringView key)
{
    if (const std::optional<qsizetype> dense = textSearchDenseRun(text, key, nullptr)) return *dense;
    TextSearchSink sink;
    textSearchRun(text, key, 0, sink);
    return sink.count;
}

} // namespace text_search
