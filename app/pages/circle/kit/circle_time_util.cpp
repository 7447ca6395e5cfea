#include "pages/circle/kit/circle_time_util.h"

#include "core/clock.h"
#include "pages/book/history/history_format.h"
#include "utils/date_time_text.h"
#include "utils/time_util.h"

#include <QHash>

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

std::optional<CircleLocalTime> circleLocalTime(const QString &text, qint64 nowMs)
{
    // Kept for a minute at most and dropped at once when the process's zone is set
    // anew, so a change of the computer's time zone shows within a minute.
    static thread_local QHash<QString, std::optional<CircleLocalTime>> cache;
    static thread_local qint64 cacheMinute = -1;
    static thread_local QByteArray cacheZone;
    const QByteArray zone = qgetenv("TZ");
    if (nowMs / 60000 != cacheMinute || zone != cacheZone) {
        cache.clear();
        cacheMinute = nowMs / 60000;
        cacheZone = zone;
    }
    const auto found = cache.constFind(text);
    if (found != cache.constEnd()) return *found;
    std::optional<CircleLocalTime> result;
    if (const std::optional<QDateTime> parsed = CircleTimeUtil::_parse(text)) {
        // A text with a zone names an instant: its day and clock are read where the
        // reader is, as every zone-less text the service sends already is. (Read in its
        // own zone, a post six hours old at UTC+8 would say "昨天 20:00".)
        const QDateTime t = parsed->timeSpec() == Qt::LocalTime ? *parsed : parsed->toLocalTime();
        result = CircleLocalTime{t.toMSecsSinceEpoch(), t.date(), t.time().hour(), t.time().minute()};
    }
    if (cache.size() >= 4096) cache.clear();
    cache.insert(text, result);
    return result;
}

} // namespace

QString CircleTimeUtil::format(const std::optional<QString> &text)
{
    const qint64 nowMs = core::Clock::instance().nowMs();
    const std::optional<CircleLocalTime> t = circleLocalTime(text.value_or(QString()), nowMs);
    if (!t) return text.value_or(QString());
    const qint64 seconds = (nowMs - t->epochMs) / 1000;
    if (seconds < 60) return QStringLiteral("刚刚");
    const qint64 minutes = seconds / 60;
    if (minutes < 60) return QString::number(minutes) + QStringLiteral("分钟前");
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs).date();
    const qint64 hours = minutes / 60;
    if (hours < 24 && today == t->date) return QString::number(hours) + QStringLiteral("小时前");
    if (QDateTime::fromMSecsSinceEpoch(nowMs - 86400 * 1000LL).date() == t->date)
        return QStringLiteral("昨天 ") + HistoryFormat::two(t->hour) + QLatin1Char(':') + HistoryFormat::two(t->minute);
    const qint64 days = hours / 24;
    if (days >= 1 && days <= 6) return QString::number(days) + QStringLiteral("天前");
    const QString monthDay = HistoryFormat::two(t->date.month()) + QLatin1Char('-') + HistoryFormat::two(t->date.day());
    if (t->date.year() == today.year()) return monthDay;
    return QString::number(t->date.year()) + QLatin1Char('-') + monthDay;
}
