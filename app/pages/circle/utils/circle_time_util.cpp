#include "pages/circle/utils/circle_time_util.h"

#include "core/clock.h"
#include "pages/book/history/history_format.h"
#include "utils/date_time_text.h"
#include "utils/time_util.h"

std::optional<QDateTime> CircleTimeUtil::_parse(const std::optional<QString> &text)
{
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return DateTimeText::parse(trimmed);
}

bool CircleTimeUtil::_isSameDay(const QDateTime &a, const QDateTime &b)
{
    return TimeUtil::isSameDay(a, b);
}

QString CircleTimeUtil::format(const std::optional<QString> &text)
{
    std::optional<QDateTime> parsed = _parse(text);
    if (!parsed) return text.value_or(QString());
    // A text with a zone names an instant: its day and clock are read where the reader
    // is, as every zone-less text the service sends already is. (Read in its own zone,
    // a post six hours old at UTC+8 would say "昨天 20:00".)
    const QDateTime t = parsed->timeSpec() == Qt::LocalTime ? *parsed : parsed->toLocalTime();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(core::Clock::instance().nowMs());
    const qint64 seconds = (now.toMSecsSinceEpoch() - t.toMSecsSinceEpoch()) / 1000;
    if (seconds < 60) return QStringLiteral("刚刚");
    const qint64 minutes = seconds / 60;
    if (minutes < 60) return QString::number(minutes) + QStringLiteral("分钟前");
    const qint64 hours = minutes / 60;
    if (hours < 24 && _isSameDay(now, t)) return QString::number(hours) + QStringLiteral("小时前");
    if (_isSameDay(now.addSecs(-86400), t))
        return QStringLiteral("昨天 ") + HistoryFormat::two(t.time().hour()) + QLatin1Char(':')
               + HistoryFormat::two(t.time().minute());
    const qint64 days = hours / 24;
    if (days >= 1 && days <= 6) return QString::number(days) + QStringLiteral("天前");
    const QDate date = t.date();
    const QString monthDay = HistoryFormat::two(date.month()) + QLatin1Char('-') + HistoryFormat::two(date.day());
    if (date.year() == now.date().year()) return monthDay;
    return QString::number(date.year()) + QLatin1Char('-') + monthDay;
}
