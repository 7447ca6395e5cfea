/*
 * Turns a dropped card order into stored sort numbers and keeps the displayed list in step with
 * the database. A drop changes the list in memory at once, then goes through the saver while
 * further drops and reloads are held back. The data functions at the end fit the loader and saver
 * once an environment and group id are bound. Saving turns items into prefixed keys, merges them
 * into the stored order inside a transaction, and renumbers the rows. A generation counter decides
 * whether a finished load may still replace the list.
 */
#include "pages/bookshelf/logics/bookshelf_sort_logic.h"

#include "core/clock.h"
#include "core/sqlite/sqlite_connection.h"
#include "data/local/content_visibility_preferences.h"
#include "data/local/mapper/tb_group.h"
#include "data/local/tb_base.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "pages/bookshelf/logics/bookshelf_shelf_reads.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace {

// These words serve twice: as key prefixes, which saveOrder parses back to choose the table, and
// as the entity kinds given to resolveIdentity. Changing one affects both uses.
const QString kBookshelfSortGroupKind = QStringLiteral("group");
const QString kBookshelfSortBookKind = QStringLiteral("book");

} // namespace

QString bookshelfSortKey(bool isGroup, const QString &id)
{
    // The prefix keeps a group and a book with the same id apart once both sit in one list: id 7
    // gives "group:7" and "book:7".
    return (isGroup ? kBookshelfSortGroupKind : kBookshelfSortBookKind) + QLatin1Char(':') + id;
}

QString bookshelfSortKey(const ShelfItem &item)
{
    if (const auto *group = std::get_if<GroupEntityPtr>(&item)) return bookshelfSortKey(true, (*group)->id.value());
    return bookshelfSortKey(false, std::get<BookEntityPtr>(item)->id.value());
}

QStringList mergeBookshelfSortOrder(const QList<BookshelfSortEntry> &stored, const QStringList &orderedKeys)
{
    // The stored order: by sort, ties by position in `stored`.
    std::vector<int> positions(stored.size());
    // Indexes are sorted instead of entries, so `stored` stays untouched and the later lookups
    // need no copies.
    std::iota(positions.begin(), positions.end(), 0);
    std::stable_sort(positions.begin(), positions.end(),
                     [&stored](int a, int b) { return stored[a].sort < stored[b].sort; });
    QSet<QString> storedKeys;
    storedKeys.reserve(stored.size());
    for (const BookshelfSortEntry &entry : stored) storedKeys.insert(entry.key);

    // The seen keys that are stored, each once, in the author's order.
    QStringList moved;
    QSet<QString> seen;
    for (const QString &key : orderedKeys) {
        if (!storedKeys.contains(key) || seen.contains(key)) continue;
        seen.insert(key);
        moved.append(key);
    }
    // Walks the stored slots and swaps in the next moved key wherever a seen item stood. With
    // stored a, h, b, c and the seen order c, a, b, the hidden h stays second: c, h, a, b. `next`
    // can't run past `moved` as long as `stored` holds each key once, since both then count the
    // same keys.
    QStringList merged;
    merged.reserve(stored.size());
    int next = 0;
    for (int position : positions) {
        const QString &key = stored[position].key;
        merged.append(seen.contains(key) ? moved[next++] : key);
    }
    return merged;
}

// ---- storing ----------------------------------------------------------------------------

BookshelfSortPersistence::BookshelfSortPersistence(WriterTransaction transaction)
    : m_transaction(std::make_shared<const WriterTransaction>(std::move(transaction)))
{
}

