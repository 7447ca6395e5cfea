/*
 * Keeps the desk's books and groups in memory and runs the page's actions against the database.
 * Edits go through a shared wrapper that runs one write, reports a failure and starts a fresh load
 * on success; the loaded records are not edited to match. Each load takes a number and the session
 * generation at its start, and its result is applied only if both still hold and the page is not
 * closed. Coroutines that touch members after a suspension hold a shared pointer to the object, so
 * it must be owned by one.
 */
#include "pages/bookshelf/logics/bookshelf_logic.h"

#include "core/async.h"
#include "core/clock.h"
#include "data/local/content_visibility_preferences.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_group.h"
#include "data/sync/sync_identity_repair_result.h"
#include "data/trash_util.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "utils/id_util.h"
#include "utils/log_util.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

qint64 bookshelfItemSort(const ShelfItem &item)
{
    // Works for both alternatives because each record has a `sort`; the pointer must not be null.
    return std::visit([](const auto &record) { return record->sort; }, item);
}

QString bookshelfReplaced(const SyncIdentityRepairResult::Replacements &map, const QString &id)
{
    // One lookup, with the id itself as fallback: with a map of a to b, "a" gives "b" and "x"
    // stays "x".
    return map.value(id, id);
}

void bookshelfRepairBook(BookEntity &book, const SyncIdentityRepairResult &result)
{
    // The book must already have an id. Its group and recent chapter are references to other
    // records, so each is looked up in the map of its own kind.
    book.id = bookshelfReplaced(result.replacementsFor(QStringLiteral("book")), book.id.value());
    book.groupId = bookshelfReplaced(result.replacementsFor(QStringLiteral("group")), book.groupId);
    book.recentChapterId = bookshelfReplaced(result.replacementsFor(QStringLiteral("chapter")), book.recentChapterId);
}

QString bookshelfErrorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

// ---- column-wise writes ---------------------------------------------------------------

namespace bookshelf_writes {

QCoro::Task<qint64> updateBookInfo(WriterSession session, QString bookId, BookInfoChange change)
{
    // IS NOT also compares NULL properly, where <> would give NULL and skip the row. If all five
    // columns match, no row changes and the book is not marked dirty. A NULL `expunged` counts as
    // 0, so such a book can still be edited.
    const qint64 now = core::Clock::instance().nowMs();
    // Only the dialog's five columns: the recent chapter, quick input and anything a
    // pull brought in since the dialog opened stay as they are.
    const QString sql = QStringLiteral(
        "UPDATE book SET name=?,author=?,tag=?,cover=?,coverPreset=?,dirty=1,updatedAt=? WHERE id=? AND "
        "COALESCE(expunged,0)<>1 AND (name IS NOT ? OR author IS NOT ? OR tag IS NOT ? OR cover IS NOT ? OR coverPreset IS NOT ?)");
    // The order follows the placeholders: five new values, the time, the id, then the same five
    // values for the comparison.
    const core::SqlArgs args =
        core::sqlArgs(change.name, change.author, change.tag, change.cover, change.coverPreset, now, bookId,
                      change.name, change.author, change.tag, change.cover, change.coverPreset);
    const TBBook books(session);
    QCoro::Task<qint64> update = books.rawUpdate(sql, args);
    co_return co_await std::move(update);
}

namespace {

QCoro::Task<qint64> bookshelfMoveBookWith(TBBook books, QString bookId, QString groupId)
{
    // With sorts 3 and 7 in the destination the book gets 8; in an empty one MAX is NULL, COALESCE
    // makes it 0 and the book gets 1.
    const qint64 now = core::Clock::instance().nowMs();
    // The destination's highest number in every state, +1, read in the same statement
    // so that no other write can slip between the read and the move.
    const QString sql = QStringLiteral(
        "UPDATE book SET groupId=?,sort=(SELECT COALESCE(MAX(sort),0)+1 FROM book WHERE groupId=?),dirty=1,"
        "updatedAt=? WHERE id=?");
    // `groupId` is bound twice, once as the new value and once for the subquery.
    const core::SqlArgs args = core::sqlArgs(groupId, groupId, now, bookId);
    QCoro::Task<qint64> update = books.rawUpdate(sql, args);
    co_return co_await std::move(update);
}

} // namespace

QCoro::Task<qint64> moveBook(WriterSession session, QString bookId, QString groupId)
{
    return bookshelfMoveBookWith(TBBook(std::move(session)), std::move(bookId), std::move(groupId));
}

QCoro::Task<qint64> moveBook(WriterTransaction transaction, QString bookId, QString groupId)
{
    return bookshelfMoveBookWith(TBBook(std::move(transaction)), std::move(bookId), std::move(groupId));
}

QCoro::Task<qint64> renameGroup(WriterSession session, QString groupId, QString name)
{
    // Saving the name already stored matches no row, so neither the dirty mark nor the time is
    // touched.
    const qint64 now = core::Clock::instance().nowMs();
    const QString sql =
        QStringLiteral("UPDATE book_group SET name=?,dirty=1,updatedAt=? WHERE id=? AND name IS NOT ?");
    const core::SqlArgs args = core::sqlArgs(name, now, groupId, name);
    const TBGroup groups(session);
    QCoro::Task<qint64> update = groups.rawUpdate(sql, args);
    co_return co_await std::move(update);
}

QCoro::Task<QString> createGroup(WriterSession session, QString name)
{
    QCoro::Task<qint64> readSort = TBGroup(session).getZeroGroupBookAndGroupSort();
    // If the highest number in use is 12, the new group gets 13.
    const qint64 top = co_await std::move(readSort);
    GroupEntity group;
    // The id is made here rather than by the insert, so it can be returned once the row is
    // written.
    group.id = IDUtil::getId();
    group.name = name;
    group.sort = top + 1;
    QCoro::Task<qint64> create = TBGroup(session).createGroup(group);
    co_await std::move(create);
    co_return group.id.value();
}

} // namespace bookshelf_writes

