#pragma once

// Saved versions of a chapter (book_chapter_history), newest first by createdAt and
// then id: the order that decides which versions survive trimming.

#include "data/local/tb_base.h"
#include "entity/history/history_entity.h"

#include <QList>

#include <optional>

class TBChapterHistory : public TBBase {
public:
    using TBBase::TBBase;

    // Stamps createdAt and updatedAt now; gives the new row id.
    QCoro::Task<qint64> createHistory(HistoryEntity entity) const;
    // Sets createdAt and updatedAt of one version (a version that must sort as the
    // newest although the clock stands behind the newest stored one); gives the rows
    // changed.
    QCoro::Task<qint64> setHistoryTime(qint64 id, qint64 time) const;
    // Deletes every version of the chapter except the `reservedCount` newest; gives the
    // rows deleted. The count is bound, never written into the statement; a negative
    // count is refused (it would otherwise delete every version).
    QCoro::Task<qint64> clearExcessHistory(QString chapterId, qint64 reservedCount) const;
    // `reservedCount` must be above 0 (ArgumentError "reservedCount" otherwise).
    QCoro::Task<void> clearAllExcessHistory(qint64 reservedCount) const;
    QCoro::Task<std::optional<HistoryEntity>> findLatestHistoryByChapterId(QString chapterId) const;
    // Whether the chapter's newest version holds exactly this title, text and word
    // count; none when the chapter has no version. The texts are compared in the
    // database, so a long chapter is not carried back to the UI thread.
    QCoro::Task<std::optional<bool>> isLatestHistoryEqual(QString chapterId, QString title, QString content,
                                                          qint64 wordCount) const;
    // The chapter's newest version without its text (content is empty); none when it has
    // no version.
    QCoro::Task<std::optional<HistoryEntity>> findLatestHistoryHead(QString chapterId) const;
    QCoro::Task<bool> hasHistory(QString chapterId) const;
    QCoro::Task<std::optional<HistoryEntity>> findHistory(QString chapterId, qint64 id) const;
    // Without the texts (content is empty).
    QCoro::Task<QList<HistoryEntity>> findHistoryPage(QString chapterId, qint64 limit = 40, qint64 offset = 0) const;
    // UTF-8 bytes of all titles and texts plus 96 per version.
    QCoro::Task<qint64> usageBytes() const;
};
