// What start-up wires: the archive writer of the backups, the trash's timed clean-up,
// the route observer of the pages, and the containment of errors raised in scheduled
// callbacks.

#include "await.h"
#include "test_env.h"
#include "virtual_time.h"

#include "core/async.h"
#include "core/route_observer.h"
#include "core/router.h"
#include "data/account/account.h"
#include "data/analytics/client_error_log_util.h"
#include "main/app_main.h"
#include "utils/log_util.h"
#include "data/correction/correction_api.h"
#include "data/book_io/book_archive_exporter.h"
#include "data/sync/code_word_plan_conflict_resolver.h"
#include "data/local/bak_util.h"
#include "data/local/tb_base.h"
#include "data/local/writer_db.h"
#include "main/root_app.h"
#include "main/startup.h"
#include "utils/book_io/book_archive_codec.h"
#include "utils/hive_util.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>
#include <typeinfo>

namespace {

// One day in milliseconds: 24 * 60 * 60 * 1000.
constexpr qint64 kDay = 86400000;

// Returns -1 when the query has no row, which keeps "no row" apart from a count of 0. The session
// is captured anew on each call.
qint64 scalar(const QString &sql)
{
    const auto rows = testenv::await(TBBase(WriterSession::capture()).rawQuery(sql));
    return rows.empty() ? -1 : rows.front().value(0).toInt64();
}

// Records what a page is told.
class Recorder : public core::RouteAware {
public:
    explicit Recorder(QString name, QStringList *log) : m_name(std::move(name)), m_log(log) {}
    void didPush() override { *m_log << m_name + QStringLiteral(" push"); }
    void didPushNext() override { *m_log << m_name + QStringLiteral(" pushNext"); }
    void didPopNext() override { *m_log << m_name + QStringLiteral(" popNext"); }
    void didPop() override { *m_log << m_name + QStringLiteral(" pop"); }

private:
    QString m_name;
    QStringList *m_log;
};

} // namespace

