/*
 * Loads a book with its catalogue and the chapter to open, and later checks that a fresh load
 * still gives the same data. load() makes up to three queries in the caller's transaction and asks
 * isCurrent after each wait, so an outdated switch stops early. validate() runs load() again and
 * compares the results on a worker. The two functions for the current database capture the
 * session, open the transaction and pass both on. A missing book, an unusable chapter and an
 * outdated switch all end in the same empty or false result.
 */
#include "pages/book/switching/book_switch_loader.h"

#include "core/json/json.h"
#include "core/worker_task.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/tb_base.h"
#include "data/local/writer_db.h"
#include "data/local/writer_session.h"

#include <memory>

namespace {

bool bookSwitchStillCurrent(const BookSwitchLoader::IsCurrent &isCurrent)
{
    // An empty callback means the switch is not cancellable and counts as current.
    return !isCurrent || isCurrent();
}

// The chapter a switch opens: the recent one among the live candidates, else the first.
ChapterEntityPtr bookSwitchTarget(const BookEntity &book)
{
    ChapterEntityPtr first;
    // Remembers the first chapter visited and reports whether this one is the recent chapter. With
    // volume chapters A and B and outline C, a recent id of C returns C, and an id found nowhere
    // returns A.
    auto consider = [&](const ChapterEntityPtr &chapter) -> bool {
        if (!first) first = chapter;
        return chapter->id.value() == book.recentChapterId;
    };
    for (const VolumeEntityPtr &volume : book.volumeList)
        for (const ChapterEntityPtr &chapter : volume->chapterList)
            if (consider(chapter)) return chapter;
    for (const ChapterEntityPtr &chapter : book.chapterList)
        if (consider(chapter)) return chapter;
    for (const ChapterEntityPtr &chapter : book.outlineList)
        if (consider(chapter)) return chapter;
    // Null when all the lists are empty; load() then returns a record without a chapter.
    return first;
}

// Every stored field of the two chapters alike (the text compared as it is, not as JSON).
bool sameBookSwitchChapter(const ChapterEntity &a, const ChapterEntity &b)
{
    return a.isEqualTo(b) && a.userId == b.userId;
}

bool sameBookSwitchChapters(const QList<ChapterEntityPtr> &a, const QList<ChapterEntityPtr> &b)
{
    // Equal sizes are what allow the shared index below. The comparison goes by position, so the
    // same chapters in another order count as a change.
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!sameBookSwitchChapter(*a[i], *b[i])) return false;
    return true;
}

} // namespace

QCoro::Task<std::optional<BookSwitchRecord>> BookSwitchLoader::load(WriterTransaction transaction, QString bookId,
                                                                    IsCurrent isCurrent, ContentVisibilityScope scope)
{
    // The book's own row, as the author may see it now.
    BookFindOptions visible;
    visible.isDeleted = false;
    visible.isExpunged = false;
    visible.visibility = scope;
    // `scope` takes effect through this read: a book it filters out ends the load before the
    // catalogue is read.
    QCoro::Task<std::optional<BookEntity>> findingRow = TBBook(transaction).findBook(bookId, false, visible);
    const std::optional<BookEntity> row = co_await std::move(findingRow);
    if (!bookSwitchStillCurrent(isCurrent) || !row) co_return std::nullopt;

    // The whole live book: volumes with their chapters, loose chapters and outlines.
    BookFindOptions live;
    live.isDeleted = false;
    live.isExpunged = false;
    QCoro::Task<std::optional<BookEntity>> findingBook = TBBook(transaction).findBook(bookId, true, live);
    std::optional<BookEntity> book = co_await std::move(findingBook);
    if (!bookSwitchStillCurrent(isCurrent) || !book) co_return std::nullopt;
    // The second read was not given `scope`, so the visibility values are taken from the row that
    // was read with it.
    book->visibilityHidden = row->visibilityHidden;
    book->visibilitySyncError = row->visibilitySyncError;
    book->groupVisibilityHidden = row->groupVisibilityHidden;

    std::optional<ChapterEntity> chapter;
    if (const ChapterEntityPtr target = bookSwitchTarget(*book)) {
        QCoro::Task<std::optional<ChapterEntity>> findingChapter = TBChapter(transaction).findChapter(target->id.value());
        chapter = co_await std::move(findingChapter);
        // The catalogue entry supplied only the id, so the chapter's own row is checked again for
        // its book and its deletion state. A mismatch rejects the whole load instead of falling
        // back to another chapter.
        if (!chapter || chapter->bookId.value() != bookId || chapter->deletedAt != 0 || chapter->expunged == 1)
            co_return std::nullopt;
    }
    if (!bookSwitchStillCurrent(isCurrent)) co_return std::nullopt;
    co_return BookSwitchRecord{std::move(*book), std::move(chapter)};
}

