/*
 * Finds where a book's characters are named in its chapters and stores the counts and positions.
 * Requests for one chapter pass through the debouncing queue to scanChapter, while scanBook goes
 * over all chapters of a book; both wait their turn in enqueueBookScan, so two scans of one book
 * do not overlap. Matching runs on a worker thread and the rows are written in a transaction
 * afterwards. The scans check their session after database reads and matching: a changed session
 * ends them quietly, while other failures are logged and mark the book's statistics stale.
 */
#include "data/character/character_mention_service.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/later_turn.h"
#include "data/local/account_session_source.h"
#include "data/local/mapper/mapper_values.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/tb_base.h"
#include "data/local/writer_db.h"
#include "utils/log_util.h"
#include "utils/pending_save_util.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <map>

namespace {

// One thread: scans queue behind each other instead of taking the shared pool.
QThreadPool &mentionServicePool()
{
    // Created on first use and never deleted, so no destructor has to wait for a running scan when
    // the program exits.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool();
        p->setMaxThreadCount(1);
        p->setObjectName(QStringLiteral("CharacterMentionScan"));
        return p;
    }();
    return *pool;
}

// An empty optional is unusable too, so a caller may dereference the chapter once this has
// returned true.
bool mentionServiceChapterUsable(const std::optional<ChapterEntity> &chapter)
{
    return chapter && chapter->type == 0 && chapter->deletedAt == 0 && chapter->expunged != 1;
}

// Builds the list that goes to the matcher and, in a book scan, into the matcher hash as well, so
// the hash stands for the very names that were searched.
CharacterNameList mentionServiceNames(const QList<BookCharacterEntity> &characters)
{
    CharacterNameList names;
    names.reserve(characters.size());
    for (const auto &c : characters) names.append({c.id, c.enabledMentionNames()});
    return names;
}

QString mentionServiceError(std::exception_ptr error)
{
    return core::describeException(error);
}

// Fires the statistics event, only while the scan's session is still the current one.
void mentionServiceNotify(const WriterSession &session, const QString &bookId)
{
    if (!WriterDB::isSessionScopeCurrent(session)) return;
    eventBus.fire(CharacterMentionStatisticsUpdatedEvent(bookId));
}

// Awaited on the failure paths of the scans. Its own database errors are therefore logged here and
// do not replace the result the scan is about to return; a session that has ended needs no mark.
QCoro::Task<> mentionServiceMarkStale(WriterSession session, QString bookId)
{
    if (!WriterDB::isSessionScopeCurrent(session)) co_return;
    try {
        QCoro::Task<qint64> marking = TBCharacterScanMeta(session).markStale(bookId);
        co_await marking;
        mentionServiceNotify(session, bookId);
    } catch (const WriterDatabaseSessionChangedException &) {
    } catch (...) {
        LogUtil::e(QStringLiteral("更新角色出场扫描状态失败: bookId=%1, error=%2")
                       .arg(bookId, mentionServiceError(std::current_exception())));
    }
}

// Hashes on the scan thread, as a long text would hold up the calling one. The job queues behind
// matches that are already waiting.
QCoro::Task<QString> mentionServiceHashInWorker(QString matcherHash, QString content)
{
    QFuture<QString> future = QtConcurrent::run(&mentionServicePool(), [matcherHash, content] {
        return CharacterMentionScan::mentionContentHash(matcherHash, content);
    });
    co_return co_await core::laterTurn(future);
}

} // namespace

CharacterMentionService &CharacterMentionService::instance()
{
    static CharacterMentionService *service = new CharacterMentionService();
    return *service;
}

CharacterMentionService::CharacterMentionService(Matcher matcher) : m_matcher(std::move(matcher))
{
    // Without a matcher from the caller the worker thread is used. A supplied matcher replaces it
    // for chapter and book scans alike.
    if (!m_matcher) m_matcher = [](CharacterMentionPayload payload) { return matchInWorker(std::move(payload)); };
    std::weak_ptr<bool> alive = m_alive;
    m_chapterScans = std::make_unique<ChapterMentionScanQueue>(
        [this, alive](ChapterMentionScanKey key) -> QCoro::Task<> {
            // A scan asked in an earlier account session is dropped.
            if (!alive.lock() || AccountSessionSource::current().sessionGeneration() != key.session) co_return;
            QCoro::Task<> scanning = scanChapter(key.bookId, key.chapterId);
            co_await scanning;
        },
        kDebounceMs, kMaxWaitMs);
    // Whoever runs the pending saves also waits for the scans that are still on their timers. The
    // flush has no book filter, so it covers all keys in the queue.
    PendingSaveUtil::registerSave(this, [this, alive]() -> QCoro::Task<> {
        if (!alive.lock()) co_return;
        QCoro::Task<> flushing = m_chapterScans->flush();
        co_await flushing;
    });
}

