#include "utils/log_util.h"

#include "core/clock.h"
#include "core/singletons.h"
#include "utils/local_log_writer.h"
#include "utils/log_sanitizer.h"

#include "core/json/json.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <QTimeZone>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Our own lines are printed with this mark in place of a source file; the console
// filter knows they are redacted already and passes them on as they are (a second
// pass would only add noise such as doubled closing brackets to the markers).
constexpr char kOwnLineMark[] = "vrek-log-line";

struct LogState {
    std::atomic<bool> enabled{true};
    std::atomic<int> minimumLevel{LogUtil::Debug};
    std::atomic<bool> fileOutput{false};

    std::mutex mutex; // reporter, session id, console filter
    LogUtil::ErrorReporter reporter;
    LogUtil::ToolkitErrorReporter toolkitReporter;
    QString sessionId;
    bool consoleInstalled = false;

    // Main thread only. Held for the life of the process (never closed); only the
    // test reset drops it.
    LocalLogWriter *writer = nullptr;
};

LogState &state()
{
    static LogState s;
    return s;
}

std::atomic<QtMessageHandler> g_previousHandler{nullptr};

void consoleFilter(QtMsgType type, const QMessageLogContext &context, const QString &message);

void uninstallConsoleFilter()
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.consoleInstalled) return;
    const QtMessageHandler current = qInstallMessageHandler(g_previousHandler.load());
    if (current != consoleFilter) qInstallMessageHandler(current); // someone wraps us; leave the chain alone
    s.consoleInstalled = false;
}

[[maybe_unused]] const bool kLogUtilReset = core::registerSingletonReset([] {
    auto &s = state();
    delete s.writer; // runs the jobs already queued to their end
    s.writer = nullptr;
    s.enabled = true;
    s.minimumLevel = LogUtil::Debug;
    s.fileOutput = false;
    {
        std::lock_guard lock(s.mutex);
        s.reporter = nullptr;
        s.toolkitReporter = nullptr;
        s.sessionId.clear();
    }
    uninstallConsoleFilter();
});

bool onMainThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QtMsgType messageType(int level)
{
    if (level >= LogUtil::Error) return QtCriticalMsg;
    if (level >= LogUtil::Warn) return QtWarningMsg;
    if (level >= LogUtil::Info) return QtInfoMsg;
    return QtDebugMsg;
}

QString timestamp(qint64 nowMs)
{
    // UTC shifted by 8 hours and written as UTC time, with the offset in place of
    // the "Z". The clock has millisecond precision, so no microsecond digits follow.
    return QDateTime::fromMSecsSinceEpoch(nowMs + 8LL * 3600 * 1000, QTimeZone::utc())
               .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))
        + QStringLiteral("+08:00");
}

