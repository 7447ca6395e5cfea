/*
 * Routes process logging through a handler that appends to a shared list, which readers copy under
 * the mutex. Construction empties the list and destruction restores the earlier handler, so
 * lifetimes must not overlap.
 */
#include "log_lines.h"

#include <QMutex>
#include <QtGlobal>

#include <nlohmann/json.hpp>

namespace testenv {

namespace {
QMutex g_mutex;
QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &line)
{
    QString message = line;
    const auto json = nlohmann::ordered_json::parse(line.toStdString(), nullptr, false);
    if (json.is_object() && json.contains("message") && json["message"].is_string())
        message = QString::fromStdString(json["message"].get<std::string>());
    {
        QMutexLocker lock(&g_mutex);
        g_messages << message;
    }
    // Forwards the untouched line rather than the extracted message, after the lock is released so
    // console output does not hold up readers.
    if (type != QtDebugMsg && type != QtInfoMsg && g_previous) g_previous(type, context, line);
}
} // namespace

LogLines::LogLines()
{
    QMutexLocker lock(&g_mutex);
    g_messages.clear();
    g_previous = qInstallMessageHandler(collect);
}

LogLines::~LogLines()
{
    qInstallMessageHandler(g_previous);
    QMutexLocker lock(&g_mutex);
    g_messages.clear();
}

QStringList LogLines::all() const
{
    QMutexLocker lock(&g_mutex);
    return g_messages;
}

QStringList LogLines::matching(const QString &part) const
{
    QStringList found;
    // Walks the copy from all(); holding the non-recursive mutex here as well would deadlock.
    for (const QString &message : all())
        if (message.contains(part)) found << message;
    return found;
}

} // namespace testenv
