// Chapter conflict resolution: the decision, the per-chapter counters the editor obeys,
// the reload of open panes, and the repair of conflicts whose cloud copy went missing.

#include "data/sync/sync_chapter_conflict.h"

#include "core/async.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_chapter_conflict.h"
#include "data/local/mapper/tb_chapter_history.h"
#include "data/local/writer_database_exceptions.h"
#include "data/sync/sync_util.h"
#include "entity/http/response_entity.h"
#include "event/app_events.h"
#include "utils/log_util.h"

#include <QHash>

// The fetches of missing cloud copies now running, one per user and chapter id, shared
// by every caller that asks for the same chapter meanwhile.
struct SyncConflictFetches {
    // The key is the user id, a slash and the chapter id: user 7 and chapter c1 give "7/c1".
    QHash<QString, std::shared_ptr<core::SharedOperation<SyncConflictCopyFetch>>> running;
};

namespace {

// The business status by which the service says it has no such chapter.
constexpr int kConflictChapterNotFoundStatus = 404;

QString conflictResolutionIdsText(const QStringList &ids)
{
    return ids.join(QLatin1Char(','));
}

// One conflicted chapter inside the resolution's transaction. The stored row is read
// again here: a save that landed after the chapters were collected is what a kept local
// text keeps, and a chapter another decision settled meanwhile is left as it is.
QCoro::Task<void> conflictResolutionApply(WriterTransaction transaction, QString id, bool keepLocal,
                                          std::optional<ChapterEntity> cloudCopy)
{
    const TBChapter chapters(transaction);
    QCoro::Task<std::optional<ChapterEntity>> reading = chapters.findChapter(id);
    std::optional<ChapterEntity> stored = co_await reading;
    // Settled meanwhile by another decision (or gone): that one stands.
    if (!stored || !stored->isConflict()) co_return;

    // The text decided against becomes a version in the chapter's history, in this very
    // transaction: 章节历史 brings it back whichever way the author decided.
    std::optional<ChapterEntity> loser;
    // The cloud side loses here. The copy stored in the conflict table is preferred, being read
    // inside this transaction; the one fetched beforehand only fills in when the table has none.
    if (keepLocal) {
        QCoro::Task<std::optional<ChapterEntity>> readingCopy = TBChapterConflict(transaction).findChapter(id);
        loser = co_await readingCopy;
        if (!loser) loser = cloudCopy;
    } else if (cloudCopy) {
        // The local side loses, and `stored` was read after the editors were flushed, so the
        // version kept in history includes their last keystrokes.
        loser = *stored;
    }
    // Points into `stored` or `cloudCopy`, so neither may be reassigned before the comparison
    // below. _resolve does not get this far without a cloud copy when the cloud was chosen.
    const ChapterEntity *winner = keepLocal ? &*stored : (cloudCopy ? &*cloudCopy : nullptr);
    // A history version is made only when text or title differs. If both sides agree on these, the
    // conflict is settled without an extra entry.
    if (loser && winner && (loser->content != winner->content || loser->title.value() != winner->title.value())) {
        HistoryEntity version;
        version.chapterId = id;
        version.title = loser->title.value();
        version.content = loser->content;
        version.wordCount = loser->wordCount;
        QCoro::Task<qint64> keeping = TBChapterHistory(transaction).createHistory(version);
        co_await keeping;
        LogUtil::i(QStringLiteral("章节冲突未采用的版本已存入章节历史: ") + id);
    }

    if (keepLocal) {
        stored->conflict = 0;
        // Written without isSyncData, unlike the cloud branch, because this text is the device's
        // own and did not come from the service.
        QCoro::Task<ChapterUpdateResult> writing =
            chapters.updateChapter(*stored, ChapterUpdateOptions{.containsContent = true});
        co_await writing;
        LogUtil::i(QStringLiteral("使用本地章节: ") + id);
    } else if (cloudCopy) {
        ChapterEntity cloud = *cloudCopy;
        cloud.conflict = 0;
        QCoro::Task<ChapterUpdateResult> writing =
            chapters.updateChapter(cloud, ChapterUpdateOptions{.containsContent = true, .isSyncData = true});
        co_await writing;
        LogUtil::i(QStringLiteral("使用服务端章节: ") + id);
    }
    // The conflict copy goes in the same transaction as the cleared flag, so a chapter is not left
    // unflagged with a copy still stored, nor flagged with its copy just deleted.
    QCoro::Task<qint64> dropping = TBChapterConflict(transaction).deleteChapterFromDB(id);
    co_await dropping;
}

// With an id the list holds that chapter or nothing; without one it holds every chapter in
// conflict. It serves to fix which ids are decided on, as the rows are read again when the
// decision is written.
QCoro::Task<QList<ChapterEntity>> conflictResolutionCollect(std::optional<QString> chapterId, WriterSession session)
{
    QList<ChapterEntity> chapters;
    if (chapterId) {
        QCoro::Task<std::optional<ChapterEntity>> reading = TBChapter(session).findChapter(*chapterId);
        const std::optional<ChapterEntity> chapter = co_await reading;
        // A chapter that is missing or no longer in conflict gives an empty list, which the caller
        // reports as noConflict.
        if (chapter && chapter->isConflict()) chapters << *chapter;
        co_return chapters;
    }
    ChapterListFilter conflicted;
    conflicted.isConflict = true;
    conflicted.containsContent = true;
    QCoro::Task<QList<ChapterEntityPtr>> listing = TBChapter(session).findChapterList(conflicted);
    const QList<ChapterEntityPtr> rows = co_await listing;
    for (const ChapterEntityPtr &row : rows) chapters << *row;
    co_return chapters;
}

} // namespace

