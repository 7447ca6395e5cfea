#pragma once

// Ordering the bookshelf by dragging cards. BookshelfSortLogic holds the order shown,
// loads it, applies a drop at once, stores it and reloads, and keeps loads, drags and
// saves from overtaking each other: a load overtaken by a newer load, a drag, a drop or
// the page's end has no effect; a drag or a save defers reloads until it is over; a
// drop while a save runs is refused, so saves apply in drop order.
//
// The order the author sees may leave out hidden content. mergeBookshelfSortOrder puts
// the seen order into the stored one (hidden items keep their places), and
// BookshelfSortPersistence numbers the stored rows 1…n in one transaction, writing only
// the rows whose number changes.

#include "pages/bookshelf/logics/bookshelf_logic.h"

#include "core/async.h"

#include <QStringList>

#include <functional>
#include <memory>

struct WriterTransaction;

// A stored item handed to the merge.
struct BookshelfSortEntry {
    QString key;
    qint64 sort = 0;
};

// "group:<id>" or "book:<id>".
QString bookshelfSortKey(const ShelfItem &item);
QString bookshelfSortKey(bool isGroup, const QString &id);

// `stored` in stored order; `orderedKeys` as the author sees them. The result holds
// exactly the stored keys: stored order by sort (ties by position), with the slots of
// the seen items filled by the seen items in the author's order. Seen keys that are not
// stored are ignored.
QStringList mergeBookshelfSortOrder(const QList<BookshelfSortEntry> &stored, const QStringList &orderedKeys);

class BookshelfSortPersistence {
public:
    explicit BookshelfSortPersistence(WriterTransaction transaction);

    // Renumbers the live books of `groupId` (empty: the top level's books, those whose
    // group is gone, and every group), hidden ones included, in the merged order.
    // Nothing is written when none of `orderedKeys` is stored. Gives the rows written.
    QCoro::Task<int> saveOrder(QString groupId, QStringList orderedKeys) const;

private:
    std::shared_ptr<const WriterTransaction> m_transaction;
};

class BookshelfSortLogic : public std::enable_shared_from_this<BookshelfSortLogic> {
public:
    static constexpr const char *kLoadFailed = "书籍排序列表加载失败";
    static constexpr const char *kSaveFailed = "排序更新失败";

    // The items to show, already in display order.
    using Loader = std::function<QCoro::Task<QList<ShelfItem>>()>;
    // Stores a displayed order; true when it was stored.
    using Saver = std::function<QCoro::Task<bool>(QList<ShelfItem>)>;
    // A message for the author and the error behind it (empty when there is none).
    using ErrorReporter = std::function<void(const QString &message, const QString &error)>;

    static std::shared_ptr<BookshelfSortLogic> create(Loader loader, ErrorReporter errorReporter, Saver saver);

    // The view's one change notification.
    std::function<void()> onChanged;

    const QList<ShelfItem> &items() const { return m_items; }
    bool isDragging() const { return m_dragging; }
    bool isSaving() const { return m_saving; }
    bool isLoading() const { return m_loading; }
    bool refreshPending() const { return m_refreshPending; }
    bool isDisposed() const { return m_disposed; }
    quint64 loadGeneration() const { return m_loadGeneration; }
    // Completes when the latest save has ended (at once when none ran).
    QCoro::Task<> lastSave() const { return m_lastSave.future(); }

    QCoro::Task<> refresh();
    void beginDrag();
    // The deferred reload runs on a later turn, after a drop delivered with the end.
    void endDrag();
    // A drop: `reorderFn` maps the current items to their new order.
    void reorder(const std::function<QList<ShelfItem>(QList<ShelfItem>)> &reorderFn);
    void dispose();

private:
    BookshelfSortLogic(Loader loader, ErrorReporter errorReporter, Saver saver);
    QCoro::Task<> persist(QList<ShelfItem> list, core::Completer<void> done);
    void refreshIfReady();
    void invalidateLoad();
    void notify();

    Loader m_loader;
    ErrorReporter m_errorReporter;
    Saver m_saver;
    QList<ShelfItem> m_items;
    bool m_dragging = false;
    bool m_saving = false;
    bool m_loading = false;
    bool m_refreshPending = false;
    bool m_disposed = false;
    quint64 m_loadGeneration = 0;
    core::Completer<void> m_lastSave;
};

// The sort page's data: what it shows and how it stores a drop.
namespace bookshelf_sort_data {

// For the empty group id the top level (books, books of groups that are gone, and the
// groups with their books for the thumbnails), else the group's books; by sort.
QCoro::Task<QList<ShelfItem>> loadItems(std::shared_ptr<BookshelfEnvironment> environment, QString groupId);
// One transaction; ids passed through the sync engine's identity repairs first.
QCoro::Task<bool> saveItems(std::shared_ptr<BookshelfEnvironment> environment, QString groupId,
                            QList<ShelfItem> items);

} // namespace bookshelf_sort_data
