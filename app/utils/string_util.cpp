#include "utils/string_util.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace {

// Counts the blanks (LF, CR, space, U+3000) in a run of code units. The body has no
// branches and sums into 16-bit lanes, so the compiler turns it into wide vector
// compares; runs are kept short enough that a 16-bit sum cannot overflow.
inline qsizetype countBlanks(const char16_t *data, qsizetype size)
{
    constexpr qsizetype kRun = 0xFFFF;
    qsizetype blanks = 0;
    while (size > 0) {
        const qsizetype run = std::min(size, kRun);
        std::uint16_t sum = 0;
        for (qsizetype i = 0; i < run; ++i) {
            const char16_t c = data[i];
            sum += std::uint16_t((c == u'\n') | (c == u'\r') | (c == u' ') | (c == u'\u3000'));
        }
        blanks += sum;
        data += run;
        size -= run;
    }
    return blanks;
}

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