// ---- the sequence --------------------------------------------------------------------------

QCoro::Task<bool> ChapterConflictResolutionSequence::run(Mark begin, QStringList chapterIds, Mark end, Persist persist,
                                                         Reload reload, Afterwards afterwards)
{
    // The sequence hands the same list to begin and end, so the counters raised are exactly the
    // ones lowered.
    const QStringList ids = chapterIds;
    // Stands before the try: the hold is released on each path after it, and nothing is released
    // if begin itself throws.
    begin(ids);
    try {
        QCoro::Task<bool> persisting = persist();
        const bool persisted = co_await persisting;
        // Nothing was stored, so the panes are not reloaded and the follow-up is not run; only the
        // hold is given back.
        if (!persisted) {
            end(ids);
            co_return false;
        }
        // Reloading happens while the hold lasts, so the panes show the decided text before they
        // accept keys again. Typing into the old text after release could save it over the
        // decision.
        const QSet<QString> reloaded(ids.cbegin(), ids.cend());
        QCoro::Task<void> reloading = reload(reloaded);
        co_await reloading;
    } catch (...) {
        end(ids);
        throw;
    }
    // Outside the try, so that a failure of the follow-up cannot reach the catch and call end a
    // second time, which would take away a hold that another caller still has.
    end(ids);
    // The follow-up runs after the release, so the editor does not stay blocked for as long as it
    // takes.
    QCoro::Task<void> following = afterwards();
    co_await following;
    co_return true;
}

// ---- the decision --------------------------------------------------------------------------

