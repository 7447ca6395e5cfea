#pragma once

// One running copy per user: a lockf lock on a file in a per-user folder, and a
// local socket beside it through which a second copy wakes the running one.

#include <QObject>
#include <QString>

class QLocalServer;

namespace host {

inline constexpr const char *kBundleId = "com.sorvantine.pc";
inline constexpr const char *kLockFileName = "com.sorvantine.pc.single-instance.lock";
inline constexpr const char *kActivateName = "com.sorvantine.pc.activate-existing-instance";
inline const QString kAlreadyRunningText = QStringLiteral("Sorvantine已在运行，正在唤醒现有窗口。");
inline const QString kLockFailedText = QStringLiteral("无法创建Sorvantine单实例锁，应用已停止启动。");

// The per-user folder for the lock and the wake-up socket: $XDG_RUNTIME_DIR/sorvantine,
// else <data home>/Sorvantine/run; created with mode 0700. Empty when it cannot be made.
// Never a fixed name in the shared /tmp, which another user could take first.
QString singleInstanceFolder();

struct LockOutcome {
    enum class Kind { Acquired, AlreadyRunning, Failed };
    Kind kind = Kind::Failed;
    int fd = -1;
};

// Opens (creating, 0600) the lock file in `folder` and takes an exclusive lockf lock
// without waiting. The file is never written, truncated or removed: the lock, not the
// file, marks a running copy, and the system drops it when the process ends.
LockOutcome acquireSingleInstanceLock(const QString &folder);

// Asks the running copy to show its windows. True when the request was delivered
// within `timeoutMs`.
bool activateExistingInstance(const QString &folder, int timeoutMs = 1000);

// Listens for wake-up requests of later copies. Must only be started by the copy
// that holds the lock: a socket left behind by a crashed copy is removed first.
class ActivationServer : public QObject {
    Q_OBJECT
public:
    explicit ActivationServer(QObject *parent = nullptr);
    bool listen(const QString &folder);
    QString socketPath() const;

Q_SIGNALS:
    void activationRequested();

private:
    QLocalServer *m_server;
};

} // namespace host
