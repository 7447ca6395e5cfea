/*
 * Turns save requests into rows of chapter history. A request notes which chapter and session it
 * is for and raises flags; a detached worker drains them, opening session, database and
 * transaction around each save. A save leaves what it wrote in m_newestWritten, and the drain
 * moves it to m_newestKnown once the transaction has returned. Since reset, dispose and new
 * requests can run at any suspension, the identity and m_generation are copied before a save and
 * compared again after its awaits.
 */
#include "data/chapter_history/chapter_history_backup.h"

#include <QHash>

#include "core/clock.h"
#include "data/chapter_history/backup_preferences.h"
#include "data/local/account_session_source.h"
#include "data/local/mapper/tb_chapter_history.h"
#include "data/local/writer_db.h"
#include "entity/book/chapter_entity.h"
#include "utils/log_util.h"

#include <utility>

// Raised inside a save whose state moved on, to roll its transaction back; never shown
// or logged.
class ChapterHistoryBackup::Cancelled : public std::exception {
public:
    const char *what() const noexcept override { return "chapter backup cancelled"; }
};

namespace {

qint64 backupSessionGeneration()
{
    return AccountSessionSource::current().sessionGeneration();
}

qint64 backupClockNow()
{
    return core::Clock::instance().nowMs();
}

// The pane's chapter with its fields read without raising; a chapter without an id
// cannot be backed up.
struct BackupChapterSnapshot {
    QString id;
    QString title;
    QString content;
    qint64 wordCount = 0;
};

// A missing title reads as empty. An empty chapter still gives a snapshot; request and save test
// the word count themselves.
std::optional<BackupChapterSnapshot> backupSnapshotOf(const std::optional<ChapterEntity> &chapter)
{
    if (!chapter || !chapter->id.isSet()) return std::nullopt;
    return BackupChapterSnapshot{chapter->id.value(), chapter->title.optional().value_or(QString()), chapter->content,
                    chapter->wordCount};
}

} // namespace

std::pair<size_t, size_t> ChapterHistoryBackup::KnownVersion::hashOf(const QString &content)
{
    // Two differently seeded hashes: texts that differ and still match both are not to be
    // met by accident.
    return {qHash(QStringView(content), size_t(0x9e3779b97f4a7c15ULL)),
            qHash(QStringView(content), size_t(0xc2b2ae3d27d4eb4fULL))};
}

// The cheap fields come first: a text of 3001 units against a known 3000 is told apart by its
// size, and neither hash is computed.
bool ChapterHistoryBackup::KnownVersion::holds(const QString &otherTitle, const QString &content,
                                               qint64 otherWordCount) const
{
    return otherTitle == title && otherWordCount == wordCount && content.size() == contentSize
           && hashOf(content) == contentHash;
}

// Private can be named only inside the class, so outside code has to come through here and the
// object is owned by a shared_ptr, which shared_from_this in startWorker and flush needs.
std::shared_ptr<ChapterHistoryBackup> ChapterHistoryBackup::create(ChapterSource chapterSource)
{
    return std::make_shared<ChapterHistoryBackup>(Private{}, std::move(chapterSource));
}

ChapterHistoryBackup::ChapterHistoryBackup(Private, ChapterSource chapterSource)
    : m_chapterSource(std::move(chapterSource))
{
}

void ChapterHistoryBackup::saveIfChanged()
{
    request(true);
}

void ChapterHistoryBackup::ensureInitialBackup(const QString &shownChapterId)
{
    // What request would find: the same chapter in the same session, which has a version.
    if (m_hasBackup && !m_disposed && m_identity && !shownChapterId.isEmpty()
        && m_identity->chapterId == shownChapterId && m_identity->sessionGeneration == backupSessionGeneration())
        return;
    request(false);
}

void ChapterHistoryBackup::reset()
{
    // Tells apart two visits to one chapter: after A, B, A the identity matches again but the
    // number does not, so a save begun on the first visit is still stale. m_worker is left alone,
    // and a worker still running serves the next request.
    ++m_generation;
    m_identity.reset();
    m_newestKnown.reset();
    m_newestWritten.reset();
    m_hasBackup = false;
    m_pending = false;
    m_changeRequested = false;
    m_retryAfter.reset();
}

void ChapterHistoryBackup::dispose()
{
    reset();
    m_disposed = true;
}

void ChapterHistoryBackup::request(bool changed)
{
    if (m_disposed) return;
    const std::optional<BackupChapterSnapshot> chapter = backupSnapshotOf(m_chapterSource());
    if (!chapter || chapter->wordCount == 0) return;
    Identity key{backupSessionGeneration(), chapter->id};
    // Also true for the first request, when no identity is set. The reset keeps a new chapter from
    // inheriting m_hasBackup or the rest period of the previous one.
    if (m_identity != key) {
        reset();
        m_identity = std::move(key);
    }
    if (!changed) {
        if (m_hasBackup) return;
        // After a failure at 10000 ms m_retryAfter is 15000: a first-version request at 12000 is
        // dropped, one at 15000 goes through.
        if (m_retryAfter && *m_retryAfter > backupClockNow()) return;
    }
    m_pending = true;
    // Raised but not lowered here, so an edit's first-version request cannot weaken a comparison
    // already waiting.
    if (changed) m_changeRequested = true;
    startWorker();
}

