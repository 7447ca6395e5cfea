#pragma once

// The relative times beside posts, comments, messages and supporters: 刚刚, 5分钟前,
// 3小时前, 昨天 08:05, 3天前, 05-01, 2023-05-01. "Now" comes from core::Clock.

#include <QDateTime>
#include <QString>

#include <optional>

class CircleTimeUtil {
public:
    // The display text of a time as the service sends it; a text that is no time comes
    // back unchanged (none gives the empty text).
    static QString format(const std::optional<QString> &text);
    static QString format(const QString &text) { return format(std::optional<QString>(text)); }
    // The trimmed text as an ISO 8601 date or date-time (a blank may stand for "T");
    // none when empty or unreadable. Without a zone it is local time.
    static std::optional<QDateTime> _parse(const std::optional<QString> &text);
    // Same year, month and day, each read from the value's own calendar fields.
    static bool _isSameDay(const QDateTime &a, const QDateTime &b);
};