CharacterMentionService::~CharacterMentionService()
{
    *m_alive = false;
    // The registered callback captures this, so it has to be gone before the object is.
    PendingSaveUtil::unregister(this);
}

// The payload is moved into the job, so the worker owns the text and names it reads and shares no
// variable with the calling coroutine.
QCoro::Task<CharacterChapterScanResult> CharacterMentionService::matchInWorker(CharacterMentionPayload payload)
{
    QFuture<CharacterChapterScanResult> future = QtConcurrent::run(
        &mentionServicePool(), [payload = std::move(payload)] { return CharacterMentionScan::scanChapterPayload(payload); });
    co_return co_await core::laterTurn(future);
}

void CharacterMentionService::scheduleChapterScan(const QString &bookId, const QString &chapterId)
{
    // The session generation is part of the key. The same chapter asked for in a later session
    // gets a record of its own, while the older one is dropped when its timer fires.
    m_chapterScans->schedule({bookId, chapterId, AccountSessionSource::current().sessionGeneration()});
}

QCoro::Task<> CharacterMentionService::flushChapterScans(QString bookId, std::optional<QString> chapterId)
{
    QCoro::Task<> flushing = m_chapterScans->flush(bookId, chapterId);
    co_await flushing;
}

// Runs the tasks of one book one after the other. Each call takes the completer of the last task
// in line, puts its own in that place and waits for the one it took: with A, B and C called in
// this order, B waits for A and C waits for B. Tasks of different books do not wait for each other
// here.
QCoro::Task<bool> CharacterMentionService::enqueueBookScan(QString bookId, std::function<QCoro::Task<bool>()> task)
{
    const std::weak_ptr<bool> alive = m_alive;
    std::optional<core::Completer<void>> previous;
    if (const auto it = m_chains.constFind(bookId); it != m_chains.constEnd()) previous = it->done;
    const quint64 id = ++m_nextChainId;
    core::Completer<void> done;
    // There is no suspension between reading the previous tail and this insert, so two calls can
    // never wait on the same predecessor.
    m_chains.insert(bookId, ChainTail{id, done});
    if (previous) co_await *previous; // the previous task never fails its completer

    std::exception_ptr error;
    bool result = false;
    try {
        QCoro::Task<bool> running = task();
        result = co_await running;
    } catch (...) {
        // Kept until the completer is done. If the exception left at once, the tasks behind this
        // one would wait forever.
        error = std::current_exception();
    }
    if (alive.lock()) {
        const auto it = m_chains.find(bookId);
        // Removed only while this task is still the last. If a later one has joined, the entry is
        // its completer, and erasing it would let the next call run beside it.
        if (it != m_chains.end() && it->id == id) m_chains.erase(it);
    }
    done.complete();
    if (error) std::rethrow_exception(error);
    co_return result;
}

// The bool of the scan is not passed on, because scanChapterNow has already logged a failure and
// marked the book stale.
QCoro::Task<> CharacterMentionService::scanChapter(QString bookId, QString chapterId)
{
    try {
        auto work = [this, bookId, chapterId](WriterSession session) -> QCoro::Task<bool> {
            // The session is the one captured before queueing. A scan that waits long behind
            // others thus does not slip into a session that began in the meantime.
            auto step = [this, bookId, chapterId, session] { return scanChapterNow(bookId, chapterId, session); };
            QCoro::Task<bool> queued = enqueueBookScan(bookId, step);
            co_return co_await queued;
        };
        QCoro::Task<bool> running = WriterDB::inCurrentSession(work);
        co_await running;
    } catch (const WriterDatabaseSessionChangedException &) {
        // The account session ended: the scan belonged to it and stops silently.
    }
}

