/*
 * Turns the service's JSON into an organizer record and derives the progress share and the label
 * texts from it. fromJson looks each key up through organizerField, which gives a pointer or null,
 * and the lenient readers turn that pointer into a number or a text with a default. The progress
 * and label methods only read the filled fields, so they can be called in any order. The colour
 * band is separate: it needs a bare level and no parsed record.
 */
#include "pages/spelling/organizer/spelling_organizer_info.h"

#include "core/json/json.h"

#include <algorithm>
#include <cmath>

namespace {

// The pointer leads into `data`, so it must not outlive it. A key holding JSON null still gives a
// non-null pointer, which is why the readers test is_null as well.
const core::Json *organizerField(const core::Json &data, const char *key)
{
    if (!data.is_object()) return nullptr;
    const auto it = data.find(key);
    return it == data.end() ? nullptr : &*it;
}

// The value as text: a text as it is, anything else in its JSON form; none for missing.
QString organizerTextOf(const core::Json *value)
{
    if (!value || value->is_null()) return QString();
    if (value->is_string()) return QString::fromStdString(value->get<std::string>());
    return QString::fromStdString(value->dump());
}

std::optional<qint64> organizerParsedInt(const core::Json *value)
{
    if (value && value->is_number_integer()) return value->get<qint64>();
    bool ok = false;
    const qint64 parsed = organizerTextOf(value).trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return parsed;
}

QColor organizerWithAlpha(QColor colour, double opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}

} // namespace

// Missing, null and unreadable values all become 0 here; nullableIntValue keeps them apart from a
// real 0.
qint64 SpellingOrganizerInfo::intValue(const core::Json *value)
{
    return organizerParsedInt(value).value_or(0);
}

std::optional<qint64> SpellingOrganizerInfo::nullableIntValue(const core::Json *value)
{
    if (!value || value->is_null()) return std::nullopt;
    return organizerParsedInt(value);
}

// An empty text takes the fallback too, so a levelName of "" reads as "未解锁".
QString SpellingOrganizerInfo::stringValue(const core::Json *value, const QString &fallback)
{
    const QString text = organizerTextOf(value);
    return text.isEmpty() ? fallback : text;
}

SpellingOrganizerInfo SpellingOrganizerInfo::fromJson(const core::Json &data)
{
    SpellingOrganizerInfo info;
    info.level = intValue(organizerField(data, "level"));
    info.levelName = stringValue(organizerField(data, "levelName"), QStringLiteral("未解锁"));
    info.totalDrivenCount = intValue(organizerField(data, "totalDrivenCount"));
    info.currentLevelThreshold = intValue(organizerField(data, "currentLevelThreshold"));
    info.nextLevel = nullableIntValue(organizerField(data, "nextLevel"));
    info.nextLevelName = stringValue(organizerField(data, "nextLevelName"));
    info.nextLevelThreshold = nullableIntValue(organizerField(data, "nextLevelThreshold"));
    info.nextLevelNeedCount = intValue(organizerField(data, "nextLevelNeedCount"));
    const core::Json *max = organizerField(data, "maxLevel");
    // Only a JSON true counts; 1 or "true" leaves it false. The type test must come before
    // get<bool>, which throws on other types.
    info.maxLevel = max && max->is_boolean() && max->get<bool>();
    return info;
}

double SpellingOrganizerInfo::progress() const
{
    if (maxLevel) return 1;
    if (!nextLevelThreshold) return 0;
    // Keeps the divisor below positive; equal thresholds would divide by zero.
    if (currentLevelThreshold >= *nextLevelThreshold) return 0;
    const double done = double(totalDrivenCount - currentLevelThreshold);
    // With thresholds 10 and 30 and a count of 15 this is 5 / 20 = 0.25. The clamp covers a count
    // outside the two thresholds.
    return std::clamp(done / double(*nextLevelThreshold - currentLevelThreshold), 0.0, 1.0);
}

QString SpellingOrganizerInfo::progressText() const
{
    return QString::number(qint64(std::round(progress() * 100))) + QLatin1Char('%');
}

QString SpellingOrganizerInfo::title() const
{
    if (level > 0) return QStringLiteral("Lv.") + QString::number(level) + QLatin1Char(' ') + levelName;
    return levelName;
}

// Unlike title(), this ignores levelName below level 1, even when the service sent one.
QString SpellingOrganizerInfo::currentLevelLabel() const
{
    if (level < 1) return QStringLiteral("未解锁");
    return QStringLiteral("Lv.") + QString::number(level) + QLatin1Char(' ') + levelName;
}

QString SpellingOrganizerInfo::nextLevelLabel() const
{
    if (maxLevel) return QStringLiteral("最高等级");
    const QString number = nextLevel ? QString::number(*nextLevel) : QStringLiteral("-");
    return QStringLiteral("Lv.") + number + QLatin1Char(' ') + nextLevelName;
}

// Tested from the top down, so a lower bound is enough: level 6 fails the first test and takes the
// second. Zero and negative levels reach the last return.
SpellingOrganizerBand SpellingOrganizerBand::forLevel(qint64 level)
{
    if (level >= 7)
        return {QColor(0x24, 0x20, 0x1C), QColor(0x9A, 0x6A, 0x22), QColor(0xE3, 0xBC, 0x69),
                organizerWithAlpha(QColor(0x9A, 0x6A, 0x22), 0.28)};
    if (level >= 5)
        return {QColor(0x6B, 0x3D, 0x9A), QColor(0xD5, 0x9A, 0x2A), QColor(0xFF, 0xD7, 0x82),
                organizerWithAlpha(QColor(0xD5, 0x9A, 0x2A), 0.24)};
    if (level >= 3)
        return {QColor(0x2F, 0x6F, 0xDB), QColor(0x33, 0xA6, 0xA6), QColor(0x9D, 0xD6, 0xF2),
                organizerWithAlpha(QColor(0x2F, 0x6F, 0xDB), 0.20)};
    return {QColor(0xB4, 0x6A, 0x1F), QColor(0xE0, 0xA3, 0x41), QColor(0xFF, 0xD3, 0x8A),
            organizerWithAlpha(QColor(0xB4, 0x6A, 0x1F), 0.20)};
}
