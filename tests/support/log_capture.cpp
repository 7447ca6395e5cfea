/*
 * Swaps in a Qt message handler that stores each message twice, as extracted text and as written,
 * in file-wide lists behind one mutex. Because that state is shared by all instances, only one
 * capture may live at a time.
 */
#include "log_capture.h"

#include <QMutex>
#include <QtGlobal>

#include "core/json/json.h"

namespace testenv {

namespace {
QMutex g_mutex;
QStringList g_lines;
QStringList g_raw;
QtMessageHandler g_previous = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QString text = message;
    // With exceptions off, plain text parses to a discarded value, is_object() is false and the
    // line is kept whole.
    const auto json = nlohmann::ordered_json::parse(message.toStdString(), nullptr, false);
    if (json.is_object() && json.contains("message") && json["message"].is_string())
        text = QString::fromStdString(json["message"].get<std::string>());
    {
        QMutexLocker lock(&g_mutex);
        g_lines << text;
        g_raw << message;
    }
    if (type != QtDebugMsg && g_previous) g_previous(type, context, message);
}
} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
    g_raw.clear();
    // Installed under the lock, so a message from another thread waits at the mutex until
    // g_previous is set.
    g_previous = qInstallMessageHandler(captureMessage);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(g_previous);
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
    g_raw.clear();
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

QStringList LogCapture::rawLines() const
{
    QMutexLocker lock(&g_mutex);
    return g_raw;
}

QStringList LogCapture::matching(const QString &part) const
{
    QStringList found;
    for (const QString &line : lines())
        if (line.contains(part)) found << line;
    return found;
}

} // namespace testenv
