// The merge killed at every point that matters, in a real second process: right
// after each of the nine stages and inside the copy transaction. A rerun in a new
// process completes, and the account database then equals the one of a run that was
// never interrupted. The child is this program itself, started with the crash point
// in its environment. Each crash point has folders of its own, so the children of one
// round (the clean run with every crashed run, then every resumed run) run side by side.

#include "guest_data_test_support.h"

#include "core/json/json.h"
#include "data/local/guest_migration/guest_data_migration.h"
#include "data/local/guest_migration/guest_migration_copy.h"
#include "data/local/writer_db.h"
#include "utils/hive_util.h"
#include "utils/id_util.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace guestdatatest;

namespace {

constexpr int kGuestCrashExit = 42;
constexpr const char *kGuestCrashRootEnv = "SORV_GUEST_CRASH_ROOT";
constexpr const char *kGuestCrashPointEnv = "SORV_GUEST_CRASH_POINT";

// How long one round of children may take in all.
constexpr int kGuestCrashRoundLimitMs = 300000;

struct GuestCrashRun {
    QString root;
    QString point; // "none": to its end
    QString phase; // names the child's output file in `root`
};

QString guestCrashChildLog(const GuestCrashRun &run)
{
    return run.root + QStringLiteral("/child-") + run.phase + QStringLiteral(".log");
}

std::unique_ptr<QProcess> startGuestCrashChild(const GuestCrashRun &run)
{
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kGuestCrashRootEnv), run.root);
    env.insert(QString::fromLatin1(kGuestCrashPointEnv), run.point);
    child->setProcessEnvironment(env);
    // Its test report goes to a file (shown when the child fails), its errors to ours.
    child->setStandardOutputFile(guestCrashChildLog(run));
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=GuestCrashChild.MergeUntilCrashPoint")});
    return child;
}

int guestCrashExitCode(QProcess &child)
{
    if (child.error() == QProcess::FailedToStart) return -2;
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -2;
}

// Runs the children, as many at a time as the machine has cores (at least two), and
// gives their exit codes in order: -1 when one still ran at the round's limit (it is
// killed), -2 when one ended abnormally.
QList<int> runGuestCrashChildren(const QList<GuestCrashRun> &runs)
{
    const qsizetype limit = std::max(2, QThread::idealThreadCount());
    const QDeadlineTimer deadline(kGuestCrashRoundLimitMs);
    std::vector<std::unique_ptr<QProcess>> children(runs.size());
    QList<int> codes(runs.size(), -1);
    qsizetype started = 0;
    qsizetype running = 0;
    qsizetype finished = 0;
    while (finished < runs.size() && !deadline.hasExpired()) {
        for (; started < runs.size() && running < limit; ++started, ++running)
            children[started] = startGuestCrashChild(runs[started]);
        for (qsizetype i = 0; i < started; ++i) {
            QProcess *child = children[i].get();
            if (!child) continue;
            if (child->state() != QProcess::NotRunning && !child->waitForFinished(10)) continue;
            codes[i] = guestCrashExitCode(*child);
            children[i].reset();
            --running;
            ++finished;
        }
    }
    for (auto &child : children) {
        if (!child) continue;
        child->kill();
        child->waitForFinished();
    }
    return codes;
}

// The child's test report, for a failure message.
QString guestCrashChildReport(const GuestCrashRun &run)
{
    QFile log(guestCrashChildLog(run));
    if (!log.open(QIODevice::ReadOnly)) return QStringLiteral("(no report)");
    return QString::fromUtf8(log.readAll().right(4000));
}