void ChapterHistoryBackup::startWorker()
{
    if (m_worker) return;
    core::Completer<void> done;
    // Set before the spawn because runWorker clears it at its end; a worker that finished without
    // suspending would otherwise leave it set, and no other could start.
    m_worker = done;
    core::spawnDetached(runWorker(shared_from_this(), done), QStringLiteral("ChapterHistoryBackup.worker"));
}

// Static with an owning pointer by value: the coroutine frame keeps the object alive across the
// awaits even if the pane lets go of it.
QCoro::Task<> ChapterHistoryBackup::runWorker(std::shared_ptr<ChapterHistoryBackup> self, core::Completer<void> done)
{
    try {
        QCoro::Task<> draining = drain(self);
        co_await draining;
    } catch (...) {
        // The drain handles every failure of a save itself; this is a bug, not a save.
        LogUtil::e(QStringLiteral("章节备份任务异常：") + core::describeException(std::current_exception()),
                   QString(), false);
    }
    // Cleared before completing, so a resumed flush sees either no worker or the next one, not
    // this one again.
    self->m_worker.reset();
    done.complete();
    // A request made after the drain's last look at m_pending found m_worker still set and started
    // nothing; it is picked up here.
    if (self->m_pending && !self->m_disposed) self->startWorker();
}

QCoro::Task<> ChapterHistoryBackup::drain(std::shared_ptr<ChapterHistoryBackup> self)
{
    while (self->m_pending && !self->m_disposed && self->m_identity) {
        const Identity identity = *self->m_identity;
        const qint64 generation = self->m_generation;
        const bool changed = self->m_changeRequested;
        // Lowered before the save, so a request arriving while it runs raises them again and gets
        // its own pass.
        self->m_pending = false;
        self->m_changeRequested = false;
        if (!changed && self->m_hasBackup) continue;

        QString failure;
        try {
            auto inTransaction = [self, identity, generation, changed](WriterTransaction transaction) {
                return save(self, std::move(transaction), identity, generation, !changed);
            };
            auto inSession = [inTransaction](WriterSession session) -> QCoro::Task<bool> {
                auto inDatabase = [inTransaction, session](WriterDB::Handle db) -> QCoro::Task<bool> {
                    auto body = [inTransaction, session](std::shared_ptr<core::SqliteTransaction> txn) {
                        return inTransaction(WriterTransaction{std::move(txn), session});
                    };
                    QCoro::Task<bool> transaction = db->transaction(body);
                    co_return co_await transaction;
                };
                QCoro::Task<bool> work = WriterDB::instance().useCurrentDatabase(inDatabase, session);
                co_return co_await work;
            };
            // Emptied first, so that whatever is found here after the await was written by this
            // save.
            self->m_newestWritten.reset();
            QCoro::Task<bool> saving = WriterDB::inCurrentSession(inSession);
            const bool saved = co_await saving;
            std::optional<KnownVersion> written = std::exchange(self->m_newestWritten, std::nullopt);
            // The transaction has returned but the pane may have moved on meanwhile; the state
            // then belongs to another chapter and must not take this result.
            if (!self->isCurrent(identity, generation)) continue;
            if (written) self->m_newestKnown = std::move(written);
            // False means the chapter had become empty: m_hasBackup stays unset and a later edit
            // asks again. True without a written version means a stored one was enough.
            if (saved) {
                self->m_hasBackup = true;
                self->m_retryAfter.reset();
            }
            continue;
        } catch (const Cancelled &) {
            // The row went with the rollback, so its description must go too. No rest period is
            // set, and the loop turns to any request for the new state.
            self->m_newestWritten.reset();
            continue;
        } catch (const WriterDatabaseSessionChangedException &) {
            self->m_newestWritten.reset();
            continue;
        } catch (const std::exception &e) {
            self->m_newestWritten.reset();
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            self->m_newestWritten.reset();
            failure = QStringLiteral("未知错误");
        }
        // Only if the state is still the one that failed; otherwise the flags belong to a newer
        // request. Lowering them also drops requests made during the failed save, so the loop ends
        // instead of trying again at once.
        if (self->m_identity == identity && self->m_generation == generation) {
            self->m_pending = false;
            self->m_changeRequested = false;
            self->m_retryAfter = backupClockNow() + kRetryAfterFailureMs;
        }
        LogUtil::e(QStringLiteral("保存章节备份失败：") + failure, QString(), false);
    }
}

