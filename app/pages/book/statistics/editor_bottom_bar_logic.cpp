/*
 * Turns edits and activity into accumulated counts and stores them in batches. An input passes the
 * account check, refreshes the session clock, lands in the accumulator and, when typed, goes on to
 * the writing room and the top bar. Saves and plan loads are linked through m_persistenceTail,
 * where a new operation waits on the completer left by the one before. onInit needs the object to
 * be held by a shared_ptr already, onReady starts the recurring timers, and onClose stops them and
 * starts a last save.
 */
#include "pages/book/statistics/editor_bottom_bar_logic.h"

#include "core/async.h"
#include "core/locator.h"
#include "data/local/account_session_source.h"
#include "data/local/code_word_plan_snapshot.h"
#include "data/local/mapper/tb_statistic.h"
#include "event/app_events.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "utils/log_util.h"
#include "utils/pending_save_util.h"
#include "utils/state_error.h"
#include "utils/string_util.h"

namespace {

StatisticEntity bottomBarStatisticRow(const WritingStatisticBatch &batch)
{
    StatisticEntity row;
    row.id = batch.id;
    row.inputSeconds = batch.inputSeconds;
    row.timingVersion = 1;
    row.sessionSeconds = batch.sessionSeconds;
    row.idleSeconds = batch.idleSeconds;
    row.inputWordCount = batch.inputWordCount;
    row.totalInputWordCount = batch.totalInputWordCount;
    return row;
}

// Waits for the operation chained before, runs this one, and lets the next one start
// whatever the outcome; the outcome goes to this call's caller only.
QCoro::Task<> bottomBarRunChained(std::shared_ptr<core::Completer<void>> previous,
                                  std::shared_ptr<core::Completer<void>> mine,
                                  std::function<QCoro::Task<>()> operation)
{
    co_await *previous; // never fails: every link completes
    try {
        QCoro::Task<> run = operation();
        co_await std::move(run);
    } catch (...) {
        // Completing before the rethrow releases the next link; otherwise one failed save would
        // leave later saves and plan loads waiting forever.
        mine->complete();
        throw;
    }
    mine->complete();
}

QCoro::Task<CodeWordPlanSnapshot> bottomBarLoadChained(std::shared_ptr<core::Completer<void>> previous,
                                                       std::shared_ptr<core::Completer<void>> mine,
                                                       std::function<QCoro::Task<CodeWordPlanSnapshot>()> loader,
                                                       std::weak_ptr<EditorBottomBarLogic> owner,
                                                       std::function<void()> acknowledge)
{
    co_await *previous;
    try {
        QCoro::Task<CodeWordPlanSnapshot> load = loader();
        CodeWordPlanSnapshot snapshot = co_await std::move(load);
        // The acknowledgement comes before the completion, so a save queued behind this load
        // cannot start between the snapshot and its acknowledgement. If the controller is gone by
        // then, the caller still gets the snapshot.
        if (!owner.expired()) acknowledge();
        mine->complete();
        co_return snapshot;
    } catch (...) {
        mine->complete();
        throw;
    }
}

} // namespace

EditorBottomBarLogic::EditorBottomBarLogic(Collaborators collaborators)
    : m_batchPersister(std::move(collaborators.batchPersister)),
      m_ownerLookup(std::move(collaborators.ownerLookup)),
      m_petCapture(std::move(collaborators.petCapture)),
      m_afterSave(std::move(collaborators.afterSave)),
      m_wallMicros(std::move(collaborators.wallMicros)),
      m_elapsedMicros(std::move(collaborators.elapsedMicros)),
      m_accumulator(std::move(collaborators.now), std::move(collaborators.idGenerator)),
      m_persistenceTail(std::make_shared<core::Completer<void>>())
{
    if (!m_batchPersister) m_batchPersister = &EditorBottomBarLogic::persistBatch;
    if (!m_ownerLookup) m_ownerLookup = &EditorBottomBarLogic::currentDatabaseOwner;
    // The owner is read once and kept. ownerMatches compares later lookups with it, so after a
    // switch from user 5 to user 8 this controller drops input and fails its saves.
    m_owner = m_ownerLookup();
    // The initial link has no operation that would complete it, so it is completed here; the first
    // operation would otherwise wait without end.
    m_persistenceTail->complete();
}

EditorBottomBarLogic::~EditorBottomBarLogic() = default;

qint64 EditorBottomBarLogic::currentDatabaseOwner()
{
    const AccountSessionSource &account = AccountSessionSource::current();
    if (!account.isLogin()) return 0;
    return account.userId().value_or(0);
}

bool EditorBottomBarLogic::ownerMatches() const
{
    return m_ownerLookup() == m_owner;
}

