// The controller's state, its operation runner and database access, the lists and
// their selection, the restore, and what it hears from sync and the account.

#include "pages/book/history/chapter_history_controller.h"

#include "core/async.h"
#include "data/chapter_history/chapter_replay_recorder.h"
#include "data/chapter_history/database_owner.h"
#include "data/local/account_session_source.h"
#include "data/local/mapper/tb_chapter_history.h"
#include "data/local/mapper/tb_chapter_replay.h"
#include "data/local/tb_base.h"
#include "data/local/writer_db.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "event/token_invalid_event.h"
#include "utils/format_error.h"
#include "utils/log_util.h"
#include "utils/state_error.h"

#include <QObject>

namespace {

// The text the dialog shows for a failed operation; none for the end of the account
// session, which stops work without a word.
std::optional<QString> historyFailureText(std::exception_ptr error)
{
    // Rethrowing is the way to sort an exception_ptr by type. StateError and FormatError carry
    // text meant for the user; a type without its own handler gets the general sentence, and its
    // message is not shown.
    try {
        std::rethrow_exception(error);
    } catch (const WriterDatabaseSessionChangedException &) {
        return std::nullopt;
    } catch (const StateError &e) {
        return e.message();
    } catch (const FormatError &e) {
        return e.message();
    } catch (...) {
        return QStringLiteral("读取或保存本机历史失败，请重试");
    }
}

} // namespace

// ---- construction and state -----------------------------------------------------------

std::shared_ptr<ChapterHistoryController> ChapterHistoryController::create(ChapterHistoryRequest request)
{
    // Listening is a separate step because weak_from_this() yields an empty pointer while the
    // constructor runs: the shared_ptr that owns the object does not exist until make_shared
    // returns. The Private argument keeps construction on this path.
    auto controller = std::make_shared<ChapterHistoryController>(Private{}, std::move(request));
    controller->listen();
    return controller;
}

ChapterHistoryController::ChapterHistoryController(Private, ChapterHistoryRequest request)
    : m_request(std::move(request)), m_chapter(m_request.chapter), m_owner(currentDatabaseOwner()),
      m_sessionGeneration(AccountSessionSource::current().sessionGeneration()),
      m_identityOwner(std::make_unique<QObject>())
{
}

// The identity listener goes with its owner object.
ChapterHistoryController::~ChapterHistoryController() = default;

void ChapterHistoryController::listen()
{
    // The callbacks hold weak pointers, so the subscriptions do not keep a closed controller
    // alive; one that arrives after its destruction finds nothing to lock and does nothing.
    const std::weak_ptr<ChapterHistoryController> weak = weak_from_this();
    SyncUtil::instance().registerIdentityRepairListener(
        m_identityOwner.get(), SyncIdentityRepairHandler([weak](const SyncIdentityRepairResult &result) {
            if (auto self = weak.lock()) self->replaceIdentity(result);
        }));
    // Passing false does not mean the event is ignored: onAccountEvent() still compares the
    // present owner and session with the ones recorded at construction, and leaves the replay view
    // if they differ.
    m_accountEvents.push_back(eventBus.on<AccountSessionChangedEvent>([weak](const AccountSessionChangedEvent &) {
        if (auto self = weak.lock()) self->onAccountEvent(false);
    }));
    m_accountEvents.push_back(eventBus.on<TokenInvalidEvent>([weak](const TokenInvalidEvent &event) {
        // An expired login reported by a request of an earlier session says nothing of
        // this one.
        if (auto self = weak.lock()) self->onAccountEvent(event.sessionGeneration == self->m_sessionGeneration);
    }));
    m_accountEvents.push_back(eventBus.on<UserInfoUpdatedEvent>([weak](const UserInfoUpdatedEvent &) {
        if (auto self = weak.lock()) self->onAccountEvent(false);
    }));
}

void ChapterHistoryController::notify()
{
    if (!m_disposed) m_changes.notify();
}

bool ChapterHistoryController::isActive() const
{
    // Owner and session generation are both compared with the values taken at construction. A new
    // login to the same account can keep the owner yet change the generation, and that ends this
    // controller's work as well.
    return !m_disposed && m_owner == currentDatabaseOwner()
        && m_sessionGeneration == AccountSessionSource::current().sessionGeneration();
}

bool ChapterHistoryController::isCurrent() const
{
    // Stricter than isActive(): an expired login closes the replay functions, while the local
    // backups stay readable and restorable in the same session.
    return isActive() && !m_tokenInvalid;
}

