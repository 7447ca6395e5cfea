#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/panes/editor_body_tab_logic_internal.h"

#include "core/async.h"
#include "data/chapter_history/chapter_history_backup.h"
#include "data/chapter_history/chapter_replay_recorder.h"
#include "data/character/character_mention_service.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_chapter_edit_journal.h"
#include "data/local/mapper/tb_chapter_history.h"
#include "data/local/writer_database_exceptions.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_util.h"
#include "utils/id_util.h"
#include "utils/log_util.h"
#include "utils/state_error.h"
#include "utils/string_util.h"
#include "widget/hud_util.h"

// Saving the pane's text: the conflict holds, the save throttle, the save loop with its
// retries, the flush before a chapter leaves the pane, and one save pass.

// ---- saving ------------------------------------------------------------------------------

namespace {

qsizetype &paneJournalMinUnits()
{
    static qsizetype units = EditorBodyTabLogic::kJournalMinUnits;
    return units;
}

} // namespace

void EditorBodyTabLogic::setJournalMinUnitsForTesting(qsizetype units)
{
    paneJournalMinUnits() = units < 0 ? kJournalMinUnits : units;
}

bool EditorBodyTabLogic::hasUnsavedText() const
{
    if (!m_searchChapter) return false;
    const QString title = m_title.text();
    const QString body = m_body.text();
    if (title == m_appliedTitle && body == m_appliedBody) return false;
    return title != m_searchChapter->title || body != m_searchChapter->content;
}

// While the sync engine resolves the chapter's conflict a save waits for the end of the
// hold and runs then. Only the flush of every pane writes through it: the engine's own at
// the hold's start, so nothing typed before the hold is left behind (the pane takes no
// keys during it).
bool EditorBodyTabLogic::isChapterSaveHeld(const QString &chapterId)
{
    if (m_services.isSplitProtectedChapter && m_services.isSplitProtectedChapter(chapterId)) return true;
    if (m_holdWriteThroughs == 0 && isResolvingConflict(chapterId)) {
        LogUtil::d(QStringLiteral("冲突决策期间的章节保存推迟到决策之后: chapterId=") + chapterId);
        m_saveAfterHold = true;
        return true;
    }
    return false;
}

void EditorBodyTabLogic::onConflictHoldsChanged()
{
    if (m_closed || !m_saveAfterHold) return;
    if (m_searchChapter && isResolvingConflict(m_searchChapter->id.value())) return;
    m_saveAfterHold = false;
    if (hasUnsavedText()) scheduleSaveChapter();
}

bool EditorBodyTabLogic::isResolvingConflict(const QString &chapterId) const
{
    if (m_services.isResolvingConflictChapter) return m_services.isResolvingConflictChapter(chapterId);
    return SyncUtil::exists() && SyncUtil::instance().isResolvingConflictChapter(chapterId);
}

bool EditorBodyTabLogic::isConflictReadOnly() const
{
    return !m_closed && m_searchChapter && isResolvingConflict(m_searchChapter->id.value());
}

void EditorBodyTabLogic::cancelPendingSaves()
{
    m_saveTimer.cancel();
    m_saveRetryTimer.cancel();
    m_saveRequested = false;
    m_lastSaveError = nullptr;
    m_saveRetryDelayMs = 0;
    m_saveFailureShown = false;
    m_saveAfterHold = false;
    m_journalPauseTimer.cancel();
}

// Measured on the monotonic clock: a wall-clock jump must never hold a save back. Within
// the window the trailing save stays due at the last start plus the interval; further
// changes re-arm it for the same moment instead of pushing it later. Outside it the save
// starts on the next turn of the event loop, once the field that changed holds its text.
// The pending save is due at the last start plus the interval, whatever the key: a key
// inside the window only leaves it armed.
void EditorBodyTabLogic::scheduleSaveChapter()
{
    if (m_closed || !m_searchChapter || m_isApplyingChapter || m_isPreparingBookSwitch) return;
    const qint64 now = core::Clock::instance().monotonicMs();
    m_lastEditMs = now;
    const qint64 elapsed = m_lastSaveStartMs ? now - *m_lastSaveStartMs : kSaveIntervalMs;
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    if (elapsed >= 0 && elapsed < kSaveIntervalMs) {
        // Already due at that moment: the keys of the window share one timer.
        if (m_saveTimer.isActive()) return;
        m_saveTimer = core::Scheduler::instance().after(kSaveIntervalMs - elapsed, [weak] {
            auto self = weak.lock();
            if (!self || self->m_closed) return;
            self->m_lastSaveStartMs = core::Clock::instance().monotonicMs();
            QCoro::Task<> save = self->saveChapter();
            core::spawnDetached(std::move(save), QStringLiteral("EditorBodyTabLogic.saveChapter"));
        });
        return;
    }
    m_saveTimer.cancel();
    m_lastSaveStartMs = now;
    core::Scheduler::instance().post([weak] {
        auto self = weak.lock();
        if (!self || self->m_closed) return;
        QCoro::Task<> save = self->saveChapter();
        core::spawnDetached(std::move(save), QStringLiteral("EditorBodyTabLogic.saveChapter"));
    });
}