WritingSessionClock &EditorBottomBarLogic::sessionClock()
{
    // Built on first use. The callback can hold a bare this because the controller owns the clock,
    // and the clock, declared after m_accumulator, is destroyed before it.
    if (!m_sessionClock) {
        m_sessionClock = std::make_unique<WritingSessionClock>(
            [this](qint64 startedAt, qint64 elapsed, bool isIdle) {
                m_accumulator.recordSessionTime(startedAt, elapsed, isIdle);
            },
            m_wallMicros, m_elapsedMicros);
    }
    return *m_sessionClock;
}

std::shared_ptr<EditorTopBarLogic> EditorBottomBarLogic::topBar()
{
    if (auto cached = m_topBar.lock()) return cached;
    if (!Get::isRegistered<EditorTopBarLogic>()) return nullptr;
    auto found = Get::find<EditorTopBarLogic>();
    m_topBar = found;
    return found;
}

// ---- life cycle --------------------------------------------------------------------------

void EditorBottomBarLogic::onInit()
{
    // Holds the controller until a save leaves nothing pending, also after it closed.
    auto self = shared_from_this();
    PendingSaveUtil::registerSave(this, [self] { return self->saveStatistic(); });
    std::weak_ptr<EditorBottomBarLogic> weak = self;
    m_sessionChanged = eventBus.on<AccountSessionChangedEvent>([weak](const AccountSessionChangedEvent &event) {
        auto logic = weak.lock();
        if (!logic || logic->m_closed) return;
        if (event.generation != AccountSessionSource::current().sessionGeneration()) return;
        // Stored before eligibility is withdrawn. While it is set, setSessionEligible turns down
        // every request, so the one-second poll cannot switch counting back on, and recordInput
        // returns early.
        logic->m_suspendedSessionGeneration = event.generation;
        logic->setSessionEligible(false);
    });
    m_sessionRestored = eventBus.on<AccountSessionRestoredEvent>([weak](const AccountSessionRestoredEvent &event) {
        auto logic = weak.lock();
        if (!logic || logic->m_closed || !logic->m_suspendedSessionGeneration) return;
        // Only the restore belonging to the stored change lifts the suspension. If change 7 is
        // followed by change 8, a late restore for 7 fails the comparison and counting stays off.
        if (event.generation != *logic->m_suspendedSessionGeneration
            || event.generation != AccountSessionSource::current().sessionGeneration())
            return;
        if (event.userId != logic->m_owner || !logic->ownerMatches()) return;
        logic->m_suspendedSessionGeneration.reset();
        logic->setSessionEligible(logic->checkSessionEligible());
    });
}

void EditorBottomBarLogic::onReady()
{
    if (m_closed) return;
    scheduleDayChange();
    std::weak_ptr<EditorBottomBarLogic> weak = weak_from_this();
    auto &scheduler = core::Scheduler::instance();
    // The eligibility provider is a plain callback that announces no change, so it is asked again
    // each second. Listeners are notified on each tick, even when the answer stayed the same.
    m_eligibilityTimer = scheduler.every(kEligibilityPollMs, [weak] {
        if (auto self = weak.lock()) {
            self->setSessionEligible(self->checkSessionEligible());
            self->m_changes.notify();
        }
    });
    m_checkpointTimer = scheduler.every(kCheckpointMs, [weak] {
        if (auto self = weak.lock()) self->scheduleCheckpoint();
    });
}

void EditorBottomBarLogic::onClose()
{
    if (m_closed) return;
    m_sessionChanged.cancel();
    m_sessionRestored.cancel();
    m_eligibilityTimer.cancel();
    m_checkpointTimer.cancel();
    // Books the last stretch of focus or idle time.
    sessionClock().setEligible(false);
    // Set after the clock's last booking and before the final save, because saveBatches
    // unregisters the controller only once it is closed.
    m_closed = true;
    m_dayChangeTimer.cancel();
    m_inputWindowTimer.cancel();
    m_inputSecondTimer.cancel();
    core::spawnDetached(saveCheckpoint(), QStringLiteral("EditorBottomBarLogic.onClose"));
}

// ---- capture --------------------------------------------------------------------------------

