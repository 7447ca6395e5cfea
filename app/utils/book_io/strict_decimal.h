#pragma once

// Whole numbers written in decimal as the archive format reads them: ASCII digits only,
// nothing around them (no spaces, no "0x", no fractions), within 64 bits.

#include <QStringView>

#include <limits>
#include <optional>

enum class DecimalSign { refused, allowed };

// The value, or none when the text is not such a number or does not fit.
inline std::optional<qint64> parseStrictDecimal(QStringView text, DecimalSign sign = DecimalSign::allowed)
{
    qsizetype i = 0;
    bool negative = false;
    if (sign == DecimalSign::allowed && !text.isEmpty() && (text[0] == u'-' || text[0] == u'+')) {
        negative = text[0] == u'-';
        i = 1;
    }
    if (i == text.size()) return std::nullopt;
    // Accumulated as a negative number, whose range is one larger.
    qint64 value = 0;
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c - u'0';
        if (value < (kMin + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    if (value == kMin) return std::nullopt;
    return -value;
}
