#pragma once

// Dates and durations. Times are milliseconds since the Unix epoch; every calendar
// field and every formatted text is in the computer's local time zone. "Now" comes
// from core::Clock.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class TimeUtil {
public:
    static qint64 currentMilliseconds();
    // Pattern letters as Qt reads them (yyyy, MM, dd, HH, mm, ss ...).
    static QString format(qint64 milliseconds, const QString &pattern);
    static QString currentFormattedTime(const QString &pattern = QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // "yyyy-MM-dd HH:mm".
    static QString dateTimeStr(qint64 milliseconds);

    // The milliseconds of an ISO-8601 date-time text: "2024-05-01 08:30:00",
    // "2024-05-01T08:30:00.250+08:00", "20240501T083000Z", "2024-05-01" ... A text
    // without a zone is local time. Throws FormatError for a text it cannot read,
    // including dates that do not exist (2024-02-30).
    static qint64 getFormattedTimeMilliseconds(const QString &text);

    // False when either is invalid (missing); otherwise whether year, month and day
    // are equal.
    static bool isSameDay(const QDateTime &a, const QDateTime &b);

    // Local midnight of every day of the date's month, from the 1st to the last.
    static QList<QDateTime> daysInMonth(const QDate &date);
    static QList<QDateTime> daysInMonth(const QDateTime &date) { return daysInMonth(date.date()); }
    // Local midnight of the seven days from Monday to Sunday of the date's week.
    static QList<QDateTime> daysInWeek(const QDate &date);
    static QList<QDateTime> daysInWeek(const QDateTime &date) { return daysInWeek(date.date()); }

    // Hours (as many digits as needed), then minutes and seconds as two digits:
    // 3725 -> "1:02:05".
    static QString secondsToFormattedString(qint64 seconds);
};
