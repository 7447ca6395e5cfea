#include "utils/text_search.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TEXT_SEARCH_X86 1
#endif

namespace {

// The first candidate position in [from, last] where both the key's first and last
// units agree and the whole key matches; -1 when none. `last` is the last start at which
// the key still fits.
qsizetype textSearchScalar(const char16_t *text, qsizetype from, qsizetype last, const char16_t *key, qsizetype m)
{
    const char16_t first = key[0];
    const char16_t tail = key[m - 1];
    for (qsizetype i = from; i <= last; ++i) {
        if (text[i] == first && text[i + m - 1] == tail
            && std::memcmp(text + i + 1, key + 1, size_t(m > 2 ? m - 2 : 0) * sizeof(char16_t)) == 0)
            return i;
    }
    return -1;
}

#ifdef TEXT_SEARCH_X86
qsizetype textSearchSse2(const char16_t *text, qsizetype from, qsizetype last, const char16_t *key, qsizetype m)
{
    const __m128i first = _mm_set1_epi16(short(key[0]));
    const __m128i tail = _mm_set1_epi16(short(key[m - 1]));
    const size_t middle = size_t(m > 2 ? m - 2 : 0) * sizeof(char16_t);
    qsizetype i = from;
    for (; i + 7 <= last; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i + m - 1));
        const __m128i eq = _mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, tail));
        unsigned mask = unsigned(_mm_movemask_epi8(eq));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            const qsizetype at = i + bit / 2;
            if (std::memcmp(text + at + 1, key + 1, middle) == 0) return at;
            mask &= ~(3u << bit);
        }
    }
    return i <= last ? textSearchScalar(text, i, last, key, m) : -1;
}

__attribute__((target("avx2"))) qsizetype textSearchAvx2(const char16_t *text, qsizetype from, qsizetype last,
                                                         const char16_t *key, qsizetype m)
{
    const __m256i first = _mm256_set1_epi16(short(key[0]));
    const __m256i tail = _mm256_set1_epi16(short(key[m - 1]));
    const size_t middle = size_t(m > 2 ? m - 2 : 0) * sizeof(char16_t);
    qsizetype i = from;
    for (; i + 15 <= last; i += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text + i + m - 1));
        const __m256i eq = _mm256_and_si256(_mm256_cmpeq_epi16(a, first), _mm256_cmpeq_epi16(b, tail));
        unsigned mask = unsigned(_mm256_movemask_epi8(eq));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            const qsizetype at = i + bit / 2;
            if (std::memcmp(text + at + 1, key + 1, middle) == 0) return at;
            mask &= ~(3u << bit);
        }
    }
    return i <= last ? textSearchSse2(text, i, last, key, m) : -1;
}

using TextSearchKernel = qsizetype (*)(const char16_t *, qsizetype, qsizetype, const char16_t *, qsizetype);

TextSearchKernel textSearchKernel()
{
    static const TextSearchKernel kernel = __builtin_cpu_supports("avx2") ? &textSearchAvx2 : &textSearchSse2;
    return kernel;
}
#else
using TextSearchKernel = qsizetype (*)(const char16_t *, qsizetype, qsizetype, const char16_t *, qsizetype);
TextSearchKernel textSearchKernel() { return &textSearchScalar; }
#endif

} // namespace

namespace text_search {

qsizetype firstIndex(QStringView text, QStringView key, qsizetype from)
{
    const qsizetype m = key.size();
    if (m == 0 || from < 0) return -1;
    const qsizetype last = text.size() - m;
    if (from > last) return -1;
    return textSearchKernel()(text.utf16(), from, last, key.utf16(), m);
}

QList<qsizetype> findAll(QStringView text, QStringView key)
{
    QList<qsizetype> hits;
    const qsizetype m = key.size();
    if (m == 0) return hits;
    const qsizetype last = text.size() - m;
    const auto kernel = textSearchKernel();
    for (qsizetype at = 0; at <= last;) {
        const qsizetype hit = kernel(text.utf16(), at, last, key.utf16(), m);
        if (hit < 0) break;
        hits.append(hit);
        at = hit + m;
    }
    return hits;
}

qsizetype count(QStringView text, QStringView key)
{
    const qsizetype m = key.size();
    if (m == 0) return 0;
    const qsizetype last = text.size() - m;
    const auto kernel = textSearchKernel();
    qsizetype n = 0;
    for (qsizetype at = 0; at <= last;) {
        const qsizetype hit = kernel(text.utf16(), at, last, key.utf16(), m);
        if (hit < 0) break;
        ++n;
        at = hit + m;
    }
    return n;
}

} // namespace text_search
