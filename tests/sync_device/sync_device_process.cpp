/*
 * Runs one sync device as a child process and talks to it in lines of JSON, commands on its
 * standard input and answers on its standard output. Each command carries a number that the answer
 * repeats, so send() can return at once and wait() later picks the matching answer out of a shared
 * map. readAnswers() fills that map, both when output arrives and when wait() makes its last
 * check. start() has to succeed before commands are sent, and its failures, like those of wait(),
 * leave a message for failure() to report.
 */
#include "sync_device_process.h"

#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

namespace syncdevice {

// The name becomes part of the folder, device id and log file, so "A" lives in "/device-A"; two
// devices alive together need different names or they would share settings and database.
SyncDeviceProcess::SyncDeviceProcess(QString name, QString baseUrl, qint64 userId, Options options)
    : m_name(std::move(name)), m_baseUrl(std::move(baseUrl)), m_userId(userId), m_options(options),
      m_root(testenv::testRoot() + QStringLiteral("/device-") + m_name)
{
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readAnswers(); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] {
        m_stderr += m_process.readAllStandardError();
        // Cutting to half the limit means the copy happens once per 100000 further bytes, not on
        // every read.
        if (m_stderr.size() > 200000) m_stderr = m_stderr.right(100000);
    });
}

SyncDeviceProcess::~SyncDeviceProcess()
{
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.write("{\"cmd\":\"quit\"}\n");
    // The channel closes once the quit line is written, so the child also sees end of input.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool SyncDeviceProcess::start()
{
    // Folders of its own, like a second computer: its settings, its database.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QStringList folders = {QStringLiteral("home"),  QStringLiteral("config"),  QStringLiteral("data"),
                                 QStringLiteral("cache"), QStringLiteral("state"),   QStringLiteral("runtime")};
    for (const QString &folder : folders) QDir(m_root).mkpath(folder);
    // The XDG rules want the runtime folder open to its owner alone.
    QFile::setPermissions(m_root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("HOME"), m_root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_root + QStringLiteral("/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_process.setProcessEnvironment(env);
    // SORV_SYNC_DEVICE_LOGS=<folder> keeps each device's whole log there (for a person
    // reading a failure); otherwise its end is shown with a failure.
    const QString logs = qEnvironmentVariable("SORV_SYNC_DEVICE_LOGS");
    if (!logs.isEmpty() && QDir().mkpath(logs))
        m_process.setStandardErrorFile(logs + QStringLiteral("/device-") + m_name + QStringLiteral(".log"));
    QStringList arguments = {QStringLiteral("--base-url"), m_baseUrl, QStringLiteral("--user"), QString::number(m_userId),
                             QStringLiteral("--device-id"), QStringLiteral("device-") + m_name,
                             QStringLiteral("--swap-decisions"),
                             m_options.swapDecisions ? QStringLiteral("yes") : QStringLiteral("no"),
                             QStringLiteral("--id-seed"), QString::number(m_options.idSeed)};
    if (!m_options.storageUrl.isEmpty()) arguments << QStringLiteral("--storage-url") << m_options.storageUrl;
    m_process.start(QStringLiteral(SORV_BIN_DIR "/sync_device"), arguments);
    if (!m_process.waitForStarted(10000)) {
        m_failure = QStringLiteral("device %1 did not start: %2").arg(m_name, m_process.errorString());
        return false;
    }
    // The wait also ends when the process exits, so m_ready is tested again to tell an early exit
    // from a ready device.
    if (!testenv::waitUntil([this] { return m_ready || !isRunning(); }, 60000) || !m_ready) {
        m_failure = QStringLiteral("device %1 never said it was ready").arg(m_name);
        return false;
    }
    return true;
}

bool SyncDeviceProcess::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

int SyncDeviceProcess::send(Json command)
{
    const int id = ++m_nextId;
    // This overwrites an "id" the caller put in the command, so a record's id has to travel under
    // another key.
    command["id"] = id;
    // dump() without indentation escapes line breaks inside strings, so the added one reliably
    // ends the command.
    m_process.write(QByteArray::fromStdString(command.dump()) + '\n');
    return id;
}

void SyncDeviceProcess::readAnswers()
{
    m_buffer += m_process.readAllStandardOutput();
    qsizetype end = 0;
    // A read may stop mid-line: after `{"id":3}\n{"id"` answer 3 is stored and `{"id"` stays
    // buffered for the next read.
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        // With exceptions off, a line that isn't JSON gives a discarded value, which the object
        // test below skips.
        const Json answer = Json::parse(line.toStdString(), nullptr, false);
        if (!answer.is_object()) continue;
        if (answer.value("ready", false)) {
            m_ready = true;
            continue;
        }
        const auto id = answer.find("id");
        if (id != answer.end() && id->is_number_integer()) m_answers.insert(id->get<int>(), answer);
    }
}

std::optional<SyncDeviceProcess::Json> SyncDeviceProcess::wait(int id, int timeoutMs)
{
    testenv::waitUntil([&] { return m_answers.contains(id) || !isRunning(); }, timeoutMs);
    // Picks up output still unread when the wait ended, such as an answer written just before the
    // process exited.
    readAnswers();
    if (!m_answers.contains(id)) {
        m_failure = QStringLiteral("device %1 gave no answer to command %2%3")
                        .arg(m_name)
                        .arg(id)
                        .arg(isRunning() ? QString() : QStringLiteral(" (it ended)"));
        return std::nullopt;
    }
    // Taking the answer removes it, so each id can be waited for once; answers to other ids stay,
    // whatever order they came in.
    return m_answers.take(id);
}

SyncDeviceProcess::Json SyncDeviceProcess::call(Json command, int timeoutMs)
{
    const int id = send(std::move(command));
    std::optional<Json> answer = wait(id, timeoutMs);
    // A missing answer takes the form of a refused command, so callers need to test just "ok".
    if (!answer) return Json{{"ok", false}, {"error", failure().toStdString()}};
    return *answer;
}

QString SyncDeviceProcess::failure() const
{
    QByteArray tail = m_stderr.right(6000);
    return m_failure + QStringLiteral("\n--- stderr of device %1 ---\n").arg(m_name) + QString::fromUtf8(tail);
}

} // namespace syncdevice
