#pragma once

// The one reader of the date-time texts the service sends ("endAt", "startAt",
// "createdAt"): an ISO date, optionally a time (hh:mm, hh:mm:ss, with a fraction of
// any length) after a blank or "T", optionally "Z" or an offset ±hh:mm / ±hhmm / ±hh.
// Without a zone the text is local time. Anything else reads as no time.

#include <QDateTime>
#include <QString>

#include <optional>

class DateTimeText {
public:
    static std::optional<QDateTime> parse(const QString &text);
};
