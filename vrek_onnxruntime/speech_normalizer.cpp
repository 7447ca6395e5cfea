/*
 * Turns digits and Chinese punctuation into readable text through a chain of replacements, each
 * working on what the earlier ones left. normalize first folds full-width digits to ASCII, then
 * runs the specific patterns before the general number pattern, because a date or telephone number
 * would otherwise be read as plain quantities. integer splits a number into groups of four digits,
 * and readingBelow10000 reads each nonzero group. The punctuation pass comes last and also runs
 * for text without digits.
 */
#include "vrek_onnxruntime/speech_normalizer.h"

#include <QRegularExpression>

#include <functional>

namespace vrek {

namespace {

const QString kDigitChars = QStringLiteral("零一二三四五六七八九");

QString readingBelow10000(qint64 q)
{
    static const struct {
        qint64 place;
        const char16_t *unit;
    } places[] = {{1000, u"千"}, {100, u"百"}, {10, u"十"}, {1, u""}};
    QString out;
    bool zero = false;
    for (const auto &p : places) {
        const qint64 d = q / p.place;
        q %= p.place;
        if (d != 0) {
            if (zero) out += kDigitChars[0];
            out += kDigitChars[int(d)];
            out += QString::fromUtf16(p.unit);
            zero = false;
        } else if (!out.isEmpty() && q > 0) {
            // A gap is noted only if nonzero digits follow, and the next of them writes one 零 for
            // it: 1005 gives 一千零五, while 1200 gives 一千二百. Zero itself gives an empty string.
            zero = true;
        }
    }
    return out;
}

// Every match of `pattern` replaced by what `replace` makes of it, left to right.
QString replaceAll(const QString &text, const QRegularExpression &pattern,
                   const std::function<QString(const QRegularExpressionMatch &)> &replace)
{
    QString out;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    if (!it.hasNext()) return text;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += replace(m);
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// integer reads a number with a leading zero digit by digit, so a month 05 must become 5 to read 五
// and not 零五. The last digit is kept: 00 becomes 0.
QString withoutLeadingZeros(const QString &digits)
{
    qsizetype i = 0;
    while (i < digits.size() - 1 && digits[i] == u'0') ++i;
    return digits.mid(i);
}

} // namespace

QString SpeechNormalizer::digitReading(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= u'0' && c <= u'9') c = kDigitChars[c.unicode() - u'0'];
    return out;
}

QString SpeechNormalizer::integer(const QString &digits)
{
    if (digits.isEmpty()) return QString();
    // Twelve digits keep each group below 10,000, as readingBelow10000 needs. A lone 0 also goes
    // this way and reads 零.
    if (digits.size() > 12 || digits.startsWith(u'0')) return digitReading(digits);
    qint64 v = digits.toLongLong();
    static const struct {
        qint64 size;
        const char16_t *unit;
    } groups[] = {{100000000, u"亿"}, {10000, u"万"}, {1, u""}};
    QString out;
    bool zero = false;
    for (const auto &g : groups) {
        const qint64 q = v / g.size;
        v %= g.size;
        if (q != 0) {
            // A 零 joins the groups when this one lacks its thousands digit or a whole group was
            // skipped: 10005 gives 一万零五 and 100001000 gives 一亿零一千.
            if (!out.isEmpty() && (q < 1000 || zero)) out += kDigitChars[0];
            out += readingBelow10000(q);
            out += QString::fromUtf16(g.unit);
            zero = false;
        } else if (!out.isEmpty()) {
            zero = true;
        }
    }
    // Applies at the very start only: 15 reads 十五, but 115 stays 一百一十五.
    if (out.startsWith(QStringLiteral("一十"))) out.remove(0, 1);
    return out;
}

QString SpeechNormalizer::normalize(const QString &input)
{
    static const QRegularExpression date(QStringLiteral("(?<![0-9])([0-9]{4})[-/]([0-9]{1,2})[-/]([0-9]{1,2})(?![0-9])"));
    static const QRegularExpression year(QStringLiteral("([0-9]{4})年"));
    static const QRegularExpression time(QStringLiteral("(?<![0-9])([0-9]{1,2}):([0-9]{2})(?![0-9])"));
    static const QRegularExpression phone(QStringLiteral("(?<![0-9])1[0-9]{10}(?![0-9])"));
    static const QRegularExpression percent(QStringLiteral("(-?[0-9]+(?:\\.[0-9]+)?)%"));
    static const QRegularExpression minus(QStringLiteral("-[0-9]+(?:\\.[0-9]+)?"));
    static const QRegularExpression number(QStringLiteral("([0-9]+)(?:\\.([0-9]+))?"));

    QString text = input;
    text.replace(u'〇', u'零');
    for (QChar &c : text)
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19) c = QChar(u'0' + (c.unicode() - 0xFF10));