// Reads and matches outside any transaction, then opens one and checks that the text is still the
// same before writing. Returns true also when there was nothing to count or a rescan was asked
// for, and false when the session ended or the work failed.
QCoro::Task<bool> CharacterMentionService::scanChapterNow(QString bookId, QString chapterId, WriterSession session)
{
    try {
        // 1-2: a chapter that is gone, an outline, or a book without characters keeps
        // no mention rows. The characters come first: a book without any never reads the
        // chapter's text (a long chapter is saved every half second while the author types).
        QCoro::Task<QList<BookCharacterEntity>> readingCharacters =
            TBBookCharacter(session).findCharacterList(bookId, false, std::nullopt, false);
        const QList<BookCharacterEntity> characters = co_await readingCharacters;
        // The session may have ended during the await. The check then leaves through the session
        // exception, so nothing read for the old session is used further.
        session.check();
        std::optional<ChapterEntity> chapter;
        if (!characters.isEmpty()) {
            QCoro::Task<std::optional<ChapterEntity>> readingChapter = TBChapter(session).findChapter(chapterId);
            chapter = co_await readingChapter;
            session.check();
        }
        // With no characters the chapter was never read and is empty here as well, so both cases
        // end in the same cleanup.
        if (!mentionServiceChapterUsable(chapter) || characters.isEmpty()) {
            QCoro::Task<qint64> deleting = TBBookCharacterMention(session).deleteByChapter(chapterId);
            const qint64 deleted = co_await deleting;
            session.check();
            // Without this condition each save in a book that has no characters would fire an
            // event.
            if (deleted > 0) mentionServiceNotify(session, bookId);
            co_return true;
        }

        // 3: rows go into the generation the list reads.
        QCoro::Task<std::optional<core::SqlRow>> readingMeta = TBCharacterScanMeta(session).findMeta(bookId);
        const std::optional<core::SqlRow> meta = co_await readingMeta;
        session.check();
        // A book without a meta row counts as generation 1. scanBookNow uses the same default, so
        // both write where the list looks.
        const qint64 active = meta ? mapper::parsedInteger(meta->value(QStringLiteral("activeGeneration")), 1) : 1;

        // 4: matching off the UI thread.
        CharacterMentionPayload payload;
        payload.content = chapter->content;
        payload.characters = mentionServiceNames(characters);
        // Passed as a copy, since the scanned text is needed again for the comparison inside the
        // transaction.
        QCoro::Task<CharacterChapterScanResult> matching = m_matcher(payload);
        const CharacterChapterScanResult result = co_await matching;
        session.check();

        // 5: only rows that changed are written, and only for the text that was scanned.
        bool changed = false;
        bool rescan = false;
        auto body = [&](WriterTransaction transaction) -> QCoro::Task<void> {
            // The text is compared on the database thread, not read back into this one.
            QCoro::Task<TBChapter::ContentMatch> readingAgain =
                TBChapter(transaction).matchContent(chapterId, payload.content);
            const TBChapter::ContentMatch again = co_await readingAgain;
            const TBBookCharacterMention mentions(transaction);
            // The chapter can have been deleted while the matcher ran. Its rows go, and nothing
            // new is written for it.
            if (!mentionServiceChapterUsable(again.row)) {
                QCoro::Task<qint64> deleting = mentions.deleteByChapter(chapterId);
                changed = co_await deleting > 0;
                co_return;
            }
            if (!again.sameContent) {
                // The result belongs to an older text, so it is thrown away whole and the stored
                // rows stay until the next scan.
                rescan = true;
                co_return;
            }
            QCoro::Task<core::SqlRows> readingRows = mentions.findChapterMentions(chapterId, active);
            const core::SqlRows rows = co_await readingRows;
            // Holds the stored rows by character, and entries are taken out as the new result
            // names them. With A:3 and B:1 stored and A:3 and C:2 found at unchanged positions for
            // A, A is skipped, C is saved, and B is left over and deleted.
            std::map<QString, QPair<qint64, QString>> existing;
            for (const auto &row : rows) {
                existing[row.value(QStringLiteral("characterId")).toString()] = {
                    mapper::parsedInteger(row.value(QStringLiteral("mentionCount")), 0),
                    row.value(QStringLiteral("positionsJson")).toString()};
            }
            for (const CharacterMentionRow &row : result.rows) {
                const auto it = existing.find(row.characterId);
                const bool same = it != existing.end() && it->second.first == row.mentionCount &&
                                  it->second.second == row.positionsJson;
                // Taken out even when the row is unchanged, or the loop over the leftovers would
                // delete a row that is still right. The comparison is done first because erasing
                // makes the iterator invalid.
                if (it != existing.end()) existing.erase(it);
                if (same) continue;
                QCoro::Task<qint64> saving = mentions.saveMention(bookId, chapterId, row.characterId, row.mentionCount,
                                                                  row.positionsJson, result.contentHash, active);
                co_await saving;
                changed = true;
            }
            // What remains are characters the text no longer names. The delete is limited to the
            // active generation.
            for (const auto &[characterId, unused] : existing) {
                QCoro::Task<qint64> deleting = mentions.rawDelete(
                    QStringLiteral("DELETE FROM book_character_mention WHERE characterId=? AND chapterId=? AND generation=?"),
                    core::sqlArgs(characterId, chapterId, active));
                co_await deleting;
                changed = true;
            }
            // Rows that were skipped as unchanged still carry the hash of the former text.
            // Bringing them all to the new hash lets a later book scan recognise the chapter as
            // current.
            QCoro::Task<qint64> hashing = mentions.updateChapterContentHash(chapterId, active, result.contentHash);
            co_await hashing;
        };
        QCoro::Task<bool> transaction = TBBase::runTransaction(body, {.session = session});
        const bool committed = co_await transaction;
        if (!committed) {
            QCoro::Task<> marking = mentionServiceMarkStale(session, bookId);
            co_await marking;
            co_return false;
        }
        session.check();
        // Goes through the queue and not straight into another scan, so it waits for a pause in
        // the typing like any other request.
        if (rescan) scheduleChapterScan(bookId, chapterId);
        if (changed) mentionServiceNotify(session, bookId);
        co_return true;
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return false;
    } catch (...) {
        LogUtil::e(QStringLiteral("扫描章节角色出场统计失败: bookId=%1, chapterId=%2, error=%3")
                       .arg(bookId, chapterId, mentionServiceError(std::current_exception())));
    }
    // Reached after a logged failure. It stands behind the handler because C++ does not allow
    // co_await inside a catch block.
    QCoro::Task<> marking = mentionServiceMarkStale(session, bookId);
    co_await marking;
    co_return false;
}