void EditorBottomBarLogic::recordInput(const QString &fragment, bool petEligible)
{
    if (m_closed || m_suspendedSessionGeneration || !ownerMatches()) return;
    // The owner was just checked: the activity below does not look it up again.
    if (m_documentActivator) m_documentActivator();
    recordSessionActivity(true);
    const qsizetype length = fragment.size();
    const qint64 count = StringUtil::getTextContentCount(fragment);
    // A fragment of exactly 40 units is still typing. With 41 units holding 41 words, the
    // accumulator gets 0 typed and 41 in total. An empty fragment counts as typing with 0 words:
    // it extends the input window but brings no pet event.
    const bool typing = length <= kPasteUnits;
    std::optional<PetWritingEventEntity> event;
    if (petEligible && typing && count > 0 && m_petCapture) event = m_petCapture();
    m_accumulator.applyWordCountChange(typing ? count : 0, event, count);
    if (typing) {
        startWritingStatistic();
        if (count > 0 && length <= kWritingRoomUnits && m_writingRoomSink) m_writingRoomSink(count);
        if (auto lock = topBar()) lock->handleStatisticChange(int(count));
    }
    m_changes.notify();
}

void EditorBottomBarLogic::recordDocumentActivity()
{
    if (m_documentActivator) m_documentActivator();
    recordSessionActivity();
}

void EditorBottomBarLogic::recordSessionActivity()
{
    recordSessionActivity(false);
}

void EditorBottomBarLogic::recordSessionActivity(bool ownerChecked)
{
    if (m_closed) return;
    setSessionEligible(checkSessionEligible(), ownerChecked);
    sessionClock().recordActivity();
}

void EditorBottomBarLogic::setSessionEligible(bool requested)
{
    setSessionEligible(requested, false);
}

void EditorBottomBarLogic::setSessionEligible(bool requested, bool ownerChecked)
{
    if (m_closed) return;
    const bool eligible = requested && !m_suspendedSessionGeneration && (ownerChecked || ownerMatches());
    const bool previous = m_sessionEligible;
    m_sessionEligible = eligible;
    sessionClock().setEligible(eligible);
    if (eligible) return;
    m_inputWindowTimer.cancel();
    m_inputSecondTimer.cancel();
    // Only the step from eligible to ineligible posts a checkpoint. The poll repeating false every
    // second therefore does not start a save each time.
    if (previous != eligible) {
        // What was booked up to the loss is saved once the current call chain is done.
        std::weak_ptr<EditorBottomBarLogic> weak = weak_from_this();
        core::Scheduler::instance().post([weak] {
            if (auto self = weak.lock()) self->scheduleCheckpoint();
        });
    }
}

void EditorBottomBarLogic::startWritingStatistic()
{
    auto &scheduler = core::Scheduler::instance();
    m_lastInputMs = core::Clock::instance().monotonicMs();
    std::weak_ptr<EditorBottomBarLogic> weak = weak_from_this();
    // One window timer runs; an input only moves the window's end, and the timer, when it
    // fires early, waits for the rest. A keystroke thus schedules nothing.
    if (!m_inputWindowTimer.isActive()) {
        m_inputWindowTimer = scheduler.after(kInputWindowMs, [weak] {
            if (auto self = weak.lock()) self->onInputWindowEnd();
        });
    }
    if (!m_inputSecondTimer.isActive()) {
        m_inputSecondTimer = scheduler.every(kInputSecondMs, [weak] {
            auto self = weak.lock();
            if (!self || self->m_closed) return;
            self->m_accumulator.recordWritingSecond();
            self->m_changes.notify();
        });
    }
}

void EditorBottomBarLogic::onInputWindowEnd()
{
    // Inputs at 0 and 3000 ms: the timer fires at 5000, finds 2000 ms of quiet and waits 3000
    // more; at 8000 the quiet reaches 5000 and the input seconds stop.
    const qint64 quiet = core::Clock::instance().monotonicMs() - m_lastInputMs;
    if (quiet < kInputWindowMs) {
        std::weak_ptr<EditorBottomBarLogic> weak = weak_from_this();
        m_inputWindowTimer = core::Scheduler::instance().after(kInputWindowMs - quiet, [weak] {
            if (auto self = weak.lock()) self->onInputWindowEnd();
        });
        return;
    }
    m_inputWindowTimer.cancel();
    m_inputSecondTimer.cancel();
}

void EditorBottomBarLogic::scheduleDayChange()
{
    const qint64 now = core::Clock::instance().nowMs();
    const QDate today = WritingStatisticAccumulator::dayOf(now);
    // Taken from the calendar rather than by adding 24 hours, which would miss midnight on days
    // when the clocks change. At 23:59:30 the delay is 30000 ms; the floor of 1 below keeps it
    // positive.
    const qint64 midnight = today.addDays(1).startOfDay().toMSecsSinceEpoch();
    std::weak_ptr<EditorBottomBarLogic> weak = weak_from_this();
    m_dayChangeTimer = core::Scheduler::instance().after(std::max<qint64>(1, midnight - now), [weak] {
        auto self = weak.lock();
        if (!self || self->m_closed) return;
        // Plan displays reload for the new day; the counts go to the new day's bucket
        // from now on by themselves.
        eventBus.fire(CodeWordPlanUpdatedEvent());
        self->m_changes.notify();
        self->scheduleDayChange();
    });
}