// ---- the page's state -----------------------------------------------------------------

std::shared_ptr<BookshelfLogic> BookshelfLogic::create(std::shared_ptr<BookshelfEnvironment> environment)
{
    return std::shared_ptr<BookshelfLogic>(new BookshelfLogic(std::move(environment)));
}

BookshelfLogic::BookshelfLogic(std::shared_ptr<BookshelfEnvironment> environment)
    : m_environment(std::move(environment))
{
}

void BookshelfLogic::notifyChanged()
{
    // Every change notice passes here, so a closed page stays silent and an unset callback is not
    // called.
    if (!m_closed && onChanged) onChanged();
}

void BookshelfLogic::reportError(const QString &where, const QString &message)
{
    LogUtil::e(QStringLiteral("BookshelfLogic.") + where + QStringLiteral(" 失败: ") + message);
}

void BookshelfLogic::reload()
{
    if (m_closed) return;
    // The detached load holds its own reference to this object, so the caller may let go of it
    // meanwhile.
    core::spawnDetached(load(), QStringLiteral("BookshelfLogic.load"));
}

void BookshelfLogic::close()
{
    // Raising the number also makes any running load stale, so its result is dropped when it
    // arrives.
    m_closed = true;
    ++m_loadGeneration;
}

QList<ShelfItem> BookshelfLogic::mergeBySort(const QList<BookEntityPtr> &books, const QList<GroupEntityPtr> &groups)
{
    QList<ShelfItem> items;
    items.reserve(books.size() + groups.size());
    // Books go in first and the sort is stable, which is what puts a book ahead of a group with
    // the same number. Books 2 and 5 with groups 2 and 3 give book 2, group 2, group 3, book 5.
    for (const BookEntityPtr &book : books) items.append(book);
    for (const GroupEntityPtr &group : groups) items.append(group);
    std::stable_sort(items.begin(), items.end(),
                     [](const ShelfItem &a, const ShelfItem &b) { return bookshelfItemSort(a) < bookshelfItemSort(b); });
    return items;
}

QCoro::Task<> BookshelfLogic::load()
{
    auto self = shared_from_this();
    // Number, session and visibility are all taken before the first suspension, so they describe
    // the moment the load began. If load 4 is still reading when load 5 starts, 4 no longer equals
    // the current number and its result is discarded.
    const quint64 generation = ++m_loadGeneration;
    const qint64 sessionGeneration = m_environment->sessionGeneration();
    const WriterSession session = WriterSession::capture();
    const ContentVisibilityScope visibility = ContentVisibilityPreferences::books();
    BookshelfShelf shelf;
    try {
        QCoro::Task<BookshelfShelf> reading = readShelf(session, visibility);
        shelf = co_await std::move(reading);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return; // another account's load: nothing to show or tell
    } catch (const std::exception &e) {
        // A stale failure is dropped like a stale result; otherwise an old load could flag an
        // error over a newer one that worked.
        if (m_closed || generation != m_loadGeneration || m_environment->sessionGeneration() != sessionGeneration)
            co_return;
        reportError(QStringLiteral("load"), bookshelfErrorText(e));
        // `m_loaded` is left alone, so after an earlier successful load `loadFailed()` stays false
        // and only the error message appears.
        m_loadFailed = true;
        notifyChanged();
        if (onError) onError(QString::fromUtf8(kLoadFailed)); // the cards shown stay
        co_return;
    }
    if (m_closed || generation != m_loadGeneration || m_environment->sessionGeneration() != sessionGeneration)
        co_return;
    // Records and flags are all in place before the notice goes out, so a listener never sees new
    // cards with old flags.
    applyShelf(std::move(shelf));
    m_loaded = true;
    m_loadFailed = false;
    m_shownGeneration = generation;
    notifyChanged();
}