// Gives true when the chapter has a stored version that satisfies the request, false when there
// was nothing to store; an exception rolls back everything done here.
QCoro::Task<bool> ChapterHistoryBackup::save(std::shared_ptr<ChapterHistoryBackup> self, WriterTransaction transaction,
                                             Identity identity, qint64 generation, bool initialOnly)
{
    const TBChapterHistory history(transaction);
    self->checkpoint(transaction, identity, generation);
    std::optional<BackupChapterSnapshot> compared;
    // Empty until a comparison is made. A first-version save leaves both this and `compared`
    // empty, and the value_or(false) below then stops the test before `compared` is dereferenced.
    std::optional<bool> sameAsNewest;
    if (initialOnly) {
        QCoro::Task<bool> asking = history.hasHistory(identity.chapterId);
        const bool has = co_await asking;
        self->checkpoint(transaction, identity, generation);
        if (has) co_return true;
    } else {
        compared = backupSnapshotOf(self->m_chapterSource());
        if (!compared) throw Cancelled();
        // The version this backup wrote last is compared here while it is still the
        // newest stored one (same row, title and count).
        if (const std::optional<KnownVersion> known = self->m_newestKnown;
            known && known->chapterId == identity.chapterId) {
            QCoro::Task<std::optional<HistoryEntity>> reading = history.findLatestHistoryHead(identity.chapterId);
            const std::optional<HistoryEntity> head = co_await reading;
            self->checkpoint(transaction, identity, generation);
            if (head && head->id == known->id && head->title == known->title && head->wordCount == known->wordCount) {
                // A false here is already an answer: the stored comparison is skipped and a new
                // version is inserted.
                sameAsNewest = known->holds(compared->title, compared->content, compared->wordCount);
            } else {
                // Another row is now the newest, or this one was altered, so the remembered text
                // proves nothing and the stored one is asked.
                self->m_newestKnown.reset();
            }
        }
        // Otherwise the newest version is compared where it is stored: reading a long
        // chapter's text back would hold the UI thread.
        if (!sameAsNewest) {
            QCoro::Task<std::optional<bool>> comparing = history.isLatestHistoryEqual(
                identity.chapterId, compared->title, compared->content, compared->wordCount);
            sameAsNewest = co_await comparing;
            self->checkpoint(transaction, identity, generation);
        }
    }

    // Read again because the awaits above let the author go on typing; the latest text is what
    // gets stored.
    const std::optional<BackupChapterSnapshot> chapter = backupSnapshotOf(self->m_chapterSource());
    if (!chapter) throw Cancelled();
    if (chapter->wordCount == 0) co_return false;
    // Equal to the newest version, unless the author typed while it was compared.
    if (sameAsNewest.value_or(false) && chapter->title == compared->title && chapter->content == compared->content
        && chapter->wordCount == compared->wordCount)
        co_return true;

    HistoryEntity version;
    version.chapterId = chapter->id;
    version.title = chapter->title;
    version.content = chapter->content;
    version.wordCount = chapter->wordCount;
    QCoro::Task<qint64> inserting = history.createHistory(version);
    const qint64 versionId = co_await inserting;
    KnownVersion written;
    written.chapterId = chapter->id;
    written.id = versionId;
    written.title = chapter->title;
    written.wordCount = chapter->wordCount;
    written.contentSize = chapter->content.size();
    written.contentHash = KnownVersion::hashOf(chapter->content);
    // Only a candidate so far: the checks below can still throw and undo the insert.
    self->m_newestWritten = std::move(written);

    self->checkpoint(transaction, identity, generation);
    // Trimming shares the insert's transaction, so the new version and the removals are stored
    // together or not at all. The limit is read now, so a changed setting applies from the next
    // save.
    QCoro::Task<qint64> trimming = history.clearExcessHistory(identity.chapterId, BackupPreferences::maxCount());
    co_await trimming;
    self->checkpoint(transaction, identity, generation);
    co_return true;
}

// Run on entry and after each await in save, the points where other code may have changed the
// state.
void ChapterHistoryBackup::checkpoint(const WriterTransaction &transaction, const Identity &identity,
                                      qint64 generation) const
{
    WriterDB::checkSessionScope(transaction.session);
    if (!isCurrent(identity, generation)) throw Cancelled();
}

bool ChapterHistoryBackup::isCurrent(const Identity &identity, qint64 generation) const
{
    if (m_disposed || m_identity != identity || m_generation != generation) return false;
    // m_identity changes only with a request or a reset, so after an account switch it can still
    // name the old session; the live number is compared as well.
    if (backupSessionGeneration() != identity.sessionGeneration) return false;
    const std::optional<BackupChapterSnapshot> chapter = backupSnapshotOf(m_chapterSource());
    // A pane that no longer offers its chapter counts as moved on, even if reset was not called.
    return chapter && chapter->id == identity.chapterId;
}

QCoro::Task<> ChapterHistoryBackup::flush()
{
    auto self = shared_from_this();
    while (self->m_worker) {
        // Copied because runWorker clears m_worker before completing it. The loop then waits for
        // any follow-up worker started for late requests.
        core::Completer<void> running = *self->m_worker;
        co_await running;
    }
}
