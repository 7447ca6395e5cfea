#pragma once

// The books of the bookshelf (table book). Book lists and single reads carry five
// counts computed in the same query: live volumes, chapters and outlines, and the word
// counts of the chapters and of the outlines.

#include "data/local/content_visibility_query.h"
#include "data/local/migration/writer_schema_sql.h"
#include "data/local/tb_base.h"
#include "entity/book/book_entity.h"

#include <QHash>
#include <QList>

#include <optional>

struct BookFindOptions {
    bool containsContent = false; // for the catalogue's chapters
    std::optional<bool> isDeleted = {};
    std::optional<bool> isExpunged = {};
    std::optional<ContentVisibilityScope> visibility = {};
};

struct BookListFilter {
    // The empty text: top-level books (with includeOrphanedGroups also the books whose
    // group row is missing or erased).
    std::optional<QString> groupId = {};
    bool includeOrphanedGroups = false;
    std::optional<bool> isDeleted = {};
    std::optional<bool> isDirty = {};
    std::optional<bool> isExpunged = {};
    std::optional<ContentVisibilityScope> visibility = {};
};

// What the sync engine needs to know of a parent book before it pushes its children.
struct SyncParentState {
    bool isDirty = false;
    bool isSynced = false;
    bool operator==(const SyncParentState &) const = default;
};

class TBBook : public TBBase {
public:
    using TBBase::TBBase;

    static constexpr int kSyncParentSlice = 500;

    static QString createIndexSQL() { return QString::fromUtf8(writer_schema::kBookIndexSQL); }

    // Records passed to create… and update… are stamped in place (dirty, times) and
    // must outlive the task.
    QCoro::Task<qint64> createBook(BookEntity &book, bool isSyncData = false) const;
    // The insert createBook runs and its values, in column order (bulk writers that
    // prepare the statement once).
    static QString _insertStatement();
    static core::SqlArgs _values(const BookEntity &book);
    // 0 when the stored book equals the record, counts included (nothing written).
    QCoro::Task<qint64> updateBook(BookEntity &book, bool isSyncData = false) const;
    QCoro::Task<bool> checkIgnoreUpdate(BookEntity book) const;

    QCoro::Task<std::optional<BookEntity>> findBook(QString id, bool withCatalogue,
                                                    BookFindOptions options = {}) const;
    QCoro::Task<QList<BookEntityPtr>> findBookList(BookListFilter filter = {}) const;
    QCoro::Task<qint64> getTotalRow() const;
    // Every state counts; 0 when the group has no book.
    QCoro::Task<qint64> getBookMaxSort(QString groupId) const;

    QCoro::Task<qint64> updateBookRecentChapterId(QString bookId, QString chapterId) const;
    QCoro::Task<qint64> updateBookQuickInputList(QString bookId, QStringList phrases) const;
    QCoro::Task<QStringList> findBookQuickInputList(QString bookId) const;
    QCoro::Task<qint64> updateMindMapMarkerJson(QString bookId, QString json) const;

    // Trashing leaves the group; restoring puts the book on the top level.
    QCoro::Task<qint64> softDeleteBook(QString id) const;
    QCoro::Task<qint64> restoreBook(QString id) const;
    QCoro::Task<qint64> hardDeleteBook(QString id, bool isFromDB) const;
    QCoro::Task<qint64> deleteBookFromDB(QString id) const;
    QCoro::Task<void> deleteBatchBookFromDB(QStringList ids) const;

    // Books bound to a group that is missing or erased move to the top level.
    QCoro::Task<qint64> repairOrphanedGroupBindings() const;
    // The present (not erased) books among `ids`, asked kSyncParentSlice at a time.
    QCoro::Task<QHash<QString, SyncParentState>> findActiveSyncParents(QStringList ids) const;
    QCoro::Task<void> applySyncBook(BookEntity pulled) const;
    // Clears dirty only when the row did not change while it was uploaded.
    QCoro::Task<void> acknowledgeSync(BookEntity pushed, qint64 usn) const;
};
