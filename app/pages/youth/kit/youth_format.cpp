/*
 * Turns raw values (opening hours as JSON, date-times, status codes, point costs, HTML) into
 * display text and tag tones. The functions share only constant tables and helpers, so they can be
 * called in any order. Opening hours are parsed, filtered, sorted and then folded into spans of
 * days. HTML goes through passes whose order matters: line-breaking tags become line feeds, the
 * other tags are dropped, entities are decoded and blank lines are folded. Input that can't be
 * used yields a fallback text, an empty string or a neutral tone rather than an error.
 */
#include "pages/youth/kit/youth_format.h"

#include <vector>

#include "core/json/json.h"

#include <QList>
#include <QStringList>

#include <algorithm>

namespace {

// One accepted entry, with `dayOfWeek` from 1 to 7. `hours` is already the display text, so
// neighboring days can be compared and merged by it.
struct YouthBusinessDay {
    int dayOfWeek = 0;
    QString label;
    QString hours;
};

const QStringList &youthDayLabels()
{
    static const QStringList labels = {QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"),
                                       QStringLiteral("周四"), QStringLiteral("周五"), QStringLiteral("周六"),
                                       QStringLiteral("周日")};
    return labels;
}

// Numbers are dumped to text, so a day given as 3 or as "3" reads the same. Null gives an empty
// string, which fails the later number and time checks.
QString youthJsonText(const core::Json &value)
{
    if (value.is_null()) return {};
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// A missing key comes back as null, so callers treat absent and null fields alike.
core::Json youthJsonField(const core::Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? core::Json() : *it;
}

} // namespace

// Blank input and unusable input get different texts: the first points to the venue's notice, the
// second asks the user to contact the venue.
QString youthBusinessHoursText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("营业时间以场所公告为准");
    const QString unknown = QStringLiteral("营业时间请联系场所确认");
    // The last argument turns parse exceptions off; malformed text gives a discarded value
    // instead, tested next.
    const core::Json decoded = core::Json::parse(trimmed.toStdString(), nullptr, false);
    if (decoded.is_discarded() || !decoded.is_array()) return unknown;

    QList<YouthBusinessDay> days;
    for (const core::Json &entry : decoded) {
        if (!entry.is_object()) continue;
        bool ok = false;
        const int dayOfWeek = youthJsonText(youthJsonField(entry, "dayOfWeek")).toInt(&ok);
        // The range check also guards the label lookup below, which uses `dayOfWeek - 1` as its
        // index.
        if (!ok || dayOfWeek < 1 || dayOfWeek > 7) continue;
        const core::Json enabled = youthJsonField(entry, "enabled");
        // Only a JSON boolean true opens the day; a missing field, 1 or "true" counts as closed.
        const bool open = enabled.is_boolean() && enabled.get<bool>();
        const QString start = youthJsonText(youthJsonField(entry, "startTime")).trimmed();
        const QString end = youthJsonText(youthJsonField(entry, "endTime")).trimmed();
        const QString hours = open && !start.isEmpty() && !end.isEmpty() ? start + QChar(0x2013) + end
                                                                          : QStringLiteral("不开放");
        days.append(YouthBusinessDay{dayOfWeek, youthDayLabels().at(dayOfWeek - 1), hours});
    }
    // Folding compares neighbors, so the days must be in order. A stable sort keeps entries for
    // the same day in their input order.
    std::stable_sort(days.begin(), days.end(),
                     [](const YouthBusinessDay &a, const YouthBusinessDay &b) { return a.dayOfWeek < b.dayOfWeek; });
    if (days.isEmpty()) return unknown;

    QStringList lines;
    int first = 0;
    // The loop runs one step past the last day so that the final span is written too; the size
    // test comes first and keeps `days[i]` in range. With days 1 to 5 at equal hours and 6 and 7
    // closed, i = 5 ends the span 0..4 and i = 7 ends 5..6, giving two lines. A repeated day is
    // not its neighbor plus one and starts its own line.
    for (int i = 1; i <= days.size(); ++i) {
        const bool joins = i < days.size() && days[i].dayOfWeek == days[i - 1].dayOfWeek + 1
                           && days[i].hours == days[i - 1].hours;
        if (joins) continue;
        const YouthBusinessDay &a = days[first];
        const YouthBusinessDay &b = days[i - 1];
        const QString span = first == i - 1 ? a.label : a.label + QStringLiteral("至") + b.label;
        lines.append(span + QLatin1Char(' ') + a.hours);
        first = i;
    }
    return lines.join(QLatin1Char('\n'));
}