// Waits in the same line as the chapter scans of the book, so a chapter scan asked for meanwhile
// runs only after the last chapter here is done. An ended session gives false, like a failure.
QCoro::Task<bool> CharacterMentionService::scanBook(QString bookId, bool force, ProgressCallback onProgress)
{
    try {
        auto work = [this, bookId, force, onProgress](WriterSession session) -> QCoro::Task<bool> {
            auto step = [this, bookId, force, onProgress, session] {
                return scanBookNow(bookId, force, onProgress, session);
            };
            QCoro::Task<bool> queued = enqueueBookScan(bookId, step);
            co_return co_await queued;
        };
        QCoro::Task<bool> running = WriterDB::inCurrentSession(work);
        co_return co_await running;
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return false;
    }
}

// Without force it fills the active generation and leaves out chapters that are current. With
// force it matches every chapter into the next generation while the active one stays as it is, so
// a failure halfway does not touch the rows being shown.
QCoro::Task<bool> CharacterMentionService::scanBookNow(QString bookId, bool force, ProgressCallback onProgress,
                                                     WriterSession session)
{
    try {
        QCoro::Task<QList<BookCharacterEntity>> readingCharacters =
            TBBookCharacter(session).findCharacterList(bookId, false, std::nullopt, false);
        const QList<BookCharacterEntity> characters = co_await readingCharacters;
        session.check();
        ChapterListFilter filter;
        filter.bookId = bookId;
        filter.isOutline = false;
        filter.isDeleted = false;
        filter.isExpunged = false;
        // The texts come with the list and are matched from there; the loop does not read a
        // chapter again.
        filter.containsContent = true;
        QCoro::Task<QList<ChapterEntityPtr>> readingChapters = TBChapter(session).findChapterList(filter);
        const QList<ChapterEntityPtr> chapters = co_await readingChapters;
        session.check();
        QCoro::Task<std::optional<core::SqlRow>> readingMeta = TBCharacterScanMeta(session).findMeta(bookId);
        const std::optional<core::SqlRow> previous = co_await readingMeta;
        session.check();

        const qint64 active =
            previous ? mapper::parsedInteger(previous->value(QStringLiteral("activeGeneration")), 1) : 1;
        // With generation 3 active, a forced scan writes into 4 and a normal one into 3.
        const qint64 target = force ? active + 1 : active;
        const CharacterNameList names = mentionServiceNames(characters);
        // The content hash of a chapter is built from this value and its text. A changed name
        // therefore makes every stored hash differ, and chapters are matched again although their
        // text is the same.
        const QString hash = CharacterMentionScan::matcherHash(names);
        const qint64 total = chapters.size();

        // Still names the old generation as active while the target is being filled. The switch
        // comes with the second saveMeta after the loop.
        QCoro::Task<qint64> starting = TBCharacterScanMeta(session).saveMeta(bookId, active, target, hash, 1, total, 0,
                                                                            core::Clock::instance().nowMs());
        co_await starting;
        session.check();

        qint64 scanned = 0;
        for (const ChapterEntityPtr &chapter : chapters) {
            // Counted before the skip test, so chapters left out also move the progress on and the
            // last report of a full pass equals the total.
            ++scanned;
            const QString chapterId = chapter->id;
            bool skip = false;
            if (!force) {
                // Rows written from this very text under this very matcher are current.
                QCoro::Task<QString> hashing = mentionServiceHashInWorker(hash, chapter->content);
                const QString expected = co_await hashing;
                session.check();
                QCoro::Task<std::optional<core::SqlRow>> readingScan =
                    TBBookCharacterMention(session).findChapterScan(chapterId, target);
                const std::optional<core::SqlRow> stored = co_await readingScan;
                session.check();
                // A chapter with no stored scan in the target generation is matched.
                skip = stored && stored->value(QStringLiteral("contentHash")).toString() == expected;
            }
            if (!skip) {
                CharacterMentionPayload payload;
                payload.content = chapter->content;
                payload.characters = names;
                QCoro::Task<CharacterChapterScanResult> matching = m_matcher(payload);
                const CharacterChapterScanResult result = co_await matching;
                session.check();
                // One transaction for each chapter, so a scan that stops midway leaves whole
                // chapters behind and never a chapter with part of its rows.
                auto body = [&](WriterTransaction transaction) -> QCoro::Task<void> {
                    const TBBookCharacterMention mentions(transaction);
                    // Clears the chapter's rows in the target generation first, so a character
                    // that is no longer named does not keep an old count.
                    QCoro::Task<qint64> clearing = mentions.deleteChapterGeneration(chapterId, target);
                    co_await clearing;
                    for (const CharacterMentionRow &row : result.rows) {
                        QCoro::Task<qint64> saving = mentions.saveMention(bookId, chapterId, row.characterId,
                                                                          row.mentionCount, row.positionsJson,
                                                                          result.contentHash, target);
                        co_await saving;
                    }
                };
                QCoro::Task<bool> transaction = TBBase::runTransaction(body, {.session = session});
                const bool committed = co_await transaction;
                if (!committed) {
                    QCoro::Task<> marking = mentionServiceMarkStale(session, bookId);
                    co_await marking;
                    // Leaves before the final saveMeta, so the active generation is not switched.
                    co_return false;
                }
                session.check();
            }
            if (onProgress) onProgress(CharacterScanProgress{scanned, total});
        }

        // Makes the target the active generation, now that each chapter has been written or found
        // current.
        QCoro::Task<qint64> finishing = TBCharacterScanMeta(session).saveMeta(bookId, target, target, hash, 0, total,
                                                                             total, core::Clock::instance().nowMs());
        co_await finishing;
        session.check();
        // The old generations go only after the switch. The other way round, a failure between the
        // two steps would leave the active generation without rows.
        if (force) {
            QCoro::Task<qint64> pruning = TBBookCharacterMention(session).deleteOtherGenerations(bookId, target);
            co_await pruning;
            session.check();
        }
        mentionServiceNotify(session, bookId);
        co_return true;
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return false;
    } catch (...) {
        LogUtil::e(QStringLiteral("扫描角色出场统计失败: bookId=%1, error=%2")
                       .arg(bookId, mentionServiceError(std::current_exception())));
    }
    // Placed after the handlers for the same reason as in scanChapterNow: the marking has to be
    // awaited.
    QCoro::Task<> marking = mentionServiceMarkStale(session, bookId);
    co_await marking;
    co_return false;
}
