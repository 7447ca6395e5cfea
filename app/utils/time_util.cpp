/*
 * Converts between epoch milliseconds and calendar values with Qt's date classes and keeps no
 * state of its own. Formatting goes through one function that renders an instant in local time.
 * Parsing runs the other way: a regular expression splits the text, the parts are checked, and the
 * zone, if there is one, fixes the instant. The month and week lists step through calendar dates
 * and turn each into its local midnight.
 */
#include "utils/time_util.h"

#include "core/clock.h"
#include "utils/format_error.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace {

QDateTime localMidnight(const QDate &date)
{
    // Counted in calendar days, not in 24-hour steps: a day around a daylight-saving
    // change is 23 or 25 hours long.
    return QDateTime(date, QTime(0, 0));
}

} // namespace

qint64 TimeUtil::currentMilliseconds()
{
    return core::Clock::instance().nowMs();
}

QString TimeUtil::format(qint64 milliseconds, const QString &pattern)
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds).toString(pattern);
}

QString TimeUtil::currentFormattedTime(const QString &pattern)
{
    return format(currentMilliseconds(), pattern);
}

QString TimeUtil::dateTimeStr(qint64 milliseconds)
{
    return format(milliseconds, QStringLiteral("yyyy-MM-dd HH:mm"));
}

qint64 TimeUtil::getFormattedTimeMilliseconds(const QString &text)
{
    // Date, then optionally a time after "T" or a space, then optionally a zone; the
    // parts in the extended (2024-05-01, 08:30:00) or basic (20240501, 083000) form.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d))"
        R"((?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d{1,9}))?)?)?)?)"
        R"(\s*(Z|z|[+-]\d\d(?::?\d\d)?)?$)"));
    // Trimming comes first because the pattern is anchored at both ends and allows no white space
    // before the year.
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        throw FormatError(QStringLiteral("无法识别的日期时间: ") + text, text);

    const int year = match.captured(1).toInt();
    const QDate date(year, match.captured(2).toInt(), match.captured(3).toInt());
    const int hour = match.captured(4).isEmpty() ? 0 : match.captured(4).toInt();
    const int minute = match.captured(5).isEmpty() ? 0 : match.captured(5).toInt();
    const int second = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
    const QString fraction = match.captured(7);
    // The fraction is padded with zeros and cut to three digits, so it keeps its scale: "5" gives
    // 500, "25" gives 250, and "1239" gives 123, cut rather than rounded.
    const int millisecond = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("00")).left(3).toInt();
    const QTime time(hour, minute, second, millisecond);
    // The pattern checks only how many digits there are, so month 13 or hour 24 gets this far and
    // is turned down here.
    if (!date.isValid() || !time.isValid())
        throw FormatError(QStringLiteral("无法识别的日期时间: ") + text, text);

    const QString zone = match.captured(8);
    QDateTime dateTime;
    if (zone.isEmpty()) {
        dateTime = QDateTime(date, time);
    } else if (zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0) {
        dateTime = QDateTime(date, time, QTimeZone::utc());
    } else {
        // For "-05:30" the sign is -1 and the digits are 0530, so the offset is -(5 * 3600 + 30 *
        // 60) = -19800 seconds. "+08" has no minutes and gives 28800.
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        const int offsetHours = digits.left(2).toInt();
        const int offsetMinutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (offsetHours > 23 || offsetMinutes > 59)
            throw FormatError(QStringLiteral("无法识别的日期时间: ") + text, text);
        dateTime = QDateTime(date, time, QTimeZone(sign * (offsetHours * 3600 + offsetMinutes * 60)));
    }
    if (!dateTime.isValid())
        throw FormatError(QStringLiteral("无法识别的日期时间: ") + text, text);
    return dateTime.toMSecsSinceEpoch();
}

bool TimeUtil::isSameDay(const QDateTime &a, const QDateTime &b)
{
    if (!a.isValid() || !b.isValid()) return false;
    return a.date() == b.date();
}

QList<QDateTime> TimeUtil::daysInMonth(const QDate &date)
{
    QList<QDateTime> days;
    if (!date.isValid()) return days;
    const QDate first(date.year(), date.month(), 1);
    days.reserve(first.daysInMonth());
    for (int i = 0; i < first.daysInMonth(); ++i) days.append(localMidnight(first.addDays(i)));
    return days;
}

QList<QDateTime> TimeUtil::daysInWeek(const QDate &date)
{
    QList<QDateTime> days;
    if (!date.isValid()) return days;
    // 2024-05-01 is a Wednesday, day 3, so 1 - 3 = -2 days leads back to Monday 2024-04-29; the
    // week may start in the month before.
    const QDate monday = date.addDays(1 - date.dayOfWeek()); // Qt: Monday is 1
    days.reserve(7);
    for (int i = 0; i < 7; ++i) days.append(localMidnight(monday.addDays(i)));
    return days;
}

QString TimeUtil::secondsToFormattedString(qint64 seconds)
{
    // Hours are not folded into days: 90000 seconds give "25:00:00".
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 rest = seconds % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(rest, 2, 10, QLatin1Char('0'));
}