QCoro::Task<> EditorBodyTabLogic::saveChapter()
{
    m_saveRequested = true;
    if (!m_saveLoop) {
        core::Completer<void> done;
        m_saveLoop = done;
        QCoro::Task<> drain = drainChapterSaves(shared_from_this(), done);
        core::spawnDetached(std::move(drain), QStringLiteral("EditorBodyTabLogic.drainChapterSaves"));
    }
    return m_saveLoop ? m_saveLoop->future() : []() -> QCoro::Task<> { co_return; }();
}

// One loop per pane: a request made while a pass runs is served by exactly one more pass.
// The loop never fails; a failed pass leaves its error for flushPendingSave.
QCoro::Task<> EditorBodyTabLogic::drainChapterSaves(std::shared_ptr<EditorBodyTabLogic> self,
                                                    core::Completer<void> done)
{
    self->m_lastSaveError = nullptr;
    while (self->m_saveRequested && !self->m_closed) {
        self->m_saveRequested = false;
        try {
            QCoro::Task<> pass = saveChapterOnce(self);
            co_await std::move(pass);
        } catch (...) {
            self->m_lastSaveError = std::current_exception();
            LogUtil::e(QStringLiteral("保存章节失败：") + core::describeException(self->m_lastSaveError), QString(),
                       false);
            break;
        }
    }
    self->m_saveLoop.reset();
    self->onSaveLoopEnded();
    done.complete();
}

// A failed save keeps the text in the pane, tells the author once per run of failures and
// tries again with a growing pause while the text is not stored.
void EditorBodyTabLogic::onSaveLoopEnded()
{
    if (m_closed) return;
    if (!m_lastSaveError) {
        m_saveRetryTimer.cancel();
        m_saveRetryDelayMs = 0;
        m_saveFailureShown = false;
        return;
    }
    if (!m_saveFailureShown) {
        m_saveFailureShown = true;
        core::spawnDetached(HUDUtil::showToast(core::describeException(m_lastSaveError)),
                            QStringLiteral("EditorBodyTabLogic.saveFailed"));
    }
    // A flush that failed meanwhile does not push the retry further out.
    if (!hasUnsavedText() || m_saveRetryTimer.isActive()) return;
    m_saveRetryDelayMs = m_saveRetryDelayMs == 0 ? kSaveRetryFirstMs : std::min(m_saveRetryDelayMs * 2, kSaveRetryMaxMs);
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    m_saveRetryTimer = core::Scheduler::instance().after(m_saveRetryDelayMs, [weak] {
        auto self = weak.lock();
        if (!self || self->m_closed || !self->hasUnsavedText()) return;
        self->scheduleSaveChapter();
    });
}

