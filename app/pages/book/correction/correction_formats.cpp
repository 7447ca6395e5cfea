/*
 * Builds the correction texts from a tier's fields. Visible quotas go through `correctionNumber`
 * for grouping, while prices and the spoken text use plain `QString::number`.
 */
#include "pages/book/correction/correction_formats.h"

#include <QLocale>
#include <QStringList>

QString correctionNumber(qint64 n)
{
    // One formatter for the process, in the en_US pattern whatever the desktop's locale.
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale.toString(n);
}

QString correctionTierPrice(const CorrectionTierEntity &tier)
{
    return QString::number(tier.pricePer1000) + QStringLiteral(" 积分/千字符");
}

std::optional<QString> correctionTierQuota(const CorrectionTierEntity &tier)
{
    // The total decides, not the remainder: a used-up quota still shows, as in "今日免费 0/20,000 字符".
    if (tier.totalFreeChars < 1) return std::nullopt;
    return QStringLiteral("今日免费 ") + correctionNumber(tier.remainingFreeChars) + QStringLiteral("/")
           + correctionNumber(tier.totalFreeChars) + QStringLiteral(" 字符");
}

QString correctionTierAccessibility(const CorrectionTierEntity &tier)
{
    // The quota and "未开放" are added only when they apply, so an available tier without a quota
    // reads as name and price alone.
    QStringList parts{tier.name, QStringLiteral("每千字符 ") + QString::number(tier.pricePer1000) + QStringLiteral(" 积分")};
    if (tier.totalFreeChars >= 1)
        parts << QStringLiteral("今日免费额度剩余 ") + QString::number(tier.remainingFreeChars) + QStringLiteral("，共 ")
                     + QString::number(tier.totalFreeChars) + QStringLiteral(" 字符");
    if (!tier.available) parts << QStringLiteral("未开放");
    return parts.join(QStringLiteral("，"));
}