QCoro::Task<ChapterConflictResolutionResult> ChapterConflictResolutionUtil::_resolve(bool keepLocal,
                                                                                    std::optional<QString> chapterId)
{
    using Status = ChapterConflictResolutionStatus;
    const std::shared_ptr<SyncUtil> engine = SyncUtil::instancePtr();
    // Captured before the first suspension, so an account change during any later wait is noticed
    // instead of the decision being written for the new account.
    const WriterSession session = WriterSession::capture();
    try {
        QCoro::Task<QList<ChapterEntity>> collecting = conflictResolutionCollect(chapterId, session);
        const QList<ChapterEntity> chapters = co_await collecting;
        if (chapters.isEmpty()) co_return ChapterConflictResolutionResult{Status::noConflict};

        QStringList ids;
        for (const ChapterEntity &chapter : chapters) ids << chapter.id.value();

        // Every cloud copy is had before anything is written, whichever way the author
        // decided: taking the cloud writes it, keeping the local text keeps it as a
        // history version, so the other device's text is never dropped unseen. Only a
        // kept local text of a chapter the service says it no longer has goes on without.
        QHash<QString, ChapterEntity> cloudCopies;
        for (const QString &id : ids) {
            // Returns the stored copy at once if there is one and asks the service only otherwise.
            // The loop runs before any hold begins, so editing goes on during these requests.
            QCoro::Task<SyncConflictCopyFetch> finding = engine->recoverMissingConflictChapter(id);
            const SyncConflictCopyFetch found = co_await finding;
            if (found.chapter) {
                cloudCopies.insert(id, *found.chapter);
                continue;
            }
            // One chapter without a copy stops the whole decision: of three chapters, a failed
            // request for the third leaves the first two undecided too. Passing needs both a kept
            // local text and the service's word that the chapter is gone.
            if (!keepLocal || !found.absentInCloud)
                co_return ChapterConflictResolutionResult{Status::cloudUnavailable};
        }

        // The closure owns copies of what it needs and is a coroutine, so its captures live in the
        // closure object, which must outlast the awaited run.
        auto persist = [engine, ids, keepLocal, cloudCopies, session]() -> QCoro::Task<bool> {
            // What the editors hold goes to the database before the local text is read,
            // inside the hold: the panes take no keys from its start, so nothing typed
            // after this flush can wait unsaved while the decision is written.
            QCoro::Task<void> flushing = engine->_flushCurrentEditorData();
            co_await flushing;
            // The flush may have suspended for a while; the session is checked again before the
            // database is written.
            session.check();
            // All chapters share one transaction: if the second fails, the first keeps its
            // conflict and its copy as well.
            auto body = [&ids, keepLocal, &cloudCopies](WriterTransaction transaction) -> QCoro::Task<void> {
                for (const QString &id : ids) {
                    // No entry means the service has no such chapter and the local text is being
                    // kept; the missing copy is passed on as nullopt.
                    const std::optional<ChapterEntity> cloud =
                        cloudCopies.contains(id) ? std::optional<ChapterEntity>(cloudCopies.value(id)) : std::nullopt;
                    QCoro::Task<void> applying = conflictResolutionApply(transaction, id, keepLocal, cloud);
                    co_await applying;
                }
            };
            QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = session});
            co_return co_await running;
        };
        auto begin = [engine](const QStringList &chapterIds) { engine->beginResolvingConflictChapters(chapterIds); };
        auto end = [engine](const QStringList &chapterIds) { engine->endResolvingConflictChapters(chapterIds); };
        auto reload = [engine](QSet<QString> chapterIds) -> QCoro::Task<void> {
            QCoro::Task<void> reloading = engine->reloadResolvedConflictChapters(chapterIds);
            co_await reloading;
        };
        // The sync comes after the decision is stored and the hold released, so that it works from
        // the settled rows.
        auto afterwards = [engine]() -> QCoro::Task<void> {
            QCoro::Task<void> syncing = engine->doSync(SyncTriggerSource::recovery);
            co_await syncing;
        };
        QCoro::Task<bool> running = ChapterConflictResolutionSequence::run(begin, ids, end, persist, reload, afterwards);
        const bool resolved = co_await running;
        // Reached with false only when the transaction did not commit; exceptions go to the
        // handlers below instead.
        if (!resolved) LogUtil::e(QString::fromUtf8(kFailureLog) + QStringLiteral("事务操作失败 chapterIds=") +
                                  conflictResolutionIdsText(ids));
        co_return ChapterConflictResolutionResult{resolved ? Status::resolved : Status::failed};
    } catch (const WriterDatabaseSessionChangedException &) {
        // The account changed: the decision belongs to nobody now, and says nothing.
        co_return ChapterConflictResolutionResult{Status::failed};
    } catch (...) {
        LogUtil::e(QString::fromUtf8(kFailureLog) + core::describeException(std::current_exception()));
        co_return ChapterConflictResolutionResult{Status::failed};
    }
}

// ---- the engine's side ---------------------------------------------------------------------

void SyncUtil::beginResolvingConflictChapters(const QStringList &chapterIds)
{
    // A count and not a flag, because holds on one chapter can overlap. A chapter seen for the
    // first time starts at 0 and becomes 1.
    for (const QString &id : chapterIds) m_resolvingConflictChapters[id] += 1;
    // One event for the whole list, fired after all counters have changed, so listeners do not see
    // half of the list held.
    if (!chapterIds.isEmpty()) eventBus.fire(ChapterConflictHoldsChangedEvent());
}

