/*
 * Runs the pull code against a fake service and a real account database, replacing only its
 * surroundings. SetUp wires the service, account, neighbours and run steps together and logs in;
 * tests then start a pull, which takes the writer session current at that moment. The steps record
 * what they are asked and can fail, skip or decide, otherwise handing over to the production
 * steps. Events reach a PullEventLog through the bus, so they must be delivered before a test
 * reads them.
 */
#include "sync_pull_support.h"

#include "data/http/http_settings.h"
#include "data/local/tb_base.h"
#include "data/local/writer_database_exceptions.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"

namespace pulltest {

QCoro::Task<void> PullNeighbours::flushPendingSaves()
{
    ++flushes;
    co_return;
}

QCoro::Task<ContentVisibilityRunOutcome> PullNeighbours::runContentVisibilitySync(bool push)
{
    Q_UNUSED(push);
    co_return ContentVisibilityRunOutcome{true, {}};
}

// Records each map of deletions and, if asked, moves locally edited characters out of their way:
// an edited c1 becomes c1-kept with usn 0, so a delete by the id c1 misses it. Clean rows fail the
// dirty=1 condition and stay deletable.
QCoro::Task<SyncIdentityRepairResult> PullSteps::preserveDeletions(WriterTransaction transaction,
                                                                   SyncDeletedIds deletedIds)
{
    deletionMaps << deletedIds;
    if (keepDirtyCharacters) {
        // Built on the caller's transaction, not on a session, so the renaming is undone if the
        // page is rolled back.
        const TBBase db(transaction);
        for (const QString &id : deletedIds.value(QStringLiteral("character"))) {
            const QString sql = QStringLiteral(
                "UPDATE book_character SET id=?, name=name||'（本机保留）', usn=0 WHERE id=? AND dirty=1");
            // Same order as the placeholders: new id first, then the one searched for. The task is
            // stored before it is awaited, so temporaries would be gone by then; these named
            // locals live across the wait.
            const core::SqlArgs args = core::sqlArgs(id + QStringLiteral("-kept"), id);
            QCoro::Task<qint64> moving = db.rawUpdate(sql, args);
            co_await moving;
        }
    }
    co_return SyncIdentityRepairResult();
}

QCoro::Task<bool> PullSteps::pullKind(std::shared_ptr<SyncUtil> engine, SyncPullKind kind, qint64 afterUsn,
                                      bool isFull, WriterSession session)
{
    const SyncPullKindEntry &entry = syncPullKindEntry(kind);
    const QString name = QString::fromLatin1(entry.name);
    // Noted before any branch, so failed and skipped kinds appear too, in a form like
    // name(120,part).
    pulls << QStringLiteral("%1(%2,%3)").arg(name).arg(afterUsn).arg(isFull ? QStringLiteral("full") : QStringLiteral("part"));
    // Fails the kind as a real step would, with an error event and false, but without a request.
    if (failing && *failing == kind) {
        engine->_fireEvent(SyncStateUpdateEvent(name.mid(5) + QStringLiteral("失败"), SyncStatus::error), session);
        co_return false;
    }
    // A skipped kind counts as success: the gap is noted and true lets the run go on.
    if (leftOut == kind) {
        LogUtil::w(QString::fromUtf8(kStepLeftOutLog) + name);
        engine->_noteRunGap(SyncRunGap{QString::fromUtf8(entry.what), kind});
        co_return true;
    }
    QCoro::Task<bool> pulling = SyncRunSteps::pullKind(engine, kind, afterUsn, isFull, session);
    co_return co_await pulling;
}

// Keeps both plans for the test, then asks planChoice if one is set; without it the production
// step decides.
QCoro::Task<std::optional<bool>> PullSteps::resolveCodeWordPlanConflict(std::shared_ptr<SyncUtil> engine,
                                                                        CodeWordPlanEntity local,
                                                                        CodeWordPlanEntity cloud, WriterSession session)
{
    planConflicts << qMakePair(local, cloud);
    if (!planChoice) {
        QCoro::Task<std::optional<bool>> production =
            SyncRunSteps::resolveCodeWordPlanConflict(engine, local, cloud, session);
        co_return co_await production;
    }
    co_return planChoice(local, cloud);
}

// Events are copied, because the reference is the bus's own. The handlers capture this, so the log
// must stay where it was built while subscribed.
PullEventLog::PullEventLog()
    : m_sync(eventBus.on<SyncStateUpdateEvent>([this](const SyncStateUpdateEvent &event) {
          events << std::make_shared<const SyncStateUpdateEvent>(event);
      })),
      m_foreshadow(eventBus.on<ForeshadowDataChangedEvent>(
          [this](const ForeshadowDataChangedEvent &event) { foreshadowBooks << event.bookId; })),
      m_mindMap(eventBus.on<MindMapDataChangedEvent>(
          [this](const MindMapDataChangedEvent &event) { mindMapBooks << event.bookId; })),
      m_plan(eventBus.on<CodeWordPlanUpdatedEvent>([this](const CodeWordPlanUpdatedEvent &) { ++planUpdates; }))
{
}

QStringList PullEventLog::errors() const
{
    QStringList out;
    for (const auto &event : events)
        if (event->status == SyncStatus::error) out << event->message;
    return out;
}

// Gives category:id1,id2 in firing order. Progress events without a category are passed over; one
// without an id list leaves nothing after the colon.
QStringList PullEventLog::syncing() const
{
    QStringList out;
    for (const auto &event : events) {
        if (event->status != SyncStatus::syncing || !event->syncDataCategory) continue;
        out << enumName(*event->syncDataCategory) + QLatin1Char(':') + event->syncDataIdList.value_or(QStringList()).join(u',');
    }
    return out;
}

void SyncPullTest::SetUp()
{
    vt = testenv::VirtualTime::install();
    service = std::make_unique<fake::Service>();
    records = std::make_unique<fake::SyncRecords>(*service, usn);
    testenv::await(HiveUtil::init());
    testenv::await(HiveUtil().setString(QString::fromLatin1(HttpSettings::kApiBaseUrlKey), service->baseUrl()));
    // Account, neighbours and steps must be in place before login, which announces the session to
    // whoever listens.
    AccountSessionSource::install(neighbours->account);
    SyncUtil::installNeighbours(neighbours);
    SyncUtil::installRunSteps(steps);
    SyncUtil::setToastPresenter([this](const QString &text) { toasts << text; });
    login();
}

void SyncPullTest::TearDown()
{
    service.reset();
    AccountSessionSource::install(nullptr);
}

void SyncPullTest::login(qint64 userId)
{
    neighbours->account->login(userId, QStringLiteral("token-%1").arg(userId));
    // The generation is read after the account changed, so listeners receive the new one.
    eventBus.fire(AccountSessionChangedEvent(neighbours->account->sessionGeneration()));
    deliver();
}

void SyncPullTest::logout()
{
    neighbours->account->logout();
    eventBus.fire(AccountSessionChangedEvent(neighbours->account->sessionGeneration()));
    deliver();
}

bool SyncPullTest::pull(std::function<QCoro::Task<bool>(std::shared_ptr<SyncUtil>, qint64, bool, WriterSession)> operation,
                        qint64 afterUsn, bool isFull)
{
    const bool result = testenv::await(operation(engine(), afterUsn, isFull, WriterSession::capture()));
    deliver();
    return result;
}

// True only if the pull ended with the session-changed exception; finishing normally or a wait
// running out gives false.
bool SyncPullTest::pullAcrossAccountSwitch(
    std::function<QCoro::Task<bool>(std::shared_ptr<SyncUtil>, qint64, bool, WriterSession)> operation,
    qint64 afterUsn, bool isFull, const QString &kind)
{
    records->faults.holdPulls = true;
    bool finished = false;
    bool threw = false;
    // The lambda captures nothing: its closure is gone after this statement while the coroutine
    // may still be suspended, whereas parameters are kept in the coroutine's frame.
    auto running = [](QCoro::Task<bool> pulling, bool *finished, bool *threw) -> QCoro::Task<> {
        try {
            co_await std::move(pulling);
        } catch (const WriterDatabaseSessionChangedException &) {
            *threw = true;
        }
        *finished = true;
    }(operation(engine(), afterUsn, isFull, WriterSession::capture()), &finished, &threw);
    // The account may change only once a request is held, or the switch would not fall in the
    // middle of the pull.
    if (!testenv::waitUntil([this] { return !service->heldReplies().isEmpty(); })) return false;
    logout();
    login(kUser + 1);
    service->heldReplies().front()->release(records->pullReply(service->heldReplies().front()->request(), kind));
    if (!testenv::waitUntil([&] { return finished; }, 20000)) return false;
    deliver();
    return threw;
}

void SyncPullTest::exec(const QString &sql)
{
    testenv::await(TBBase(WriterSession::capture()).rawUpdate(sql));
}

qint64 SyncPullTest::queryInt(const QString &sql)
{
    const core::SqlRows rows = testenv::await(TBBase(WriterSession::capture()).rawQuery(sql));
    return rows.empty() ? -1 : rows.front().value(0).toInt64();
}

QString SyncPullTest::queryText(const QString &sql)
{
    const core::SqlRows rows = testenv::await(TBBase(WriterSession::capture()).rawQuery(sql));
    return rows.empty() ? QStringLiteral("<none>") : rows.front().value(0).toString();
}

} // namespace pulltest