TEST(StartupWiring, TheDailyBackupWritesArchivesWithTheWriterStartUpInstalls)
{
    auto time = testenv::VirtualTime::install();
    // Adds nothing of its own and differs from the plain exporter only in type, which is what the
    // typeid comparison after start-up looks at. If start-up installed no writer, this one would
    // still be in place.
    class StandIn : public BookArchiveExporter {};
    BookArchiveExporter::install(std::make_shared<StandIn>());
    // The book is neither expunged nor trashed (expunged and deletedAt are 0), and the backup
    // below is expected to count it as its one success.
    testenv::await(TBBase(WriterSession::capture())
                       .rawInsert(QStringLiteral("INSERT INTO book(id, groupId, name, author, sort, usn, dirty, expunged, "
                                                 "createdAt, updatedAt, deletedAt) VALUES('b1', '', '长夜', '某人', 0, 0, 1, "
                                                 "0, 1, 1, 0)")));
    QWidget window;
    window.setLayout(new QVBoxLayout);
    appmain::Startup startup(&window);
    // Only the bodies are replaced, so the steps keep their names and order. The settings store
    // and the global logic run for real, and the others finish at once.
    for (auto &s : startup.steps()) {
        if (s.name == QLatin1String("settingsStore") || s.name == QLatin1String("globalLogic")) continue;
        s.run = []() -> QCoro::Task<> { co_return; };
    }
    ASSERT_TRUE(testenv::await(startup.run()));
    const std::shared_ptr<BookArchiveExporter> writer = BookArchiveExporter::installed();
    EXPECT_EQ(typeid(*writer), typeid(BookArchiveExporter));

    // "专用格式" is the default form.
    EXPECT_EQ(testenv::await(BakUtil::doOnceBak(true)).succeeded, 1);
    QDirIterator files(testenv::await(BakUtil::getBakDirectory()), {QStringLiteral("*.vrekbook")}, QDir::Files,
                       QDirIterator::Subdirectories);
    // Checked before next() is called, which needs an entry to move to.
    ASSERT_TRUE(files.hasNext());
    QFile file(files.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Reading the archive back with the codec shows that the file holds the book, not merely that
    // a file was written. The result is optional, so it is asserted before it is dereferenced.
    const std::optional<BookArchiveData> read = BookArchiveCodec::decode(QString::fromUtf8(file.readAll()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, QStringLiteral("长夜"));
}

TEST(StartupWiring, ASyncMeetingTwoPlansInForceHasSomebodyToAsk)
{
    // Without a chooser a plan conflict stops every sync run as unavailable.
    auto time = testenv::VirtualTime::install();
    // Emptied first, so a chooser found after the run can only have been set by it.
    CodeWordPlanConflictResolver::setChooser({});
    QWidget window;
    window.setLayout(new QVBoxLayout);
    appmain::Startup startup(&window);
    for (auto &s : startup.steps()) {
        if (s.name == QLatin1String("settingsStore") || s.name == QLatin1String("globalLogic") ||
            s.name == QLatin1String("syncEngine"))
            continue;
        s.run = []() -> QCoro::Task<> { co_return; };
    }
    ASSERT_TRUE(testenv::await(startup.run()));
    EXPECT_TRUE(CodeWordPlanConflictResolver::chooser());
    // The chooser is static and would otherwise carry over into later tests.
    CodeWordPlanConflictResolver::setChooser({});
}

TEST(StartupWiring, AnExpiredTrashedChapterIsErasedByTheCheckFiveSecondsAfterStartUp)
{
    auto time = testenv::VirtualTime::install();
    // A guest database as an earlier run left it: one chapter trashed eight days ago,
    // one yesterday.
    const QString insert = QStringLiteral(
        "INSERT INTO book_chapter(id, bookId, volumeId, title, content, usn, dirty, expunged, deletedAt) "
        "VALUES(?, 'b1', '', '标题', '正文', 0, 1, 0, ?)");
    // Ages are counted back from the virtual clock, the one this test advances: 8 * 86400000 =
    // 691200000 ms for the expired chapter, 86400000 ms for the recent one.
    testenv::await(TBBase(WriterSession::capture()).rawInsert(insert, core::sqlArgs(QStringLiteral("expired"), time->nowMs() - 8 * kDay)));
    testenv::await(TBBase(WriterSession::capture()).rawInsert(insert, core::sqlArgs(QStringLiteral("recent"), time->nowMs() - kDay)));

    QWidget window;
    window.setLayout(new QVBoxLayout);
    appmain::Startup startup(&window);
    // Only the steps up to the trash utility's: the rest needs the host and the screen.
    QList<appmain::StartupStep> &steps = startup.steps();
    for (auto &s : steps) {
        if (s.name == QLatin1String("settingsStore") || s.name == QLatin1String("trashUtil")) continue;
        s.run = []() -> QCoro::Task<> { co_return; };
    }
    ASSERT_TRUE(testenv::await(startup.run()));

    // One millisecond short of the five seconds: both chapters must still be there. The next
    // advance(1) reaches 5000 exactly.
    time->advance(4999);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter")), 2);
    time->advance(1);
    // Advancing the clock makes the check due, but the erasing may finish later, so the row is
    // polled for instead of being read once.
    ASSERT_TRUE(testenv::waitUntil([] { return scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter WHERE id='expired'")) == 0; }));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM book_chapter WHERE id='recent'")), 1);
}

TEST(StartupWiring, PagesAreToldWhenTheyArePushedCoveredUncoveredAndPopped)
{
    auto time = testenv::VirtualTime::install();
    QWidget window;
    window.setLayout(new QVBoxLayout);
    appmain::RootApp::install(&window);
    core::Router *router = appmain::RootApp::router();
    ASSERT_NE(router, nullptr);

    // Declared before the recorders, so it is destroyed after them; they hold a pointer to it.
    QStringList log;
    Recorder main(QStringLiteral("main"), &log);
    Recorder editor(QStringLiteral("editor"), &log);
    auto &observer = core::appRouteObserver();
    observer.subscribe(&main, QStringLiteral("/")); // the current route: told at once
    observer.subscribe(&editor, QStringLiteral("/bookEditor"));
    auto opened = router->push(QStringLiteral("/bookEditor"));
    time->advance(1000);
    router->pop();
    time->advance(1000);
    // The covered page hears of a push before the new page does, and on a pop the leaving page is
    // told before the one it uncovers. The first entry comes from subscribing to the route already
    // showing.
    EXPECT_EQ(log, (QStringList{QStringLiteral("main push"), QStringLiteral("main pushNext"),
                                QStringLiteral("editor push"), QStringLiteral("editor pop"),
                                QStringLiteral("main popNext")}));

    // Unsubscribed, or gone: told nothing more.
    log.clear();
    observer.unsubscribe(&main);
    {
        Recorder shortLived(QStringLiteral("short"), &log);
        // Goes out of scope while still subscribed, with no unsubscribe call. The push that
        // follows must not reach it, though its route matches.
        observer.subscribe(&shortLived, QStringLiteral("/bookEditor"));
    }
    auto again = router->push(QStringLiteral("/bookEditor"));
    time->advance(1000);
    // The editor recorder is still subscribed, so it hears of the second opening of its route;
    // main was unsubscribed and is not told that it is covered.
    EXPECT_EQ(log, QStringList{QStringLiteral("editor push")});
}

// Errors thrown in scheduled callbacks must end in the framework hook and not stop the scheduler:
// a repeating callback that throws has to come round again, and others must still get their turn.
TEST(StartupWiring, ACallbackThatThrowsIsReportedAndLaterCallbacksStillRun)
{
    auto time = testenv::VirtualTime::install();
    QStringList reported;
    core::setFrameworkErrorHook([&](std::exception_ptr e, const QString &where) {
        reported << where + QLatin1Char(' ') + core::describeException(e);
    });
    int ran = 0;
    auto &scheduler = core::Scheduler::instance();
    auto throwing = scheduler.every(100, [&] {
        // Counted before the throw, so failed rounds count too: rounds at 100, 200 and 300 ms add
        // 3, the single callback at 250 ms adds 10, which makes 13.
        ++ran;
        throw std::runtime_error("定时回调出错");
    });
    auto later = scheduler.after(250, [&] { ran += 10; });
    // Scheduled last but reported first, since it has no delay to wait for. It leaves the counter
    // alone.
    scheduler.post([] { throw std::logic_error("投递的回调出错"); });
    time->advance(300);
    EXPECT_EQ(ran, 13);
    EXPECT_EQ(reported, (QStringList{QStringLiteral("Scheduler 投递的回调出错"), QStringLiteral("Scheduler 定时回调出错"),
                                     QStringLiteral("Scheduler 定时回调出错"), QStringLiteral("Scheduler 定时回调出错")}));
    // The hook captures the local list by reference, so it must not outlive this test.
    core::setFrameworkErrorHook({});
}

TEST(StartupWiring, AnAccountChangeForgetsTheCorrectionTaskOnDisk)
{
    auto time = testenv::VirtualTime::install();
    QWidget window;
    window.setLayout(new QVBoxLayout);
    appmain::Startup startup(&window);
    for (auto &s : startup.steps()) {
        if (s.name == QLatin1String("settingsStore") || s.name == QLatin1String("globalLogic")) continue;
        s.run = []() -> QCoro::Task<> { co_return; };
    }
    ASSERT_TRUE(testenv::await(startup.run()));
    const QString key = QString::fromLatin1(CorrectionCurrentTaskStore::kKey);
    // Written after the run, because the settings store is one of the steps that ran for real. The
    // account hook called next has to remove this value.
    testenv::await(HiveUtil().setString(key, QStringLiteral(R"({"userId":7,"clientRequestId":"r-1"})")));
    testenv::await(Account::instance().hooks().clearCorrectionForAccountChange());
    // QString compares null and empty as equal, so an empty value passes here as well as an absent
    // one.
    EXPECT_EQ(HiveUtil().getString(key), QString());
}

TEST(StartupWiring, AnUncaughtErrorOfDetachedWorkIsStoredAsOneClientErrorReport)
{
    auto time = testenv::VirtualTime::install();
    // Called before the run, as a separate part of the wiring that the steps do not cover. The
    // hooks it leaves behind are cleared at the end of the test.
    appmain::installErrorZone();
    QWidget window;
    window.setLayout(new QVBoxLayout);
    appmain::Startup startup(&window);
    for (auto &s : startup.steps()) {
        if (s.name == QLatin1String("settingsStore") || s.name == QLatin1String("clientErrorReports")) continue;
        s.run = []() -> QCoro::Task<> { co_return; };
    }
    ASSERT_TRUE(testenv::await(startup.run()));
    ASSERT_TRUE(ClientErrorLogUtil::instance().initialized());
    EXPECT_FALSE(ClientErrorLogUtil::instance().uploadEnabled()); // no consent given yet

    // The lambda is called at once and its closure dies with this statement while the coroutine is
    // still suspended. That works because it captures nothing; captures would live in the closure,
    // not in the coroutine.
    core::spawnDetached([]() -> QCoro::Task<> {
        // The delay puts the throw after spawnDetached has returned, so no caller is left to catch
        // it. Advancing the clock by 10 resumes the work.
        co_await core::Scheduler::instance().delay(10);
        throw std::runtime_error("后台任务出错");
    }(),
                        QStringLiteral("wiringTest"));
    time->advance(10);
    ASSERT_TRUE(testenv::waitUntil([] { return ClientErrorLogUtil::instance().records().size() == 1; }));
    const ClientErrorRecord &r = ClientErrorLogUtil::instance().records().first();
    EXPECT_EQ(r.logType, QStringLiteral("uncaught"));
    EXPECT_EQ(r.severity, 3);
    EXPECT_TRUE(r.message.contains(QStringLiteral("后台任务出错")));
    // The list in memory and the stored copy are separate, so the stored one gets its own wait.
    // Searching the raw text avoids depending on its layout.
    ASSERT_TRUE(testenv::waitUntil([] {
        return HiveUtil().preferenceString(QString::fromLatin1(ClientErrorLogUtil::kPendingKey)).contains(QStringLiteral("uncaught"));
    }));
    // These hooks are global; clearing them keeps later tests from reporting into this one's
    // wiring.
    core::setUncaughtErrorHook({});
    core::setFrameworkErrorHook({});
    LogUtil::setToolkitErrorReporter({});
}
