// kill -9 while the author types: a child process (this test program, running the child
// case below) opens the editor on a real database file, types keys from a script and
// reports each key once shown and the stored text after each save; the parent kills it
// with SIGKILL at moments spread over the typing, some right as a save starts. The file
// must pass quick_check and hold the script's text up to some key, at least every key
// the child saw stored before it died.

#include "saving_fixture.h"

#include "core/sqlite/sqlite_connection.h"
#include "data/local/writer_db.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <cstdio>
#include <ctime>

using editorsaving::ThrottledSavingTest;

namespace {

constexpr int kKillChildKeys = 60;
const char *const kKillChildLine = "SAVECHILD ";

QString killChildScript()
{
    QString script;
    for (int i = 0; i < kKillChildKeys; ++i) script += QChar(u'一' + i);
    return script;
}

qint64 killChildMonotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

void killChildReport(const QString &line)
{
    std::fprintf(stdout, "%s%s\n", kKillChildLine, line.toUtf8().constData());
    std::fflush(stdout);
}

// Run only as the parent's child (it never ends by itself before its script does).
TEST_F(ThrottledSavingTest, DISABLED_KillChildTypesAndReports)
{
    // The parent asks for the long-chapter way of saving (the edit journal) by name.
    if (qEnvironmentVariableIsSet("SORV_KILL_CHILD_JOURNAL")) EditorBodyTabLogic::setJournalMinUnitsForTesting(1);
    killChildReport(QStringLiteral("DB ") + WriterDB::databasePath(0));
    killChildReport(QStringLiteral("BASE ") + stored());
    const QString script = killChildScript();
    for (int i = 0; i < script.size(); ++i) {
        key(script[i]);
        pump();
        killChildReport(QStringLiteral("SHOWN %1 %2").arg(i).arg(killChildMonotonicMs()));
        killChildReport(QStringLiteral("SAVING %1").arg(i));
        advance(100);
        settle();
        killChildReport(QStringLiteral("STORED %1").arg(stored().size()));
    }
    killChildReport(QStringLiteral("DONE"));
}

struct KillMoment {
    const char *name;
    QString killAfter; // the child's line after which it is killed
};

void killDuringTyping(bool journal)
{
    const KillMoment moments[] = {
        {"after the first keys", QStringLiteral("SHOWN 2")},
        {"as a save starts, early", QStringLiteral("SAVING 9")},
        {"mid-script", QStringLiteral("SHOWN 27")},
        {"as a save starts, late", QStringLiteral("SAVING 44")},
        {"near the end", QStringLiteral("SHOWN 58")},
    };
    const QString script = killChildScript();
    int round = 0;
    for (const KillMoment &m : moments) {
        SCOPED_TRACE(m.name);
        // The child's folders live inside this test's, which the test main removes.
        const QString tmp = testenv::testRoot() + QStringLiteral("/child-%1").arg(++round);
        ASSERT_TRUE(QDir().mkpath(tmp));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp);
        if (journal) env.insert(QStringLiteral("SORV_KILL_CHILD_JOURNAL"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.setStandardErrorFile(tmp + QStringLiteral("/child.err"));
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=ThrottledSavingTest.DISABLED_KillChildTypesAndReports")});
        ASSERT_TRUE(child.waitForStarted(10000));

        QString dbPath;
        QString base;
        qsizetype storedBeforeKill = -1;
        qint64 lastShownMs = 0;
        int lastShown = -1;
        bool killed = false;
        bool done = false;
        QByteArray pending;
        const bool ended = testenv::waitUntil(
            [&] {
                pending += child.readAllStandardOutput();
                qsizetype newline;
                while (!killed && (newline = pending.indexOf('\n')) >= 0) {
                    const QString line = QString::fromUtf8(pending.left(newline));
                    pending.remove(0, newline + 1);
                    if (!line.startsWith(QLatin1String(kKillChildLine))) continue;
                    const QString body = line.mid(int(qstrlen(kKillChildLine)));
                    if (body.startsWith(QLatin1String("DB "))) dbPath = body.mid(3);
                    else if (body.startsWith(QLatin1String("BASE "))) base = body.mid(5);
                    else if (body.startsWith(QLatin1String("STORED "))) storedBeforeKill = body.mid(7).toLongLong();
                    else if (body.startsWith(QLatin1String("SHOWN "))) {
                        lastShown = body.section(u' ', 1, 1).toInt();
                        lastShownMs = body.section(u' ', 2, 2).toLongLong();
                    }
                    else if (body == QLatin1String("DONE")) done = true;
                    if (body.section(u' ', 0, 1) == m.killAfter) {
                        ::kill(pid_t(child.processId()), SIGKILL);
                        killed = true;
                    }
                }
                return killed || done || child.state() == QProcess::NotRunning;
            },
            120000);
        ASSERT_TRUE(ended) << "the child did not reach its moment";
        ASSERT_TRUE(killed) << "the child ended before its moment; its log: " << [&] {
            QFile log(tmp + QStringLiteral("/child.err"));
            return log.open(QIODevice::ReadOnly) ? log.readAll().right(3000).toStdString() : std::string();
        }();
        ASSERT_TRUE(child.waitForFinished(10000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        ASSERT_FALSE(dbPath.isEmpty());
        EXPECT_GT(lastShownMs, 0);

        auto file = core::SqliteConnection::open(dbPath);
        const auto check = file->query(QStringLiteral("PRAGMA quick_check"));
        ASSERT_EQ(check.size(), 1u);
        EXPECT_EQ(check[0].value(0).toString(), QStringLiteral("ok"));
        if (journal) {
            // Typed without a pause: the row still holds the text it had, and opening the
            // file as the program does applies the journal.
            const auto raw = file->query(QStringLiteral("SELECT content FROM book_chapter WHERE id = 'c1'"));
            ASSERT_EQ(raw.size(), 1u);
            EXPECT_EQ(raw[0].value(0).toString(), base);
            file.reset();
            const QString copy = WriterDB::databasePath(9000 + round);
            ASSERT_TRUE(QDir().mkpath(WriterDB::databaseFolder()));
            for (const char *suffix : {"", "-wal"}) {
                if (QFile::exists(dbPath + QLatin1String(suffix)))
                    ASSERT_TRUE(QFile::copy(dbPath + QLatin1String(suffix), copy + QLatin1String(suffix)));
            }
            auto opened = testenv::await(WriterDB::_initDB(9000 + round));
            auto rows = testenv::await(opened->query(QStringLiteral("SELECT content FROM book_chapter WHERE id = 'c1'")));
            ASSERT_EQ(rows.size(), 1u);
            const QString content = rows[0].value(0).toString();
            ASSERT_TRUE(content.startsWith(base)) << content.toStdString();
            const QString typed = content.mid(base.size());
            EXPECT_TRUE(script.startsWith(typed)) << content.toStdString();
            EXPECT_GE(typed.size(), lastShown - 4);
            testenv::await(opened->close());
            continue;
        }
        const auto rows = file->query(QStringLiteral("SELECT content FROM book_chapter WHERE id = 'c1'"));
        ASSERT_EQ(rows.size(), 1u);
        const QString content = rows[0].value(0).toString();
        // The script's text up to some key, never a torn or foreign one …
        ASSERT_TRUE(content.startsWith(base)) << content.toStdString();
        const QString typed = content.mid(base.size());
        EXPECT_TRUE(script.startsWith(typed)) << content.toStdString();
        // … and at least everything the child saw stored, which holds every key shown
        // more than the throttle's 500 ms (five 100 ms steps) before the kill.
        EXPECT_GE(content.size(), storedBeforeKill);
        EXPECT_GE(typed.size(), lastShown - 4);
    }
}

TEST(KillDuringTypingTest, WhatWasStoredBeforeAKillSurvivesAndTheFileOpens)
{
    killDuringTyping(false);
}

// The same kills while a long chapter's typing goes to its edit journal.
TEST(KillDuringTypingTest, WhatWasJournalledBeforeAKillIsInTheRowOnceTheFileOpens)
{
    killDuringTyping(true);
}

} // namespace
