#include "pages/memo/memo_date_group_util.h"

#include "core/clock.h"

#include <QDateTime>

namespace {

struct MemoDayDistance {
    QDateTime time;
    QDate today;
    qint64 days = 0;
};

MemoDayDistance memoDayDistance(qint64 timeMs, qint64 nowMs)
{
    MemoDayDistance distance;
    distance.time = QDateTime::fromMSecsSinceEpoch(timeMs);
    distance.today = QDateTime::fromMSecsSinceEpoch(nowMs).date();
    distance.days = distance.time.date().daysTo(distance.today);
    return distance;
}

} // namespace

QString MemoDateGroupUtil::label(qint64 timeMs)
{
    return label(timeMs, core::Clock::instance().nowMs());
}

QString MemoDateGroupUtil::label(qint64 timeMs, qint64 nowMs)
{
    if (timeMs < 1) return QStringLiteral("未知日期");
    const MemoDayDistance d = memoDayDistance(timeMs, nowMs);
    if (d.days < 1) return QStringLiteral("今天");
    if (d.days == 1) return QStringLiteral("昨天");
    if (d.days <= 7) return QStringLiteral("过去7天");
    if (d.days <= 30) return QStringLiteral("过去30天");
    const QDate date = d.time.date();
    if (date.year() == d.today.year()) return QStringLiteral("%1月").arg(date.month());
    return QStringLiteral("%1年%2月").arg(date.year()).arg(date.month());
}

QString MemoDateGroupUtil::listTimeLabel(qint64 timeMs)
{
    return listTimeLabel(timeMs, core::Clock::instance().nowMs());
}

QString MemoDateGroupUtil::listTimeLabel(qint64 timeMs, qint64 nowMs)
{
    if (timeMs < 1) return QStringLiteral("未知时间");
    const MemoDayDistance d = memoDayDistance(timeMs, nowMs);
    if (d.days < 1) return d.time.toString(QStringLiteral("HH:mm"));
    if (d.days == 1) return QStringLiteral("昨天");
    const QDate date = d.time.date();
    if (d.days <= 7) {
        static const char16_t *const weekdays[] = {u"周一", u"周二", u"周三", u"周四", u"周五", u"周六", u"周日"};
        return QString::fromUtf16(weekdays[date.dayOfWeek() - 1]);
    }
    if (date.year() == d.today.year()) return QStringLiteral("%1月%2日").arg(date.month()).arg(date.day());
    return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}
