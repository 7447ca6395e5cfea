/*
 * Captures log output for the tests by installing a Qt message handler that reads each message as
 * a JSON object and keeps its level and text in one process-wide list, which matching() then
 * filters.
 */
#include "editor_config_test_support.h"

namespace editorconfigtest {

namespace {
std::mutex g_mutex;
QList<std::pair<QString, QString>> g_lines; // level, message
} // namespace

LogLines::LogLines()
{
    std::lock_guard lock(g_mutex);
    g_lines.clear();
    m_previous = qInstallMessageHandler(&LogLines::handler);
}

LogLines::~LogLines()
{
    qInstallMessageHandler(m_previous);
}

void LogLines::handler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // With exceptions off, text that is not JSON parses to a discarded value; that is no object,
    // so the next check drops it.
    const auto line = nlohmann::ordered_json::parse(message.toStdString(), nullptr, false);
    if (!line.is_object() || !line.contains("level") || !line.contains("message")) return;
    std::lock_guard lock(g_mutex);
    g_lines.append({QString::fromStdString(line["level"].get<std::string>()),
                    QString::fromStdString(line["message"].get<std::string>())});
}

QStringList LogLines::matching(const QString &level, const QString &part) const
{
    std::lock_guard lock(g_mutex);
    QStringList out;
    for (const auto &[lineLevel, message] : g_lines)
        if (lineLevel == level && message.contains(part)) out << message;
    return out;
}

} // namespace editorconfigtest
