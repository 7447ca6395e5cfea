#include "single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

bool ensurePrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) return false;
    // Must be a real folder of ours, not a symlink or somebody else's.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    if ((st.st_mode & 0777) != 0700) ::chmod(native.constData(), 0700);
    return true;
}

QString socketPathIn(const QString &folder)
{
    return folder + QLatin1Char('/') + QLatin1String(kActivateName);
}

} // namespace

QString singleInstanceFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QString folder;
    if (!runtime.isEmpty()) {
        folder = QFile::decodeName(runtime) + QStringLiteral("/sorvantine");
    } else {
        QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        if (dataHome.isEmpty()) dataHome = qgetenv("HOME") + "/.local/share";
        const QString appFolder = QFile::decodeName(dataHome) + QStringLiteral("/Sorvantine");
        if (!QDir().mkpath(appFolder)) return {};
        folder = appFolder + QStringLiteral("/run");
    }
    return ensurePrivateFolder(folder) ? folder : QString();
}

LockOutcome acquireSingleInstanceLock(const QString &folder)
{
    LockOutcome outcome;
    if (folder.isEmpty()) return outcome;
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kLockFileName));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return outcome;
    if (::lockf(fd, F_TLOCK, 0) == 0) {
        outcome.kind = LockOutcome::Kind::Acquired;
        outcome.fd = fd;
        return outcome;
    }
    const int err = errno;
    ::close(fd);
    outcome.kind = (err == EACCES || err == EAGAIN) ? LockOutcome::Kind::AlreadyRunning
                                                    : LockOutcome::Kind::Failed;
    return outcome;
}

bool activateExistingInstance(const QString &folder, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPathIn(folder));
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kActivateName);
    socket.write("\n");
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return written;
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

bool ActivationServer::listen(const QString &folder)
{
    const QString path = socketPathIn(folder);
    // We hold the lock, so whatever socket is there was left by a copy that died.
    QLocalServer::removeServer(path);
    return m_server->listen(path);
}

QString ActivationServer::socketPath() const
{
    return m_server->fullServerName();
}

} // namespace host
