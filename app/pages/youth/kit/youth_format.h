#pragma once

// The texts every youth screen shows the same way: business hours, date-times and
// ranges, a right's status and a points price.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The six colours of a youth status chip, in this order.
enum class YouthTagTone { neutral, brand, featured, positive, warning, danger };

// The tone of an availability or business status code, compared exactly (no case folding).
YouthTagTone youthAvailabilityTone(const QString &status);
// The tone of a right's status tag.
YouthTagTone youthRightStatusTone(const QString &status);

// The business hours of a venue from its JSON list of days (dayOfWeek 1-7, enabled,
// startTime, endTime): one line per run of consecutive days with equal hours.
QString youthBusinessHoursText(const QString &text);
// "yyyy-MM-dd HH:mm" in local time; empty without a date-time.
QString youthDateTimeText(const std::optional<QDateTime> &dateTime);
QString youthDateRangeText(const std::optional<QDateTime> &start, const std::optional<QDateTime> &end);
// The display text of a right's status; the service's own text for a status it alone knows.
QString youthRightStatusText(const QString &status, const QString &statusText);
// "<n> 积分" for a points price (none counts as 0); nothing for any other acquisition.
std::optional<QString> youthPointsCostText(const QString &acquisitionType, const std::optional<qint64> &pointsValue);
// The non-empty `parts` one space apart (an address from its city, district and street).
QString youthSpacedParts(const QStringList &parts);
// Plain text for HTML: line breaks and paragraph ends become line feeds, other tags go,
// &nbsp; &amp; &lt; &gt; are read in that order, three or more line feeds become two, and
// the ends are trimmed. One pass per step: an unclosed "<" costs no rescans.
QString youthPlainTextFromHtml(const QString &html);
