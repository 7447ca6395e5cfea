/*
 * Turns editor changes into replay steps, queues them in memory and drains the queue to the
 * database in batches. `record` fills the queue; a timer or a full queue then leads through
 * `flushForEditor` and `flush` to a single drain, which concurrent callers share through
 * `m_flushing`. Steps leave the queue only after their transaction has succeeded, so a failed
 * batch is still there for the next attempt. A process-wide registry links the live recorders and
 * holds the toast and the flag that stops recording during a settings change.
 */
#include "data/chapter_history/chapter_replay_recorder.h"

#include "core/singletons.h"
#include "data/chapter_history/database_owner.h"
#include "data/chapter_history/replay_preferences.h"
#include "data/local/mapper/tb_chapter_replay.h"
#include "data/local/writer_db.h"
#include "utils/business_text_input_formatter.h"
#include "utils/log_util.h"
#include "utils/pending_save_util.h"
#include "utils/state_error.h"

#include <QGuiApplication>

#include <vector>

namespace {

// Holds weak pointers, so being registered does not keep a recorder alive after its pane has let
// go of it.
struct ReplayRecorderRegistry {
    // The live recorders in the order they were made.
    std::vector<std::weak_ptr<ChapterReplayRecorder>> recorders;
    bool changingSettings = false;
    ChapterReplayRecorder::ToastPresenter toast;
};

ReplayRecorderRegistry &replayRecorderRegistry()
{
    static ReplayRecorderRegistry r;
    // Registered once, on first use. A reset replaces the whole registry, so the installed toast
    // is dropped along with the recorder list.
    static const bool registered =
        core::registerSingletonReset([] { replayRecorderRegistry() = ReplayRecorderRegistry(); });
    Q_UNUSED(registered);
    return r;
}

// The result is a snapshot of strong pointers: callers can await between entries while recorders
// are added to or removed from the registry.
std::vector<std::shared_ptr<ChapterReplayRecorder>> liveReplayRecorders()
{
    std::vector<std::shared_ptr<ChapterReplayRecorder>> out;
    for (const auto &weak : replayRecorderRegistry().recorders) {
        if (auto r = weak.lock()) out.push_back(std::move(r));
    }
    return out;
}

void unregisterReplayRecorder(const ChapterReplayRecorder *recorder)
{
    auto &list = replayRecorderRegistry().recorders;
    // When the destructor calls this, the weak pointer can no longer be locked, so the entry goes
    // through the `!r` test; `dispose` relies on the pointer comparison. Other expired entries are
    // swept out as well.
    std::erase_if(list, [recorder](const std::weak_ptr<ChapterReplayRecorder> &weak) {
        const auto r = weak.lock();
        return !r || r.get() == recorder;
    });
}

// An exception_ptr can only be examined by rethrowing it. It must not be null, which
// `flushForEditor` ensures by returning first when there is no error.
bool isWriterSessionChange(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const WriterDatabaseSessionChangedException &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

std::shared_ptr<ChapterReplayRecorder> ChapterReplayRecorder::create(ReplayCapture::Clock clock)
{
    // make_shared needs a public constructor; the private tag type still makes `create` the way
    // in, so `shared_from_this` has an owner to work with.
    auto recorder = std::make_shared<ChapterReplayRecorder>(Private{}, std::move(clock));
    replayRecorderRegistry().recorders.push_back(recorder);
    if (qGuiApp) {
        std::weak_ptr<ChapterReplayRecorder> weak = recorder;
        // `m_lifecycle` is the connection's context, so destroying it in `dispose` disconnects the
        // handler. The weak capture avoids a cycle in which the recorder's own connection would
        // keep it alive.
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, recorder->m_lifecycle.get(),
                         [weak](Qt::ApplicationState state) {
                             if (auto self = weak.lock()) self->didChangeAppLifecycleState(state);
                         });
    }
    return recorder;
}

ChapterReplayRecorder::ChapterReplayRecorder(Private, ReplayCapture::Clock clock)
    : m_owner(currentDatabaseOwner()), m_capture(std::move(clock)), m_lifecycle(std::make_unique<QObject>())
{
}

ChapterReplayRecorder::~ChapterReplayRecorder()
{
    unregisterReplayRecorder(this);
}

// Compared afresh on each call. A recorder made for the guest (0) goes quiet while user 42 is
// logged in and works again once the guest is back.
bool ChapterReplayRecorder::ownsAccount() const
{
    return m_owner == currentDatabaseOwner();
}

void ChapterReplayRecorder::setToastPresenter(ToastPresenter presenter)
{
    replayRecorderRegistry().toast = std::move(presenter);
}

bool ChapterReplayRecorder::isChangingSettings()
{
    return replayRecorderRegistry().changingSettings;
}

// Estimates memory at two bytes per UTF-16 unit plus a fixed overhead; titles are not counted.
// Inserting 3 units and removing 1 without a baseline gives 2 * 4 + 256 = 264, while a baseline of
// 200,000 units adds 400,000.
qint64 ChapterReplayRecorder::sizeOf(const ReplayWrite &write)
{
    const qint64 baseline = write.baseline ? write.baseline->content.size() : 0;
    return 2 * (baseline + write.edit.inserted.size() + write.edit.removed.size()) + kWriteOverheadBytes;
}

void ChapterReplayRecorder::reset(std::optional<QString> chapterId, const QString &title, const QString &text,
                                  qint64 cursor)
{
    m_capture.reset(std::move(chapterId), title, text, cursor, ReplayReason::kTextUpdated);
}

void ChapterReplayRecorder::record(const QString &title, const TextEditingValue &value, bool titleComposing,
                                   const ReplayBodyChange *bodyChange)
{
    if (m_disposed || !ownsAccount()) return;
    // When recording is not allowed the capture is still called, with `allowed` false, so it is
    // told of the new value even though the step is held back.
    const bool allowed = ReplayPreferences::enabled() && !replayRecorderRegistry().changingSettings && !m_paused;
    std::optional<ReplayWrite> write = bodyChange ? m_capture.captureChange(title, value, *bodyChange, allowed, titleComposing)
                                                  : m_capture.capture(title, value, allowed, titleComposing);
    if (!write) return;
    m_queuedBytes += sizeOf(*write);
    m_queue.append(std::move(*write));
    // The step that crosses the limit is still queued; holding back starts with the next change.
    // `report` also sets `m_failureReported`, so until a batch succeeds the count test below
    // starts no flush and only the timer does.
    if (m_queuedBytes > kMaxQueuedBytes && !m_paused) {
        m_paused = true;
        report(std::make_exception_ptr(StateError(QStringLiteral("写作回放等待写入的数据过多，已暂时停止记录"))));
    }
    const bool longChapter = value.text.size() >= kLongChapterUnits;
    // A running timer is left alone, so the delay counts from the first waiting step and is not
    // pushed back by each keystroke. A pending retry keeps its 5 s for the same reason.
    if (!m_flushTimer.isActive()) scheduleFlush(longChapter ? kLongChapterFlushDelayMs : kFlushDelayMs);
    // While writes keep failing the 5 s retry sets the pace; a write per keystroke
    // would only fill the log.
    if (m_queue.size() >= (longChapter ? kLongChapterFlushAtWrites : kFlushAtWrites) && !m_failureReported)
        flushQuietly();
}

void ChapterReplayRecorder::scheduleFlush(qint64 delayMs)
{
    // A weak pointer, so a pending timer does not prolong the recorder's life.
    std::weak_ptr<ChapterReplayRecorder> weak = weak_from_this();
    m_flushTimer = core::Scheduler::instance().after(delayMs, [weak] {
        if (auto self = weak.lock()) self->flushQuietly();
    });
}

void ChapterReplayRecorder::startDrainIfIdle(core::Completer<void> &running)
{
    if (m_flushing) {
        running = *m_flushing;
        return;
    }
    core::Completer<void> done;
    // Must be set before the drain is spawned: the drain may finish without suspending, and its
    // reset of `m_flushing` would then come first and leave the recorder marked as flushing for
    // good. `running` is filled beforehand for the same reason.
    m_flushing = done;
    running = done;
    core::spawnDetached(runDrain(shared_from_this(), done), QStringLiteral("ChapterReplayRecorder.drain"));
}

QCoro::Task<> ChapterReplayRecorder::flush()
{
    // Keeps the recorder alive across the await, even if its pane drops it meanwhile.
    auto self = shared_from_this();
    self->m_flushTimer.cancel();
    core::Completer<void> running;
    self->startDrainIfIdle(running);
    co_await running;
}

QCoro::Task<> ChapterReplayRecorder::runDrain(std::shared_ptr<ChapterReplayRecorder> self, core::Completer<void> done)
{
    std::exception_ptr error;
    try {
        QCoro::Task<> draining = drain(self);
        co_await draining;
    } catch (...) {
        error = std::current_exception();
    }
    // Cleared before the completer is settled, so a waiter that resumes and flushes again starts a
    // new drain instead of joining the finished one.
    self->m_flushing.reset();
    if (error)
        done.fail(error);
    else
        done.complete();
}

QCoro::Task<> ChapterReplayRecorder::drain(std::shared_ptr<ChapterReplayRecorder> self)
{
    // Loops until nothing waits, so steps queued during one batch are written by the next pass of
    // the same drain.
    while (!self->m_queue.isEmpty()) {
        const qint64 owner = self->m_owner;
        // The queue stays for the owner's next session.
        if (owner != currentDatabaseOwner()) throw WriterDatabaseSessionChangedException();
        // A copy, because `record` can append to the queue while the batch is being written.
        const QList<ReplayWrite> batch = self->m_queue;
        const qint64 capBytes = ReplayPreferences::maxMiB() * 1048576;
        const WriterSession session = WriterSession::capture();

        auto body = [batch, capBytes, owner, session](std::shared_ptr<core::SqliteTransaction> txn)
            -> QCoro::Task<void> {
            // Checked again inside the transaction, since the account can change while the work
            // waits for the database.
            if (owner != currentDatabaseOwner()) throw WriterDatabaseSessionChangedException();
            const TBChapterReplay replay(WriterTransaction{std::move(txn), session});
            QCoro::Task<void> appending = replay.append(batch);
            co_await appending;
            QCoro::Task<void> trimming = replay.trim(capBytes);
            co_await trimming;
            // An owner who left meanwhile gets nothing committed into the file.
            session.check();
        };
        auto inDatabase = [body](WriterDB::Handle db) -> QCoro::Task<void> {
            QCoro::Task<void> transaction = db->transaction(body);
            co_await transaction;
        };
        QCoro::Task<void> writing = WriterDB::instance().useCurrentDatabase(inDatabase, session);
        co_await writing;

        // Writes queued while this batch was written stay for the next pass.
        self->m_queue.remove(0, std::min(batch.size(), self->m_queue.size()));
        // Counted anew from what is left: after a batch of 3 from a queue that grew to 5, the two
        // remaining steps make up the total.
        self->m_queuedBytes = 0;
        for (const ReplayWrite &write : std::as_const(self->m_queue)) self->m_queuedBytes += sizeOf(write);
        self->m_failureReported = false;
        // Changes made during the pause were not queued, so recording goes on in a new segment
        // rather than continuing the old one across the gap.
        if (self->m_paused) {
            self->m_paused = false;
            self->m_capture.breakSegment(ReplayReason::kResumed);
        }
    }
}

void ChapterReplayRecorder::flushQuietly()
{
    QCoro::Task<> flushing = flushForEditor();
    core::spawnDetached(std::move(flushing), QStringLiteral("ChapterReplayRecorder.flushQuietly"));
}

QCoro::Task<> ChapterReplayRecorder::flushForEditor()
{
    auto self = shared_from_this();
    std::exception_ptr error;
    try {
        QCoro::Task<> flushing = self->flush();
        co_await flushing;
    } catch (...) {
        error = std::current_exception();
    }
    // Runs after failures too, but the entry is given up only once the queue is empty. Until then
    // the pending saves keep the recorder and its steps alive.
    if (self->m_disposed && self->m_queue.isEmpty()) PendingSaveUtil::unregister(self.get());
    if (!error) co_return;
    // Another owner's session: the steps wait for their owner, nothing is wrong here.
    if (isWriterSessionChange(error)) co_return;
    self->report(error);
    // A disposed recorder sets no retry timer; its next attempt comes from the pending saves. If
    // typing started a timer during the flush, that one serves as the retry.
    if (!self->m_disposed && self->ownsAccount() && !self->m_flushTimer.isActive())
        self->scheduleFlush(kRetryDelayMs);
}

void ChapterReplayRecorder::report(std::exception_ptr error)
{
    LogUtil::e(QStringLiteral("本机写作回放写入失败：") + core::exceptionTypeName(error), QString(), false);
    // Each failure is logged, but the toast appears once; `drain` clears the flag after a
    // successful batch, so a later failure is shown again.
    if (m_failureReported) return;
    m_failureReported = true;
    if (const auto &toast = replayRecorderRegistry().toast)
        toast(QStringLiteral("写作回放暂未保存，请检查本机存储空间；正文仍按原规则保存"));
}

// Both places that hold an id are updated: the capture, for steps still to come, and the queue,
// whose steps would otherwise be written under the old id.
void ChapterReplayRecorder::replaceIdentities(const QHash<QString, QString> &replacements)
{
    if (const auto &id = m_capture.chapterId(); id && replacements.contains(*id))
        m_capture.setChapterId(replacements.value(*id));
    for (ReplayWrite &write : m_queue) {
        const auto found = replacements.constFind(write.chapterId);
        if (found != replacements.constEnd()) write.chapterId = *found;
    }
}

void ChapterReplayRecorder::dispose()
{
    if (m_disposed) return;
    m_disposed = true;
    unregisterReplayRecorder(this);
    m_lifecycle.reset();
    // Until its queue is written the recorder stays with the pending saves, which hold it
    // alive: a write that fails now (or is still running at exit) is tried again by the
    // next flush of them all (a sync, an account switch, closing the window).
    if (!m_queue.isEmpty()) {
        // The strong capture is deliberate: the registration is what owns the recorder now, until
        // `flushForEditor` unregisters it with the same `this` as key.
        auto self = shared_from_this();
        PendingSaveUtil::registerSave(this, [self]() -> QCoro::Task<> { return self->flushForEditor(); });
    }
    flushQuietly();
}

void ChapterReplayRecorder::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive) flushQuietly();
}

