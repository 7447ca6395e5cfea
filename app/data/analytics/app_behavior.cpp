/*
 * Records which features are used and for how long writing goes on, then stores and sends those
 * records in batches. BehaviorCollector does the measuring in memory: ticks compare clock
 * readings, marks note one use per day, and drain hands the pending records over. AppBehavior
 * feeds it session, visibility and feature changes, moves its records into the store by
 * checkpoint(), and sends them from there by upload(). Nothing is stored or sent until
 * initialize() has opened the store. The coroutines can overlap at each co_await, so flags keep
 * checkpoint and upload to one run at a time.
 */
#include "data/analytics/app_behavior.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/singletons.h"
#include "data/account/account.h"
#include "data/analytics/behavior_store.h"
#include "data/analytics/behavior_transport.h"
#include "utils/file_util.h"
#include "utils/id_util.h"
#include "utils/package_util.h"
#include "utils/platform_util.h"

#include <QDir>

#include <algorithm>

namespace {

// Shared ownership lets a running coroutine hold a copy of the pointer, so a reset of the slot
// does not destroy the object under it.
std::shared_ptr<AppBehavior> &appBehaviorSlot()
{
    static std::shared_ptr<AppBehavior> instance;
    return instance;
}

[[maybe_unused]] const bool kAppBehaviorReset = core::registerSingletonReset([] { appBehaviorSlot().reset(); });

} // namespace

// ---- BehaviorCollector -----------------------------------------------------------------

BehaviorCollector::BehaviorCollector(Clock wallClock, Clock monotonicClock, QString appVersion,
                                     std::function<void()> onFirstActivity)
    : m_wallClock(std::move(wallClock)), m_monotonicClock(std::move(monotonicClock)),
      m_appVersion(std::move(appVersion)), m_onFirstActivity(std::move(onFirstActivity))
{
}

void BehaviorCollector::configure(bool sessionReady, bool loggedIn, bool visible)
{
    // The time since the last tick is judged by the state it was spent in.
    tick();
    m_visible = visible;
    m_loginState = loggedIn ? 1 : 0;
    m_sessionReady = sessionReady;
    // Marks again under the new state: a login at noon gives that day a second set of marks, since
    // the login state is part of the mark's key.
    markCurrent();
}

void BehaviorCollector::features(const QSet<BehaviorFeature> &features)
{
    tick();
    m_features = features;
    markCurrent();
}