QCoro::Task<> EditorBodyTabLogic::flushPendingSave(bool throughConflictHold)
{
    auto self = shared_from_this();
    m_saveTimer.cancel();
    m_lastSaveStartMs = core::Clock::instance().monotonicMs();
    if (throughConflictHold) ++m_holdWriteThroughs;
    // A flush leaves the row holding the text: no journal entry stands in for it.
    m_fullSaveWanted = true;
    std::exception_ptr failure;
    try {
        QCoro::Task<> save = saveChapter();
        co_await std::move(save);
    } catch (...) {
        failure = std::current_exception();
    }
    if (throughConflictHold) --self->m_holdWriteThroughs;
    if (failure) std::rethrow_exception(failure);
    if (!throughConflictHold && self->m_searchChapter && self->isResolvingConflict(self->m_searchChapter->id.value()))
        throw StateError(QStringLiteral("正在处理章节冲突，请稍后重试"));
    if (self->m_lastSaveError) std::rethrow_exception(self->m_lastSaveError);
    // What follows the text: its replay steps, its versions and its character mentions.
    if (auto recorder = self->m_replayRecorder) {
        QCoro::Task<> replay = recorder->flushForEditor();
        co_await std::move(replay);
    }
    if (auto backup = self->m_historyBackup) {
        QCoro::Task<> history = backup->flush();
        co_await std::move(history);
    }
    if (self->m_searchChapter && !self->m_closed) {
        const QString bookId = self->m_searchChapter->bookId.value();
        const QString chapterId = self->m_searchChapter->id.value();
        QCoro::Task<> mentions = CharacterMentionService::instance().flushChapterScans(bookId, chapterId);
        co_await std::move(mentions);
    }
}

