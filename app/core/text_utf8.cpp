/*
 * Converts UTF-16 to UTF-8 and counts the bytes that conversion takes. encodeWellFormed walks the
 * text unit by unit and hands over to an SSSE3 loop when it meets a unit of the three-byte range
 * with at least eight units left; the loop hands back at the first block it cannot take whole.
 * wellFormedLength tallies units by range in SIMD lanes and recounts one by one when a surrogate
 * turns up. Both apply the same pairing test, so they refuse the same texts.
 */
#include "core/text_utf8.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SORV_UTF8_X86 1
#endif

namespace core::utf8 {

namespace {

bool isSurrogate(char16_t c)
{
    return (c & 0xF800) == 0xD800;
}

#ifdef SORV_UTF8_X86
// Eight units of the three-byte range (0x800 and up, no surrogate) at a time, while
// they last; gives where it stopped.
__attribute__((target("ssse3"))) const char16_t *encodeThreeByteRuns(const char16_t *p, const char16_t *end,
                                                                      unsigned char *&out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i below800 = _mm_set1_epi16(0x07FF);
    const __m128i surrogateBits = _mm_set1_epi16(short(0xF800));
    const __m128i surrogate = _mm_set1_epi16(short(0xD800));
    const __m128i low6 = _mm_set1_epi16(0x3F);
    const __m128i lead = _mm_set1_epi16(0xE0);
    const __m128i continuation = _mm_set1_epi16(0x80);
    // From (a0..a7 b0..b7) and (c0..c7): a0 b0 c0 a1 b1 c1 ... a7 b7 c7.
    const __m128i firstAb = _mm_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
    const __m128i firstC = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
    // Byte 15 of the first store is a5, so the second one begins with b5 (index 13 of the packed
    // pair) and ends with c7. An index of -1 yields a zero byte, which lets OR merge the two
    // shuffles.
    const __m128i restAb = _mm_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i restC = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
    unsigned char *o = out;
    while (end - p >= 8) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // SSE2 has no unsigned 16-bit compare: a saturating subtraction of 0x7FF leaves zero
        // exactly for units up to 0x7FF.
        const __m128i narrow = _mm_cmpeq_epi16(_mm_subs_epu16(u, below800), zero);
        const __m128i surrogates = _mm_cmpeq_epi16(_mm_and_si128(u, surrogateBits), surrogate);
        // One unfit lane rejects the whole block with p still at its start, so nothing of it has
        // been written.
        if (_mm_movemask_epi8(_mm_or_si128(narrow, surrogates)) != 0) break;
        // For U+4E2D the three lanes hold 0xE4, 0xB8 and 0xAD. Such values stay below 256, so the
        // packing below loses nothing.
        const __m128i a = _mm_or_si128(_mm_srli_epi16(u, 12), lead);
        const __m128i b = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(u, 6), low6), continuation);
        const __m128i c = _mm_or_si128(_mm_and_si128(u, low6), continuation);
        const __m128i ab = _mm_packus_epi16(a, b);
        const __m128i cc = _mm_packus_epi16(c, c);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o),
                         _mm_or_si128(_mm_shuffle_epi8(ab, firstAb), _mm_shuffle_epi8(cc, firstC)));
        // 16 and 8 bytes make exactly the 24 of eight units, so the stores stay within 3 bytes a
        // unit.
        _mm_storel_epi64(reinterpret_cast<__m128i *>(o + 16),
                         _mm_or_si128(_mm_shuffle_epi8(ab, restAb), _mm_shuffle_epi8(cc, restC)));
        o += 24;
        p += 8;
    }
    out = o;
    return p;
}

bool hasSsse3()
{
    static const bool supported = __builtin_cpu_supports("ssse3");
    return supported;
}
#endif

} // namespace