// The two views differ in their conditions: replay yields a frame only while isCurrent() holds,
// whereas a selected backup is wrapped in a frame regardless of the login. No value means there is
// nothing to preview, compare or restore.
std::optional<ReplayFrame> ChapterHistoryController::frame() const
{
    if (m_view == ChapterHistoryView::replay) {
        if (isCurrent() && m_document) return m_document->current;
        return std::nullopt;
    }
    if (!m_selectedBackup) return std::nullopt;
    ReplayFrame shown;
    shown.title = m_selectedBackup->title;
    shown.content = m_selectedBackup->content;
    shown.caretOffset = 0;
    shown.wordCount = m_selectedBackup->wordCount;
    shown.time = m_selectedBackup->createdAt;
    return shown;
}

bool ChapterHistoryController::matchesCurrent() const
{
    const std::optional<ReplayFrame> shown = frame();
    // A chapter without a title compares equal to a frame with an empty one. When nothing is shown
    // the result is false, so canRestore() tests for a frame separately.
    return shown && shown->title == m_chapter.title.optional().value_or(QString())
        && shown->content == m_chapter.content;
}

bool ChapterHistoryController::canRestore() const
{
    return isActive() && !m_busy && frame().has_value() && !matchesCurrent();
}

void ChapterHistoryController::toggleDiff(bool value)
{
    m_showDiff = value;
    notify();
}

void ChapterHistoryController::resumed()
{
    // Applies the check of onAccountEvent() again without waiting for an event, so a login that
    // lapsed in the meantime closes the replay view here too.
    if (!m_disposed && m_view == ChapterHistoryView::replay && !isCurrent()) leaveReplayView();
}

void ChapterHistoryController::dispose()
{
    if (m_disposed) return;
    // Set first, so that notify() does nothing and isActive() is false for whatever still
    // finishes. Raising the run generation below has the same aim: an operation under way no
    // longer matches it and leaves the error and busy state alone.
    m_disposed = true;
    ++m_runGeneration;
    m_playbackTimer.cancel();
    m_playing = false;
    m_accountEvents.clear();
    SyncUtil::instance().unregisterIdentityRepairListener(m_identityOwner.get());
    m_changes.dispose();
}

// ---- running operations ---------------------------------------------------------------

