#pragma once

// Book mind maps (book_mind_map): the rows, their documents written only over the text an
// editor read (compare-and-swap), and the rewrites of the documents other records point
// into (bindings to chapters and outlines, node markers).

#include "data/local/tb_base.h"
#include "entity/mind_map/book_mind_map_entity.h"

#include <QList>
#include <QSet>

#include <optional>

class TBBookMindMap : public TBBase {
public:
    using TBBase::TBBase;

    QCoro::Task<qint64> createMindMap(BookMindMapEntity &entity, bool isMergeData = false,
                                      bool isSyncData = false) const;
    QCoro::Task<qint64> updateMindMap(BookMindMapEntity &entity, bool isSyncData = false) const;
    QCoro::Task<qint64> updateMindMapTitle(QString id, QString title) const;
    // Only the document of a live row (not trashed, not removed): it becomes dirty and
    // updatedAt now; every other column, a sync acknowledgement's usn included, stays.
    // The number of rows written (0 when the row is gone or trashed).
    QCoro::Task<qint64> updateMindMapDocument(QString id, QString documentJson) const;
    // The same, only while the stored document is still `expected` (the text an editor
    // read or last wrote): a compare-and-swap, so that an editor never writes its older
    // tree over a version stored meanwhile. 0 when the row is gone, trashed or changed.
    QCoro::Task<qint64> replaceMindMapDocument(QString id, QString expected, QString documentJson) const;
    // The row without its document (documentJson left empty): what an editor that has
    // just written the document needs, without carrying megabytes back.
    QCoro::Task<std::optional<BookMindMapEntity>> findMindMapWithoutDocument(QString id) const;
    QCoro::Task<std::optional<BookMindMapEntity>> findMindMap(QString id) const;
    QCoro::Task<QList<BookMindMapEntity>> findMindMapList(std::optional<QString> bookId = {},
                                                          std::optional<bool> isDeleted = {},
                                                          std::optional<bool> isDirty = {},
                                                          std::optional<bool> isExpunged = {}) const;
    QCoro::Task<qint64> nextSort(QString bookId) const;
    QCoro::Task<qint64> softDeleteMindMap(QString id) const;
    // Restoring and erasing act on a map still in the trash only (trashed, not erased):
    // a map a sync restored or erased meanwhile is left as it is (0 rows).
    QCoro::Task<qint64> restoreMindMap(QString id) const;
    // A map the service never had (`isFromDB`, and still without a usn) is deleted
    // outright, any other is marked erased until the erasure is uploaded.
    QCoro::Task<qint64> hardDeleteMindMap(QString id, bool isFromDB) const;
    QCoro::Task<qint64> deleteMindMapFromDB(QString id) const;
    QCoro::Task<qint64> deleteByBookId(QString bookId) const;

    // The two document rewrites read and write in one transaction (the mapper's own, or
    // one they open), so a mind-map save can never fall between the read and the write
    // and be overwritten by the older document.
    QCoro::Task<void> clearTargetBindings(QString targetId, bool isSyncData = false) const;
    // The same for several targets with one pass over the mind maps (the trash's batches).
    QCoro::Task<void> clearTargetBindings(QSet<QString> targetIds, bool isSyncData = false) const;
    QCoro::Task<qint64> countMarkerReferences(QString bookId, QSet<QString> markerIds) const;
    QCoro::Task<qint64> clearMarkersByBookId(QString bookId, QSet<QString> markerIds) const;
    QCoro::Task<qint64> getTotalRow() const;

    static core::SqlArgs _values(const BookMindMapEntity &e);
    // The insert createMindMap runs (bulk writers that prepare it once).
    static QString _insertStatement();

private:
    QCoro::Task<void> clearTargetBindingsIn(QSet<QString> targetIds, bool isSyncData) const;
    QCoro::Task<qint64> clearMarkersIn(QString bookId, QSet<QString> markerIds) const;
};
