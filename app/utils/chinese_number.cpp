/*
 * Converts between numbers and Chinese numerals in both directions. Reading tries a plain ASCII
 * decimal first, then splits the text at its last 亿, then at its last 万, recursing on the part in
 * front as a multiplier; what is left is summed as digit and unit pairs. Writing works on decimal
 * digit strings, cut from the right into blocks of eight and four, so its length is not bound by
 * an integer type. The two public parse functions share one parser and differ in how they narrow
 * its result.
 */
#include "utils/chinese_number.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Worked in long double: its 64-bit mantissa holds every 64-bit integer exactly.
using Value = long double;

// Returns -1 for a character that is no digit, because 0 is a real digit here.
int digitValue(QChar c)
{
    switch (c.unicode()) {
    case u'零': case u'〇': return 0;
    case u'壹': case u'一': return 1;
    case u'貳': case u'贰': case u'二': case u'两': case u'兩': case u'倆': case u'俩': return 2;
    case u'叁': case u'三': case u'仨': return 3;
    case u'肆': case u'四': return 4;
    case u'伍': case u'五': return 5;
    case u'陸': case u'陆': case u'六': return 6;
    case u'柒': case u'七': return 7;
    case u'捌': case u'八': return 8;
    case u'玖': case u'九': return 9;
    default: return -1;
    }
}

// Returns 0 for a character that is no unit. 廿, 卅 and 卌 count as units, so without a digit in
// front they stand for themselves: 廿三 is 20 × 1 + 3 × 1 = 23.
Value unitValue(QChar c)
{
    switch (c.unicode()) {
    case u'拾': case u'十': return 10;
    case u'廿': return 20;
    case u'卅': return 30;
    case u'卌': return 40;
    case u'佰': case u'百': return 100;
    case u'仟': case u'千': return 1000;
    case u'萬': case u'万': return 10000;
    case u'億': case u'亿': return 100000000;
    default: return 0;
    }
}

bool isWan(QChar c) { return c == u'万' || c == u'萬'; }
bool isYi(QChar c) { return c == u'亿' || c == u'億'; }

std::optional<Value> plainDecimal(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?\d+(\.\d+)?$)"));
    // \d also matches other scripts' digits; only ASCII ones make a plain number.
    for (QChar c : text) {
        if (c.unicode() > 0x7F) return std::nullopt;
    }
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    if (!text.contains(QLatin1Char('.'))) {
        // Integers go through the 64-bit conversion because a double would round them above 2^53.
        // One too large for it falls through to the double below and is read approximately.
        const qint64 integer = text.toLongLong(&ok);
        if (ok) return Value(integer);
    }
    const double real = text.toDouble(&ok);
    if (!ok) return std::nullopt;
    return Value(real);
}

// ASCII digits do not count here, so 第12章 has no numeral and reads as nothing, while 12万 passes
// because of its 万.
bool hasNumeral(const QString &text)
{
    for (QChar c : text) {
        if (ChineseNumber::isNumeralCharacter(c)) return true;
    }
    return false;
}

// Reads digits and units: a digit extends the open number (一二三 is 123), a unit
// closes it as (value, unit) or stands alone as (unit, 1); other characters are
// skipped. The multiplier scales the first closed pair.
Value readPairs(QStringView text, std::optional<Value> multiplier)
{
    std::vector<std::pair<Value, Value>> pairs;
    bool isOpen = false;
    Value open = 0;
    for (QChar c : text) {
        int digit = digitValue(c);
        if (digit < 0 && c >= u'0' && c <= u'9') digit = c.unicode() - u'0';
        if (digit >= 0) {
            // A zero opens a number like any other digit and then adds nothing: in 一百零一 the 零
            // opens 0, the 一 makes it 0 × 10 + 1, and the sum is 1 × 100 + 1 × 1 = 101.
            open = isOpen ? open * 10 + digit : Value(digit);
            isOpen = true;
            continue;
        }
        const Value unit = unitValue(c);
        if (unit > 0) {
            if (isOpen) {
                pairs.emplace_back(open, unit);
                isOpen = false;
            } else {
                pairs.emplace_back(unit, 1);
            }
        }
    }
    if (isOpen) pairs.emplace_back(open, 1);
    // The caller passes a multiplier with a text that begins at 万, so the first pair is (10000, 1)
    // and only it is scaled. For 一万二千三百四十五 that gives 10000 + 2000 + 300 + 40 + 5 = 12345.
    if (multiplier && !pairs.empty()) pairs.front().first *= *multiplier;
    Value sum = 0;
    for (const auto &[value, unit] : pairs) sum += value * unit;
    return sum;
}

std::optional<Value> parse(const QString &text, bool requireNumeral)
{
    if (text.isEmpty()) return std::nullopt;
    if (auto plain = plainDecimal(text)) return plain;
    if (requireNumeral && !hasNumeral(text)) return std::nullopt;

    // 亿 first: what follows the last 亿 is a number of its own, which may hold its
    // own 万 (三亿五千万 is 3 × 10^8 + 5000 × 10^4).
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (!isYi(text[i])) continue;
        const QString before = text.left(i);
        const QString after = text.mid(i + 1);
        // The part in front must hold a numeral or be a plain decimal, otherwise the whole text
        // reads as nothing; with no part in front, 亿 alone is 10^8. Splitting at the last 亿 lets
        // the front hold another: 一亿亿 is (1 × 10^8) × 10^8.
        const std::optional<Value> multiplier = before.isEmpty() ? Value(1) : parse(before, true);
        if (!multiplier) return std::nullopt;
        // No numeral is demanded after 亿, so trailing words add 0 instead of spoiling the result:
        // 三亿人 is 3 × 10^8.
        const std::optional<Value> rest = after.isEmpty() ? Value(0) : parse(after, false);
        if (!rest) return std::nullopt;
        return *multiplier * 100000000 + *rest;
    }

    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (!isWan(text[i])) continue;
        const QString before = text.left(i);
        const std::optional<Value> multiplier = before.isEmpty() ? Value(1) : parse(before, true);
        if (!multiplier) return std::nullopt;
        // The slice keeps the 万 itself, which becomes the pair to be scaled: 2.5万 is 10000 × 2.5 =
        // 25000.
        return readPairs(QStringView(text).sliced(i), multiplier);
    }
    return readPairs(text, std::nullopt);
}

