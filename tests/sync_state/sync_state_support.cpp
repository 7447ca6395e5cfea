/*
 * Drives the sync engine on virtual time against doubles. SetUp puts the clock, the fake service,
 * the settings and the neighbours in place before a test asks for the engine. A test then changes
 * the account or some rows and calls tick(), which moves the clock by one check interval, waits
 * for the check to end and delivers the queued events. login() and logout() change the account
 * first, so that the event they fire carries the new generation.
 */
#include "sync_state_support.h"

#include "data/http/http_settings.h"
#include "data/local/tb_base.h"
#include "event/app_events.h"
#include "utils/hive_util.h"
#include "utils/network_state_util.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace synctest {

namespace {

class Wifi final : public ConnectivitySource {
public:
    void start(Listener listener) override { listener({ConnectivityResult::wifi}); }
};

} // namespace

void SyncStateTest::SetUp()
{
    vt = testenv::VirtualTime::install();
    service = std::make_unique<fake::Service>();
    testenv::await(HiveUtil::init());
    testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
    NetworkStateUtil::setSourceFactory([] { return std::make_unique<Wifi>(); });
    NetworkStateUtil::instance();
    AccountSessionSource::install(neighbours->account);
    SyncUtil::installNeighbours(neighbours);
}

void SyncStateTest::TearDown()
{
    service.reset();
    AccountSessionSource::install(nullptr);
}

void SyncStateTest::login(qint64 userId)
{
    neighbours->account->login(userId, QStringLiteral("token-%1").arg(userId));
    eventBus.fire(AccountSessionChangedEvent(neighbours->account->sessionGeneration()));
    deliver();
}

void SyncStateTest::logout()
{
    neighbours->account->logout();
    eventBus.fire(AccountSessionChangedEvent(neighbours->account->sessionGeneration()));
    deliver();
}

void SyncStateTest::finishCheck()
{
    // The database threads hand their results back through the event loop.
    QDeadlineTimer deadline(20000);
    // The limit of 20 seconds is real time, since the virtual clock stands still while the
    // database threads work.
    while (SyncUtil::exists() && engine().isCheckingLocalData() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    ASSERT_FALSE(engine().isCheckingLocalData()) << "the local-data check did not finish";
    deliver();
}

void SyncStateTest::tick()
{
    vt->advance(SyncUtil::kLocalDataCheckIntervalMs);
    finishCheck();
}

void SyncStateTest::exec(const QString &sql)
{
    testenv::await(TBBase(WriterSession::capture()).rawUpdate(sql));
}

qint64 SyncStateTest::queryInt(const QString &sql)
{
    const core::SqlRows rows = testenv::await(TBBase(WriterSession::capture()).rawQuery(sql));
    // No row reads as 0, so a caller cannot tell it from a stored 0.
    return rows.empty() ? 0 : rows.front().value(0).toInt64();
}

} // namespace synctest
