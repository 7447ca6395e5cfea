/*
 * Keeps the list of trashed books and runs restores and erasures against the trash service. Each
 * operation ends in a reload instead of editing the list by hand, so what is shown comes from the
 * store. Work that outlives the page or the account session it started in leaves the list alone
 * and shows no message. Erasures run one batch at a time, while loads may overlap and the newest
 * wins.
 */
#include "pages/bookshelf/logics/bookshelf_trash_logic.h"

#include "core/async.h"
#include "data/sync/sync_identity_repair_result.h"
#include "data/trash_util.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "utils/log_util.h"

std::shared_ptr<BookshelfTrashLogic> BookshelfTrashLogic::create(std::shared_ptr<BookshelfEnvironment> environment)
{
    return std::shared_ptr<BookshelfTrashLogic>(new BookshelfTrashLogic(std::move(environment)));
}

BookshelfTrashLogic::BookshelfTrashLogic(std::shared_ptr<BookshelfEnvironment> environment)
    : m_environment(std::move(environment))
{
}

QString BookshelfTrashLogic::remainingCaption(const BookEntity &book)
{
    return QStringLiteral("剩余保留时间: ") + TrashUtil::instance().getRemainingTime(book.deletedAt);
}

void BookshelfTrashLogic::notifyChanged()
{
    if (!m_closed && onChanged) onChanged();
}

void BookshelfTrashLogic::tell(const QString &message)
{
    if (!m_closed && onMessage) onMessage(message);
}

void BookshelfTrashLogic::reload()
{
    if (m_closed) return;
    core::spawnDetached(load(), QStringLiteral("BookshelfTrashLogic.load"));
}

void BookshelfTrashLogic::close()
{
    m_closed = true;
    // A load still waiting now carries an old number and counts as stale when it returns.
    ++m_loadGeneration;
}

QCoro::Task<> BookshelfTrashLogic::load()
{
    auto self = shared_from_this();
    const quint64 generation = ++m_loadGeneration;
    const qint64 sessionGeneration = m_environment->sessionGeneration();
    // Asked after the await, when the page may have closed, a newer load begun or the account
    // changed. The lambda captures `this`, which `self` keeps alive.
    const auto stale = [this, generation, sessionGeneration] {
        return m_closed || generation != m_loadGeneration || m_environment->sessionGeneration() != sessionGeneration;
    };
    QList<BookEntity> books;
    try {
        QCoro::Task<QList<BookEntity>> reading = TrashUtil::instance().getDeletedBooks(WriterSession::capture());
        books = co_await std::move(reading);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return;
    } catch (const std::exception &e) {
        if (stale()) co_return;
        // The earlier list and the loaded flag stay as they were, so a failed reload doesn't empty
        // the page.
        LogUtil::e(QStringLiteral("BookshelfTrashLogic.load 失败: ") + QString::fromUtf8(e.what()));
        tell(QString::fromUtf8(kLoadFailed));
        co_return;
    }
    if (stale()) co_return;
    QList<BookEntityPtr> shown;
    shown.reserve(books.size());
    // Every load makes new entities; a pointer kept from an earlier list no longer refers to a
    // listed object.
    for (BookEntity &book : books) shown << std::make_shared<BookEntity>(std::move(book));
    m_books = shown;
    m_loaded = true;
    m_shownGeneration = generation;
    notifyChanged();
}

void BookshelfTrashLogic::applyIdentityRepair(const SyncIdentityRepairResult &result)
{
    if (result.isEmpty()) return;
    const auto books = result.replacementsFor(QStringLiteral("book"));
    const auto groups = result.replacementsFor(QStringLiteral("group"));
    const auto chapters = result.replacementsFor(QStringLiteral("chapter"));
    for (const BookEntityPtr &book : m_books) {
        // The second argument is the fallback, so an id without a replacement stays as it is. The
        // shared entities are changed in place, which lets a book pointer already handed out carry
        // the repaired id too.
        book->id = books.value(book->id.value(), book->id.value());
        book->groupId = groups.value(book->groupId, book->groupId);
        book->recentChapterId = chapters.value(book->recentChapterId, book->recentChapterId);
    }
    notifyChanged();
}

QCoro::Task<bool> BookshelfTrashLogic::restore(BookEntityPtr book)
{
    auto self = shared_from_this();
    if (m_closed || !book) co_return false;
    const qint64 sessionGeneration = m_environment->sessionGeneration();
    QCoro::Task<bool> restoring = TrashUtil::instance().restoreBook(*book, WriterSession::capture());
    const bool restored = co_await std::move(restoring);
    // The caller still learns the true result; only the reload and the message are left out, as
    // they would concern a closed page or another account.
    if (m_closed || m_environment->sessionGeneration() != sessionGeneration) co_return restored;
    reload();
    tell(QString::fromUtf8(restored ? kRestored : kRestoreFailed));
    co_return restored;
}

QCoro::Task<bool> BookshelfTrashLogic::erase(BookEntityPtr book)
{
    if (!book) co_return false;
    QCoro::Task<bool> erasing = eraseBooks({*book}, QString::fromUtf8(kErased));
    co_return co_await std::move(erasing);
}

QCoro::Task<bool> BookshelfTrashLogic::eraseAll()
{
    // Copied up front, because a load finishing during the erasures may replace m_books.
    QList<BookEntity> books;
    for (const BookEntityPtr &book : m_books) books << *book;
    QCoro::Task<bool> erasing = eraseBooks(books, QString::fromUtf8(kEmptied));
    co_return co_await std::move(erasing);
}

QCoro::Task<bool> BookshelfTrashLogic::eraseBooks(QList<BookEntity> books, QString success)
{
    auto self = shared_from_this();
    // A second request during a running batch gets false and no message.
    if (m_closed || m_erasing) co_return false;
    const qint64 sessionGeneration = m_environment->sessionGeneration();
    const WriterSession session = WriterSession::capture();
    m_erasing = true;
    if (onBusy) onBusy(true);
    // Starts as true, so emptying a trash with no books tells success. If the second of three
    // books fails, the third is still tried and the batch as a whole gives false.
    bool everyOne = true;
    for (const BookEntity &book : books) {
        // Each in its own transaction, each awaited before the next.
        QCoro::Task<bool> erasing = TrashUtil::instance().hardDeleteBook(book, session);
        if (!co_await std::move(erasing)) everyOne = false;
    }
    m_erasing = false;
    if (m_closed || m_environment->sessionGeneration() != sessionGeneration) {
        // The busy indicator is ended directly here: tell(), whose message normally ends it, isn't
        // called on this path.
        if (onBusy) onBusy(false);
        co_return false;
    }
    reload();
    // The toast also ends the busy indicator; the books that failed are listed again.
    tell(everyOne ? success : QString::fromUtf8(kEraseFailed));
    co_return everyOne;
}
