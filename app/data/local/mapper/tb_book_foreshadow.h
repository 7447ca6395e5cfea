#pragma once

// Foreshadows (book_foreshadow).
//
// A stored foreshadow has a payoff anchor and completedAt only in status 2 and a plant
// chapter only in status 1 or 2: every write normalises the record first.

#include "data/local/tb_base.h"
#include "entity/foreshadow/book_foreshadow_entity.h"

#include <QList>
#include <QSet>

#include <optional>

class TBBookForeshadow : public TBBase {
public:
    using TBBase::TBBase;

    QCoro::Task<qint64> createForeshadow(BookForeshadowEntity &entity, bool isSyncData = false) const;
    QCoro::Task<qint64> updateForeshadow(BookForeshadowEntity &entity, bool isSyncData = false) const;
    QCoro::Task<std::optional<BookForeshadowEntity>> findForeshadow(QString id) const;
    QCoro::Task<QList<BookForeshadowEntity>> findForeshadowList(std::optional<QString> bookId = {},
                                                                std::optional<qint64> status = {},
                                                                std::optional<bool> isDeleted = {},
                                                                std::optional<bool> isDirty = {},
                                                                std::optional<bool> isExpunged = {}) const;
    QCoro::Task<qint64> softDeleteForeshadow(QString id) const;
    QCoro::Task<qint64> restoreForeshadow(QString id) const;
    QCoro::Task<qint64> hardDeleteForeshadow(QString id, bool isFromDB) const;
    QCoro::Task<qint64> deleteForeshadowFromDB(QString id) const;
    QCoro::Task<qint64> deleteByBookId(QString bookId) const;
    // One statement: anchors in the chapter are dropped (a row planted there goes back
    // to status 0).
    QCoro::Task<qint64> clearChapterBindings(QString chapterId, bool isSyncData = false) const;
    QCoro::Task<qint64> getTotalRow() const;

    static void _normalizeStatusDependentFields(BookForeshadowEntity &e);
    static core::SqlArgs _values(const BookForeshadowEntity &e);
    // The insert createForeshadow runs, after _normalizeStatusDependentFields (bulk
    // writers that prepare it once).
    static QString _insertStatement();
};
