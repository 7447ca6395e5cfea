#pragma once

// Memo notes (memo_note). The list's sort column is chosen from a fixed set; nothing a
// caller passes is written into the statement.

#include "data/local/content_visibility_query.h"
#include "data/local/query_condition_builder.h"
#include "data/local/tb_base.h"
#include "entity/memo/memo_note_entity.h"

#include <QHash>
#include <QList>

#include <optional>

enum class MemoNoteSortField { updatedAt, createdAt, title };

struct MemoNoteFilter {
    std::optional<QString> groupId; // empty text: the notes without a group
    std::optional<bool> isDeleted;
    std::optional<bool> isDirty;
    std::optional<bool> isExpunged;
    std::optional<ContentVisibilityScope> visibility;
};

struct MemoNoteCounts {
    qint64 all = 0;
    QHash<QString, qint64> byGroup; // group id ("" for the ungrouped) → count; empty groups absent
};

class TBMemoNote : public TBBase {
public:
    using TBBase::TBBase;

    static constexpr int kSearchPageSize = 60;

    QCoro::Task<qint64> createMemoNote(MemoNoteEntity &entity, bool isMergeData = false, bool isSyncData = false) const;
    QCoro::Task<qint64> updateMemoNote(MemoNoteEntity &entity, bool isSyncData = false) const;
    // What the editor changes: the title, the body and its plain text, with the edit time
    // and the dirty mark; every other column stays as stored (a pin, group or trash that a
    // sync wrote meanwhile is kept).
    QCoro::Task<qint64> updateMemoNoteContent(QString id, QString title, QString contentDelta, QString plainText,
                                              qint64 updatedAt) const;
    // As updateMemoNoteContent, but only over the title and body the editor opened
    // (`expectedTitle`, `expectedContentDelta`, exact text) of a note that is not erased:
    // a version another device brought in meanwhile is never written over. The rows
    // written: 0 when the note changed, was erased or is gone.
    QCoro::Task<qint64> replaceMemoNoteContent(QString id, QString expectedTitle, QString expectedContentDelta,
                                               QString title, QString contentDelta, QString plainText,
                                               qint64 updatedAt) const;
    QCoro::Task<std::optional<MemoNoteEntity>> findMemoNote(QString id,
                                                            std::optional<ContentVisibilityScope> visibility = {}) const;
    QCoro::Task<QList<MemoNoteEntity>> findMemoNoteList(MemoNoteFilter filter = {},
                                                        MemoNoteSortField sortField = MemoNoteSortField::updatedAt,
                                                        bool descending = true) const;
    // Counts live notes only (isDeleted may only be false).
    QCoro::Task<qint64> getTotalRow(MemoNoteFilter filter = {}) const;
    // The live notes under `filter` (its group ignored) counted per group in one query.
    QCoro::Task<MemoNoteCounts> countByGroup(MemoNoteFilter filter = {}) const;
    // One window of at most kSearchPageSize live notes whose title or plainText holds the
    // query, newest first by (-COALESCE(updatedAt, 0), id), after the cursor when one is
    // given.
    QCoro::Task<core::SqlRows> findSearchCandidates(std::optional<QString> cursorId,
                                                    std::optional<qint64> cursorUpdatedAt, QString query,
                                                    std::optional<ContentVisibilityScope> visibility = {}) const;
    // Its statement; arguments: the query twice, then (with a cursor) -updatedAt twice and
    // the id, then the limit.
    static QString searchCandidatesSql(bool afterCursor, const std::optional<ContentVisibilityScope> &visibility);
    QCoro::Task<qint64> clearGroupBinding(QString groupId) const;
    QCoro::Task<void> setBatchMemoNotePinned(QStringList ids, bool pinned) const;
    QCoro::Task<qint64> restoreMemoNote(QString id) const;
    QCoro::Task<qint64> hardDeleteMemoNote(QString id, bool isFromDB) const;
    QCoro::Task<qint64> deleteMemoNoteFromDB(QString id) const;
    QCoro::Task<void> deleteBatchMemoNoteFromDB(QStringList ids) const;

    // The column a sort choice orders by.
    static QString sortColumn(MemoNoteSortField field);

private:
    static QueryConditionBuilder conditions(const MemoNoteFilter &filter);
};