QCoro::Task<int> BookshelfSortPersistence::saveOrder(QString groupId, QStringList orderedKeys) const
{
    // Copied first: the persistence object may be a temporary gone after the first await.
    const std::shared_ptr<const WriterTransaction> transaction = m_transaction;
    // The reads below and the update further down use this same transaction, so the merge works on
    // the order that is then renumbered.
    const TBBase db(*transaction);
    // Without a visibility filter: hidden content keeps its number in the sequence.
    const bool topLevel = groupId.isEmpty();
    // The NOT EXISTS branch gathers books whose group row is missing or expunged; such a book
    // would otherwise belong to no sequence and never be renumbered. The selection has to match
    // what the page shows at the top level, apart from hidden content.
    const QString bookSql = topLevel
        ? QStringLiteral("SELECT id, COALESCE(sort,0) FROM book WHERE deletedAt=0 AND expunged=0 AND (groupId='' OR "
                         "NOT EXISTS (SELECT 1 FROM book_group g WHERE g.id=book.groupId AND g.expunged=0)) ORDER BY sort")
        : QStringLiteral("SELECT id, COALESCE(sort,0) FROM book WHERE deletedAt=0 AND expunged=0 AND groupId=? ORDER BY sort");
    const core::SqlArgs bookArgs = topLevel ? core::SqlArgs{} : core::sqlArgs(groupId);
    QCoro::Task<core::SqlRows> readBooks = db.rawQuery(bookSql, bookArgs);
    const core::SqlRows books = co_await std::move(readBooks);
    core::SqlRows groups;
    if (topLevel) {
        QCoro::Task<core::SqlRows> readGroups =
            db.rawQuery(QStringLiteral("SELECT id, COALESCE(sort,0) FROM book_group WHERE expunged=0 ORDER BY sort"));
        groups = co_await std::move(readGroups);
    }

    QList<BookshelfSortEntry> stored;
    stored.reserve(qsizetype(books.size() + groups.size()));
    QHash<QString, qint64> sortByKey;
    // Fills the list for the merge and the map of old numbers together, so each key in the merged
    // order has its old number at hand.
    const auto collect = [&stored, &sortByKey](const core::SqlRows &rows, bool isGroup) {
        for (const core::SqlRow &row : rows) {
            BookshelfSortEntry entry{bookshelfSortKey(isGroup, row.value(0).toString()), row.value(1).toInt64()};
            sortByKey.insert(entry.key, entry.sort);
            stored.append(std::move(entry));
        }
    };
    // Books go in before groups, and the merge breaks ties by position, so a book precedes a group
    // with the same sort number.
    collect(books, false);
    collect(groups, true);
    const bool anyStored = std::any_of(orderedKeys.cbegin(), orderedKeys.cend(),
                                       [&sortByKey](const QString &key) { return sortByKey.contains(key); });
    // Without this exit the merge would return the stored order unchanged, and the loop below
    // would still close gaps in its numbers, writing rows for a drop that matched nothing.
    if (!anyStored) co_return 0;

    const QStringList merged = mergeBookshelfSortOrder(stored, orderedKeys);
    struct Renumbering {
        bool isGroup;
        QString id;
        qint64 number;
        qint64 now;
    };
    std::vector<Renumbering> changes;
    for (int j = 0; j < merged.size(); ++j) {
        const QString &key = merged[j];
        // Numbers start at 1, while a NULL sort was read as 0, so a row without a number always
        // counts as changed. Old numbers 1, 2, 5 in unchanged order lead to one write, 5 becoming
        // 3.
        const qint64 number = j + 1;
        if (sortByKey.value(key) == number) continue;
        const bool isGroup = key.startsWith(kBookshelfSortGroupKind + QLatin1Char(':'));
        // Cuts at the first colon, so an id that itself contains colons survives: "book:a:b" gives
        // "a:b".
        changes.push_back({isGroup, key.mid(key.indexOf(QLatin1Char(':')) + 1), number, core::Clock::instance().nowMs()});
    }
    if (changes.empty()) co_return 0;

    // Every changed row with its own parameterised statement, all in one step on the
    // database thread: a drop on a full desk is one hop, not one per row.
    transaction->session.check();
    // Shared between the lambda and this coroutine, because the count is raised inside the
    // connection callback and read here afterwards.
    auto written = std::make_shared<int>(0);
    auto renumber = [changes = std::move(changes), written](core::SqliteConnection &connection) {
        // The number is bound twice, as the new value and in the last condition. That condition
        // keeps a row already carrying the number from being marked dirty and counted.
        core::SqliteStatement groupUpdate = connection.prepare(QStringLiteral(
            "UPDATE book_group SET sort=?, dirty=1, updatedAt=? WHERE id=? AND expunged=0 AND COALESCE(sort,0)<>?"));
        core::SqliteStatement bookUpdate = connection.prepare(QStringLiteral(
            "UPDATE book SET sort=?, dirty=1, updatedAt=? WHERE id=? AND expunged=0 AND deletedAt=0 AND COALESCE(sort,0)<>?"));
        for (const Renumbering &change : changes) {
            core::SqliteStatement &update = change.isGroup ? groupUpdate : bookUpdate;
            *written += int(update.update(core::sqlArgs(change.number, change.now, change.id, change.number)));
        }
    };
    QCoro::Task<void> writing = transaction->transaction->withConnection(renumber);
    co_await std::move(writing);
    // Checked again after the hop, since the session may have changed while this coroutine was
    // suspended.
    transaction->session.check();
    co_return *written;
}

