#pragma once

// Collects the message of every line the process logs while it lives (the log writes
// JSON lines; the message is what tests look at). Debug lines stay off the console.

#include <QString>
#include <QStringList>

namespace testenv {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    // The lines that contain `part`.
    QStringList matching(const QString &part) const;
    bool contains(const QString &part) const { return !matching(part).isEmpty(); }
    // Every line as written, before the message was taken out of it.
    QStringList rawLines() const;
};

} // namespace testenv
