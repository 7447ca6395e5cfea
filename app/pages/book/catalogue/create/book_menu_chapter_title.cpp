/*
 * Works out a proposed title by adding one to the number in an earlier title. next() picks the
 * reference title and nextAfter() tries the 第…章 form first, then a leading run of digits, and
 * otherwise gives kUntitled. Arabic digits are incremented as text, so their length has no limit,
 * while Chinese numerals go through a double.
 */
#include "pages/book/catalogue/create/book_menu_chapter_title.h"

#include "utils/chinese_number.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace book_menu_chapter_title {

namespace {

bool chapterTitleAllDigits(QStringView text)
{
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// n + 1 in Chinese numerals, or nothing when n + 1 leaves the range the writer can
// spell exactly (a 64-bit integer, or a fraction of the same magnitude).
std::optional<QString> chapterTitleChineseSuccessor(double n)
{
    const double next = n + 1;
    // 2^63: the first double beyond qint64.
    constexpr double kLimit = 9223372036854775808.0;
    // This check has to come before the cast to qint64, which is undefined for a double out of
    // range; NaN and infinity are refused here too.
    if (!std::isfinite(next) || next >= kLimit || next <= -kLimit) return std::nullopt;
    if (std::floor(next) == next) return ChineseNumberParser::toSimplifiedChineseNumber(qint64(next));
    return ChineseNumberParser::toSimplifiedChineseNumber(next);
}

} // namespace

QString incrementDigits(const QString &digits)
{
    QString out = digits;
    int i = int(out.size()) - 1;
    // Carries from the right: 199 stops at its first digit and becomes 200, while 99 turns into
    // 00, leaves i at -1 and gets a 1 put in front.
    for (; i >= 0; --i) {
        if (out[i] == u'9') {
            out[i] = u'0';
        } else {
            out[i] = QChar(out[i].unicode() + 1);
            break;
        }
    }
    if (i < 0) out.prepend(u'1');
    qsizetype zeros = 0;
    while (zeros < out.size() - 1 && out[zeros] == u'0') ++zeros;
    return out.mid(zeros);
}

QString nextAfter(const QString &title)
{
    static const QRegularExpression numbered(QStringLiteral("第.{1,10}章"));
    if (numbered.match(title).hasMatch()) {
        const qsizetype a = title.indexOf(u'第');
        const qsizetype b = title.indexOf(u'章');
        // The first 第 and the first 章 need not be the pair that matched: in 章第3章 the first 章
        // stands before 第, so there is no number to take between them.
        if (a < 0 || b < 0 || a + 1 >= b) return kUntitled;
        const QString between = title.mid(a + 1, b - a - 1);
        if (chapterTitleAllDigits(between)) return u'第' + incrementDigits(between) + u'章';
        if (const std::optional<double> n = ChineseNumber::tryParse(between)) {
            if (const std::optional<QString> written = chapterTitleChineseSuccessor(*n))
                return u'第' + *written + u'章';
        }
        return kUntitled;
    }
    qsizetype digits = 0;
    while (digits < title.size() && title[digits] >= u'0' && title[digits] <= u'9') ++digits;
    if (digits > 0) return incrementDigits(title.left(digits));
    return kUntitled;
}

QString next(const QList<ChapterEntityPtr> &chapters)
{
    if (chapters.isEmpty()) return QStringLiteral("第1章");
    QString reference;
    // Walks back from the end, relying on the ascending order. If no chapter has a sort above 0
    // the reference stays empty and the result is kUntitled, unlike the 第1章 of an empty list.
    for (auto it = chapters.crbegin(); it != chapters.crend(); ++it) {
        if (*it && (*it)->sort > 0) {
            reference = (*it)->title.isSet() ? (*it)->title.value() : QString();
            break;
        }
    }
    return nextAfter(reference);
}

} // namespace book_menu_chapter_title
