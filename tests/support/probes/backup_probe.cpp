// Runs one manual backup from a process of its own whose files may grow to a given
// size only: the kernel kills it (SIGXFSZ) in the middle of the first write that
// crosses the limit, as a crash or a power cut would stop it.
//
//   backup_probe <max file bytes>
//
// The data folders come from the inherited XDG variables, like the application.

#include "data/local/bak_util.h"
#include "utils/hive_util.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

QCoro::Task<> runBackup(qint64 maxFileBytes)
{
    int rc = 0;
    try {
        co_await HiveUtil::init();
        // Only now: opening the settings store may write.
        const rlimit limit{rlim_t(maxFileBytes), rlim_t(maxFileBytes)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const BookBackupResult result = co_await BakUtil::doOnceBak(false);
        std::printf("%s\n", result.message().toUtf8().constData());
        std::fflush(stdout);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "backup_probe: %s\n", e.what());
        rc = 1;
    }
    QCoreApplication::exit(rc);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Sorvantine"));
    const qint64 maxFileBytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 0;
    QTimer::singleShot(0, [maxFileBytes] { runBackup(maxFileBytes); });
    return app.exec();
}