// One save pass: writes the pane's title and body when they differ from what it loaded or
// last stored. The owner check, the deleted rule and the write share one transaction.
// The pass costs the UI thread only shared copies of the texts and one comparison with
// what it last stored: reading the row, comparing, counting and writing the text run on
// the database thread, so a long chapter never stalls typing.
QCoro::Task<> EditorBodyTabLogic::saveChapterOnce(std::shared_ptr<EditorBodyTabLogic> self)
{
    // A flush asks for the row: this pass serves it, whatever it finds to do.
    const bool wantFull = std::exchange(self->m_fullSaveWanted, false);
    if (self->m_closed || !self->m_searchChapter || self->m_isApplyingChapter) co_return;
    // A split being written holds the save until it releases the chapters; the save then
    // stores what the pane shows after the split (a flush waits through it too).
    while (self->m_services.whenSplitReleased && self->m_services.isSplitProtectedChapter
           && self->m_services.isSplitProtectedChapter(self->m_searchChapter->id.value())) {
        QCoro::Task<> released = self->m_services.whenSplitReleased();
        co_await std::move(released);
        if (self->m_closed || !self->m_searchChapter || self->m_isApplyingChapter) co_return;
    }
    if (self->isChapterSaveHeld(self->m_searchChapter->id.value())) co_return;
    ChapterEntity edited = *self->m_searchChapter;
    edited.title = self->m_title.text();
    edited.content = self->m_body.text();
    // Only what the author changed: an indent shown for a blank chapter is not a change.
    // Journal entries that lead back to the stored text are emptied by a full pass.
    const bool unchanged = (edited.title == self->m_appliedTitle && edited.content == self->m_appliedBody)
        || (edited.title == self->m_searchChapter->title && edited.content == self->m_searchChapter->content);
    if (unchanged && self->m_journal.entries == 0) co_return;
    edited.lastInputPosition = self->lastInputPosition();
    if (!unchanged && !wantFull && self->shouldJournal()) {
        QCoro::Task<bool> journaled =
            journalPass(self, edited.title.value(), edited.content, edited.lastInputPosition);
        if (co_await std::move(journaled)) co_return;
        if (self->m_closed || !self->showsChapter(edited.id.value())) co_return;
    }
    self->m_journalPauseTimer.cancel();

    const bool owns = self->ownsCurrentDatabase();
    const QString paneId = self->m_paneId;
    std::optional<ChapterEditorSaveResult> outcome;
    bool kept = false;
    QString keptAs;
    bool recentWritten = false;
    auto step = [&edited, &outcome, &kept, &keptAs, &recentWritten, owns, paneId](WriterTransaction txn) -> QCoro::Task<bool> {
        if (!owns) throw StateError(QStringLiteral("账号已切换，不能写入其他账号"));
        const TBChapter chapters(txn);
        // Whatever the row now holds, the journal's edits of the text before it are
        // written or kept elsewhere: the same step on the database thread empties it.
        QCoro::Task<ChapterEditorSaveResult> save = chapters.saveEditorText(edited, true);
        outcome = co_await std::move(save);
        if (outcome->kind == ChapterEditorSaveResult::Kind::deleted) {
            kept = true;
            if (outcome->stored) {
                // Trashed meanwhile: the text is kept as a version of the chapter, which
                // the author finds with the chapter when it is restored.
                HistoryEntity version;
                version.chapterId = edited.id.value();
                version.title = edited.title;
                version.content = edited.content;
                version.wordCount = StringUtil::getTextContentCount(edited.content);
                const TBChapterHistory histories(txn);
                QCoro::Task<qint64> create = histories.createHistory(version);
                co_await std::move(create);
                co_return true;
            }
            // Erased meanwhile: a version would hang on nothing, so the text becomes a new
            // chapter of the book, marked as kept on this machine.
            ChapterEntity keptChapter;
            keptChapter.id = IDUtil::getId();
            keptChapter.bookId = edited.bookId;
            keptChapter.volumeId = edited.volumeId;
            keptChapter.title = edited.title.value() + QStringLiteral("（本机保留）");
            keptChapter.content = edited.content;
            keptChapter.wordCount = StringUtil::getTextContentCount(edited.content);
            keptChapter.type = edited.type;
            keptChapter.sort = edited.sort;
            keptChapter.lastInputPosition = edited.lastInputPosition;
            QCoro::Task<qint64> create = chapters.createChapter(keptChapter);
            co_await std::move(create);
            keptAs = keptChapter.title.value();
            co_return true;
        }
        if (outcome->kind == ChapterEditorSaveResult::Kind::sameText) co_return false;
        LogUtil::d(QStringLiteral("保存章节内容: chapterId=%1, lastInputPosition=%2")
                       .arg(edited.id.value())
                       .arg(edited.lastInputPosition));
        // The book remembers the chapter written last in its active pane.
        auto editor = paneBookEditor();
        auto manager = paneManager();
        if (editor && manager && editor->book().id.value() == edited.bookId.value()
            && editor->book().recentChapterId != edited.id.value() && manager->activePaneId() == paneId) {
            auto pane = manager->getTabLogic(paneId);
            if (pane && pane->showsChapter(edited.id.value())) {
                QCoro::Task<> recent = editor->updateBookRecentChapterId(edited.id.value(), txn);
                co_await std::move(recent);
                recentWritten = true;
            }
        }
        co_return true;
    };
    TBTransactionOptions transaction{.rollbackOnFalse = false, .session = WriterSession::capture()};
    QCoro::Task<bool> running = TBBase::runTransaction(step, transaction);
    const bool committed = co_await std::move(running);
    // The loop logs the failure ("保存章节失败：").
    if (!committed || !outcome) throw StateError(QStringLiteral("章节保存未完成"));
    if (self->showsChapter(edited.id.value())) self->resetJournal();
    if (recentWritten) {
        if (auto editor = paneBookEditor()) editor->recentChapterStored(edited.bookId.value(), edited.id.value());
    }
    if (kept) {
        const QString told = keptAs.isEmpty()
                                 ? QStringLiteral("章节已被删除，未保存的内容已存为历史版本")
                                 : QStringLiteral("章节已不存在，未保存的内容已存为新章节“%1”").arg(keptAs);
        LogUtil::w(told + QStringLiteral(" chapterId=") + edited.id.value());
        if (!self->showsChapter(edited.id.value())) co_return;
        self->m_searchChapter->title = edited.title;
        self->m_searchChapter->content = edited.content;
        self->rememberAppliedTexts(edited.title, edited.content);
        // Typed while the version was written: the pane keeps it and the next pass keeps
        // it too; only text that is stored leaves the pane.
        if (self->m_title.text() != edited.title || self->m_body.text() != edited.content) {
            self->m_saveRequested = true;
            co_return;
        }
        core::spawnDetached(HUDUtil::showToast(told),
                            QStringLiteral("EditorBodyTabLogic.saveChapterOnce"));
        self->clearDeletedChapter(edited.id.value());
        co_return;
    }
    if (outcome->kind == ChapterEditorSaveResult::Kind::sameText) {
        LogUtil::d(QStringLiteral("章节正文未修改，仅同步章节状态"));
        if (self->showsChapter(edited.id.value())) {
            self->syncChapterStateFrom(*outcome->stored);
            self->rememberAppliedTexts(edited.title, edited.content);
        }
        co_return;
    }
    if (self->showsChapter(edited.id.value())) {
        self->m_searchChapter = outcome->written;
        self->m_searchChapter->userId = edited.userId;
        self->rememberAppliedTexts(edited.title, edited.content);
    }
    if (auto editor = paneBookEditor()) editor->updateExistsChapter(outcome->written);
    if (owns && outcome->contentChanged && edited.type == 0)
        CharacterMentionService::instance().scheduleChapterScan(edited.bookId.value(), edited.id.value());
}