void SyncUtil::endResolvingConflictChapters(const QStringList &chapterIds)
{
    for (const QString &id : chapterIds) {
        const auto it = m_resolvingConflictChapters.find(id);
        if (it == m_resolvingConflictChapters.end()) continue;
        // Erases at the last release, so the map keeps only chapters that are held. After two
        // begins the count is 2; the first end leaves 1 and the chapter stays held, the second
        // removes it.
        if (it.value() <= 1) m_resolvingConflictChapters.erase(it);
        else it.value() -= 1;
    }
    if (!chapterIds.isEmpty()) eventBus.fire(ChapterConflictHoldsChangedEvent());
}

bool SyncUtil::isResolvingConflictChapter(const QString &chapterId) const
{
    // value() gives 0 for an unknown chapter and, unlike operator[], does not add an entry.
    return m_resolvingConflictChapters.value(chapterId) > 0;
}

void SyncUtil::setConflictChapterReloader(ConflictChapterReloader reloader)
{
    m_conflictChapterReloader = std::move(reloader);
}

QCoro::Task<void> SyncUtil::reloadResolvedConflictChapters(QSet<QString> chapterIds)
{
    auto self = shared_from_this();
    // Without a registered reloader there is nothing to refresh, and the call finishes at once.
    if (chapterIds.isEmpty() || !self->m_conflictChapterReloader) co_return;
    // A copy is called, so that setting another reloader during the wait does not destroy the one
    // still running.
    const ConflictChapterReloader reloader = self->m_conflictChapterReloader;
    QCoro::Task<void> reloading = reloader(chapterIds);
    co_await reloading;
}

int SyncUtil::missingConflictFetchCount() const
{
    // The table is created by the first fetch, so before that the count is 0.
    return m_missingConflictFetches ? int(m_missingConflictFetches->running.size()) : 0;
}

// Goes through the chapters in conflict one at a time and looks for those without a stored cloud
// copy. Each is repaired by fetching the copy or, if the service no longer has the chapter, by
// ending the conflict in favour of the local text. The result counts both.
QCoro::Task<int> SyncUtil::repairMissingConflictData()
{
    auto self = shared_from_this();
    const WriterSession session = WriterSession::capture();
    ChapterListFilter conflicted;
    conflicted.isConflict = true;
    QCoro::Task<QList<ChapterEntityPtr>> listing = TBChapter(session).findChapterList(conflicted);
    const QList<ChapterEntityPtr> chapters = co_await listing;
    int repaired = 0;
    for (const ChapterEntityPtr &chapter : chapters) {
        const QString id = chapter->id.value();
        QCoro::Task<std::optional<ChapterEntity>> reading = TBChapterConflict(session).findChapter(id);
        const std::optional<ChapterEntity> stored = co_await reading;
        // A conflict with its copy present is complete and waits for the author's decision; it is
        // neither changed nor counted.
        if (stored) continue;
        QCoro::Task<SyncConflictCopyFetch> fetching = self->recoverMissingConflictChapter(id);
        const SyncConflictCopyFetch fetched = co_await fetching;
        // Recovering the copy does not settle the conflict: the flag stays, and the author can now
        // choose between two texts.
        if (fetched.chapter) {
            ++repaired;
            continue;
        }
        // Only the service's own word that the chapter is gone gives up the cloud side;
        // a failed request leaves the conflict for the next try.
        if (!fetched.absentInCloud) continue;
        QCoro::Task<bool> keeping = self->_keepLocalForMissingConflict(*chapter);
        const bool kept = co_await keeping;
        if (kept) ++repaired;
    }
    co_return repaired;
}

