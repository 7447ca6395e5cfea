#pragma once

// Chinese numerals: reading the number in a title such as 第九章, and writing a
// number again in simplified Chinese (the catalogue proposes the next chapter's
// title this way).

#include <QString>

#include <optional>

class ChineseNumber {
public:
    // The number written in `text`, or nothing. A plain decimal number ("12",
    // "2.5") reads as itself; otherwise the Chinese digits and units are read and
    // every other character is skipped (一万二千三百四十五, 廿三, 两千, 12万,
    // 三亿五千万). A text without any Chinese numeral reads as nothing.
    static std::optional<double> tryParse(const QString &text);
    // The same, for integers only: nothing for a decimal fraction or a value beyond
    // 64 bits.
    static std::optional<qint64> tryParseInteger(const QString &text);

    static bool isNumeralCharacter(QChar c);
};

// Writing numbers in simplified Chinese numerals.
class ChineseNumberParser {
public:
    // 1 一, 10 一十, 101 一百零一, 1010 一千零一十, 100000 一十万, 100000000 一亿,
    // 1000100000000 一万零一亿. Zero writes the empty text; a negative number is
    // written after 负. Everything written reads back through ChineseNumber::tryParse.
    static QString toSimplifiedChineseNumber(qint64 number);
    // The integer part as above, then 点 and one digit character per decimal digit
    // (2.5 二点五).
    static QString toSimplifiedChineseNumber(double number);
    // A non-negative integer given as its decimal digits, of any length.
    static QString fromDigits(const QString &digits);
};
