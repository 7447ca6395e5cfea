/*
 * Parses a picture's inline style and line alignment into optional sizes, then fits those sizes to
 * the room available. fromDeltaStyle splits the style into names and values and has _parseLength
 * read each length; the two resolve methods later apply the result to a column. Unreadable input
 * leaves a field unset rather than failing.
 */
#include "pages/learning/article/learning_article_image_layout.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

std::optional<double> positiveNumber(const QString &text)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number) || number <= 0) return std::nullopt;
    return number;
}

} // namespace

// "50%" gives a factor of 0.5 and "300px" gives 300 pixels. Where percentages are not allowed,
// "50%" falls through to the pixel branch, fails to parse and gives nothing; "12em" does the same.
LearningArticleImageLayout::Length LearningArticleImageLayout::_parseLength(const QString &value, bool allowPercent)
{
    const QString text = value.trimmed().toLower();
    if (text.isEmpty() || text == QLatin1String("auto")) return {};
    if (allowPercent && text.endsWith(QLatin1Char('%'))) {
        const auto number = positiveNumber(text.chopped(1));
        if (!number) return {};
        return {*number / 100.0, std::nullopt};
    }
    QString rest = text;
    if (rest.endsWith(QLatin1String("px"))) rest.chop(2);
    const auto number = positiveNumber(rest);
    if (!number) return {};
    return {std::nullopt, *number};
}

LearningArticleImageLayout LearningArticleImageLayout::fromDeltaStyle(const QString &align, const QString &style)
{
    QHash<QString, QString> values;
    for (const QString &part : style.split(QLatin1Char(';'))) {
        const qsizetype colon = part.indexOf(QLatin1Char(':'));
        // Skips parts with no colon or no name before it, including the empty part after a
        // trailing semicolon.
        if (colon < 1) continue;
        values.insert(part.left(colon).trimmed().toLower(), part.mid(colon + 1).trimmed().toLower());
    }
    LearningArticleImageLayout layout;
    const Length width = _parseLength(values.value(QStringLiteral("width")), true);
    layout.widthFactor = width.factor;
    layout.width = width.pixels;
    layout.height = _parseLength(values.value(QStringLiteral("height"))).pixels;
    const QString line = align.trimmed().toLower();
    const QString key = line.isEmpty() ? values.value(QStringLiteral("alignment")) : line;
    if (key == QLatin1String("center") || key == QLatin1String("middle"))
        layout.alignment = Alignment::center;
    else if (key == QLatin1String("right") || key == QLatin1String("end"))
        layout.alignment = Alignment::right;
    else
        layout.alignment = Alignment::left;
    return layout;
}

// A percentage wins over a pixel width: 50% of an 800 column is 400, and 150% of a 600 column is
// cut from 900 to 600. The upper bound is applied last, so a column narrower than 1 still holds.
double LearningArticleImageLayout::resolveWidth(double maxWidth) const
{
    if (maxWidth <= 0) return 0;
    // A factor has no meaning without a finite column, so only the pixel width is considered here.
    if (!std::isfinite(maxWidth)) return width.value_or(640);
    const double wanted = widthFactor ? *widthFactor * maxWidth : width.value_or(maxWidth);
    return std::min(std::max(wanted, 1.0), maxWidth);
}

// A height of 300 with 200 available gives 200. No height at all is kept apart from 0, which means
// there is no room.
std::optional<double> LearningArticleImageLayout::resolveHeight(double maxHeight) const
{
    if (!height) return std::nullopt;
    if (maxHeight <= 0) return 0.0;
    if (!std::isfinite(maxHeight)) return *height;
    return std::min(std::max(*height, 1.0), maxHeight);
}
