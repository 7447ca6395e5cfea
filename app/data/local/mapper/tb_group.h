#pragma once

// The bookshelf groups (table book_group). Groups have no trash: a group is live,
// erased and waiting for upload, or gone. Whenever a group is erased or removed, its
// books that are not erased move to the top level of the bookshelf first.

#include "data/local/content_visibility_query.h"
#include "data/local/migration/writer_schema_sql.h"
#include "data/local/tb_base.h"
#include "entity/book/group_entity.h"

#include <QList>

#include <optional>

struct GroupListFilter {
    std::optional<bool> isDirty = {};
    std::optional<bool> isExpunged = {};
    std::optional<ContentVisibilityScope> visibility = {};
};

class TBGroup : public TBBase {
public:
    using TBBase::TBBase;

    static QString createIndexSQL() { return QString::fromUtf8(writer_schema::kGroupIndexSQL); }

    // Records passed to create… and update… are stamped in place (dirty, times) and
    // must outlive the task.
    QCoro::Task<qint64> createGroup(GroupEntity &group, bool isSyncData = false) const;
    // 0 when the stored group equals the record (nothing written).
    QCoro::Task<qint64> updateGroup(GroupEntity &group, bool isSyncData = false) const;
    QCoro::Task<bool> checkIgnoreUpdate(GroupEntity group) const;

    QCoro::Task<std::optional<GroupEntity>> findGroup(QString id,
                                                      std::optional<ContentVisibilityScope> visibility = {}) const;
    QCoro::Task<QList<GroupEntityPtr>> findGroupList(GroupListFilter filter = {}) const;
    QCoro::Task<qint64> getTotalRow() const;
    // The highest sort of the top level: every group and every book outside groups, in
    // every state; 0 when there is none.
    QCoro::Task<qint64> getZeroGroupBookAndGroupSort() const;

    // Rows deleted or changed in book_group.
    QCoro::Task<qint64> hardDeleteGroup(QString id, bool isFromDB) const;
    QCoro::Task<qint64> deleteGroupFromDB(QString id) const;
    QCoro::Task<void> deleteBatchGroupFromDB(QStringList ids) const;

    QCoro::Task<void> applySyncGroup(GroupEntity pulled) const;
    // Clears dirty only when the row did not change while it was uploaded.
    QCoro::Task<void> acknowledgeSync(GroupEntity pushed, qint64 usn) const;

private:
    QCoro::Task<qint64> moveBooksToTopLevel(QString groupId) const;
};
