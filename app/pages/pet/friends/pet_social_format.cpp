/*
 * Builds the strings for one visitor record, for its time and for the free-snack line. Each
 * function picks its text from the entity passed in, with the first matching case winning, and
 * keeps no state between calls.
 */
#include "pages/pet/friends/pet_social_format.h"

#include "entity/pet/pet_home_entity.h"

namespace petsocial {

QString recordText(const PetSocialRecordEntity &record)
{
    const QString &kind = record.kind;
    if (kind == QLatin1String("play")) return QStringLiteral("一起陪奎洛玩了一会儿");
    if (kind == QLatin1String("feed")) {
        if (record.incoming) return QStringLiteral("送来了一份点心");
        QString text = QStringLiteral("送出一份点心");
        // The points are added only to a snack the user sent: gold 5 gives "送出一份点心 · 5 积分", gold 0
        // leaves the suffix off.
        if (record.gold >= 1) text += QStringLiteral(" · %1 积分").arg(record.gold);
        return text;
    }
    if (kind == QLatin1String("gift"))
        return record.incoming ? QStringLiteral("送来了%1 ×1").arg(record.giftName)
                               : QStringLiteral("送出%1 ×1").arg(record.giftName);
    if (kind == QLatin1String("encourage"))
        return record.incoming ? QStringLiteral("留下鼓励：等你回来") : QStringLiteral("留下了一句鼓励");
    // Any kind not matched above ends here and reads as a plain visit.
    return record.incoming ? QStringLiteral("来小院看望了奎洛") : QStringLiteral("去好友小院串了门");
}

QString recordTime(qint64 occurredAt, const QDateTime &now)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(occurredAt).toLocalTime();
    // Both sides are turned to local time before their dates are compared.
    if (at.date() == now.toLocalTime().date()) return at.toString(QStringLiteral("HH:mm"));
    return QStringLiteral("%1/%2").arg(at.date().month()).arg(at.date().day());
}

QString freeSnackLine(const PetHomeEntity &home)
{
    const PetSocialSummaryEntity &social = home.social;
    if (social.freeDailyLimit == 0) return QStringLiteral("一起串门，陪奎洛玩一会儿");
    if (social.freeFeeds > 0) return QStringLiteral("今日免费点心 %1 份").arg(social.freeFeeds);
    // Reached only with no free snack left; bit 0 of the mask separates "already sent" from "not
    // yet earned".
    if (home.todayRewardMask & 1) return QStringLiteral("今日免费点心已送出");
    return QStringLiteral("每日码字 %1 字，获得免费点心").arg(social.feedWords);
}

} // namespace petsocial