// An absent and an invalid time both give an empty string, which youthDateRangeText takes as an
// open end.
QString youthDateTimeText(const std::optional<QDateTime> &dateTime)
{
    if (!dateTime || !dateTime->isValid()) return {};
    return dateTime->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString youthDateRangeText(const std::optional<QDateTime> &start, const std::optional<QDateTime> &end)
{
    const QString from = youthDateTimeText(start);
    const QString to = youthDateTimeText(end);
    if (from.isEmpty() && to.isEmpty()) return QStringLiteral("时间以现场安排为准");
    if (from.isEmpty()) return QStringLiteral("截至 ") + to;
    if (to.isEmpty()) return from + QStringLiteral(" 起");
    return from + QStringLiteral(" 至 ") + to;
}

// For a known code the fixed wording wins over `statusText`; the passed text is used only when the
// code isn't in the table.
QString youthRightStatusText(const QString &status, const QString &statusText)
{
    static const QList<QPair<QString, QString>> known = {
        {QStringLiteral("unused"), QStringLiteral("待使用")},   {QStringLiteral("pending"), QStringLiteral("审核中")},
        {QStringLiteral("used"), QStringLiteral("已使用")},     {QStringLiteral("rejected"), QStringLiteral("未通过")},
        {QStringLiteral("expired"), QStringLiteral("已过期")},  {QStringLiteral("voided"), QStringLiteral("已失效")},
        {QStringLiteral("cancelled"), QStringLiteral("已终止")},
    };
    for (const auto &[code, text] : known)
        if (code == status) return text;
    return statusText;
}

// No value means the cost isn't in points at all, while points without an amount read as 0.
std::optional<QString> youthPointsCostText(const QString &acquisitionType, const std::optional<qint64> &pointsValue)
{
    if (acquisitionType != QLatin1String("points")) return std::nullopt;
    return QStringLiteral("%1 积分").arg(pointsValue.value_or(0));
}

YouthTagTone youthAvailabilityTone(const QString &status)
{
    if (status == QLatin1String("available") || status == QLatin1String("open")) return YouthTagTone::positive;
    if (status == QLatin1String("not_started") || status == QLatin1String("suspended")
        || status == QLatin1String("paused"))
        return YouthTagTone::warning;
    return YouthTagTone::neutral;
}

YouthTagTone youthRightStatusTone(const QString &status)
{
    if (status == QLatin1String("unused")) return YouthTagTone::positive;
    if (status == QLatin1String("pending")) return YouthTagTone::warning;
    if (status == QLatin1String("rejected") || status == QLatin1String("cancelled")) return YouthTagTone::danger;
    return YouthTagTone::neutral;
}

namespace {

bool youthFormatSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f' || u == '\v';
}

// `lower` must be lower case. Or-ing 0x20 folds ASCII case, so 'B' (0x42) becomes 'b' (0x62).
// Other characters are compared exactly, since the same step would turn 0x0F into '/' (0x2F).
bool youthFormatLetter(QChar c, char lower)
{
    const char16_t u = c.unicode();
    if (lower < 'a' || lower > 'z') return u == char16_t(lower);
    return u < 128 && (u | 0x20) == char16_t(lower);
}

// Replaces "<" + name + \s* + (optional "/" when allowed) + ">" (name without case) by a
// line feed. Written through raw buffers: the plain text of a large description is built
// in a few linear passes.
QString youthTagsToLineFeeds(const QString &text, QLatin1StringView name, bool slashAfter)
{
    const qsizetype n = text.size();
    const QChar *src = text.constData();
    // A match shrinks to one character and everything else is copied, so the output never outgrows
    // the input and `n` is room enough.
    QString out(n, Qt::Uninitialized);
    QChar *dst = out.data();
    QChar *const start = dst;
    const qsizetype nameSize = name.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = src[i];
        // The last name character read is at `i + nameSize`, so this test keeps the whole
        // comparison in range.
        if (c == QLatin1Char('<') && i + nameSize < n) {
            bool match = true;
            for (qsizetype k = 0; k < nameSize && match; ++k)
                match = youthFormatLetter(src[i + 1 + k], name.at(k).toLatin1());
            if (match) {
                qsizetype j = i + 1 + nameSize;
                while (j < n && youthFormatSpace(src[j])) ++j;
                // One slash may follow the spaces, but nothing may come between it and ">": "<br
                // />" matches and "<br / >" doesn't. A tag that fails is copied unchanged.
                if (slashAfter && j < n && src[j] == QLatin1Char('/')) ++j;
                if (j < n && src[j] == QLatin1Char('>')) {
                    *dst++ = QLatin1Char('\n');
                    i = j + 1;
                    continue;
                }
            }
        }
        *dst++ = c;
        ++i;
    }
    out.truncate(dst - start);
    return out;
}

} // namespace

