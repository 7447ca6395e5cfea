/*
 * Keeps the list of books behind batch editing and writes the selected ones to the trash or to
 * another group. A load fills the list and drops its result if it was overtaken, closed or
 * outlived its account session. Both actions bring the listed ids up to date, gather the ids to
 * write and hand them to one shared transaction routine, which reloads on success. Closing
 * silences the callbacks but does not stop a write already running.
 */
#include "pages/bookshelf/logics/bookshelf_batch_logic.h"

#include "core/async.h"
#include "data/local/content_visibility_preferences.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/tb_base.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "pages/bookshelf/logics/bookshelf_logic.h"
#include "utils/log_util.h"

// The constructor is private, so `std::make_shared` cannot reach it. The object has to be owned by
// a shared pointer, because the coroutines call `shared_from_this()`, which throws without one.
std::shared_ptr<BookshelfBatchLogic> BookshelfBatchLogic::create(std::shared_ptr<BookshelfEnvironment> environment,
                                                                 QString groupId)
{
    return std::shared_ptr<BookshelfBatchLogic>(new BookshelfBatchLogic(std::move(environment), std::move(groupId)));
}

BookshelfBatchLogic::BookshelfBatchLogic(std::shared_ptr<BookshelfEnvironment> environment, QString groupId)
    : m_environment(std::move(environment)), m_groupId(std::move(groupId))
{
}

void BookshelfBatchLogic::notifyChanged()
{
    if (!m_closed && onChanged) onChanged();
}

bool BookshelfBatchLogic::hasSelection() const
{
    return std::any_of(m_books.cbegin(), m_books.cend(), [](const BookEntityPtr &book) { return book->isSelected; });
}

QList<BookEntityPtr> BookshelfBatchLogic::selectedBooks() const
{
    QList<BookEntityPtr> selected;
    for (const BookEntityPtr &book : m_books)
        if (book->isSelected) selected << book;
    return selected;
}

void BookshelfBatchLogic::toggleSelection(const BookEntityPtr &book)
{
    // A record that a reload has dropped from the list is ignored, so a late click cannot select
    // something no longer shown.
    if (!book || !m_books.contains(book)) return;
    book->isSelected = !book->isSelected;
    notifyChanged();
}

void BookshelfBatchLogic::reload()
{
    if (m_closed) return;
    core::spawnDetached(load(), QStringLiteral("BookshelfBatchLogic.load"));
}

void BookshelfBatchLogic::close()
{
    m_closed = true;
    // Makes a load still in flight stale as well, on top of the closed flag.
    ++m_loadGeneration;
}

QCoro::Task<> BookshelfBatchLogic::load()
{
    // Holds the object until the coroutine ends, since a detached load may outlast the page that
    // started it.
    auto self = shared_from_this();
    const quint64 generation = ++m_loadGeneration;
    const qint64 sessionGeneration = m_environment->sessionGeneration();
    // Asked again after the read, because each condition can change while it is suspended. With
    // loads 1 and 2 running, the counter stands at 2, so load 1 finds itself stale whichever
    // finishes first.
    const auto stale = [this, generation, sessionGeneration] {
        return m_closed || generation != m_loadGeneration || m_environment->sessionGeneration() != sessionGeneration;
    };
    BookListFilter filter;
    filter.groupId = m_environment->resolveIdentity(QStringLiteral("group"), m_groupId);
    filter.includeOrphanedGroups = true;
    filter.isDeleted = false;
    filter.isExpunged = false;
    filter.visibility = ContentVisibilityPreferences::books();
    QList<BookEntityPtr> books;
    try {
        QCoro::Task<QList<BookEntityPtr>> reading = TBBook(WriterSession::capture()).findBookList(filter);
        books = co_await std::move(reading);
    } catch (const WriterDatabaseSessionChangedException &) {
        // A changed session ends the load quietly: the list belonged to the previous account, so
        // there is nothing to log or tell.
        co_return;
    } catch (const std::exception &e) {
        // Past this point a failure keeps the list, the selection and `m_loaded` as they were.
        if (stale()) co_return;
        LogUtil::e(QStringLiteral("BookshelfBatchLogic.load 失败: ") + QString::fromUtf8(e.what()));
        if (onError) onError(QString::fromUtf8(BookshelfLogic::kLoadFailed));
        co_return;
    }
    if (stale()) co_return;
    m_books = books;
    m_loaded = true;
    m_shownGeneration = generation;
    notifyChanged();
}

