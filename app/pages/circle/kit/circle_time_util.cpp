#include "pages/circle/kit/circle_time_util.h"

#include "core/clock.h"
#include "pages/book/history/history_format.h"
#include "utils/date_time_text.h"
#include "utils/time_util.h"

#include <QHash>

#include <cstdlib>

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

namespace {

// What the time texts need of a parsed time, read in local time. Reading a text and
// turning it into local calendar fields costs several time-zone look-ups; the same
// texts come back on every repaint, so the fields are kept per text.
struct CircleLocalTime {
    qint64 epochMs = 0;
    QDate date;
    int hour = 0;
    int minute = 0;
};

// Today's and yesterday's local dates, and the times read from texts, for the minute
// they were made in. Local midnight falls on a whole minute, so the dates hold for the
// whole minute; each costs time-zone look-ups, which a repaint of many rows would
// otherwise make for every row.
struct CircleTimeMinute {
    qint64 minute = -1;
    std::optional<QByteArray> zone; // TZ as it was, none when unset
    QDate today;
    QDate yesterday;
    QHash<QString, std::optional<CircleLocalTime>> texts;
};

CircleTimeMinute &circleTimeMinute(qint64 nowMs)
{
    // Dropped at once when the process's zone is set anew, so a change of the
    // computer's time zone shows within a minute.
    static thread_local CircleTimeMinute current;
    const char *zone = std::getenv("TZ");
    const bool sameZone = zone ? current.zone && *current.zone == zone : !current.zone;
    if (nowMs / 60000 != current.minute || !sameZone) {
        current.texts.clear();
        current.minute = nowMs / 60000;
        current.zone = zone ? std::optional<QByteArray>(QByteArray(zone)) : std::nullopt;
        current.today = QDateTime::fromMSecsSinceEpoch(nowMs).date();
        current.yesterday = QDateTime::fromMSecsSinceEpoch(nowMs - 86400 * 1000LL).date();
    }
    return current;
}

std::optional<CircleLocalTime> circleLocalTime(CircleTimeMinute &minute, const QString &text)
{
    const auto found = minute.texts.constFind(text);
    if (found != minute.texts.constEnd()) return *found;
    std::optional<CircleLocalTime> result;
    if (const std::optional<QDateTime> parsed = CircleTimeUtil::_parse(text)) {
        // A text with a zone names an instant: its day and clock are read where the
        // reader is, as every zone-less text the service sends already is. (Read in its
        // own zone, a post six hours old at UTC+8 would say "昨天 20:00".)
        const QDateTime t = parsed->timeSpec() == Qt::LocalTime ? *parsed : parsed->toLocalTime();
        result = CircleLocalTime{t.toMSecsSinceEpoch(), t.date(), t.time().hour(), t.time().minute()};
    }
    if (minute.texts.size() >= 4096) minute.texts.clear();
    minute.texts.insert(text, result);
    return result;
}

} // namespace

QString CircleTimeUtil::format(const std::optional<QString> &text)
{
    const qint64 nowMs = core::Clock::instance().nowMs();
    CircleTimeMinute &minute = circleTimeMinute(nowMs);
    const std::optional<CircleLocalTime> t = circleLocalTime(minute, text.value_or(QString()));
    if (!t) return text.value_or(QString());
    const qint64 seconds = (nowMs - t->epochMs) / 1000;
    if (seconds < 60) return QStringLiteral("刚刚");
    const qint64 minutes = seconds / 60;
    if (minutes < 60) return QString::number(minutes) + QStringLiteral("分钟前");
    const QDate today = minute.today;
    const qint64 hours = minutes / 60;
    if (hours < 24 && today == t->date) return QString::number(hours) + QStringLiteral("小时前");
    if (minute.yesterday == t->date)
        return QStringLiteral("昨天 ") + HistoryFormat::two(t->hour) + QLatin1Char(':') + HistoryFormat::two(t->minute);
    const qint64 days = hours / 24;
    if (days >= 1 && days <= 6) return QString::number(days) + QStringLiteral("天前");
    const QString monthDay = HistoryFormat::two(t->date.month()) + QLatin1Char('-') + HistoryFormat::two(t->date.day());
    if (t->date.year() == today.year()) return monthDay;
    return QString::number(t->date.year()) + QLatin1Char('-') + monthDay;
}
