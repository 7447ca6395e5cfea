/*
 * Declares the mapper through which coroutine callers create, change, list and erase memo groups;
 * the two entity writes take it by non-const reference and may alter it.
 */
#pragma once

// Memo groups (memo_group). Groups have no trash.

#include "data/local/tb_base.h"
#include "entity/memo/memo_group_entity.h"

#include <QList>

#include <optional>

class TBMemoGroup : public TBBase {
public:
    using TBBase::TBBase;

    QCoro::Task<qint64> createMemoGroup(MemoGroupEntity &entity, bool isSyncData = false) const;
    // The entity needs its id beforehand, and createdAt is not written.
    QCoro::Task<qint64> updateMemoGroup(MemoGroupEntity &entity, bool isSyncData = false) const;
    QCoro::Task<std::optional<MemoGroupEntity>> findMemoGroup(QString id) const;
    QCoro::Task<QList<MemoGroupEntity>> findMemoGroupList(std::optional<bool> isDirty = {},
                                                          std::optional<bool> isExpunged = {}) const;
    QCoro::Task<qint64> hardDeleteMemoGroup(QString id, bool isFromDB) const;
    QCoro::Task<qint64> deleteMemoGroupFromDB(QString id) const;
    // Yields the dirty-row count, not the size of the table.
    QCoro::Task<qint64> getTotalRow() const;
};
