#pragma once

// The application's log front end. Every subsystem logs through these four entry
// points; lines are redacted before they go anywhere.

#include <QCoro/QCoroTask>
#include <QString>

class LogUtil {
public:
    static void d(const QString &message);
    static void i(const QString &message);
    static void w(const QString &message);
    // With `report`, the redacted message also goes to the client error reporter.
    static void e(const QString &message, const QString &stackTrace = {}, bool report = true);

    // Writes buffered lines now; completes when the writes queued so far are done.
    static QCoro::Task<> flush();
    // Prepares the log folder; fails when it cannot be made.
    static QCoro::Task<> initializeStorage();
};