void BookshelfBatchLogic::resolveListedIdentities()
{
    // Every listed record, selected or not: ids a sync replaced since the load are the
    // ones written.
    for (const BookEntityPtr &book : m_books) {
        // Changes the records in place, so the ids gathered next and the group comparison in
        // `moveSelected` both use the current ones.
        book->id = m_environment->resolveIdentity(QStringLiteral("book"), book->id.value());
        book->groupId = m_environment->resolveIdentity(QStringLiteral("group"), book->groupId);
        book->recentChapterId = m_environment->resolveIdentity(QStringLiteral("chapter"), book->recentChapterId);
    }
}

QCoro::Task<bool> BookshelfBatchLogic::deleteSelected()
{
    auto self = shared_from_this();
    if (m_closed || !hasSelection()) co_return false;
    resolveListedIdentities();
    QStringList ids;
    for (const BookEntityPtr &book : m_books)
        if (book->isSelected) ids << book->id.value();
    QCoro::Task<bool> writing = writeBatch(BatchWrite::trash, ids, QString());
    co_return co_await std::move(writing);
}

QCoro::Task<bool> BookshelfBatchLogic::moveSelected(QString groupId)
{
    auto self = shared_from_this();
    if (m_closed || !hasSelection()) co_return false;
    resolveListedIdentities();
    QStringList ids;
    // With A in g1 and B in g2 both selected, a move to g2 writes only A.
    for (const BookEntityPtr &book : m_books)
        if (book->isSelected && book->groupId != groupId) ids << book->id.value();
    if (ids.isEmpty()) {
        reload(); // nothing to write; the selection goes as after any move
        co_return true;
    }
    QCoro::Task<bool> writing = writeBatch(BatchWrite::move, ids, groupId);
    co_return co_await std::move(writing);
}

QCoro::Task<bool> BookshelfBatchLogic::writeBatch(BatchWrite kind, QStringList bookIds, QString groupId)
{
    auto self = shared_from_this();
    const qint64 sessionGeneration = m_environment->sessionGeneration();
    // The lambda is a coroutine that reads its captures after suspending. Held in a local of this
    // frame, it lives until the awaited transaction is over.
    auto body = [kind, bookIds, groupId](WriterTransaction transaction) -> QCoro::Task<void> {
        // One after the other, in list order: each moved book reads the group's last
        // number anew and lands after the one moved before it.
        for (const QString &id : bookIds) {
            if (kind == BatchWrite::trash) {
                QCoro::Task<qint64> trashing = TBBook(transaction).softDeleteBook(id);
                co_await std::move(trashing);
            } else {
                QCoro::Task<qint64> moving = bookshelf_writes::moveBook(transaction, id, groupId);
                co_await std::move(moving);
            }
        }
    };
    const TBTransactionOptions options{.session = WriterSession::capture()};
    QCoro::Task<bool> running = TBBase::runTransaction(body, options);
    const bool written = co_await std::move(running);
    // The page is gone, so the result is returned without a reload or a message; a finished write
    // still counts as true.
    if (m_closed) co_return written;
    if (!written) {
        // Logged by the transaction; an account that changed meanwhile is not told.
        if (m_environment->sessionGeneration() == sessionGeneration && onError)
            onError(QString::fromUtf8(BookshelfLogic::kSaveFailed));
        co_return false; // the selection stays for another try
    }
    // Runs detached: the caller gets true without waiting for the new list.
    reload();
    co_return true;
}
