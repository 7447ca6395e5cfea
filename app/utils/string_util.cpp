#include "utils/string_util.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Counts the blanks (LF, CR, space, U+3000) of a run of code units the plain way. The
// four tests are added rather than or-ed: an or of compares becomes a bit test with
// a branch, which stops the compiler from vectorising. The sum runs in 16 bits over
// runs short enough not to overflow.
inline qsizetype countBlanksPortable(const char16_t *data, qsizetype size)
{
    constexpr qsizetype kRun = 0xFFFF;
    qsizetype blanks = 0;
    while (size > 0) {
        const qsizetype run = std::min(size, kRun);
        std::uint16_t sum = 0;
        for (qsizetype i = 0; i < run; ++i) {
            const char16_t c = data[i];
            sum += std::uint16_t(c == u'\n') + std::uint16_t(c == u'\r') + std::uint16_t(c == u' ')
                + std::uint16_t(c == u'\u3000');
        }
        blanks += sum;
        data += run;
        size -= run;
    }
    return blanks;
}

#if defined(__SSE2__)
// The same eight units at a time, whatever the optimisation level of the build: the
// word count runs over whole books when they are saved, imported or counted.
inline qsizetype countBlanks(const char16_t *data, qsizetype size)
{
    const __m128i lineFeed = _mm_set1_epi16(0x000A);
    const __m128i carriageReturn = _mm_set1_epi16(0x000D);
    const __m128i space = _mm_set1_epi16(0x0020);
    const __m128i ideographicSpace = _mm_set1_epi16(0x3000);
    const __m128i zero = _mm_setzero_si128();

    qsizetype blanks = 0;
    qsizetype i = 0;
    while (size - i >= 8) {
        // Each 16-bit lane grows by at most one per step, so 0xFFFF steps fit.
        const qsizetype steps = std::min<qsizetype>((size - i) / 8, 0xFFFF);
        const qsizetype end = i + steps * 8;
        __m128i lanes = zero;
        for (; i < end; i += 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
            const __m128i blank = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi16(units, lineFeed), _mm_cmpeq_epi16(units, carriageReturn)),
                _mm_or_si128(_mm_cmpeq_epi16(units, space), _mm_cmpeq_epi16(units, ideographicSpace)));
            lanes = _mm_sub_epi16(lanes, blank); // a match is all ones, that is -1
        }
        // Widen the eight unsigned 16-bit lanes to 32 bits and add them up.
        __m128i wide = _mm_add_epi32(_mm_unpacklo_epi16(lanes, zero), _mm_unpackhi_epi16(lanes, zero));
        wide = _mm_add_epi32(wide, _mm_shuffle_epi32(wide, _MM_SHUFFLE(1, 0, 3, 2)));
        wide = _mm_add_epi32(wide, _mm_shuffle_epi32(wide, _MM_SHUFFLE(2, 3, 0, 1)));
        blanks += qsizetype(std::uint32_t(_mm_cvtsi128_si32(wide)));
    }
    return blanks + countBlanksPortable(data + i, size - i);
}
#else
inline qsizetype countBlanks(const char16_t *data, qsizetype size)
{
    return countBlanksPortable(data, size);
}
#endif

inline bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

} // namespace

qsizetype StringUtil::getTextContentCount(QStringView text)
{
    return text.size() - countBlanks(text.utf16(), text.size());
}

qsizetype StringUtil::getTextContentCountInRange(QStringView text, qsizetype start, qsizetype end)
{
    if (start < 0 || start > end || end > text.size()) {
        throw std::out_of_range("word count range [" + std::to_string(start) + ", " + std::to_string(end)
                                + ") is not within a text of " + std::to_string(text.size()) + " code units");
    }
    return getTextContentCount(text.sliced(start, end - start));
}

qsizetype StringUtil::getRuneLength(QStringView text)
{
    const auto *data = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    qsizetype pairs = 0;
    for (qsizetype i = 0; i + 1 < size; ++i) {
        if (isHigh(data[i]) && isLow(data[i + 1])) {
            ++pairs;
            ++i;
        }
    }
    return size - pairs;
}

QString StringUtil::splitStringAtRuneLength(const QString &text, qsizetype n)
{
    if (n < 1) return QString();
    const auto *data = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    qsizetype i = 0;
    for (qsizetype taken = 0; taken < n && i < size; ++taken) {
        i += (i + 1 < size && isHigh(data[i]) && isLow(data[i + 1])) ? 2 : 1;
    }
    return i >= size ? text : text.left(i);
}

QString StringUtil::concealMobile(const QString &text)
{
    if (text.size() < 11) return text;
    QString concealed = text;
    concealed.replace(3, 5, QStringLiteral("*****"));
    return concealed;
}