// ---- the edit journal of a long body -------------------------------------------------------

bool EditorBodyTabLogic::shouldJournal() const
{
    if (m_journalUnavailable || !m_searchChapter || m_searchChapter->deletedAt != 0) return false;
    if (m_journal.entries >= kJournalMaxEntries) return false;
    return m_body.text().size() >= paneJournalMinUnits() && m_searchChapter->content.size() >= paneJournalMinUnits();
}

void EditorBodyTabLogic::resetJournal()
{
    m_journal = JournalChain{};
    m_journalPauseTimer.cancel();
}

// The row is written once the author has not changed the chapter for the pause.
void EditorBodyTabLogic::armJournalPause()
{
    if (m_journalPauseTimer.isActive()) return;
    const qint64 now = core::Clock::instance().monotonicMs();
    const qint64 wait = std::clamp<qint64>(m_lastEditMs + kJournalPauseMs - now, 1, kJournalPauseMs);
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    m_journalPauseTimer = core::Scheduler::instance().after(wait, [weak] {
        auto self = weak.lock();
        if (!self || self->m_closed || self->m_journal.entries == 0) return;
        if (core::Clock::instance().monotonicMs() - self->m_lastEditMs < kJournalPauseMs) {
            self->armJournalPause();
            return;
        }
        self->m_fullSaveWanted = true;
        self->scheduleSaveChapter();
    });
}

// One entry of the chain; false when the row must be written in full instead (the
// journal refused the entry, or cannot be used in this database).
QCoro::Task<bool> EditorBodyTabLogic::journalPass(std::shared_ptr<EditorBodyTabLogic> self, QString title,
                                                  QString body, qint64 lastInputPosition)
{
    const QString chapterId = self->m_searchChapter->id.value();
    if (!self->m_journal.active) {
        self->m_journal = JournalChain{};
        self->m_journal.active = true;
        self->m_journal.writer = IDUtil::getId();
        self->m_journal.base = self->m_searchChapter->content;
        self->m_journal.previous = self->m_journal.base;
    }
    const JournalChain &chain = self->m_journal;
    ChapterEditJournalAppend entry;
    entry.chapterId = chapterId;
    entry.writer = chain.writer;
    entry.firstOfChain = chain.entries == 0;
    entry.base = chain.base;
    entry.previous = chain.previous;
    entry.current = body;
    entry.title = title;
    entry.lastInputPosition = lastInputPosition;
    if (chain.baseKnown) entry.knownBase = ChapterEditJournalBase{chain.baseBytes, chain.baseUnits, chain.baseCheck};
    const QString writer = chain.writer;

    // The entry is one job on the database thread with its own transaction: checked,
    // appended and committed there, the pane resumes once.
    ChapterEditJournalAppendResult result;
    bool committed = false;
    if (!self->ownsCurrentDatabase()) {
        LogUtil::e(QStringLiteral("章节输入记录未写入: 账号已切换，不能写入其他账号"));
    } else {
        try {
            QCoro::Task<ChapterEditJournalAppendResult> appending =
                TBChapterEditJournal(WriterSession::capture()).appendInOwnTransaction(std::move(entry));
            result = co_await std::move(appending);
            committed = true;
        } catch (const WriterDatabaseSessionChangedException &) {
            // The account's session ended: the full pass that follows stops the same way.
        } catch (...) {
            LogUtil::e(QStringLiteral("章节输入记录写入失败: ") + core::describeException(std::current_exception()));
        }
    }
    if (!committed) {
        // This chapter is written in full from now on.
        self->m_journalUnavailable = true;
        self->resetJournal();
        co_return false;
    }
    if (!result.appended) {
        LogUtil::d(QStringLiteral("章节输入记录不适用，改为整章保存: chapterId=") + chapterId);
        self->resetJournal();
        co_return false;
    }
    if (self->m_journal.active && self->m_journal.writer == writer) {
        JournalChain &now = self->m_journal;
        now.previous = body;
        ++now.entries;
        now.baseKnown = true;
        now.baseBytes = result.base.utf8Bytes;
        now.baseUnits = result.base.units;
        now.baseCheck = result.base.check;
        self->armJournalPause();
    }
    co_return true;
}
