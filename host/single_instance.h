#pragma once

// One running copy per data folder: a lockf lock on a file inside the data folder
// itself, and a local socket through which a later copy wakes the running one.
//
// The lock is taken on the folder the program writes (settings, databases, logs), so
// two launches that see different runtime folders (a desktop session and an ssh or su
// shell, a launcher that clears XDG_RUNTIME_DIR) still exclude each other. The socket
// is named after a short hash of the data folder's canonical path and lives in the
// first usable per-user runtime folder whose path fits a socket address; the running
// copy writes where it listens into a small file in the data folder, so a copy that
// sees another runtime folder still finds it.

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace host {

inline constexpr const char *kBundleId = "com.sorvantine.pc";
inline constexpr const char *kLockFileName = "com.sorvantine.pc.single-instance.lock";
inline constexpr const char *kActivateName = "com.sorvantine.pc.activate-existing-instance";
inline const QString kAlreadyRunningText = QStringLiteral("Sorvantine已在运行，正在唤醒现有窗口。");
inline const QString kLockFailedText = QStringLiteral("无法创建Sorvantine单实例锁，应用已停止启动。");
inline const QString kWakeFailedText = QStringLiteral("Sorvantine已在运行，但无法唤醒现有窗口。");

inline const QString kDataFolderUnusableText = QStringLiteral("数据文件夹不可用：");

// The application's data folder (what the application library finds as its
// application support folder); nothing is made.
QString dataFolderPath();
// Makes `path` the private data folder: created owner-only (0700), or, when it exists,
// with the group's and others' access taken away (the owner's is never widened).
// False, with the reason, when it cannot be made or is not a folder of this user's.
bool preparePrivateDataFolder(const QString &path, QString *reason = nullptr);
// Both: the path of the prepared folder, empty when it cannot be prepared.
QString dataFolder();

struct LockOutcome {
    enum class Kind { Acquired, AlreadyRunning, Failed };
    Kind kind = Kind::Failed;
    int fd = -1;
    int error = 0; // errno of a failure
};

// Opens (creating, 0600) the lock file in `dataFolder` and takes an exclusive lockf
// lock without waiting. The file is never written, truncated or removed: the lock,
// not the file, marks a running copy, and the system drops it when the process ends.
LockOutcome acquireSingleInstanceLock(const QString &dataFolder);

// Where the wake-up socket of `dataFolder` may live, most preferred first: in
// $XDG_RUNTIME_DIR/sorvantine, /run/user/<uid>/sorvantine, /tmp/sorvantine-<uid>. Only
// paths short enough for a socket address are listed.
QStringList activationSocketCandidates(const QString &dataFolder);

// Asks the running copy to show its windows: at the address it recorded, else at each
// candidate, retrying until `timeoutMs` (the running copy may still be starting).
// True when the request was delivered.
bool activateExistingInstance(const QString &dataFolder, int timeoutMs = 2000);

// Listens for wake-up requests of later copies. Must only be started by the copy
// that holds the lock: a socket left behind by a crashed copy is removed first.
class ActivationServer : public QObject {
    Q_OBJECT
public:
    explicit ActivationServer(QObject *parent = nullptr);
    ~ActivationServer() override;
    // Listens at the first usable candidate and records the address in the data
    // folder. False when no candidate could be used.
    bool listen(const QString &dataFolder);
    QString socketPath() const;

Q_SIGNALS:
    void activationRequested();

private:
    QLocalServer *m_server;
    QString m_recordPath;
};

} // namespace host