QCoro::Task<> ChapterReplayRecorder::flushAll()
{
    const qint64 owner = currentDatabaseOwner();
    const auto recorders = liveReplayRecorders();
    for (const auto &recorder : recorders) {
        // Draining another owner's recorder would only raise the session-changed error and end the
        // loop before the remaining ones were written.
        if (recorder->m_owner != owner) continue;
        QCoro::Task<> flushing = recorder->flush();
        co_await flushing;
    }
}

QCoro::Task<> ChapterReplayRecorder::changeSettings(std::function<QCoro::Task<>()> action)
{
    if (replayRecorderRegistry().changingSettings) co_return;
    replayRecorderRegistry().changingSettings = true;
    const qint64 owner = currentDatabaseOwner();
    // The error is kept rather than passed on at once, so the segments are broken and the flag is
    // cleared on failure too. Otherwise recording would stay off for the whole process.
    std::exception_ptr error;
    try {
        QCoro::Task<> flushing = flushAll();
        co_await flushing;
        // The flush suspends, and `action` must not run on the settings or data of an account that
        // took over meanwhile.
        if (owner != currentDatabaseOwner()) throw WriterDatabaseSessionChangedException();
        QCoro::Task<> changing = action();
        co_await changing;
    } catch (...) {
        error = std::current_exception();
    }
    // Listed again instead of reusing an earlier list, so recorders made while the action ran are
    // included, whoever owns them.
    const auto recorders = liveReplayRecorders();
    for (const auto &recorder : recorders) recorder->m_capture.breakSegment(ReplayReason::kSettingsChanged);
    replayRecorderRegistry().changingSettings = false;
    if (error) std::rethrow_exception(error);
}