// ---- the logic --------------------------------------------------------------------------

std::shared_ptr<BookshelfSortLogic> BookshelfSortLogic::create(Loader loader, ErrorReporter errorReporter, Saver saver)
{
    return std::shared_ptr<BookshelfSortLogic>(
        new BookshelfSortLogic(std::move(loader), std::move(errorReporter), std::move(saver)));
}

BookshelfSortLogic::BookshelfSortLogic(Loader loader, ErrorReporter errorReporter, Saver saver)
    : m_loader(std::move(loader)), m_errorReporter(std::move(errorReporter)), m_saver(std::move(saver))
{
    // Lets a caller await lastSave() before the first drop; an uncompleted one would leave that
    // caller waiting.
    m_lastSave.complete();
}

void BookshelfSortLogic::notify()
{
    if (!m_disposed && onChanged) onChanged();
}

QCoro::Task<> BookshelfSortLogic::refresh()
{
    // Holds the object for the whole coroutine, since its owner may let go of it while the loader
    // is awaited.
    auto self = shared_from_this();
    if (m_disposed) co_return;
    if (m_dragging || m_saving) {
        // Only noted here; refreshIfReady() starts the reload once neither a drag nor a save is in
        // the way.
        m_refreshPending = true;
        co_return;
    }
    m_refreshPending = false;
    m_loading = true;
    // Each load remembers its own number. If load 4 is still waiting when load 5 starts, load 4
    // finds 4 != 5 on return and drops its list or its error.
    const quint64 generation = ++m_loadGeneration;
    try {
        QCoro::Task<QList<ShelfItem>> loading = m_loader();
        QList<ShelfItem> loaded = co_await std::move(loading);
        if (!m_disposed && generation == m_loadGeneration) {
            m_items = std::move(loaded);
            notify();
        }
    } catch (const WriterDatabaseSessionChangedException &) {
        // Another account's list: nothing to show or tell.
    } catch (const std::exception &e) {
        if (!m_disposed && generation == m_loadGeneration && m_errorReporter)
            m_errorReporter(QString::fromUtf8(kLoadFailed), QString::fromUtf8(e.what()));
    }
    // An overtaken load must leave the flag alone, as it may by now belong to a newer load.
    if (generation == m_loadGeneration) m_loading = false;
}

void BookshelfSortLogic::invalidateLoad()
{
    ++m_loadGeneration;
    // Must come before the flag is cleared: a load thrown away here is owed again later, otherwise
    // the view would miss what it was fetching.
    if (m_loading) m_refreshPending = true;
    m_loading = false;
}

void BookshelfSortLogic::beginDrag()
{
    // During a save no drag begins, and the running state stays as it is.
    if (m_disposed || m_saving) return;
    m_dragging = true;
    invalidateLoad();
}

void BookshelfSortLogic::endDrag()
{
    m_dragging = false;
    // Weak, so the posted turn neither prolongs the object's life nor touches one already gone.
    const std::weak_ptr<BookshelfSortLogic> weak = weak_from_this();
    core::Scheduler::instance().post([weak] {
        if (auto self = weak.lock()) self->refreshIfReady();
    });
}

void BookshelfSortLogic::refreshIfReady()
{
    // Called after both a drag and a save; whichever ends last finds every condition met and
    // starts the one pending reload. refresh() clears the pending flag itself.
    if (m_disposed || m_dragging || m_saving || !m_refreshPending) return;
    core::spawnDetached(refresh(), QStringLiteral("BookshelfSortLogic.refresh"));
}

