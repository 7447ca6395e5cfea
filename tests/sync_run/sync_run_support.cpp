/*
 * Runs one sync engine test against a fake HTTP service: SetUp points the client's stored base URL
 * at it and installs doubles for the account, the neighbours and the run steps. The engine's calls
 * into those doubles leave counters and journal entries, the service logs the requests, and an
 * EventLog copies the bus events. Events are queued, so login, logout, setOnline and sync drain
 * the queue before they return and a test can assert straight away. The SQL helpers capture a
 * writer session at each call, so they follow whichever account is logged in then.
 */
#include "sync_run_support.h"

#include "data/http/api.h"
#include "data/http/http.h"
#include "data/http/http_settings.h"
#include "data/local/mapper/tb_sync.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_request.h"
#include "entity/http/response_entity.h"
#include "utils/hive_util.h"
#include "utils/network_state_util.h"

#include <stdexcept>

namespace runtest {

namespace {

constexpr const char *kRunTestVisibilityPath = "/app/sync/pull/contentVisibility";

// The connectivity the test reports; the source of the current test.
class RunTestConnectivity final : public ConnectivitySource {
public:
    void start(Listener listener) override
    {
        m_listener = std::move(listener);
        m_listener({ConnectivityResult::wifi});
    }
    void report(ConnectivityResult result)
    {
        if (m_listener) m_listener({result});
    }

private:
    Listener m_listener;
};

// Returns a reference to the pointer, so SetUp's factory can set it and TearDown can clear it. It
// owns nothing: the source belongs to whoever took the factory's unique_ptr.
RunTestConnectivity *&runTestConnectivity()
{
    static RunTestConnectivity *current = nullptr;
    return current;
}

} // namespace

// ---- neighbours ---------------------------------------------------------------------------

QCoro::Task<void> RunNeighbours::restorePendingGuestData()
{
    ++restores;
    if (onRestore) onRestore();
    co_return;
}

QCoro::Task<void> RunNeighbours::flushPendingSaves()
{
    ++flushes;
    if (!onFlush) co_return;
    QCoro::Task<void> flushing = onFlush();
    co_await flushing;
}

QCoro::Task<ContentVisibilityRunOutcome> RunNeighbours::runContentVisibilitySync(bool push)
{
    visibilityPushes << push;
    // Copied before the request is awaited: a test that changes visibility while the request is
    // under way alters only later syncs. The reply's content plays no part in the outcome.
    const ContentVisibilityRunOutcome outcome = visibility;
    HttpRequest request{WriterSession::capture()};
    QCoro::Task<ResponseEntity> asking = Http::instance().request(API::pullContentVisibility(), std::move(request));
    co_await asking;
    co_return outcome;
}

// ---- steps --------------------------------------------------------------------------------

QCoro::Task<bool> RunSteps::bootstrapNewSyncFeatures(std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    journal << QStringLiteral("bootstrap");
    if (bootstrapThrows) throw std::logic_error("bootstrap broke");
    // Gaps are noted before bootstrapOk is looked at, so a failing bootstrap can leave gaps too,
    // while a throwing one notes none. A false result comes with an error event.
    for (const SyncRunGap &gap : gaps) engine->_noteRunGap(gap);
    if (!bootstrapOk) engine->_fireEvent(SyncStateUpdateEvent(QStringLiteral("下载备忘录失败"), SyncStatus::error), session);
    co_return bootstrapOk;
}

QCoro::Task<bool> RunSteps::doPull(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull, WriterSession session)
{
    // A partial pull after usn 12 is written as "pull(12,part)", a full one from 0 as
    // "pull(0,full)".
    journal << QStringLiteral("pull(%1,%2)").arg(afterUsn).arg(isFull ? QStringLiteral("full") : QStringLiteral("part"));
    // The real pull reads the service's usn first.
    QCoro::Task<ResponseEntity> reading = engine->_requestSync(API::getSyncState(), SyncRequest{}, session);
    co_await reading;
    // With onPull set, pullOk is ignored and no error event is fired here, so a hook that returns
    // false has to fire its own.
    if (onPull) {
        QCoro::Task<bool> pages = onPull(engine, session);
        co_return co_await pages;
    }
    if (!pullOk) engine->_fireEvent(SyncStateUpdateEvent(QStringLiteral("下载章节失败"), SyncStatus::error), session);
    co_return pullOk;
}

QCoro::Task<bool> RunSteps::runPushStep(std::shared_ptr<SyncUtil> engine, SyncPushStep step, WriterSession session)
{
    journal << syncPushStepName(step);
    // Checked before the real push, so a volume or statistic step set to fail uploads nothing. The
    // step is journalled either way.
    if (failingStep == step) {
        engine->_fireEvent(SyncStateUpdateEvent(failingMessage, SyncStatus::error), session);
        co_return false;
    }
    if (step == SyncPushStep::pushVolume || step == SyncPushStep::pushStatistic) {
        QCoro::Task<bool> pushing = SyncRunSteps::runPushStep(engine, step, session);
        co_return co_await pushing;
    }
    co_return true;
}

QCoro::Task<SyncIdentityRepairResult> RunSteps::preserveDeletions(WriterTransaction transaction,
                                                                  SyncDeletedIds deletedIds)
{
    Q_UNUSED(transaction);
    preserverCalls << deletedIds;
    // A copy: a co_return of the member itself would move it away.
    SyncIdentityRepairResult result = preserved;
    co_return result;
}

// ---- events -------------------------------------------------------------------------------

EventLog::EventLog()
    : m_subscription(eventBus.on<SyncStateUpdateEvent>([this](const SyncStateUpdateEvent &event) {
          // Each event is copied into its own shared object, so a pointer from last() stays valid
          // while the list grows.
          m_events << std::make_shared<const SyncStateUpdateEvent>(event);
      }))
{
}

QList<SyncStatus> EventLog::statuses() const
{
    QList<SyncStatus> out;
    for (const auto &event : m_events) out << event->status;
    return out;
}

std::shared_ptr<const SyncStateUpdateEvent> EventLog::last(SyncStatus status) const
{
    // Searches from the newest back. A status that never came gives nullptr, which a caller has to
    // rule out, with count() for instance, before it dereferences.
    for (auto it = m_events.crbegin(); it != m_events.crend(); ++it)
        if ((*it)->status == status) return *it;
    return nullptr;
}

int EventLog::count(SyncStatus status) const
{
    return int(std::count_if(m_events.cbegin(), m_events.cend(), [status](const auto &e) { return e->status == status; }));
}

// ---- fixture ------------------------------------------------------------------------------

void SyncRunTest::SetUp()
{
    vt = testenv::VirtualTime::install();
    service = std::make_unique<fake::Service>();
    records = std::make_unique<fake::SyncRecords>(*service, usn);
    service->route("POST", QStringLiteral("/app/device/check"), fake::Reply::envelope(200, QStringLiteral("ok")));
    service->route("GET", QString::fromLatin1(kRunTestVisibilityPath),
                   fake::Reply::envelope(200, QStringLiteral("ok"), nlohmann::ordered_json::array()));
    testenv::await(HiveUtil::init());
    testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
    // The factory has to be set before instance() is called below. It keeps a plain pointer to the
    // source as it hands it over, and setOnline needs that pointer.
    NetworkStateUtil::setSourceFactory([] {
        auto source = std::make_unique<RunTestConnectivity>();
        runTestConnectivity() = source.get();
        return source;
    });
    NetworkStateUtil::instance();
    // The engine's neighbours and the session source share one account object, so both see the
    // same user and generation after a login.
    AccountSessionSource::install(neighbours->account);
    SyncUtil::installNeighbours(neighbours);
    SyncUtil::installRunSteps(steps);
    SyncUtil::setLoginPromptPresenter([this] { ++loginPrompts; });
    SyncUtil::setToastPresenter([this](const QString &text) { toasts << text; });
}

void SyncRunTest::TearDown()
{
    runTestConnectivity() = nullptr;
    service.reset();
    AccountSessionSource::install(nullptr);
}

void SyncRunTest::login(qint64 userId)
{
    neighbours->account->login(userId, QStringLiteral("token-%1").arg(userId));
    // Fired after the account has changed, so the event carries the new generation. For user 7 the
    // token is "token-7".
    eventBus.fire(AccountSessionChangedEvent(neighbours->account->sessionGeneration()));
    deliver();
}

void SyncRunTest::logout()
{
    neighbours->account->logout();
    eventBus.fire(AccountSessionChangedEvent(neighbours->account->sessionGeneration()));
    deliver();
}

void SyncRunTest::setOnline(bool online)
{
    ASSERT_NE(runTestConnectivity(), nullptr);
    runTestConnectivity()->report(online ? ConnectivityResult::wifi : ConnectivityResult::none);
    deliver();
}

void SyncRunTest::sync(SyncTriggerSource trigger)
{
    testenv::await(engine().doSync(trigger));
    deliver();
}

void SyncRunTest::exec(const QString &sql)
{
    testenv::await(TBBase(WriterSession::capture()).rawUpdate(sql));
}

qint64 SyncRunTest::queryInt(const QString &sql)
{
    const core::SqlRows rows = testenv::await(TBBase(WriterSession::capture()).rawQuery(sql));
    // No row reads as 0, the same as a stored zero; a test that must tell them apart counts the
    // rows.
    return rows.empty() ? 0 : rows.front().value(0).toInt64();
}

QString SyncRunTest::queryText(const QString &sql)
{
    const core::SqlRows rows = testenv::await(TBBase(WriterSession::capture()).rawQuery(sql));
    return rows.empty() ? QString() : rows.front().value(0).toString();
}

void SyncRunTest::storeLocalUsn(qint64 value)
{
    testenv::await(TBSync(WriterSession::capture()).updateSyncUsn(value));
}

void SyncRunTest::addVolume(const QString &id, qint64 usnValue, qint64 dirty, qint64 expunged, const QString &title)
{
    // deletedAt is set only for a deletion. UploadAck::volumePayload builds the same values for
    // comparison with the stored row, so the two have to change together.
    exec(QStringLiteral("INSERT INTO book_volume(id,bookId,title,sort,usn,dirty,expunged,createdAt,updatedAt,deletedAt) "
                        "VALUES('%1','book1','%2',1,'%3',%4,'%5',1700000000000,1700000000000,%6)")
             .arg(id, title)
             .arg(usnValue)
             .arg(dirty)
             .arg(expunged)
             .arg(expunged ? 1700000001000 : 0));
}

void SyncRunTest::addStatistic(const QString &id, qint64 usnValue, qint64 dirty, qint64 words)
{
    exec(QStringLiteral("INSERT INTO book_statistic(id,inputSeconds,inputWordCount,usn,dirty,createdAt,updatedAt) "
                        "VALUES('%1',60,%2,%3,%4,1700000000000,1700000000000)")
             .arg(id)
             .arg(words)
             .arg(usnValue)
             .arg(dirty));
}

QStringList SyncRunTest::serviceJournal() const
{
    QStringList out;
    for (const fake::Request &request : service->requests()) {
        if (request.path == QLatin1String(kRunTestVisibilityPath)) {
            out << QStringLiteral("visibility");
            continue;
        }
        QString path = request.path;
        // "/app/sync/push/volume" is listed as "sync/push/volume".
        path.remove(QStringLiteral("/app/"));
        out << path;
    }
    return out;
}

} // namespace runtest