QCoro::Task<BookshelfShelf> BookshelfLogic::readShelf(WriterSession session, ContentVisibilityScope visibility)
{
    QCoro::Task<BookshelfShelf> reading = bookshelf_reads::readTopLevel(std::move(session), visibility);
    co_return co_await std::move(reading);
}

void BookshelfLogic::applyShelf(BookshelfShelf shelf)
{
    m_books = std::move(shelf.books);
    m_groups = std::move(shelf.groups);
    m_items = mergeBySort(m_books, m_groups);
}

void BookshelfLogic::applyIdentityRepair(const SyncIdentityRepairResult &result)
{
    if (result.isEmpty()) return;
    const auto groupMap = result.replacementsFor(QStringLiteral("group"));
    // The records are changed in place through shared pointers, so the cells in `m_items` show the
    // new ids too. Sort numbers do not change, so no new merge is needed.
    for (const GroupEntityPtr &group : m_groups) {
        group->id = bookshelfReplaced(groupMap, group->id.value());
        for (const BookEntityPtr &book : group->bookList) bookshelfRepairBook(*book, result);
    }
    for (const BookEntityPtr &book : m_books) bookshelfRepairBook(*book, result);
    notifyChanged();
}

QCoro::Task<> BookshelfLogic::openBook(QString bookId)
{
    auto self = shared_from_this();
    if (m_closed || !m_environment->canOpenLocalContent()) co_return;
    // Taken before the read, to be compared with the value after it.
    const qint64 sessionGeneration = m_environment->sessionGeneration();
    std::optional<BookEntity> book;
    try {
        BookFindOptions options;
        options.isDeleted = false;
        options.isExpunged = false;
        options.visibility = ContentVisibilityPreferences::books();
        const QString id = m_environment->resolveIdentity(QStringLiteral("book"), bookId);
        QCoro::Task<std::optional<BookEntity>> read = TBBook(WriterSession::capture()).findBook(id, true, options);
        book = co_await std::move(read);
    } catch (const WriterDatabaseSessionChangedException &) {
        // An account change counts as no book found: no message is shown and the editor stays
        // shut.
        book.reset();
    } catch (const std::exception &e) {
        reportError(QStringLiteral("openBook"), bookshelfErrorText(e));
        if (onError) onError(QStringLiteral("打开书籍失败，请稍后重试"));
        book.reset();
    }
    if (m_closed) co_return;
    // The account may have changed while the book was read.
    if (book && m_environment->sessionGeneration() == sessionGeneration && m_environment->canOpenLocalContent()
        && m_environment->currentRootRoute() != QLatin1String(BookshelfEnvironment::kEditorRoute)) {
        QCoro::Task<> editing = m_environment->openEditor(*book);
        co_await std::move(editing);
        if (m_closed) co_return;
    }
    // Reached after the editor closes, and also when the book was not found or could not be read,
    // so the cards catch up with the database.
    reload();
}

QCoro::Task<bool> BookshelfLogic::writeThenReload(QString where, std::function<QCoro::Task<>()> write)
{
    // `write` is a by-value parameter and so lives in this coroutine's frame. The lambdas passed
    // in are coroutines that read their captures from it after suspending, so it must outlive the
    // awaited task.
    auto self = shared_from_this();
    try {
        QCoro::Task<> running = write();
        co_await std::move(running);
    } catch (const WriterDatabaseSessionChangedException &) {
        // The write belonged to a session that has ended, so there is no message and no reload.
        co_return false;
    } catch (const std::exception &e) {
        reportError(where, bookshelfErrorText(e));
        if (!m_closed && onError) onError(QString::fromUtf8(kSaveFailed));
        co_return false; // nothing changed: the cards stay as they are
    }
    // Only an exception counts as failure; a write that changed no rows still reloads and returns
    // true.
    if (!m_closed) reload();
    co_return true;
}