void BookshelfSortLogic::reorder(const std::function<QList<ShelfItem>(QList<ShelfItem>)> &reorderFn)
{
    if (m_disposed || m_saving) return;
    invalidateLoad();
    m_items = reorderFn(m_items);
    // Set before persist() is spawned, because persist() clears it; setting it afterwards could
    // leave it stuck if the save finished without suspending.
    m_saving = true;
    // A new completer for each save, so lastSave() refers to the latest drop and not to an
    // earlier, completed one.
    core::Completer<void> done;
    m_lastSave = done;
    core::spawnDetached(persist(m_items, done), QStringLiteral("BookshelfSortLogic.persist"));
    notify();
}

QCoro::Task<> BookshelfSortLogic::persist(QList<ShelfItem> list, core::Completer<void> done)
{
    auto self = shared_from_this();
    bool stored = false;
    QString error;
    try {
        QCoro::Task<bool> saving = m_saver(std::move(list));
        stored = co_await std::move(saving);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // Cleared before the view is told and before refreshIfReady(), which would otherwise refuse to
    // start the reload.
    m_saving = false;
    if (!m_disposed) {
        if (!stored) {
            // A false result from the saver and an exception end here alike; the error text is
            // empty for the former. After a success a reload follows only if one was already
            // pending.
            m_refreshPending = true;
            if (m_errorReporter) m_errorReporter(QString::fromUtf8(kSaveFailed), error);
        }
        notify();
        // After a failure this shows what the database holds, never an order not stored.
        refreshIfReady();
    }
    // Completed last, and also after disposal, so whoever awaits lastSave() sees the final flags
    // and isn't left hanging.
    done.complete();
}

void BookshelfSortLogic::dispose()
{
    m_disposed = true;
    // Makes a running load stale. A running save isn't cancelled; it goes to its end and merely
    // stays silent.
    ++m_loadGeneration;
}

// ---- the sort page's data ---------------------------------------------------------------

namespace bookshelf_sort_data {

QCoro::Task<QList<ShelfItem>> loadItems(std::shared_ptr<BookshelfEnvironment> environment, QString groupId)
{
    const QString resolved = environment->resolveIdentity(QStringLiteral("group"), groupId);
    const ContentVisibilityScope visibility = ContentVisibilityPreferences::books();
    // Session and visibility are both fixed before the first await, so the whole read runs under
    // one account and one scope.
    const WriterSession session = WriterSession::capture();
    if (!resolved.isEmpty()) {
        QCoro::Task<QList<BookEntityPtr>> reading = bookshelf_reads::readGroupBooks(session, resolved, visibility);
        const QList<BookEntityPtr> books = co_await std::move(reading);
        co_return BookshelfLogic::mergeBySort(books, {});
    }
    QCoro::Task<BookshelfShelf> reading = bookshelf_reads::readTopLevel(session, visibility);
    const BookshelfShelf shelf = co_await std::move(reading);
    co_return BookshelfLogic::mergeBySort(shelf.books, shelf.groups);
}

QCoro::Task<bool> saveItems(std::shared_ptr<BookshelfEnvironment> environment, QString groupId, QList<ShelfItem> items)
{
    const QString resolved = environment->resolveIdentity(QStringLiteral("group"), groupId);
    QStringList keys;
    keys.reserve(items.size());
    for (const ShelfItem &item : items) {
        const bool isGroup = std::holds_alternative<GroupEntityPtr>(item);
        const QString id = std::visit([](const auto &record) { return record->id.value(); }, item);
        // Keys are built before the transaction starts, from repaired ids, so its body carries
        // plain strings and no entity pointers.
        keys << bookshelfSortKey(isGroup, environment->resolveIdentity(isGroup ? kBookshelfSortGroupKind
                                                                                : kBookshelfSortBookKind, id));
    }
    // This lambda is itself a coroutine, and its captures live in the closure object, not in the
    // coroutine's frame; the closure therefore has to outlast the transaction. The row count from
    // saveOrder() is dropped, so a drop that changed no number isn't told apart.
    auto body = [resolved, keys](WriterTransaction transaction) -> QCoro::Task<void> {
        QCoro::Task<int> saving = BookshelfSortPersistence(std::move(transaction)).saveOrder(resolved, keys);
        co_await std::move(saving);
    };
    const TBTransactionOptions options{.session = WriterSession::capture()};
    QCoro::Task<bool> running = TBBase::runTransaction(body, options);
    co_return co_await std::move(running);
}

} // namespace bookshelf_sort_data