void pointGuestFoldersAt(const QString &root)
{
    qputenv("HOME", QFile::encodeName(root + QStringLiteral("/home")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/cache")));
    for (const char *sub : {"home", "data", "config", "cache"}) QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
}

struct GuestCrashOutcome {
    QString dump;     // the account database at the end
    QString before;   // the account database after the crashed run
    QString initial;  // the account database before anything ran
    qint64 receipts = 0;
    bool countsMatchReceipts = true;
    bool quickCheckOk = false;
    QStringList store;
};

} // namespace

// The child: merges user 7's sealed copies in the folders it is given and ends the
// process abruptly at its crash point. Skipped when run as an ordinary test.
TEST(GuestCrashChild, MergeUntilCrashPoint)
{
    const QString root = qEnvironmentVariable(kGuestCrashRootEnv);
    const QString point = qEnvironmentVariable(kGuestCrashPointEnv);
    if (root.isEmpty()) GTEST_SKIP() << "started only by the crash matrix";
    pointGuestFoldersAt(root);
    testenv::VirtualTime::install();
    testenv::await(HiveUtil::init());
    auto session = std::make_shared<SimpleAccountSessionSource>();
    session->login(kGuestUser, QStringLiteral("token-7"));
    AccountSessionSource::install(session);
    // The ids a copy's renumbering draws depend only on the copy, so an interrupted
    // run that renumbers in its second process draws what a clean run draws.
    GuestDataMigration::setStageHookForTesting([point](int stage, const QString &migrationId) {
        if (stage == 0) IDUtil::setSourceForTesting(IDUtil::seededSource(quint64(migrationId.toUtf8().at(0))));
        if (point == QString::number(stage) && migrationId == QLatin1String("aaaa")) ::_exit(kGuestCrashExit);
    });
    GuestMigrationCopy::setBatchHookForTesting([point](const QString &table, qint64) {
        if (point == QLatin1String("copy") && table == QLatin1String("book_chapter")) ::_exit(kGuestCrashExit);
    });
    const GuestMigrationResult result = testenv::await(WriterDB::instance().migrateGuestData(kGuestUser, false));
    ASSERT_FALSE(result.error);
    ASSERT_FALSE(result.archivePending);
    testenv::await(WriterDB::instance().closeOnlineDB());
}

class GuestCrashMatrix : public GuestDataTest {
protected:
    // Account rows and two sealed copies (rows in every table, BLOBs) in `root`.
    QString arrange(const QString &root)
    {
        pointGuestFoldersAt(root);
        makeAccountDatabase(2);
        IDUtil::setSourceForTesting(IDUtil::scriptedSource({QStringLiteral("aaaa"), QStringLiteral("bbbb")}, 3));
        makeGuestDatabase(QStringLiteral("one"), 21, QStringLiteral("一"));
        testenv::await(WriterDB::instance().sealGuestData(kGuestUser));
        makeGuestDatabase(QStringLiteral("two"), 3, QStringLiteral("二"));
        testenv::await(WriterDB::instance().sealGuestData(kGuestUser));
        auto account = openFile(WriterDB::databasePath(kGuestUser));
        const QString initial = dumpOf(account);
        testenv::await(account->close());
        return initial;
    }

    GuestCrashOutcome inspect()
    {
        GuestCrashOutcome out;
        auto account = openFile(WriterDB::databasePath(kGuestUser));
        out.quickCheckOk = rowsOf(account, QStringLiteral("PRAGMA quick_check")).front().value(0).toString()
            == QLatin1String("ok");
        out.dump = dumpOf(account);
        const bool hasReceipts =
            !rowsOf(account, QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='guest_migration_receipt'")).empty();
        const core::SqlRows receipts =
            hasReceipts ? rowsOf(account, QStringLiteral("SELECT row_counts FROM guest_migration_receipt")) : core::SqlRows();
        out.receipts = qint64(receipts.size());
        // Account rows (2 a table) plus every receipt's counts give each table's rows.
        QMap<QString, qint64> expected;
        for (const QString &table : GuestMigrationCopy::copiedTables()) expected[table] = 2;
        for (const core::SqlRow &r : receipts) {
            const core::Json counts = core::Json::parse(r.value(0).toString().toStdString());
            for (auto it = counts.begin(); it != counts.end(); ++it)
                expected[QString::fromStdString(it.key())] += it.value().get<qint64>();
        }
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            if (countOf(account, it.key()) != it.value()) out.countsMatchReceipts = false;
        testenv::await(account->close());
        out.store = QDir(storeFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        return out;
    }
};

TEST_F(GuestCrashMatrix, EveryCrashPointResumesToTheCleanResult)
{
    const QString base = testenv::testRoot();
    const QString cleanRoot = base + QStringLiteral("/clean");
    const QStringList points = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                QStringLiteral("5"), QStringLiteral("copy"), QStringLiteral("6"), QStringLiteral("7"),
                                QStringLiteral("8"), QStringLiteral("9")};
    const auto rootOf = [&base](const QString &point) { return base + QStringLiteral("/crash-") + point; };

    // Every run's folders first, the same for each.
    arrange(cleanRoot);
    QMap<QString, QString> initial;
    for (const QString &point : points) initial.insert(point, arrange(rootOf(point)));

    // The run that is never interrupted, and every run that crashes.
    QList<GuestCrashRun> firstRound = {{cleanRoot, QStringLiteral("none"), QStringLiteral("clean")}};
    for (const QString &point : points) firstRound.append({rootOf(point), point, QStringLiteral("crash")});
    const QList<int> firstExits = runGuestCrashChildren(firstRound);

    ASSERT_EQ(firstExits.value(0), 0) << guestCrashChildReport(firstRound.value(0)).toStdString();
    pointGuestFoldersAt(cleanRoot);
    const GuestCrashOutcome clean = inspect();
    ASSERT_TRUE(clean.quickCheckOk);
    ASSERT_EQ(clean.receipts, 2);
    ASSERT_TRUE(clean.countsMatchReceipts);
    const QStringList archived = {QStringLiteral("7_aaaa.source.db.completed"), QStringLiteral("7_bbbb.source.db.completed")};
    ASSERT_EQ(clean.store, archived);

    QList<GuestCrashRun> resumes;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QString &point = points[i];
        SCOPED_TRACE(point.toStdString());
        const GuestCrashRun &crash = firstRound[i + 1];
        ASSERT_EQ(firstExits.value(i + 1), kGuestCrashExit) << guestCrashChildReport(crash).toStdString();
        pointGuestFoldersAt(crash.root);
        const GuestCrashOutcome crashed = inspect();
        EXPECT_TRUE(crashed.quickCheckOk);
        const bool committed = point == QLatin1String("6") || point.toInt() >= 7;
        if (!committed) {
            EXPECT_EQ(crashed.dump, initial.value(point)); // nothing of the merge is in the account yet
        }
        EXPECT_EQ(crashed.receipts, committed ? 1 : 0);
        resumes.append({crash.root, QStringLiteral("none"), QStringLiteral("resume")});
    }

    // Every crashed run resumed in a new process.
    const QList<int> resumeExits = runGuestCrashChildren(resumes);
    for (qsizetype i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(points[i].toStdString());
        ASSERT_EQ(resumeExits.value(i), 0) << guestCrashChildReport(resumes[i]).toStdString();
        pointGuestFoldersAt(resumes[i].root);
        const GuestCrashOutcome resumed = inspect();
        EXPECT_TRUE(resumed.quickCheckOk);
        EXPECT_EQ(resumed.receipts, 2);
        EXPECT_TRUE(resumed.countsMatchReceipts);
        EXPECT_EQ(resumed.store, archived);
        EXPECT_EQ(resumed.dump, clean.dump);
    }
}
