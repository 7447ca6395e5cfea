#pragma once

// Collects the messages of the log lines the process writes while it lives (LogUtil's
// JSON lines are read for their "message"; other lines are kept as they are). Debug
// and info lines stay off the console; warnings and errors still reach it.

#include <QString>
#include <QStringList>

namespace testenv {

class LogLines {
public:
    LogLines();
    ~LogLines();
    LogLines(const LogLines &) = delete;
    LogLines &operator=(const LogLines &) = delete;

    QStringList all() const;
    // The messages that contain `part`.
    QStringList matching(const QString &part) const;
};

} // namespace testenv
