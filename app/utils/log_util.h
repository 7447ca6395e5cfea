#pragma once

// The application's log front end. Every subsystem logs through these four entry
// points; lines are redacted before they go anywhere.
//
// Each accepted line is redacted (LogSanitizer), formatted as one JSON object with the
// keys timestamp, level, sessionId, message and stackTrace in that order, printed to
// the console and, from info upwards when file output is on, appended to the daily
// log files (LocalLogWriter). The entry points may be called from any thread; file
// work and the error reporter always run on the main thread.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class LocalLogWriter;
class LocalLogExport;

class LogUtil {
public:
    enum Level { Debug = 10, Info = 20, Warn = 30, Error = 40 };

    static constexpr qsizetype maxMessageCodePoints = 32768;
    static constexpr qsizetype maxStackTraceCodePoints = 65536;

    static void d(const QString &message);
    static void i(const QString &message);
    static void w(const QString &message);
    // With `report`, the redacted message also goes to the client error reporter.
    // An empty stack trace means none.
    static void e(const QString &message, const QString &stackTrace = {}, bool report = true);

    // The JSON line for a message (it redacts and cuts message and stack trace itself).
    static QString getLogFormat(const QString &message, const QString &levelName,
                                const std::optional<QString> &stackTrace = std::nullopt);

    // Writes buffered lines now; completes when the writes queued so far are done.
    static QCoro::Task<> flush();
    // Prepares the log folder and runs the one-time maintenance; fails when the folder
    // cannot be made.
    static QCoro::Task<> initializeStorage();
    // Prepares the log folder as initializeStorage does and returns its path.
    static QCoro::Task<QString> getLogsDirectory();
    // Deletes every log file and unused export archive.
    static QCoro::Task<> clearLogs();
    // A zip of the last 7 days of logs, or nullptr when there is nothing to export.
    static QCoro::Task<std::shared_ptr<LocalLogExport>> exportLogs();
    // Writes what is buffered and blocks until the queue is empty (or the timeout);
    // for the last moments of the process, when no event loop runs any more.
    static bool flushBeforeExit(int timeoutMs = 3000);

    // Routes every console message of the process (Qt's own included) through the
    // redaction; once per process, a second call does nothing.
    static void installGlobalConsoleSanitizer();

    static bool enabled();
    static void setEnabled(bool enabled);
    static int minimumLevel();
    static void setMinimumLevel(int level);
    static bool fileOutputEnabled();
    static void setFileOutputEnabled(bool enabled);

    // Receives the redacted message and stack trace (empty when none) of error lines
    // logged with `report`; called on the main thread.
    using ErrorReporter = std::function<void(const QString &message, const QString &stackTrace)>;
    static void setErrorReporter(ErrorReporter reporter);
    // Receives the toolkit's own critical and fatal console messages (redacted), with
    // their logging category and the function that raised them (empty when unknown);
    // always called later, on the main thread, never inside the message handler.
    using ToolkitErrorReporter =
        std::function<void(const QString &category, const QString &message, const QString &context)>;
    static void setToolkitErrorReporter(ToolkitErrorReporter reporter);

    // The same for every line of one run: start time in microseconds, base 36.
    static QString sessionId();

    // The process-wide writer, created on first use (main thread only).
    static LocalLogWriter &writer();

    // Cuts `text` to `limit` code points, marking the cut with "[TRUNCATED]".
    static QString truncate(const QString &text, qsizetype limit);
};
