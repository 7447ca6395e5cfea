/*
 * Turns optional or typed text into what the learning views show or act on. A missing optional
 * becomes an empty string and is then trimmed, so missing, empty and blank input share one path.
 * The functions hold no state and do not call one another.
 */
#include "entity/learning/learning_texts.h"

#include <algorithm>

QString learningBookSummaryText(const std::optional<QString> &summary)
{
    const QString text = summary.value_or(QString()).trimmed();
    return text.isEmpty() ? QStringLiteral("暂无简介~") : text;
}

QString learningArticleMetaText(const std::optional<QString> &first, const std::optional<QString> &second)
{
    const QString a = first.value_or(QString()).trimmed();
    const QString b = second.value_or(QString()).trimmed();
    if (a.isEmpty() && b.isEmpty()) return QStringLiteral("独立文章");
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return a + QStringLiteral(" · ") + b;
}

std::optional<QString> learningFavoriteCoverUrl(const LearningFavoriteEntity &favorite)
{
    // A missing type counts as not a book, so it yields no cover even when an address is present.
    if (favorite.targetType.value_or(QString()) != QStringLiteral("book")) return std::nullopt;
    const QString url = favorite.coverUrl.value_or(QString()).trimmed();
    if (url.isEmpty()) return std::nullopt;
    return url;
}

std::optional<int> learningPagerJumpTarget(const QString &text, int pageCount)
{
    if (pageCount < 1) return std::nullopt;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) continue;
        // A leading sign is still a whole number.
        if (i == 0 && trimmed.size() > 1 && (c == QLatin1Char('-') || c == QLatin1Char('+'))) continue;
        return std::nullopt;
    }
    bool ok = false;
    // Passing the digit check is not enough, since the value may exceed 64 bits; ok tells that
    // case apart.
    const qlonglong value = trimmed.toLongLong(&ok);
    if (!ok) {
        // Too many digits for a number: clamp by its sign.
        if (trimmed.startsWith(QLatin1Char('-'))) return 1;
        return pageCount;
    }
    // With 10 pages, "25" gives 10 and "-3" gives 1, while "1.5" was already rejected at its dot.
    // Clamping in 64 bits before the cast keeps the result within int.
    return int(std::clamp<qlonglong>(value, 1, pageCount));
}
