#include "single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace host {

namespace {

// The longest socket path the system takes (sun_path holds it with its terminator).
constexpr qsizetype kMaxSocketPathBytes = qsizetype(sizeof(sockaddr_un::sun_path)) - 1;
// What a running copy's address record may hold at most (a path).
constexpr qint64 kMaxRecordBytes = 4096;

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// A folder of this user's that nobody else may enter: made 0700 when missing; when it
// exists, the group's and others' access is taken away (the owner's is left as it
// is). `mayFollowLink` allows the folder to be a link to such a folder (the data folder
// may be moved elsewhere by its owner); a socket folder in a shared place must be the
// folder itself.
bool ensurePrivateFolder(const QString &path, bool mayFollowLink, QString *reason = nullptr)
{
    auto fail = [reason](const QString &why) {
        if (reason) *reason = why;
        return false;
    };
    const QByteArray p = native(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return fail(QStringLiteral("无法创建（%1）").arg(QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    const int found = mayFollowLink ? ::stat(p.constData(), &st) : ::lstat(p.constData(), &st);
    if (found != 0 || !S_ISDIR(st.st_mode)) return fail(QStringLiteral("不是文件夹"));
    if (st.st_uid != ::getuid()) return fail(QStringLiteral("不属于当前用户"));
    if ((st.st_mode & 0077) != 0 && ::chmod(p.constData(), st.st_mode & 0700) != 0)
        return fail(QStringLiteral("无法收紧权限（%1）").arg(QString::fromLocal8Bit(std::strerror(errno))));
    return true;
}

bool isOwnFolder(const QString &path)
{
    struct stat st {};
    return ::stat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

QString recordPathIn(const QString &dataFolder)
{
    return dataFolder + QLatin1Char('/') + QLatin1String(kActivateName);
}

// The socket's file name: a short hash of the data folder's canonical path, so that
// copies of the program on different data folders never meet.
QString socketNameFor(const QString &dataFolder)
{
    const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    const QByteArray digest =
        QCryptographicHash::hash((canonical.isEmpty() ? dataFolder : canonical).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("sorvantine-") + QString::fromLatin1(digest.toHex().left(16));
}

// Where the running copy of `dataFolder` said it listens; empty when it said nothing
// usable.
QString recordedSocketPath(const QString &dataFolder)
{
    QFile f(recordPathIn(dataFolder));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString path = QString::fromUtf8(f.read(kMaxRecordBytes)).trimmed();
    return path.startsWith(QLatin1Char('/')) ? path : QString();
}

// Replaces the record whole (a temporary file renamed over it), owner-only.
bool writeRecord(const QString &dataFolder, const QString &socketPath)
{
    const QString target = recordPathIn(dataFolder);
    const QString temporary = target + QStringLiteral(".tmp");
    const QByteArray t = native(temporary);
    ::unlink(t.constData());
    const int fd = ::open(t.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const QByteArray bytes = socketPath.toUtf8() + '\n';
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    if (!written || ::rename(t.constData(), native(target).constData()) != 0) {
        ::unlink(t.constData());
        return false;
    }
    return true;
}

bool deliver(const QString &socketPath, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kActivateName);
    socket.write("\n");
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return written;
}

} // namespace

QString dataFolderPath()
{
    // As the application library resolves its application support folder (Qt's
    // application data location for "Sorvantine").
    QString base = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/Sorvantine"));
}

bool preparePrivateDataFolder(const QString &path, QString *reason)
{
    if (path.isEmpty()) {
        if (reason) *reason = QStringLiteral("没有路径");
        return false;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (reason) *reason = QStringLiteral("无法创建上级文件夹");
        return false;
    }
    return ensurePrivateFolder(path, true, reason);
}

QString dataFolder()
{
    const QString path = dataFolderPath();
    return preparePrivateDataFolder(path) ? path : QString();
}

LockOutcome acquireSingleInstanceLock(const QString &dataFolder)
{
    LockOutcome outcome;
    if (dataFolder.isEmpty()) return outcome;
    const QByteArray path = native(dataFolder + QLatin1Char('/') + QLatin1String(kLockFileName));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        outcome.error = errno;
        return outcome;
    }
    ::fchmod(fd, 0600); // a lock file of an older release may be looser
    if (::lockf(fd, F_TLOCK, 0) == 0) {
        outcome.kind = LockOutcome::Kind::Acquired;
        outcome.fd = fd;
        return outcome;
    }
    const int err = errno;
    outcome.error = err;
    ::close(fd);
    outcome.kind = (err == EACCES || err == EAGAIN) ? LockOutcome::Kind::AlreadyRunning
                                                    : LockOutcome::Kind::Failed;
    return outcome;
}

QStringList activationSocketCandidates(const QString &dataFolder)
{
    QStringList folders;
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (runtime.startsWith(QLatin1Char('/'))) folders << QDir::cleanPath(runtime) + QStringLiteral("/sorvantine");
    const QString userRuntime = QStringLiteral("/run/user/%1").arg(::getuid());
    if (isOwnFolder(userRuntime)) folders << userRuntime + QStringLiteral("/sorvantine");
    folders << QStringLiteral("/tmp/sorvantine-%1").arg(::getuid());

    const QString name = socketNameFor(dataFolder);
    QStringList paths;
    for (const QString &folder : folders) {
        const QString path = folder + QLatin1Char('/') + name;
        if (native(path).size() <= kMaxSocketPathBytes && !paths.contains(path)) paths << path;
    }
    return paths;
}

bool activateExistingInstance(const QString &dataFolder, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QStringList paths;
        const QString recorded = recordedSocketPath(dataFolder);
        if (!recorded.isEmpty()) paths << recorded;
        for (const QString &p : activationSocketCandidates(dataFolder))
            if (!paths.contains(p)) paths << p;
        for (const QString &p : paths)
            if (deliver(p, 500)) return true;
        if (clock.elapsed() >= timeoutMs) return false;
        // The running copy takes the lock before it listens: give it a moment.
        QThread::msleep(50);
    }
}

ActivationServer::ActivationServer(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            // The message's content is not read: any connection is a wake-up.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [socket] { socket->readAll(); });
            Q_EMIT activationRequested();
        }
    });
}

ActivationServer::~ActivationServer()
{
    // The record goes with the socket, unless a later copy has replaced it already.
    if (!m_recordPath.isEmpty() && m_server->isListening()) {
        QFile f(m_recordPath);
        if (f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).trimmed() == m_server->fullServerName())
            QFile::remove(m_recordPath);
    }
}

bool ActivationServer::listen(const QString &dataFolder)
{
    for (const QString &path : activationSocketCandidates(dataFolder)) {
        if (!ensurePrivateFolder(QFileInfo(path).absolutePath(), false)) continue;
        // We hold the lock of this data folder, and the name is this folder's alone:
        // whatever socket is there was left by a copy that died.
        QLocalServer::removeServer(path);
        if (!m_server->listen(path)) continue;
        if (writeRecord(dataFolder, path)) m_recordPath = recordPathIn(dataFolder);
        return true;
    }
    return false;
}

QString ActivationServer::socketPath() const
{
    return m_server->fullServerName();
}

} // namespace host
