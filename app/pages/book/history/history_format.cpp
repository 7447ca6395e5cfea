/*
 * Turns times, speeds, capacities and sizes into the strings the history dialogs show. All times
 * go through one local-time conversion, so clock(), day() and sameDay() agree about where a day
 * ends.
 */
#include "pages/book/history/history_format.h"

#include "utils/text_scale.h"

#include "core/clock.h"
#include "core/singletons.h"

#include <QDateTime>
#include <QLocale>

namespace {

QDateTime historyLocalTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

} // namespace

QString HistoryFormat::two(qint64 n)
{
    // Pads but never cuts: 5 gives "05" and 123 stays "123".
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

QString HistoryFormat::clock(qint64 ms)
{
    const QTime time = historyLocalTime(ms).time();
    return two(time.hour()) + QLatin1Char(':') + two(time.minute()) + QLatin1Char(':') + two(time.second());
}

QString HistoryFormat::day(qint64 ms)
{
    const QDate date = historyLocalTime(ms).date();
    return QString::number(date.year()) + QStringLiteral("年") + QString::number(date.month()) + QStringLiteral("月")
           + QString::number(date.day()) + QStringLiteral("日");
}

bool HistoryFormat::sameDay(qint64 a, qint64 b)
{
    // Compares calendar dates, not a 24-hour distance: 23:59 and 00:01 two minutes later are
    // different days.
    return historyLocalTime(a).date() == historyLocalTime(b).date();
}

QString HistoryFormat::version(qint64 ms)
{
    const QDate date = historyLocalTime(ms).date();
    // The current year is taken in local time too, so near New Year both sides of the comparison
    // use the same calendar.
    const int currentYear = historyLocalTime(core::Clock::instance().nowMs()).date().year();
    QString out;
    if (date.year() != currentYear) out += QString::number(date.year()) + QStringLiteral("年");
    out += QString::number(date.month()) + QStringLiteral("月") + QString::number(date.day()) + QStringLiteral("日 ");
    return out + clock(ms);
}

QString HistoryFormat::speed(double x)
{
    QString text = QString::number(x, 'f', QLocale::FloatingPointShortest);
    if (text.endsWith(QStringLiteral(".0"))) text.chop(2);
    return text + QStringLiteral("×");
}

QString HistoryFormat::capacity(qint64 mib)
{
    if (mib == 1024) return QStringLiteral("1 GB");
    return QString::number(mib) + QStringLiteral(" MB");
}

QString HistoryFormat::size(qint64 bytes)
{
    constexpr qint64 kMiB = 1024 * 1024;
    // One MiB is the first size shown in MB: 1048576 gives "1.0 MB" and 1572864 gives "1.5 MB".
    if (bytes < kMiB) return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 1) + QStringLiteral(" MB");
}

double HistoryTextScale::factor()
{
    return TextScale::factor();
}

void HistoryTextScale::setFactor(double factor)
{
    TextScale::setFactor(factor);
}
