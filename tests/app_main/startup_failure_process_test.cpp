// The real program when it cannot start: the reason on standard error (there is no
// display under the offscreen platform), a non-zero exit, and the files as they were.

#include "test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

namespace {

// The user the program runs as where permissions must hold: root may write anywhere.
constexpr uid_t kUnprivilegedId = 65534;

QString dataFolder()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Sorvantine");
}

QString hiveFile()
{
    return dataFolder() + QStringLiteral("/hive/settings.sqlite");
}

// Every file below `folder` with a digest of its bytes.
std::map<QString, QByteArray> snapshot(const QString &folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            files[path] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
    }
    return files;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void writeNewerStore(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_exec(db,
                 "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID;"
                 "INSERT INTO settings VALUES('isDarkMode', 0, 1); PRAGMA user_version=7;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Opens the test's folders to the unprivileged user and gives it its own home and
// runtime folders, so that only the data folder is out of its reach.
void prepareUnprivilegedRun()
{
    const QString root = testenv::testRoot();
    ::chmod(QFile::encodeName(root).constData(), 0755);
    for (const char *sub : {"home", "config", "cache", "state", "runtime", "tmp"}) {
        // With what earlier runs left there (the lock folder, caches).
        const QString folder = root + QLatin1Char('/') + QLatin1String(sub);
        QStringList paths{folder};
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) paths << it.next();
        for (const QString &path : paths)
            ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), kUnprivilegedId, kUnprivilegedId), 0);
    }
    ::chmod(QFile::encodeName(root + QStringLiteral("/data")).constData(), 0755);
}

struct Outcome {
    bool finished = false;
    int exitCode = 0;
    QString standardError;
};

Outcome runProgram(bool unprivileged)
{
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    const QString program = QStringLiteral(SORV_BIN_DIR "/Sorvantine");
    if (unprivileged) {
        app.start(QStringLiteral("setpriv"),
                  {QStringLiteral("--reuid=%1").arg(kUnprivilegedId), QStringLiteral("--regid=%1").arg(kUnprivilegedId),
                   QStringLiteral("--clear-groups"), program});
    } else {
        app.start(program, {});
    }
    Outcome outcome;
    if (!app.waitForStarted(10000)) return outcome;
    // A program that hangs instead of ending is the failure this guards against.
    outcome.finished = app.waitForFinished(60000);
    if (!outcome.finished) {
        app.kill();
        app.waitForFinished(5000);
    }
    outcome.exitCode = app.exitCode();
    outcome.standardError = QString::fromUtf8(app.readAllStandardError());
    return outcome;
}

} // namespace

TEST(StartupFailureProcess, TheReasonAndFolderAreShownTheExitIsNonZeroAndFilesStayAsFound)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString reason;       // the start of the reason after "Sorvantine 无法启动："
        QString folder;       // the folder named on its own line
        bool needsPermissions;
    };
    const std::vector<Case> cases = {
        {"damaged settings store", [] { writeFile(hiveFile(), QByteArray(8192, '\x5a')); },
         QStringLiteral("设置存储已损坏，未作任何改动"), dataFolder() + QStringLiteral("/hive"), false},
        {"settings store of a newer version", [] { writeNewerStore(hiveFile()); },
         QStringLiteral("设置存储无法打开"), dataFolder() + QStringLiteral("/hive"), false},
        {"unwritable data folder",
         [] {
             QDir().mkpath(dataFolder());
             writeFile(dataFolder() + QStringLiteral("/notes.txt"), "留在原处");
             if (::geteuid() == 0) prepareUnprivilegedRun();
             else ::chmod(QFile::encodeName(dataFolder()).constData(), 0555);
         },
         QStringLiteral("数据文件夹不可用："), dataFolder(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dataFolder()).removeRecursively();
        c.arrange();
        const auto before = snapshot(dataFolder());
        ASSERT_FALSE(before.empty());

        const Outcome outcome = runProgram(c.needsPermissions && ::geteuid() == 0);
        ::chmod(QFile::encodeName(dataFolder()).constData(), 0755);

        ASSERT_TRUE(outcome.finished) << "the program did not end";
        EXPECT_NE(outcome.exitCode, 0);
        const QString expected = QStringLiteral("Sorvantine 无法启动：") + c.reason;
        EXPECT_TRUE(outcome.standardError.contains(expected)) << outcome.standardError.toStdString();
        EXPECT_TRUE(outcome.standardError.contains(QStringLiteral("\n文件夹：") + c.folder + QLatin1Char('\n')))
            << outcome.standardError.toStdString();
        // The settings store and everything else in the data folder, byte for byte;
        // only the log folder and the running copy's lock and wake-up address may
        // have been added.
        auto after = snapshot(dataFolder());
        std::erase_if(after, [](const auto &entry) {
            return entry.first.contains(QStringLiteral("/vrek_logs/"))
                || entry.first.endsWith(QStringLiteral("/com.sorvantine.pc.single-instance.lock"))
                || entry.first.endsWith(QStringLiteral("/com.sorvantine.pc.activate-existing-instance"));
        });
        EXPECT_EQ(after, before);
    }
}