void BehaviorCollector::tick()
{
    const qint64 wall = m_wallClock();
    const qint64 mono = m_monotonicClock();
    const std::optional<qint64> previousWall = m_lastWall;
    const std::optional<qint64> previousMono = m_lastMonotonic;
    // Both readings move on even when nothing is counted below, so time spent hidden or not
    // writing is not added by a later tick.
    m_lastWall = wall;
    m_lastMonotonic = mono;
    markCurrent();

    if (!m_visible || !m_sessionReady || !m_features.contains(BehaviorFeature::writing) || !previousWall ||
        !previousMono)
        return;
    const qint64 b = mono - *previousMono;
    const qint64 d = wall - *previousWall;
    // A long gap, a suspended machine or a clock change counts nothing.
    if (b <= 0 || b > 20'000 || d <= 0 || d > 20'000 || std::abs(b - d) > 2'000) return;
    // The smaller gap wins: 15,000 ms monotonic against 16,000 ms wall adds 15,000. With 17,500 ms
    // wall the two differ by more than 2,000 and the tick has already returned.
    qint64 left = std::min(b, d);
    qint64 c = *previousWall;
    while (left > 0) {
        // Days change at midnight UTC+8, and a stay is cut there. A 10,000 ms gap beginning 4,000
        // ms before midnight gives 4,000 to the old day and 6,000 to the new one; the end is
        // inclusive (minus 1), so the first part ends within its own day.
        const qint64 nextMidnight = (dayOf(c) + 1) * kDayMs - kUtc8OffsetMs;
        const qint64 e = std::min(left, nextMidnight - c);
        add(BehaviorFeature::writing, BehaviorAction::stayMs, e, c, c + e - 1);
        c += e;
        left -= e;
    }
}

void BehaviorCollector::markCurrent()
{
    if (!m_visible || !m_sessionReady) return;
    mark(BehaviorFeature::app, BehaviorAction::active);
    for (BehaviorFeature feature : BehaviorFeatures::all())
        if (feature != BehaviorFeature::app && m_features.contains(feature)) mark(feature, BehaviorAction::visit);
}

void BehaviorCollector::mark(BehaviorFeature feature, BehaviorAction action)
{
    const qint64 now = m_wallClock();
    // Drops marks older than a day, and those over five minutes ahead of the clock, which remain
    // when it has been set back.
    m_marks.removeIf([now](const QHash<QString, qint64>::iterator &it) {
        return it.value() < now - kDayMs || it.value() > now + 300'000;
    });
    const QString key = QStringLiteral("%1:%2:%3:%4")
                            .arg(dayOf(now))
                            .arg(m_loginState)
                            .arg(BehaviorFeatures::name(feature), BehaviorActions::code(action));
    // Marks outlive drain(), so a use already handed over is not recorded again the same day.
    if (m_marks.contains(key)) return;
    m_marks.insert(key, now);
    add(feature, action, 1, now, now);
    // Called after add(), so the record is already pending when the callback asks for an upload.
    if (action == BehaviorAction::active && m_onFirstActivity) m_onFirstActivity();
}

void BehaviorCollector::add(BehaviorFeature feature, BehaviorAction action, qint64 value, qint64 startedAt,
                            qint64 endedAt)
{
    const qint64 now = m_wallClock();
    m_pending.removeIf([now](const BehaviorRecord &record) {
        return record.startedAt < now - kDayMs || record.startedAt > now + 300'000;
    });
    QString id;
    qint64 start = startedAt;
    qint64 amount = value;
    if (action == BehaviorAction::stayMs) {
        // Extends the newest fitting stay instead of adding one per tick, as long as the joined
        // span stays under a minute. With 15,000 ms ticks from 0, the ends 14,999 to 59,999 join
        // into one record of 60,000 ms; the next, ending at 74,999, starts a new one. The joined
        // record keeps its id and start.
        for (qsizetype i = m_pending.size() - 1; i >= 0; --i) {
            const BehaviorRecord &r = m_pending.at(i);
            if (r.loginState != m_loginState || r.action != QLatin1String("stay_ms")) continue;
            if (dayOf(r.startedAt) != dayOf(startedAt) || r.startedAt > startedAt) continue;
            if (endedAt - r.startedAt >= 60'000) continue;
            id = r.id;
            start = r.startedAt;
            amount += r.value;
            m_pending.removeAt(i);
            break;
        }
    }
    if (id.isEmpty()) id = IDUtil::getId();
    m_pending.append(BehaviorRecord{id, BehaviorFeatures::name(feature), BehaviorActions::code(action), m_appVersion,
                                    start, endedAt, m_loginState, amount});
    if (m_pending.size() > kMaxPending) {
        // When full, a stay is given up first: a lost mark would not be made again that day,
        // because its key stays in m_marks.
        const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                     [](const BehaviorRecord &r) { return r.action == QLatin1String("stay_ms"); });
        m_pending.erase(it != m_pending.end() ? it : m_pending.begin());
    }
}

QList<BehaviorRecord> BehaviorCollector::drain()
{
    // Counts the time up to this moment before the list is emptied.
    tick();
    QList<BehaviorRecord> out;
    out.swap(m_pending);
    return out;
}

// ---- AppBehavior -------------------------------------------------------------------------

AppBehavior::Environment AppBehavior::Environment::app()
{
    // Most entries are asked anew at each use, so configure() sees the session and login as they
    // are then.
    Environment env;
    env.sessionReady = [] { return Account::instance().isSessionReadyNow(); };
    env.loggedIn = [] { return Account::instance().isLogin(); };
    env.platform = [] { return PlatformUtil::getPlatform(); };
    env.appVersion = [] {
        const QString version = PackageUtil::instance().version();
        return version.isEmpty() ? QStringLiteral("unknown") : version;
    };
    env.queueDirectory = [] { return QDir(FileUtil::directoryPath()).filePath(QString::fromLatin1(kFolder)); };
    env.makeTransport = [] { return std::make_unique<BehaviorTransport>(); };
    return env;
}

AppBehavior &AppBehavior::instance()
{
    auto &slot = appBehaviorSlot();
    if (!slot) slot.reset(new AppBehavior);
    return *slot;
}

AppBehavior::AppBehavior() : m_env(Environment::app()), m_monotonicStart(core::Clock::instance().monotonicMs()) {}

AppBehavior::~AppBehavior() = default;

qint64 AppBehavior::monotonicNow() const
{
    // Counted from construction, so setting m_nextUploadAt to 0 means an upload is due at once.
    return core::Clock::instance().monotonicMs() - m_monotonicStart;
}

void AppBehavior::start()
{
    if (m_started) return;
    m_started = true;
    core::spawnDetached(initialize(), QStringLiteral("AppBehavior.initialize"));
}

QCoro::Task<> AppBehavior::initialize()
{
    const std::shared_ptr<AppBehavior> keep = appBehaviorSlot();
    try {
        auto store = std::make_unique<BehaviorStore>(m_env.queueDirectory(), [] { return core::Clock::instance().nowMs(); });
        co_await store->open();
        // Set only after open() succeeded; checkpoint() and upload() take a null store as not
        // ready.
        m_store = std::move(store);
        m_transport = m_env.makeTransport();
        m_collector = std::make_unique<BehaviorCollector>(
            [] { return core::Clock::instance().nowMs(); }, [this] { return monotonicNow(); }, m_env.appVersion(),
            [this] { firstActivity(); });
        // Hands over the features reported before the collector existed.
        m_collector->features(m_features);
        configure();
        co_await checkpoint();
        startUpload();
    } catch (...) {
        // Analytics stay off for this run; they never show or log a failure.
    }
}

void AppBehavior::configure()
{
    if (m_collector) m_collector->configure(m_env.sessionReady(), m_env.loggedIn(), m_visible);
}

void AppBehavior::visible(bool isVisible)
{
    if (isVisible == m_visible) return;
    m_visible = isVisible;
    // Before the checkpoint, so the time spent in the old state is counted and saved with it.
    configure();
    startCheckpoint();
    if (isVisible) startUpload();
}

void AppBehavior::connected(bool isConnected)
{
    const bool back = !m_connected && isConnected;
    m_connected = isConnected;
    if (!back) return;
    // A regained connection cancels any wait, also one after failures, but the failure count
    // stays.
    m_nextUploadAt = 0;
    startUpload();
}

void AppBehavior::pulse()
{
    // Also ticks the collector. Ticks more than 20 seconds apart add no writing time, so pulses
    // have to come more often than that.
    configure();
    if (monotonicNow() - m_lastCheckpointAt >= kCheckpointMs) startCheckpoint();
    startUpload();
}

void AppBehavior::features(const QSet<BehaviorFeature> &features)
{
    m_features = features;
    configure();
    if (m_collector) m_collector->features(m_features);
}

void AppBehavior::sessionChanged()
{
    configure();
    startCheckpoint();
}

void AppBehavior::firstActivity()
{
    // After failures the longer wait is kept.
    if (m_uploadFailures == 0) m_nextUploadAt = 0;
    const std::weak_ptr<AppBehavior> weak = appBehaviorSlot();
    // Posted because this runs inside a tick, possibly in the middle of drain(); the weak pointer
    // makes it do nothing once the object is gone.
    core::Scheduler::instance().post([weak] {
        if (const auto self = weak.lock()) self->startUpload();
    });
}

void AppBehavior::startCheckpoint()
{
    core::spawnDetached(checkpoint(), QStringLiteral("AppBehavior.checkpoint"));
}

void AppBehavior::startUpload()
{
    core::spawnDetached(upload(), QStringLiteral("AppBehavior.upload"));
}

QCoro::Task<> AppBehavior::checkpoint()
{
    if (!m_store) co_return;
    if (m_checkpointing) {
        // The running one takes another turn when its write is done: nothing asked for
        // meanwhile waits for a later pulse.
        m_checkpointAgain = true;
        co_return;
    }
    const std::shared_ptr<AppBehavior> keep = appBehaviorSlot();
    m_checkpointing = true;
    do {
        m_checkpointAgain = false;
        m_lastCheckpointAt = monotonicNow();
        QList<BehaviorRecord> records = m_collector ? m_collector->drain() : QList<BehaviorRecord>();
        try {
            co_await m_store->append(std::move(records));
        } catch (...) {
            // The store keeps what it could not write and writes it with the next change.
        }
    } while (m_checkpointAgain && m_store);
    // No co_await lies between the loop's last test and this line, so a request made during the
    // write is seen by that test.
    m_checkpointing = false;
}

QCoro::Task<> AppBehavior::upload()
{
    if (!m_visible || !m_connected || m_uploading || !m_store || !m_transport) co_return;
    if (monotonicNow() < m_nextUploadAt) co_return;
    const std::shared_ptr<AppBehavior> keep = appBehaviorSlot();
    // Set before the first co_await, so a second call turns back above.
    m_uploading = true;
    m_nextUploadAt = monotonicNow() + kUploadIntervalMs;
    try {
        co_await checkpoint();
        const QList<BehaviorRecord> batch = co_await m_store->batch();
        // Visibility and connection may have changed during the waits. Nothing has been
        // acknowledged yet, and this early return has to clear the flag itself.
        if (batch.isEmpty() || !m_visible || !m_connected) {
            m_uploading = false;
            co_return;
        }
        const QSet<QString> done =
            co_await m_transport->send(m_store->installationId(), m_env.platform(), batch);
        // No accepted id counts as a failure and leads to the longer wait; a partial answer counts
        // as success.
        if (done.isEmpty()) throw std::runtime_error("empty acknowledgement");
        co_await m_store->acknowledge(done);
        m_uploadFailures = 0;
        // A full batch means more are waiting: drain them in steps of a few seconds.
        if (batch.size() == BehaviorStore::kBatchSize) m_nextUploadAt = monotonicNow() + kBacklogIntervalMs;
    } catch (...) {
        m_uploadFailures = std::min(m_uploadFailures + 1, kMaxFailures);
        // The first failure waits 120,000 ms and each further one counted doubles that, up to
        // 1,800,000 ms (30 minutes).
        m_nextUploadAt = monotonicNow() + std::min<qint64>(60'000LL << m_uploadFailures, 1'800'000);
    }
    m_uploading = false;
}