// The line from texts that are already redacted and cut.
QString formatLine(const QString &message, const QString &levelName, const std::optional<QString> &stackTrace)
{
    nlohmann::ordered_json line;
    line["timestamp"] = timestamp(core::Clock::instance().nowMs()).toStdString();
    line["level"] = levelName.toStdString();
    line["sessionId"] = LogUtil::sessionId().toStdString();
    line["message"] = message.toStdString();
    if (stackTrace) line["stackTrace"] = stackTrace->toStdString();
    return QString::fromStdString(line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void printLine(int level, const QString &line)
{
    static constexpr QMessageLogContext context(kOwnLineMark, 0, nullptr, "default");
    qt_message_output(messageType(level), context, line);
}

void emitLine(int level, const QString &levelName, const QString &message, const QString &stackTrace, bool report)
{
    auto &s = state();
    if (!s.enabled.load(std::memory_order_relaxed) || level < s.minimumLevel.load(std::memory_order_relaxed)) return;

    QString text;
    std::optional<QString> stack;
    QString line;
    try {
        text = LogUtil::truncate(LogSanitizer::sanitizeText(message), LogUtil::maxMessageCodePoints);
        if (!stackTrace.isEmpty())
            stack = LogUtil::truncate(LogSanitizer::sanitizeText(stackTrace), LogUtil::maxStackTraceCodePoints);
        line = formatLine(text, levelName, stack);
    } catch (...) {
        return; // logging never fails its caller
    }
    printLine(level, line);

    const bool toFile = s.fileOutput.load(std::memory_order_relaxed) && level >= LogUtil::Info;
    const bool toReporter = report && level >= LogUtil::Error;
    if (!toFile && !toReporter) return;

    auto deliver = [toFile, toReporter, level, line, text, stack] {
        if (toFile) {
            try {
                LogUtil::writer().appendLine(line, level >= LogUtil::Error);
            } catch (...) {
                // A failing write is never the caller's problem.
            }
        }
        if (toReporter) {
            LogUtil::ErrorReporter reporter;
            {
                auto &st = state();
                std::lock_guard lock(st.mutex);
                reporter = st.reporter;
            }
            if (reporter) {
                try {
                    reporter(text, stack.value_or(QString()));
                } catch (...) {
                    // The reporter's failures are ignored.
                }
            }
        }
    };
    if (onMainThread()) deliver();
    else if (auto *app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, deliver, Qt::QueuedConnection);
}

// The toolkit's critical messages go to the error reports, later and on the main
// thread: whatever the reporter does (and logs) never runs inside the handler.
void reportToolkitMessage(const QMessageLogContext &context, const QString &redacted)
{
    LogUtil::ToolkitErrorReporter reporter;
    {
        auto &s = state();
        std::lock_guard lock(s.mutex);
        reporter = s.toolkitReporter;
    }
    auto *app = QCoreApplication::instance();
    if (!reporter || !app) return;
    const QString category = QString::fromUtf8(context.category ? context.category : "default");
    const QString where = context.function ? QString::fromUtf8(context.function) : QString();
    QMetaObject::invokeMethod(
        app,
        [reporter, category, redacted, where] {
            try {
                reporter(category, redacted, where);
            } catch (...) {
                // The reporter's failures are ignored.
            }
        },
        Qt::QueuedConnection);
}

void consoleFilter(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler previous = g_previousHandler.load();
    if (!previous) return;
    if (context.file && std::strcmp(context.file, kOwnLineMark) == 0) {
        previous(type, context, message);
        return;
    }
    // A message raised while redacting (on this thread) must not recurse, and nothing
    // unredacted may come out.
    thread_local bool busy = false;
    QString out = QStringLiteral("[LOG_SANITIZATION_FAILED]");
    if (!busy) {
        busy = true;
        try {
            out = LogSanitizer::sanitizeConsoleLine(message);
        } catch (...) {
            out = QStringLiteral("[LOG_SANITIZATION_FAILED]");
        }
        busy = false;
        if (type == QtCriticalMsg || type == QtFatalMsg) reportToolkitMessage(context, out);
    }
    previous(type, context, out);
}

} // namespace

void LogUtil::d(const QString &message)
{
    emitLine(Debug, QStringLiteral("debug"), message, {}, false);
}

void LogUtil::i(const QString &message)
{
    emitLine(Info, QStringLiteral("info"), message, {}, false);
}

void LogUtil::w(const QString &message)
{
    emitLine(Warn, QStringLiteral("warn"), message, {}, false);
}

void LogUtil::e(const QString &message, const QString &stackTrace, bool report)
{
    emitLine(Error, QStringLiteral("error"), message, stackTrace, report);
}

QString LogUtil::getLogFormat(const QString &message, const QString &levelName, const std::optional<QString> &stackTrace)
{
    std::optional<QString> stack;
    if (stackTrace) stack = truncate(LogSanitizer::sanitizeText(*stackTrace), maxStackTraceCodePoints);
    return formatLine(truncate(LogSanitizer::sanitizeText(message), maxMessageCodePoints), levelName, stack);
}

QString LogUtil::truncate(const QString &text, qsizetype limit)
{
    if (text.size() <= limit) return text; // code units bound code points
    qsizetype points = 0;
    qsizetype i = 0;
    const qsizetype size = text.size();
    while (i < size && points < limit) {
        if (text.at(i).isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) i += 2;
        else ++i;
        ++points;
    }
    if (i >= size) return text;
    return text.left(i) + QStringLiteral("[TRUNCATED]");
}

QString LogUtil::sessionId()
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    if (s.sessionId.isEmpty()) s.sessionId = QString::number(core::Clock::instance().nowMs() * 1000, 36);
    return s.sessionId;
}

LocalLogWriter &LogUtil::writer()
{
    auto &s = state();
    if (!s.writer) s.writer = new LocalLogWriter();
    return *s.writer;
}

QCoro::Task<> LogUtil::flush()
{
    return writer().flush();
}

QCoro::Task<> LogUtil::initializeStorage()
{
    return writer().initialize();
}

QCoro::Task<QString> LogUtil::getLogsDirectory()
{
    LocalLogWriter &w = writer();
    const QString directory = w.logsDirectory();
    co_await w.initialize();
    co_return directory;
}

QCoro::Task<> LogUtil::clearLogs()
{
    return writer().clear();
}

QCoro::Task<std::shared_ptr<LocalLogExport>> LogUtil::exportLogs()
{
    return writer().createExport();
}

bool LogUtil::flushBeforeExit(int timeoutMs)
{
    auto &s = state();
    if (!s.writer) return true;
    return s.writer->flushAndWait(timeoutMs);
}

void LogUtil::installGlobalConsoleSanitizer()
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    if (s.consoleInstalled) return;
    // Set the previous handler before ours can run on another thread.
    g_previousHandler.store(qInstallMessageHandler(nullptr));
    qInstallMessageHandler(consoleFilter);
    s.consoleInstalled = true;
}

bool LogUtil::enabled()
{
    return state().enabled;
}

void LogUtil::setEnabled(bool enabled)
{
    state().enabled = enabled;
}

int LogUtil::minimumLevel()
{
    return state().minimumLevel;
}

void LogUtil::setMinimumLevel(int level)
{
    state().minimumLevel = level;
}

bool LogUtil::fileOutputEnabled()
{
    return state().fileOutput;
}

void LogUtil::setFileOutputEnabled(bool enabled)
{
    state().fileOutput = enabled;
}

void LogUtil::setToolkitErrorReporter(ToolkitErrorReporter reporter)
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    s.toolkitReporter = std::move(reporter);
}

void LogUtil::setErrorReporter(ErrorReporter reporter)
{
    auto &s = state();
    std::lock_guard lock(s.mutex);
    s.reporter = std::move(reporter);
}