// Answers from the conflict table when it can; otherwise it joins the running fetch for this
// chapter or starts one, so that callers at the same moment cause one request.
QCoro::Task<SyncConflictCopyFetch> SyncUtil::recoverMissingConflictChapter(QString chapterId)
{
    auto self = shared_from_this();
    const WriterSession session = WriterSession::capture();
    QCoro::Task<std::optional<ChapterEntity>> reading = TBChapterConflict(session).findChapter(chapterId);
    const std::optional<ChapterEntity> stored = co_await reading;
    if (stored) co_return SyncConflictCopyFetch{stored, false};

    if (!self->m_missingConflictFetches) self->m_missingConflictFetches = std::make_shared<SyncConflictFetches>();
    // A shared pointer of its own, so the cleanup below does not depend on the member still
    // pointing to this table.
    const std::shared_ptr<SyncConflictFetches> fetches = self->m_missingConflictFetches;
    // Shared only within one account: another user's caller never joins this fetch.
    const QString key = QString::number(session.userId().value_or(0)) + QLatin1Char('/') + chapterId;
    std::shared_ptr<core::SharedOperation<SyncConflictCopyFetch>> operation = fetches->running.value(key);
    if (!operation) {
        operation = std::make_shared<core::SharedOperation<SyncConflictCopyFetch>>();
        fetches->running.insert(key, operation);
    }
    // Removes the entry only if it is still this operation and has ended. With several callers
    // waiting, the first to resume removes it; a later one may find a newer fetch under the same
    // key and must leave that alone.
    const auto forget = [fetches, key, operation] {
        if (fetches->running.value(key) == operation && !operation->isRunning()) fetches->running.remove(key);
    };
    SyncConflictCopyFetch fetched;
    try {
        // The work captures `self` and its own copy of the id, because it may serve other callers
        // after this one has gone.
        QCoro::Task<SyncConflictCopyFetch> joining =
            operation->run([self, chapterId]() { return self->_recoverMissingConflictChapter(chapterId); });
        fetched = co_await joining;
    } catch (...) {
        // Done on failure too, so that the finished operation is not left in the table for the
        // next caller.
        forget();
        throw;
    }
    forget();
    co_return fetched;
}

// The fetch itself: request the chapter, check that the reply is about the right one, store it as
// the conflict copy and return it.
QCoro::Task<SyncConflictCopyFetch> SyncUtil::_recoverMissingConflictChapter(QString chapterId)
{
    const WriterSession session = WriterSession::capture();
    QCoro::Task<std::optional<ChapterEntity>> reading = TBChapterConflict(session).findChapter(chapterId);
    const std::optional<ChapterEntity> stored = co_await reading;
    // Looked up once more, as the copy may have been stored between the caller's check and the
    // start of this work.
    if (stored) co_return SyncConflictCopyFetch{stored, false};
    // The local row is needed only for its book id, against which the reply is checked.
    QCoro::Task<std::optional<ChapterEntity>> readingLocal = TBChapter(session).findChapter(chapterId);
    const std::optional<ChapterEntity> local = co_await readingLocal;

    HttpRequest http{session};
    http.queryParameters = core::Json::object();
    http.queryParameters["chapterId"] = chapterId.toStdString();
    QCoro::Task<ResponseEntity> asking = Http::instance().request(API::pullChapterById(), std::move(http));
    const ResponseEntity reply = co_await asking;
    // The account may have changed while the request was under way; a reply for the former one
    // must not be stored.
    session.check();

    const auto failed = [&chapterId, &reply](const QString &message) {
        LogUtil::e(QStringLiteral("恢复冲突章节云端版本失败: ") + chapterId + QStringLiteral(", status=") +
                   QString::number(reply.status) + QStringLiteral(", message=") + message);
    };
    if (!reply.isSuccess() || !reply.data.is_object()) {
        failed(reply.message);
        // Absent means a successful reply with null data, or the not-found status. A reply with
        // status 500, or a successful one whose data is a list, gives false here, so the local
        // text is not taken as the only one left.
        const bool absent = (reply.isSuccess() && reply.data.is_null()) || reply.status == kConflictChapterNotFoundStatus;
        co_return SyncConflictCopyFetch{std::nullopt, absent};
    }

    ChapterEntity cloud;
    try {
        cloud = ChapterEntity::fromJson(reply.data);
    } catch (const std::exception &) {
        failed(QStringLiteral("章节数据无法读取"));
        co_return SyncConflictCopyFetch{};
    }
    // A copy of another chapter, or of one in another book, must never stand in for
    // this chapter's cloud version.
    if (cloud.id.value() != chapterId || !local || cloud.bookId.value() != local->bookId.value()) {
        failed(QStringLiteral("云端章节与本机章节不一致"));
        co_return SyncConflictCopyFetch{};
    }
    // The conflict mark belongs to the local chapter row; the stored cloud copy does not carry it.
    cloud.conflict = 0;

    auto body = [&cloud, &chapterId](WriterTransaction transaction) -> QCoro::Task<void> {
        const TBChapterConflict copies(transaction);
        QCoro::Task<std::optional<ChapterEntity>> finding = copies.findChapter(chapterId);
        // Checked again inside the transaction, so that a copy stored during the request is
        // updated instead of inserted a second time.
        const std::optional<ChapterEntity> existing = co_await finding;
        if (existing) {
            QCoro::Task<ChapterUpdateResult> writing =
                copies.updateChapter(cloud, ChapterUpdateOptions{.containsContent = true, .isSyncData = true});
            co_await writing;
        } else {
            QCoro::Task<qint64> inserting = copies.createChapter(cloud, true);
            co_await inserting;
        }
    };
    QCoro::Task<bool> saving = TBBase::runTransaction(body, {.session = session});
    const bool saved = co_await saving;
    // A copy that could not be stored is not returned either: callers treat a returned chapter as
    // one whose copy is in the table.
    if (!saved) {
        LogUtil::e(QStringLiteral("保存恢复的冲突章节云端版本失败: ") + chapterId);
        co_return SyncConflictCopyFetch{};
    }
    LogUtil::i(QStringLiteral("已从服务端恢复冲突章节云端版本: ") + chapterId);
    co_return SyncConflictCopyFetch{cloud, false};
}

