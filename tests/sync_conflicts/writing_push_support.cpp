/*
 * Runs single push steps or a whole sync against a fake service, with some production steps
 * swapped for ones that succeed at once. SetUp installs those steps before the engine exists and
 * subscribes to two kinds of events; tests then write local rows with the add helpers and cloud
 * records through `records`. push() and sync() wait for the work to end and deliver its events
 * before returning, so collected events, counters and requests can be asserted straight
 * afterwards. A test of plan conflicts can install a chooser, which TearDown removes again.
 */
#include "writing_push_support.h"

#include "data/local/mapper/tb_code_word_plan.h"
#include "data/local/tb_base.h"
#include "data/sync/sync_pull_driver.h"

namespace conflicttest {

QCoro::Task<bool> WritingSteps::pullKind(std::shared_ptr<SyncUtil> engine, SyncPullKind kind, qint64 afterUsn,
                                         bool isFull, WriterSession session)
{
    // A kind whose entry has no pull function counts as pulled, so the run goes on instead of
    // failing on it.
    if (!syncPullKindEntry(kind).pull) co_return true;
    QCoro::Task<bool> pulling = SyncRunSteps::pullKind(std::move(engine), kind, afterUsn, isFull, session);
    co_return co_await pulling;
}

QCoro::Task<bool> WritingSteps::runPushStep(std::shared_ptr<SyncUtil> engine, SyncPushStep step,
                                            WriterSession session)
{
    using S = SyncPushStep;
    // The steps listed here do no work and are noted in stoodIn, which lets a test check that a
    // run reached them. A step without a case here goes to the production code below.
    switch (step) {
    case S::repairCloudDeletedLocalMemoGroups:
    case S::pushMemoGroup:
    case S::repairCloudDeletedLocalMemoNotes:
    case S::repairOrphanMemoNotes:
    case S::repairOrphanMemoAssets:
    case S::uploadMemoImages:
    case S::pushMemoNote:
    case S::pushMemoAsset:
    case S::pushMemoNoteAgain:
    case S::pushMindMap:
        stoodIn << syncPushStepName(step);
        co_return true;
    default: break;
    }
    QCoro::Task<bool> pushing = SyncRunSteps::runPushStep(std::move(engine), step, session);
    co_return co_await pushing;
}

void WritingPushTest::SetUp()
{
    ConflictTest::SetUp();
    // ASSERT leaves SetUp at once, and GoogleTest then skips the test body.
    ASSERT_FALSE(SyncUtil::exists()) << "the steps are installed before the engine is made";
    SyncUtil::installRunSteps(steps);
    // Both handlers write into this fixture, so their subscriptions are kept as its members. A
    // book id is added for each event, duplicates included, so a test can tell when a book was
    // told twice.
    m_foreshadows = eventBus.on<ForeshadowDataChangedEvent>(
        [this](const ForeshadowDataChangedEvent &event) { foreshadowBooks << event.bookId; });
    m_plans = eventBus.on<CodeWordPlanUpdatedEvent>([this](const CodeWordPlanUpdatedEvent &) { ++planUpdates; });
}

void WritingPushTest::TearDown()
{
    // The chooser is set through a static call and its lambda captures this fixture, so it has to
    // go before the fixture does; otherwise a later conflict would call into a destroyed object.
    CodeWordPlanConflictResolver::setChooser({});
    ConflictTest::TearDown();
}

bool WritingPushTest::push(SyncPushStep step)
{
    // Going through runSteps() lets the installed WritingSteps decide whether the step is real or
    // stood in.
    const std::shared_ptr<SyncUtil> engine = enginePtr();
    const bool pushed = testenv::await(engine->runSteps()->runPushStep(engine, step, WriterSession::capture()));
    deliver();
    return pushed;
}

void WritingPushTest::sync()
{
    testenv::await(engine().doSync(SyncTriggerSource::manual));
    deliver();
}

void WritingPushTest::addGroup(const QString &id, qint64 usn, int dirty, int expunged, qint64 deletedAt,
                               const QString &name)
{
    insert(QStringLiteral("book_character_group"),
           {{"id", id}, {"bookId", QStringLiteral("b1")}, {"name", name}, {"sort", 1}, {"usn", usn}, {"dirty", dirty},
            {"expunged", expunged}, {"createdAt", 1000}, {"updatedAt", 1000}, {"deletedAt", deletedAt}});
}

void WritingPushTest::addCharacter(const QString &id, const QString &groupId, qint64 usn, int dirty, int expunged,
                                   qint64 deletedAt, const QString &name)
{
    insert(QStringLiteral("book_character"),
           {{"id", id}, {"bookId", QStringLiteral("b1")}, {"groupId", groupId}, {"name", name},
            {"aliasesJson", QStringLiteral("[]")}, {"summary", QString()}, {"tagsJson", QStringLiteral("[]")},
            {"attributesJson", QStringLiteral("[]")}, {"outlineChapterId", QString()}, {"highlightColor", QString()},
            {"sort", 1}, {"usn", usn}, {"dirty", dirty}, {"expunged", expunged}, {"createdAt", 1000},
            {"updatedAt", 1000}, {"deletedAt", deletedAt}});
}

// The colour is the one the tests' cloud relations use too, so it does not count as a difference
// between two versions.
void WritingPushTest::addRelation(const RelationRow &row)
{
    insert(QStringLiteral("book_character_relation"),
           {{"id", row.id}, {"bookId", row.bookId}, {"characterAId", row.a}, {"characterBId", row.b},
            {"aToBLabel", row.aToB}, {"bToALabel", row.bToA}, {"description", row.description},
            {"color", QStringLiteral("#3366ff")}, {"usn", row.usn}, {"dirty", row.dirty}, {"expunged", row.expunged},
            {"createdAt", 1000}, {"updatedAt", 1000}, {"deletedAt", 0}});
}

// updatedAt can be chosen because the upload order depends on it: newest change first.
void WritingPushTest::addForeshadow(const QString &id, const QString &bookId, const QString &note, qint64 usn,
                                    int dirty, qint64 updatedAt)
{
    insert(QStringLiteral("book_foreshadow"),
           {{"id", id}, {"bookId", bookId}, {"title", QStringLiteral("玉佩")}, {"note", note}, {"status", 0},
            {"plantChapterId", QString()}, {"plantText", QString()}, {"plantOffsetHint", -1},
            {"plantPrefix", QString()}, {"plantSuffix", QString()}, {"payoffChapterId", QString()},
            {"payoffText", QString()}, {"payoffOffsetHint", -1}, {"payoffPrefix", QString()},
            {"payoffSuffix", QString()}, {"completedAt", 0}, {"usn", usn}, {"dirty", dirty}, {"expunged", 0},
            {"createdAt", 1000}, {"updatedAt", updatedAt}, {"deletedAt", 0}});
}

void WritingPushTest::addMention(const QString &characterId, const QString &chapterId)
{
    insert(QStringLiteral("book_character_mention"),
           {{"bookId", QStringLiteral("b1")}, {"chapterId", chapterId}, {"characterId", characterId},
            {"mentionCount", 3}, {"positionsJson", QStringLiteral("[]")}, {"contentHash", QStringLiteral("h")},
            {"generation", 1}, {"updatedAt", 1000}});
}

// Sets no usn, userId or targets, so they stay at the entity's defaults; a test that needs others
// changes the returned row before addPlan.
CodeWordPlanEntity WritingPushTest::planRow(const QString &id, const QString &seriesId, qint64 revision,
                                            const QString &effectiveDate)
{
    CodeWordPlanEntity plan;
    plan.id = id;
    plan.seriesId = seriesId;
    plan.revision = revision;
    plan.effectiveDate = effectiveDate;
    plan.status = 1;
    plan.dirty = 1;
    plan.createdAt = 1000;
    plan.updatedAt = 1000;
    return plan;
}

void WritingPushTest::addPlan(const CodeWordPlanEntity &plan)
{
    // Values are bound by position, so the column list below must match what _values returns in
    // order and number: 15 columns, 15 placeholders.
    const core::SqlArgs values = TBCodeWordPlan::_values(plan);
    testenv::await(TBBase(WriterSession::capture())
                       .rawInsert(QStringLiteral("INSERT INTO code_word_plan(id,userId,seriesId,revision,cycleType,"
                                                 "dailyTarget,cycleTargetMode,cycleTarget,effectiveDate,endDate,status,"
                                                 "usn,dirty,createdAt,updatedAt) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                                  values));
}

std::optional<CodeWordPlanEntity> WritingPushTest::findPlan(const QString &id) const
{
    return testenv::await(TBCodeWordPlan(WriterSession::capture()).findById(id));
}

CodeWordPlanEntity WritingPushTest::plan(const QString &id) const
{
    const std::optional<CodeWordPlanEntity> found = findPlan(id);
    // The exception fails the test where the row is missing; findPlan suits tests that expect no
    // row.
    if (!found) throw std::runtime_error("no such plan");
    return *found;
}

qint64 WritingPushTest::putCloudPlan(CodeWordPlanEntity plan)
{
    // The parameter is a copy, so the caller's plan keeps its own dirty flag and user.
    plan.dirty = 0;
    plan.userId = kUser;
    return records->put(kUser, QStringLiteral("codeWordPlan"), plan.toJson());
}

QStringList WritingPushTest::errors() const
{
    QStringList out;
    for (const auto &event : events)
        if (event->status == SyncStatus::error) out << event->message;
    return out;
}

int WritingPushTest::pushes(const QString &kind) const
{
    int count = 0;
    // The whole path is compared, so "character" does not count requests for "characterGroup" or
    // "characterRelation". The count covers the requests the service still lists, not just those
    // of the last push.
    for (const fake::Request &request : service->requests())
        if (request.path == QStringLiteral("/app/sync/push/") + kind) ++count;
    return count;
}

void WritingPushTest::installChooser(bool keepLocal)
{
    CodeWordPlanConflictResolver::setChooser(
        [this, keepLocal](CodeWordPlanEntity local, CodeWordPlanEntity cloud) -> QCoro::Task<bool> {
            // The pair is recorded before whileOpen runs, so work done while the question is open
            // can already see what was asked.
            asked.append({local, cloud});
            if (whileOpen) {
                QCoro::Task<void> working = whileOpen();
                co_await working;
            }
            co_return keepLocal;
        });
}

} // namespace conflicttest