    bool hasDigit = false;
    for (QChar c : text)
        if (c >= u'0' && c <= u'9') {
            hasDigit = true;
            break;
        }
    // Each pattern needs an ASCII digit, so text without one skips all the scans.
    if (hasDigit) {
        // Must run before the minus step, which would take the -05 of 2024-05-06 as a negative
        // number. That date gives 二零二四年五月六日.
        text = replaceAll(text, date, [](const QRegularExpressionMatch &m) {
            return digitReading(m.captured(1)) + u'年' + integer(withoutLeadingZeros(m.captured(2))) + u'月' +
                   integer(withoutLeadingZeros(m.captured(3))) + u'日';
        });
        text = replaceAll(text, year, [](const QRegularExpressionMatch &m) { return digitReading(m.captured(1)) + u'年'; });
        text = replaceAll(text, time, [](const QRegularExpressionMatch &m) {
            // Minutes keep their leading zero: 9:05 gives 九点零五分, and 10:00 gives 十点整.
            const QString minutes = m.captured(2);
            return integer(m.captured(1)) + u'点' +
                   (minutes == QStringLiteral("00") ? QStringLiteral("整") : integer(minutes) + u'分');
        });
        // Eleven digits are within the limit of integer, so the number step would read them with
        // units.
        text = replaceAll(text, phone, [](const QRegularExpressionMatch &m) { return digitReading(m.captured(0)); });
        // The sign stays in the capture for the next steps: -5% becomes 百分之-5, then 百分之负5, then
        // 百分之负五.
        text = replaceAll(text, percent,
                          [](const QRegularExpressionMatch &m) { return QStringLiteral("百分之") + m.captured(1); });
        text = replaceAll(text, minus, [](const QRegularExpressionMatch &m) { return u'负' + m.captured(0).mid(1); });
        text = replaceAll(text, number, [](const QRegularExpressionMatch &m) {
            QString out = integer(m.captured(1));
            if (m.hasCaptured(2) && !m.captured(2).isEmpty()) out += u'点' + digitReading(m.captured(2));
            return out;
        });
    }

    static const struct {
        char16_t from;
        char16_t to;
    } punctuation[] = {
        {u'，', u','}, {u'。', u'.'}, {u'！', u'!'}, {u'？', u'?'}, {u'；', u';'}, {u'：', u':'}, {u'、', u','},
        {u'…', u'.'},  {u'—', u','},  {u'“', u' '},  {u'”', u' '},  {u'‘', u' '},  {u'’', u' '},  {u'（', u' '},
        {u'）', u' '}, {u'《', u' '}, {u'》', u' '}, {u'【', u' '}, {u'】', u' '}, {u'「', u' '}, {u'」', u' '},
    };
    // Replaces one character by one, so the length stays the same; each … gives a single dot.
    for (QChar &c : text)
        for (const auto &p : punctuation)
            if (c.unicode() == p.from) {
                c = QChar(p.to);
                break;
            }
    return text;
}

} // namespace vrek