// Ends a conflict whose cloud side no longer exists: it clears the flag on the local row and drops
// any conflict copy, under the same hold, flush and reload as a decision. Only the id of `chapter`
// is used; the row itself is read again.
QCoro::Task<bool> SyncUtil::_keepLocalForMissingConflict(ChapterEntity chapter)
{
    auto self = shared_from_this();
    const WriterSession session = WriterSession::capture();
    const QString id = chapter.id.value();
    const QStringList ids{id};

    self->beginResolvingConflictChapters(ids);
    // Set from the transaction's result inside the try and read after the hold is released, so
    // both outcomes share one release.
    bool kept = false;
    try {
        // Inside the hold, as for a decision: nothing typed after the flush waits unsaved.
        QCoro::Task<void> flushing = self->_flushCurrentEditorData();
        co_await flushing;
        session.check();
        auto body = [&id](WriterTransaction transaction) -> QCoro::Task<void> {
            const TBChapter chapters(transaction);
            // The row as stored now: a save that landed meanwhile is what is kept.
            QCoro::Task<std::optional<ChapterEntity>> reading = chapters.findChapter(id);
            std::optional<ChapterEntity> stored = co_await reading;
            // If the chapter was removed meanwhile there is no flag to clear, and only the
            // leftover copy is dropped.
            if (stored) {
                stored->conflict = 0;
                QCoro::Task<ChapterUpdateResult> writing = chapters.updateChapter(*stored);
                co_await writing;
            }
            QCoro::Task<qint64> dropping = TBChapterConflict(transaction).deleteChapterFromDB(id);
            co_await dropping;
        };
        QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = session});
        kept = co_await running;
        // The panes are reloaded only after a commit, still inside the hold, so they show the row
        // as it was stored.
        if (kept) {
            const QSet<QString> reloaded{id};
            QCoro::Task<void> reloading = self->reloadResolvedConflictChapters(reloaded);
            co_await reloading;
        }
    } catch (...) {
        // The hold is released before the exception goes on; otherwise the chapter would stay
        // locked in the editor. The exception also ends the caller's loop, leaving later chapters
        // for the next repair.
        self->endResolvingConflictChapters(ids);
        LogUtil::e(QStringLiteral("修复缺失云端版本的冲突章节失败: ") + id);
        throw;
    }
    self->endResolvingConflictChapters(ids);

    if (!kept) {
        LogUtil::e(QStringLiteral("修复缺失云端版本的冲突章节失败: ") + id);
        co_return false;
    }
    // The kept local text still has to reach the service, so the engine is told that there are
    // unsent changes.
    self->setIsExistsDirty(true);
    // Logged as an error although the repair succeeded, because the cloud side of this conflict
    // could not be had.
    LogUtil::e(QStringLiteral("冲突章节缺失云端版本且恢复失败，已保留本地章节: ") + id);
    co_return true;
}