QCoro::Task<bool> BookSwitchLoader::validate(WriterTransaction transaction, BookSwitchRecord record,
                                             IsCurrent isCurrent, ContentVisibilityScope scope)
{
    // Only the transaction is moved; `record` has to stay intact for the comparison below.
    QCoro::Task<std::optional<BookSwitchRecord>> loading =
        load(std::move(transaction), record.book.id.value(), isCurrent, scope);
    const std::optional<BookSwitchRecord> again = co_await std::move(loading);
    if (!bookSwitchStillCurrent(isCurrent) || !again) co_return false;
    // A book of thousands of chapters opening on a long one: the comparison is work for a
    // worker, not the window.
    auto same = std::make_shared<bool>(false);
    // The closure owns both records, one moved and one copied, so the worker does not refer to
    // this coroutine's locals.
    QCoro::Task<> comparing = core::runInWorker([same, first = std::move(record), second = *again] {
        *same = _sameRecord(first, second);
    });
    co_await std::move(comparing);
    // The switch can become outdated while the worker compares, so a match alone is not enough.
    co_return *same && bookSwitchStillCurrent(isCurrent);
}

bool BookSwitchLoader::_sameRecord(const BookSwitchRecord &a, const BookSwitchRecord &b)
{
    const BookEntity &x = a.book;
    const BookEntity &y = b.book;
    // The visibility flags are compared by name beside the JSON. The volume counts must match
    // before the loop indexes both lists.
    if (x.toJson() != y.toJson() || x.visibilityHidden != y.visibilityHidden
        || x.groupVisibilityHidden != y.groupVisibilityHidden || x.volumeList.size() != y.volumeList.size())
        return false;
    for (qsizetype i = 0; i < x.volumeList.size(); ++i) {
        if (x.volumeList[i]->toJson() != y.volumeList[i]->toJson()
            || !sameBookSwitchChapters(x.volumeList[i]->chapterList, y.volumeList[i]->chapterList))
            return false;
    }
    if (!sameBookSwitchChapters(x.chapterList, y.chapterList) || !sameBookSwitchChapters(x.outlineList, y.outlineList))
        return false;
    // Settles the case where only one record has a chapter, so that the next line may dereference
    // both. Two records without one are alike.
    if (a.chapter.has_value() != b.chapter.has_value()) return false;
    return !a.chapter || sameBookSwitchChapter(*a.chapter, *b.chapter);
}

QCoro::Task<std::optional<BookSwitchRecord>>
BookSwitchLoader::loadFromCurrentDatabase(QString bookId, IsCurrent isCurrent, ContentVisibilityScope scope)
{
    // Captured once, so the transaction's body and the database lookup work with the same session.
    const WriterSession session = WriterSession::capture();
    auto body = [session, bookId, isCurrent, scope](std::shared_ptr<core::SqliteTransaction> txn) {
        return load(WriterTransaction{std::move(txn), session}, bookId, isCurrent, scope);
    };
    // A coroutine lambda reads its captures from the closure object, not from its own frame. Being
    // a named local, the closure lasts until the final co_await has finished.
    auto inDatabase = [body](WriterDB::Handle db) -> QCoro::Task<std::optional<BookSwitchRecord>> {
        QCoro::Task<std::optional<BookSwitchRecord>> transaction = db->transaction(body);
        co_return co_await std::move(transaction);
    };
    QCoro::Task<std::optional<BookSwitchRecord>> running = WriterDB::instance().useCurrentDatabase(inDatabase, session);
    co_return co_await std::move(running);
}

QCoro::Task<bool> BookSwitchLoader::validateInCurrentDatabase(BookSwitchRecord record, IsCurrent isCurrent,
                                                              ContentVisibilityScope scope)
{
    const WriterSession session = WriterSession::capture();
    // The body copies `record` on each call instead of moving it, so its capture stays whole if
    // the body is run again.
    auto body = [session, record, isCurrent, scope](std::shared_ptr<core::SqliteTransaction> txn) {
        return validate(WriterTransaction{std::move(txn), session}, record, isCurrent, scope);
    };
    auto inDatabase = [body](WriterDB::Handle db) -> QCoro::Task<bool> {
        QCoro::Task<bool> transaction = db->transaction(body);
        co_return co_await std::move(transaction);
    };
    QCoro::Task<bool> running = WriterDB::instance().useCurrentDatabase(inDatabase, session);
    co_return co_await std::move(running);
}