QCoro::Task<> BookshelfLogic::createGroup(QString name)
{
    QCoro::Task<bool> running = writeThenReload(QStringLiteral("createGroup"), [name]() -> QCoro::Task<> {
        QCoro::Task<QString> create = bookshelf_writes::createGroup(WriterSession::capture(), name);
        co_await std::move(create);
    });
    co_await std::move(running);
}

QCoro::Task<> BookshelfLogic::renameGroup(QString groupId, QString name)
{
    // The id is resolved first because a sync repair may have replaced the one the caller holds.
    const QString id = m_environment->resolveIdentity(QStringLiteral("group"), groupId);
    const QString trimmed = name.trimmed();
    // A name of blanks ends here without a write, a message or a reload, while "  Draft " is
    // stored as "Draft".
    if (trimmed.isEmpty()) co_return;
    QCoro::Task<bool> running = writeThenReload(QStringLiteral("renameGroup"), [id, trimmed]() -> QCoro::Task<> {
        QCoro::Task<qint64> update = bookshelf_writes::renameGroup(WriterSession::capture(), id, trimmed);
        co_await std::move(update);
    });
    co_await std::move(running);
}

QCoro::Task<bool> BookshelfLogic::dissolveGroup(GroupEntity group)
{
    // `group` is a copy, so the new id and the emptied book list do not reach the record on the
    // page.
    group.id = m_environment->resolveIdentity(QStringLiteral("group"), group.id.value());
    group.bookList.clear();
    QCoro::Task<bool> running = writeThenReload(QStringLiteral("dissolveGroup"), [group]() -> QCoro::Task<> {
        QCoro::Task<bool> dissolve = TrashUtil::instance().deleteGroup(group, WriterSession::capture());
        const bool done = co_await std::move(dissolve);
        // Turns a plain false into an exception, so the wrapper logs it, shows the save error and
        // returns false as for any other failure.
        if (!done) throw std::runtime_error("解散分组未完成");
    });
    co_return co_await std::move(running);
}

QCoro::Task<> BookshelfLogic::deleteBook(QString bookId)
{
    const QString id = m_environment->resolveIdentity(QStringLiteral("book"), bookId);
    QCoro::Task<bool> running = writeThenReload(QStringLiteral("deleteBook"), [id]() -> QCoro::Task<> {
        QCoro::Task<qint64> trash = TBBook(WriterSession::capture()).softDeleteBook(id);
        co_await std::move(trash);
    });
    co_await std::move(running);
}

QCoro::Task<> BookshelfLogic::moveBookToGroup(QString bookId, QString groupId)
{
    // Both ids are resolved up front and captured by value, so the write does not depend on the
    // caller's strings.
    const QString id = m_environment->resolveIdentity(QStringLiteral("book"), bookId);
    const QString destination = m_environment->resolveIdentity(QStringLiteral("group"), groupId);
    QCoro::Task<bool> running = writeThenReload(QStringLiteral("moveBookToGroup"), [id, destination]() -> QCoro::Task<> {
        QCoro::Task<qint64> move = bookshelf_writes::moveBook(WriterSession::capture(), id, destination);
        co_await std::move(move);
    });
    co_await std::move(running);
}

QCoro::Task<> BookshelfLogic::openNested(QString route, QString argument)
{
    auto self = shared_from_this();
    if (m_closed || !pushNested) co_return;
    // The local copy keeps the callable alive if the member is replaced or cleared while the
    // nested page is open.
    const auto push = pushNested;
    QCoro::Task<> shown = push(route, argument);
    co_await std::move(shown);
    if (m_closed) co_return;
    reload();
}

QCoro::Task<> BookshelfLogic::importBooks()
{
    auto self = shared_from_this();
    try {
        QCoro::Task<> importing = m_environment->importBooks();
        co_await std::move(importing);
    } catch (const std::exception &e) {
        // A failed import is only logged here, and the reload below still runs.
        reportError(QStringLiteral("importBooks"), bookshelfErrorText(e));
    }
    if (m_closed) co_return;
    reload();
}

QCoro::Task<> BookshelfLogic::openGlobalSearch()
{
    auto self = shared_from_this();
    if (m_openingSearch || m_closed) co_return;
    // Set before the first suspension, so a second call made while the dialog is open returns at
    // the check above.
    m_openingSearch = true;
    try {
        QCoro::Task<> searching = m_environment->openGlobalSearch();
        co_await std::move(searching);
    } catch (...) {
        // Without this reset an exception would leave the flag set and block every later search;
        // the exception still goes on to the caller.
        m_openingSearch = false;
        throw;
    }
    m_openingSearch = false;
    if (m_closed) co_return;
    reload();
}