QCoro::Task<> ChapterHistoryController::run(Action action)
{
    auto self = shared_from_this();
    // A second operation is dropped, not queued. An action must therefore call the inner helpers,
    // such as loadBackups() or readUsage(), and not the public methods that call run() themselves.
    if (!self->isActive() || self->m_busy) co_return;
    self->m_busy = true;
    self->m_error.reset();
    const qint64 generation = ++self->m_runGeneration;
    self->notify();
    // The exception is carried out of the handler because co_await is not allowed in a catch block
    // and the clean-up below must follow success and failure alike. Callers of run() thus see no
    // exception from their action.
    std::exception_ptr failure;
    try {
        QCoro::Task<> work = action();
        co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    // Recorded before m_busy is cleared, so the single notification below shows the error and the
    // end of the operation together.
    if (failure) self->recordFailure(failure, generation);
    if (self->isActive() && generation == self->m_runGeneration) {
        self->m_busy = false;
        self->notify();
    }
}

void ChapterHistoryController::recordFailure(std::exception_ptr error, qint64 generation)
{
    // Playback stops for a session change too, although that case returns just below without text
    // or log entry.
    pause();
    std::optional<QString> text = historyFailureText(error);
    if (!text) return;
    // The type only: a message from below could quote the chapter's text.
    LogUtil::w(QStringLiteral("章节历史操作失败：") + core::exceptionTypeName(error));
    // The failure has been logged by now, but its text is shown only if it belongs to the latest
    // operation of a session that is still active.
    if (!isActive() || generation != m_runGeneration) return;
    m_error = std::move(text);
}

// Runs the action in one transaction bound to the present session. The session is tested before
// the database is requested, on entering the transaction and after the work, since each wait in
// between gives the account time to change.
QCoro::Task<> ChapterHistoryController::database(DatabaseAction action)
{
    auto self = shared_from_this();
    if (!self->isActive()) throw WriterDatabaseSessionChangedException();
    // Captured right after the check with no suspension between them, so it is the controller's
    // own session that is handed to the database and to the mappers.
    const WriterSession session = WriterSession::capture();
    auto body = [self, action, session](std::shared_ptr<core::SqliteTransaction> txn) -> QCoro::Task<> {
        if (!self->isActive()) throw WriterDatabaseSessionChangedException();
        QCoro::Task<> work = action(WriterTransaction{std::move(txn), session});
        co_await std::move(work);
        // What an ended session read or wrote is neither committed nor shown.
        if (!self->isActive()) throw WriterDatabaseSessionChangedException();
    };
    auto inDatabase = [body](WriterDB::Handle db) -> QCoro::Task<> {
        QCoro::Task<> transaction = db->transaction(body);
        co_await std::move(transaction);
    };
    QCoro::Task<> running = WriterDB::instance().useCurrentDatabase(inDatabase, session);
    co_await std::move(running);
}

// ---- lists and selection --------------------------------------------------------------

QCoro::Task<> ChapterHistoryController::refresh()
{
    auto self = shared_from_this();
    Action action = [self]() -> QCoro::Task<> {
        self->pause();
        try {
            // Edits still held by the recorders are written out before the lists are read, so the
            // newest writing can appear among the segments. A failure here is only noted, and the
            // lists are loaded all the same.
            QCoro::Task<> flushing = ChapterReplayRecorder::flushAll();
            co_await std::move(flushing);
        } catch (...) {
            LogUtil::w(QStringLiteral("打开章节历史前写入回放失败：") + core::exceptionTypeName(std::current_exception()));
            // Stays visible if the load succeeds, because run() resets the error only at the
            // start; if the load fails as well, recordFailure() replaces it.
            if (self->isActive()) self->m_error = QStringLiteral("部分写作回放尚未保存，已有历史仍可查看");
        }
        if (self->m_view == ChapterHistoryView::backups) {
            QCoro::Task<> loading = self->loadBackups(false);
            co_await std::move(loading);
        } else {
            QCoro::Task<> loading = self->loadSegments(false);
            co_await std::move(loading);
        }
    };
    QCoro::Task<> running = self->run(std::move(action));
    co_await std::move(running);
}

QCoro::Task<> ChapterHistoryController::changeView(ChapterHistoryView view)
{
    auto self = shared_from_this();
    if (self->m_busy || !self->isActive() || view == self->m_view) co_return;
    if (view == ChapterHistoryView::replay && !self->isCurrent()) co_return;
    self->pause();
    // Must precede refresh(), which chooses the list to load by m_view. A view that is already
    // loaded is shown from memory without another read.
    self->m_view = view;
    self->m_error.reset();
    self->notify();
    if (self->isLoaded(view)) co_return;
    QCoro::Task<> refreshing = self->refresh();
    co_await std::move(refreshing);
}

QCoro::Task<> ChapterHistoryController::loadMore()
{
    auto self = shared_from_this();
    if (self->m_busy || !self->isActive()) co_return;
    // Set before run() so that its first notification already reports the loading. It can be
    // cleared after the await without a guard, because run() swallows what the action throws.
    self->m_loadingMore = true;
    Action action = [self]() -> QCoro::Task<> {
        if (self->m_view == ChapterHistoryView::backups && self->m_hasMoreBackups) {
            QCoro::Task<> loading = self->loadBackups(true);
            co_await std::move(loading);
        } else if (self->m_view == ChapterHistoryView::replay && self->m_hasMoreSegments) {
            QCoro::Task<> loading = self->loadSegments(true);
            co_await std::move(loading);
        }
    };
    QCoro::Task<> running = self->run(std::move(action));
    co_await std::move(running);
    self->m_loadingMore = false;
    self->notify();
}

QCoro::Task<std::optional<HistoryEntity>> ChapterHistoryController::readBackup(qint64 id)
{
    auto self = shared_from_this();
    std::optional<HistoryEntity> found;
    const QString chapterId = self->chapterId();
    // Capturing the local by reference works because database() is awaited below: this coroutine's
    // frame, and found with it, exists until the lambda has finished.
    DatabaseAction read = [&found, chapterId, id](WriterTransaction transaction) -> QCoro::Task<> {
        const TBChapterHistory histories(transaction);
        QCoro::Task<std::optional<HistoryEntity>> finding = histories.findHistory(chapterId, id);
        found = co_await std::move(finding);
    };
    QCoro::Task<> reading = self->database(std::move(read));
    co_await std::move(reading);
    co_return found;
}

QCoro::Task<QList<HistoryEntity>> ChapterHistoryController::readBackupPage(qint64 limit, qint64 offset)
{
    auto self = shared_from_this();
    auto page = std::make_shared<QList<HistoryEntity>>();
    const QString chapterId = self->chapterId();
    DatabaseAction read = [page, chapterId, limit, offset](WriterTransaction transaction) -> QCoro::Task<> {
        const TBChapterHistory histories(transaction);
        QCoro::Task<QList<HistoryEntity>> listing = histories.findHistoryPage(chapterId, limit, offset);
        *page = co_await std::move(listing);
    };
    QCoro::Task<> reading = self->database(std::move(read));
    co_await std::move(reading);
    co_return *page;
}

QCoro::Task<QList<ReplaySegment>> ChapterHistoryController::readSegmentPage(std::optional<qint64> before, qint64 limit)
{
    auto self = shared_from_this();
    auto page = std::make_shared<QList<ReplaySegment>>();
    const QString chapterId = self->chapterId();
    DatabaseAction read = [page, chapterId, before, limit](WriterTransaction transaction) -> QCoro::Task<> {
        const TBChapterReplay replay(transaction);
        QCoro::Task<QList<ReplaySegment>> listing = replay.list(chapterId, before, limit);
        *page = co_await std::move(listing);
    };
    QCoro::Task<> reading = self->database(std::move(read));
    co_await std::move(reading);
    co_return *page;
}

QCoro::Task<> ChapterHistoryController::loadBackups(bool more)
{
    auto self = shared_from_this();
    // Backups are paged by offset, the number already loaded: with 40 entries in the list the next
    // page starts at offset 40. A fresh load starts at 0.
    QCoro::Task<QList<HistoryEntity>> reading = self->readBackupPage(kPageSize, more ? self->m_backups.size() : 0);
    const QList<HistoryEntity> page = co_await std::move(reading);
    if (!self->isActive()) co_return;
    // The old list is cleared only after the new page has arrived, so a failed read keeps what was
    // on screen. Loading more appends and leaves the selection alone.
    if (!more) {
        self->m_backups.clear();
        self->m_selectedBackup.reset();
    }
    self->m_backups += page;
    self->m_hasMoreBackups = page.size() == kPageSize;
    if (!more && !page.isEmpty()) {
        // This is a second transaction, so the row can have gone since the page was read; the
        // selection is then empty. The session is checked again for the same reason.
        QCoro::Task<std::optional<HistoryEntity>> selecting = self->readBackup(page.first().id);
        std::optional<HistoryEntity> newest = co_await std::move(selecting);
        if (!self->isActive()) co_return;
        self->m_selectedBackup = std::move(newest);
    }
    self->m_loadedViews.insert(int(ChapterHistoryView::backups));
}

QCoro::Task<> ChapterHistoryController::loadSegments(bool more)
{
    auto self = shared_from_this();
    if (!self->isCurrent()) co_return;
    std::optional<qint64> before;
    // Segments are paged by key instead of offset: the next page is bounded by the sortId of the
    // last loaded one, so segments recorded since then do not shift it.
    if (more && !self->m_segments.isEmpty()) before = self->m_segments.last().sortId;
    QCoro::Task<QList<ReplaySegment>> reading = self->readSegmentPage(before, kPageSize);
    const QList<ReplaySegment> page = co_await std::move(reading);
    if (!self->isCurrent()) co_return;
    if (!more) {
        self->m_segments.clear();
        self->m_selectedSegment.reset();
        self->m_document.reset();
    }
    self->m_segments += page;
    self->m_hasMoreSegments = page.size() == kPageSize;
    // The dialog opens on the latest recorded state.
    if (!more && !page.isEmpty()) {
        QCoro::Task<> selecting = self->selectSegmentAt(page.first(), true);
        co_await std::move(selecting);
    }
    // If opening the newest segment throws, this line is not reached, and a later changeView() to
    // replay loads the list again. An empty list does count as loaded.
    if (self->isCurrent()) self->m_loadedViews.insert(int(ChapterHistoryView::replay));
}

// The segment is taken by value because the caller's list may change while the document is being
// read. Document and selection are replaced together at the end, so a failure leaves the previous
// pair intact.
QCoro::Task<> ChapterHistoryController::selectSegmentAt(ReplaySegment segment, bool atEnd)
{
    auto self = shared_from_this();
    std::optional<ReplayDocument> document;
    const QString chapterId = self->chapterId();
    const QString segmentId = segment.id;
    DatabaseAction read = [&document, chapterId, segmentId](WriterTransaction transaction) -> QCoro::Task<> {
        const TBChapterReplay replay(transaction);
        QCoro::Task<std::optional<ReplayDocument>> reading = replay.read(chapterId, segmentId);
        document = co_await std::move(reading);
    };
    QCoro::Task<> reading = self->database(std::move(read));
    co_await std::move(reading);
    if (!self->isCurrent()) co_return;
    if (!document) throw StateError(QStringLiteral("这段回放已被清理，请刷新列表"));
    // Positions count applied edits, so for 12 edits seek(12) shows the state after the last one.
    // Without atEnd the document stays where read() left it.
    if (atEnd) document->seek(int(document->edits.size()));
    self->m_document = std::move(document);
    self->m_selectedSegment = std::move(segment);
}

QCoro::Task<> ChapterHistoryController::selectBackup(HistoryEntity entry)
{
    auto self = shared_from_this();
    // Only the id is taken from the list entry; the version is read anew, and if it has been
    // deleted the error is shown while the earlier selection remains.
    const qint64 id = entry.id;
    Action action = [self, id]() -> QCoro::Task<> {
        QCoro::Task<std::optional<HistoryEntity>> reading = self->readBackup(id);
        std::optional<HistoryEntity> found = co_await std::move(reading);
        if (!found) throw StateError(QStringLiteral("这份备份已被清理，请刷新列表"));
        if (self->isActive()) self->m_selectedBackup = std::move(found);
    };
    QCoro::Task<> running = self->run(std::move(action));
    co_await std::move(running);
}

QCoro::Task<> ChapterHistoryController::selectSegment(ReplaySegment segment)
{
    auto self = shared_from_this();
    // Done before run(), so playback stops even when the selection itself is refused because
    // another operation is busy.
    self->pause();
    if (!self->isCurrent()) co_return;
    Action action = [self, segment]() -> QCoro::Task<> {
        QCoro::Task<> selecting = self->selectSegmentAt(segment, false);
        co_await std::move(selecting);
    };
    QCoro::Task<> running = self->run(std::move(action));
    co_await std::move(running);
}

// ---- restore --------------------------------------------------------------------------

QCoro::Task<bool> ChapterHistoryController::restore(ReplayFrame frame, bool fromReplay)
{
    auto self = shared_from_this();
    if (self->m_busy || !self->isActive()) co_return false;
    if ((fromReplay || self->m_view == ChapterHistoryView::replay) && !self->isCurrent()) co_return false;
    self->m_restoring = true;
    // Carries the result out of the action, since run() returns nothing. It stays false if the
    // action was not started, if the write threw or if the session ended during it.
    auto restored = std::make_shared<bool>(false);
    Action action = [self, frame, restored]() -> QCoro::Task<> {
        self->pause();
        if (!self->m_request.restore) throw StateError(QStringLiteral("恢复历史版本暂不可用"));
        QCoro::Task<ChapterEntity> writing = self->m_request.restore(frame);
        ChapterEntity saved = co_await std::move(writing);
        // The saved chapter becomes the one compared against, so once its title and content equal
        // the shown frame, matchesCurrent() holds and canRestore() turns false.
        self->m_chapter = std::move(saved);
        *restored = self->isActive();
    };
    QCoro::Task<> running = self->run(std::move(action));
    co_await std::move(running);
    self->m_restoring = false;
    self->notify();
    co_return *restored;
}

// ---- sync and account -----------------------------------------------------------------

void ChapterHistoryController::replaceIdentity(const SyncIdentityRepairResult &result)
{
    const QMap<QString, QString> chapters = result.replacementsFor(QStringLiteral("chapter"));
    if (chapters.isEmpty()) return;
    // Reads started after this use the new id. A chapter without a replacement keeps its own, and
    // the two-argument value() below does the same for the entries by falling back to the id they
    // already have.
    if (const auto found = chapters.constFind(chapterId()); found != chapters.cend()) m_chapter.id = found.value();
    for (HistoryEntity &entry : m_backups) entry.chapterId = chapters.value(entry.chapterId, entry.chapterId);
    if (m_selectedBackup)
        m_selectedBackup->chapterId = chapters.value(m_selectedBackup->chapterId, m_selectedBackup->chapterId);
    notify();
}

void ChapterHistoryController::onAccountEvent(bool tokenInvalid)
{
    if (m_disposed) return;
    // Only ever raised here: a later event passing false does not undo an expiry that was already
    // reported.
    if (tokenInvalid) m_tokenInvalid = true;
    if (m_view == ChapterHistoryView::replay && !isCurrent()) leaveReplayView();
}

void ChapterHistoryController::leaveReplayView()
{
    // Playback is stopped before the view changes, so it does not go on behind the backups. The
    // error is cleared because it belonged to the view being left.
    pause();
    m_view = ChapterHistoryView::backups;
    m_error.reset();
    notify();
}