// Breaks must be converted before tags are stripped, or the line structure would be lost.
// "<p>A</p><p>B</p>" becomes "<p>A", "<p>B" with a line feed after each, then A and B on two lines
// once the remaining tags go and the end is trimmed.
QString youthPlainTextFromHtml(const QString &html)
{
    QString text = youthTagsToLineFeeds(html, QLatin1StringView("br"), true);
    text = youthTagsToLineFeeds(text, QLatin1StringView("/p"), false);
    // Tags: "<" then at least one character up to the next ">".
    const qsizetype n = text.size();
    const QChar *src = text.constData();
    // Entry i holds the position of the first ">" at or after i, or `n` if there is none. Filled
    // from the end, it makes each lookup below constant, so text with many unclosed "<" doesn't
    // trigger a new search for each.
    std::vector<qsizetype> nextGt(size_t(n) + 1, n);
    for (qsizetype i = n - 1; i >= 0; --i) nextGt[size_t(i)] = src[i] == QLatin1Char('>') ? i : nextGt[size_t(i) + 1];
    QString stripped(n, Qt::Uninitialized);
    QChar *out = stripped.data();
    QChar *const strippedStart = out;
    for (qsizetype i = 0; i < n;) {
        if (src[i] == QLatin1Char('<') && i + 1 < n) {
            const qsizetype gt = nextGt[size_t(i) + 1];
            // An unclosed "<" and an empty "<>" are not tags and stay in the text.
            if (gt < n && gt > i + 1) {
                i = gt + 1;
                continue;
            }
        }
        *out++ = src[i];
        ++i;
    }
    stripped.truncate(out - strippedStart);
    // Entities are decoded after stripping, so an escaped "&lt;b&gt;" survives as the visible text
    // "<b>" instead of being removed as a tag.
    stripped.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    stripped.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    stripped.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    stripped.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    // Runs of three or more line feeds become two.
    const qsizetype m = stripped.size();
    const QChar *from = stripped.constData();
    QString folded(m, Qt::Uninitialized);
    QChar *to = folded.data();
    QChar *const foldedStart = to;
    qsizetype run = 0;
    for (qsizetype i = 0; i < m; ++i) {
        const QChar c = from[i];
        if (c == QLatin1Char('\n')) {
            // Four line feeds in a row leave two. A space between them resets the count, so lines
            // holding only spaces aren't folded.
            if (++run <= 2) *to++ = c;
            continue;
        }
        run = 0;
        *to++ = c;
    }
    folded.truncate(to - foldedStart);
    return folded.trimmed();
}

// Empty parts are dropped before joining, so "A", "" and "B" give "A B" with a single space. A
// part of only spaces isn't empty and stays.
QString youthSpacedParts(const QStringList &parts)
{
    QStringList kept;
    for (const QString &part : parts)
        if (!part.isEmpty()) kept.append(part);
    return kept.join(QLatin1Char(' '));
}