const QChar kDigits[] = {u'零', u'一', u'二', u'三', u'四', u'五', u'六', u'七', u'八', u'九'};
const QChar kInGroupUnits[] = {QChar(), u'十', u'百', u'千'};

QStringView stripZeros(QStringView digits)
{
    qsizetype first = 0;
    while (first < digits.size() && digits[first] == u'0') ++first;
    return digits.sliced(first);
}

// Up to four digits, no leading zero: 1010 一千零一十, 101 一百零一, 10 一十.
QString writeGroup(QStringView digits)
{
    QString out;
    bool zeroPending = false;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const int digit = digits[i].unicode() - u'0';
        const qsizetype position = digits.size() - 1 - i;
        // A run of zeros leaves one pending mark, written only when a nonzero digit follows. So
        // 1001 becomes 一千零一 with a single 零, and the last zero of 1010 is not written.
        if (digit == 0) {
            zeroPending = true;
            continue;
        }
        if (zeroPending) out += kDigits[0];
        zeroPending = false;
        out += kDigits[digit];
        if (position > 0) out += kInGroupUnits[position];
    }
    return out;
}

// Digits without leading zeros, at least one. Above 10^8 the part before 亿 is
// written as a number of its own (一万亿 is 10^12, 一亿亿 10^16), so 万 is never
// dropped and every text reads back to its value.
QString writeDigits(QStringView digits)
{
    if (digits.size() > 8) {
        // The recursion on the front handles any length: 1000100000000 splits into 10001 and eight
        // zeros, giving 一万零一 and 亿 with nothing after it.
        QString out = writeDigits(digits.first(digits.size() - 8)) + u'亿';
        const QStringView low = stripZeros(digits.last(8));
        if (!low.isEmpty()) {
            // A low part that lost leading zeros gets one 零 in their place: 100050000 has the low
            // part 50000 and becomes 一亿零五万. The block of four below follows the same rule.
            if (low.size() < 8) out += kDigits[0];
            out += writeDigits(low);
        }
        return out;
    }
    if (digits.size() > 4) {
        QString out = writeGroup(digits.first(digits.size() - 4)) + u'万';
        const QStringView low = stripZeros(digits.last(4));
        if (!low.isEmpty()) {
            if (low.size() < 4) out += kDigits[0];
            out += writeGroup(low);
        }
        return out;
    }
    return writeGroup(digits);
}

} // namespace

bool ChineseNumber::isNumeralCharacter(QChar c)
{
    return digitValue(c) >= 0 || unitValue(c) > 0;
}

std::optional<double> ChineseNumber::tryParse(const QString &text)
{
    const std::optional<Value> value = parse(text, true);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return double(*value);
}

std::optional<qint64> ChineseNumber::tryParseInteger(const QString &text)
{
    const std::optional<Value> value = parse(text, true);
    if (!value || !std::isfinite(*value) || std::floor(*value) != *value) return std::nullopt;
    // The upper bound is written as minus the minimum, 2^63, which is a power of two and so exact
    // in floating point. The comparison excludes it, since the largest qint64 is 2^63 - 1.
    if (*value < Value(std::numeric_limits<qint64>::min()) || *value >= -Value(std::numeric_limits<qint64>::min()))
        return std::nullopt;
    return qint64(*value);
}

QString ChineseNumberParser::fromDigits(const QString &digits)
{
    // A sign, a point or any other non-digit gives the empty text, as do an empty string and one
    // made of zeros.
    for (QChar c : digits) {
        if (c < u'0' || c > u'9') return QString();
    }
    const QStringView significant = stripZeros(digits);
    return significant.isEmpty() ? QString() : writeDigits(significant);
}

QString ChineseNumberParser::toSimplifiedChineseNumber(qint64 number)
{
    if (number < 0) {
        // Through the unsigned type, so the most negative value has a magnitude too.
        const quint64 magnitude = 0 - quint64(number);
        return u'负' + fromDigits(QString::number(magnitude));
    }
    return fromDigits(QString::number(number));
}

QString ChineseNumberParser::toSimplifiedChineseNumber(double number)
{
    if (!std::isfinite(number)) return QString();
    if (number < 0) return u'负' + toSimplifiedChineseNumber(-number);
    // The 'f' format avoids an exponent, and the shortest precision gives the fewest digits that
    // still identify the double, so 0.1 does not grow a long tail.
    const QString text = QString::number(number, 'f', QLocale::FloatingPointShortest);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point < 0) return fromDigits(text);
    // A zero integer part writes nothing before 点, so 0.5 becomes 点五. The decimals keep their
    // zeros: 1.05 is 一点零五.
    QString out = fromDigits(text.left(point)) + u'点';
    for (QChar c : QStringView(text).sliced(point + 1)) out += kDigits[c.unicode() - u'0'];
    return out;
}