// ---- saving ---------------------------------------------------------------------------------

QCoro::Task<> EditorBottomBarLogic::runPersistenceOperation(std::function<QCoro::Task<>()> operation)
{
    auto previous = m_persistenceTail;
    auto mine = std::make_shared<core::Completer<void>>();
    // The tail is replaced before the operation starts, so calls made in a row line up: with A
    // running, B waits for A and C waits for B.
    m_persistenceTail = mine;
    return bottomBarRunChained(std::move(previous), std::move(mine), std::move(operation));
}

QCoro::Task<> EditorBottomBarLogic::saveStatistic()
{
    // Settling happens at once, in the call itself, whereas batches are collected when the chain
    // reaches saveBatches, so input recorded while waiting is saved too.
    sessionClock().settle();
    auto self = shared_from_this();
    return runPersistenceOperation([self] { return self->saveBatches(); });
}

QCoro::Task<> EditorBottomBarLogic::saveBatches()
{
    // This local pointer keeps the controller alive across the suspensions below, which a bare
    // this would not.
    auto self = shared_from_this();
    ++m_savesRunning;
    QList<WritingStatisticBatch> batches;
    while (auto batch = m_accumulator.beginSave()) batches.append(std::move(*batch));
    if (!m_closed && !batches.isEmpty()) m_changes.notify();
    // The database of this save is the one of the session it started in.
    const WriterSession session = WriterSession::capture();
    std::exception_ptr failure;
    for (qsizetype i = 0; i < batches.size(); ++i) {
        try {
            // Checked for each batch, since the account may change while an earlier one is being
            // written.
            if (!self->ownerMatches()) throw StateError(QString::fromUtf8(kAccountSwitched));
            QCoro::Task<> persist = self->m_batchPersister(batches[i], session);
            co_await std::move(persist);
            if (self->m_afterSave) self->m_afterSave();
            self->m_accumulator.settleSaved(batches[i]);
        } catch (...) {
            failure = std::current_exception();
            // With three batches and a failure at index 1, the first is already settled and the
            // third is not tried. The error is rethrown only after the bookkeeping below, so
            // isSaving does not stay true.
            self->m_accumulator.settleFailed(batches, i);
            break;
        }
    }
    --self->m_savesRunning;
    if (!self->m_closed && !batches.isEmpty()) self->m_changes.notify();
    // An open controller stays registered even with nothing pending, since more input may come and
    // need a flush.
    if (self->m_closed && !self->m_accumulator.hasPending()) PendingSaveUtil::unregister(self.get());
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> EditorBottomBarLogic::persistBatch(WritingStatisticBatch batch, WriterSession session)
{
    // mapper, batch and session live in this coroutine's frame, so awaiting here keeps them until
    // the save has ended; returning the task directly would destroy mapper first.
    const TBStatistic mapper(session);
    QCoro::Task<void> save = mapper.saveWritingStatistic(bottomBarStatisticRow(batch), batch.petEvents, batch.recordedAt);
    co_await std::move(save);
}

QCoro::Task<> EditorBottomBarLogic::saveCheckpoint()
{
    auto self = shared_from_this();
    // A failure ends here as a log line, so a detached checkpoint throws nothing onwards. The
    // batches remain pending for a later save.
    try {
        QCoro::Task<> save = self->saveStatistic();
        co_await std::move(save);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        LogUtil::e(QString::fromUtf8(kCheckpointFailed) + core::describeException(error), QString(), false);
    }
}

void EditorBottomBarLogic::scheduleCheckpoint()
{
    core::spawnDetached(saveCheckpoint(), QStringLiteral("EditorBottomBarLogic.checkpoint"));
}

QCoro::Task<CodeWordPlanSnapshot>
EditorBottomBarLogic::loadCodeWordPlanSnapshot(std::function<QCoro::Task<CodeWordPlanSnapshot>()> loader)
{
    auto previous = m_persistenceTail;
    auto mine = std::make_shared<core::Completer<void>>();
    m_persistenceTail = mine;
    std::weak_ptr<EditorBottomBarLogic> weak = weak_from_this();
    // Unlike saveStatistic, this settles and stores nothing, so words still pending are not
    // written for the snapshot. The weak pointer means a running load does not prolong the
    // controller's life.
    return bottomBarLoadChained(std::move(previous), std::move(mine), std::move(loader), weak, [weak] {
        if (auto self = weak.lock()) self->m_accumulator.acknowledgePlanSnapshot();
    });
}