qsizetype encodeWellFormed(QStringView text, char *out)
{
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    auto *o = reinterpret_cast<unsigned char *>(out);
#ifdef SORV_UTF8_X86
    const bool vector = hasSsse3();
#endif
    while (p < end) {
        const char16_t c = *p;
#ifdef SORV_UTF8_X86
        if (vector && c >= 0x800 && !isSurrogate(c) && end - p >= 8) {
            const char16_t *stopped = encodeThreeByteRuns(p, end, o);
            // No block taken: falling through converts this unit alone, so the outer loop moves on
            // in either case.
            if (stopped != p) {
                p = stopped;
                continue;
            }
        }
#endif
        ++p;
        if (c < 0x80) {
            *o++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *o++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (isSurrogate(c)) {
            // p is already past c. A low half first, a high half at the end of the text or one
            // without a low half after it stops the conversion, with the bytes before it already
            // in out.
            if (c >= 0xDC00 || p == end || (*p & 0xFC00) != 0xDC00) return -1;
            // D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
            const char32_t u = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
            *o++ = static_cast<unsigned char>(0xF0 | (u >> 18));
            *o++ = static_cast<unsigned char>(0x80 | ((u >> 12) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        } else {
            *o++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    return reinterpret_cast<char *>(o) - out;
}

std::optional<qsizetype> wellFormedLength(QStringView text)
{
    // Every unit is a byte, units from 0x80 a second one and units from 0x800 a third; a
    // pair (two units from 0x800) makes four. Surrogates send the text to the exact count.
    const char16_t *const data = text.utf16();
    const qsizetype n = text.size();
    qsizetype wide = 0;
    qsizetype wider = 0;
    qsizetype surrogates = 0;
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const __m128i below80 = _mm_set1_epi16(0x7F);
    const __m128i below800 = _mm_set1_epi16(0x7FF);
    const __m128i surrogateBits = _mm_set1_epi16(short(0xF800));
    const __m128i surrogate = _mm_set1_epi16(short(0xD800));
    auto sum = [one](__m128i lanes) {
        // Neighbouring 16-bit lanes are added into 32-bit ones, as a total over eight lanes can
        // pass 16 bits.
        const __m128i pairs = _mm_madd_epi16(lanes, one);
        alignas(16) qint32 parts[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(parts), pairs);
        return qsizetype(parts[0]) + parts[1] + parts[2] + parts[3];
    };
    while (n - i >= 8) {
        // Each lane counts at most 16384 blocks, well inside a signed 16-bit lane.
        const qsizetype blocks = std::min<qsizetype>((n - i) / 8, 16384);
        __m128i wideLanes = zero, widerLanes = zero, surrogateLanes = zero;
        for (qsizetype k = 0; k < blocks; ++k, i += 8) {
            const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
            // The compare gives -1 for a narrow unit and 0 otherwise; adding one turns that into 0
            // and 1, the amount to count.
            wideLanes = _mm_add_epi16(wideLanes, _mm_add_epi16(_mm_cmpeq_epi16(_mm_subs_epu16(u, below80), zero), one));
            widerLanes = _mm_add_epi16(widerLanes, _mm_add_epi16(_mm_cmpeq_epi16(_mm_subs_epu16(u, below800), zero), one));
            surrogateLanes = _mm_sub_epi16(surrogateLanes, _mm_cmpeq_epi16(_mm_and_si128(u, surrogateBits), surrogate));
        }
        wide += sum(wideLanes);
        wider += sum(widerLanes);
        surrogates += sum(surrogateLanes);
    }
#endif
    for (; i < n; ++i) {
        const char16_t c = data[i];
        wide += c >= 0x80;
        wider += c >= 0x800;
        surrogates += isSurrogate(c);
    }
    // For "a" followed by U+4E2D, n = 2, wide = 1 and wider = 1, which gives 4 bytes: 1 + 3.
    if (surrogates == 0) return n + wide + wider;
    qsizetype bytes = 0;
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t c = data[k];
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (isSurrogate(c)) {
            if (c >= 0xDC00 || k + 1 == n || (data[k + 1] & 0xFC00) != 0xDC00) return std::nullopt;
            ++k;
            bytes += 4;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

} // namespace core::utf8
