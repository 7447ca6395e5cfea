/*
 * Reads and writes small files, runs programs and intercepts Qt's message output. The file helpers
 * report no error: a file that can't be opened reads as empty, and a write or time change on it is
 * skipped, so a test notices only in its later checks. ConsoleCapture keeps its messages in static
 * storage behind one mutex, because Qt's handler is a plain function pointer with no object
 * attached.
 */
#pragma once

// Small helpers shared by the logging tests.

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <mutex>

namespace logtest {

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline QStringList readLines(const QString &path)
{
    QStringList lines = QString::fromUtf8(readBytes(path)).split(QLatin1Char('\n'));
    // A closing newline makes split yield one more, empty string: "a\nb\n" gives a, b and "", and
    // the last is dropped. An empty file ends as an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

inline void setModified(const QString &path, qint64 ms)
{
    QFile f(path);
    if (f.open(QIODevice::ReadWrite))
        f.setFileTime(QDateTime::fromMSecsSinceEpoch(ms), QFileDevice::FileModificationTime);
}

// Runs a program to its end and returns its standard output.
inline QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    if (exitCode) *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Collects every console message while installed; restores the previous handler.
class ConsoleCapture {
public:
    ConsoleCapture()
    {
        // Cleared before the handler goes in, so messages from an earlier capture are not counted.
        clear();
        m_previous = qInstallMessageHandler(&ConsoleCapture::handle);
    }
    ~ConsoleCapture() { qInstallMessageHandler(m_previous); }

    static QStringList messages()
    {
        std::lock_guard lock(mutex());
        return store();
    }
    static void clear()
    {
        std::lock_guard lock(mutex());
        store().clear();
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        std::lock_guard lock(mutex());
        store().append(message);
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList &store()
    {
        static QStringList s;
        return s;
    }

    QtMessageHandler m_previous = nullptr;
};

} // namespace logtest
