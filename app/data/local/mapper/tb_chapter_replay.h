#pragma once

// The replay store: segments (book_chapter_replay), the packed pieces of their starting
// texts (book_chapter_replay_piece, each stored once) and each segment's list of them
// (book_chapter_replay_baseline; both removed with their last segment by triggers), their
// keystroke steps (book_chapter_replay_step) and the running byte total
// (book_chapter_replay_usage, kept by triggers). Runs every statement on one executor, a database handle or an
// open transaction; errors pass on unlogged so that a caller's transaction rolls back.
//
// Sizes: a step is its payload's UTF-8 length + 48; a segment is its row's baseline
// length (the whole stream in older rows, else the trailer) + 128 + 48 per listed piece
// + its steps' sizes; a stored piece is its length + 48, counted once.

#include "core/sqlite/sqlite_database.h"
#include "data/local/tb_base.h"
#include "entity/replay/replay_entities.h"

#include <QList>

#include <memory>
#include <optional>

class TBChapterReplay {
public:
    explicit TBChapterReplay(std::shared_ptr<core::SqliteExecutor> executor) : m_executor(std::move(executor)) {}
    explicit TBChapterReplay(const WriterTransaction &txn) : m_executor(txn.transaction) {}

    static constexpr qint64 kStepOverhead = 48;
    static constexpr qint64 kSegmentOverhead = 128;
    static constexpr qint64 kPieceLinkOverhead = 48;

    // Whether book_chapter_replay exists in that database.
    static QCoro::Task<bool> exists(std::shared_ptr<core::SqliteExecutor> executor);

    // Writes for chapters that are missing, trashed or erased are skipped.
    QCoro::Task<void> append(QList<ReplayWrite> writes) const;
    // Removes whole segments, oldest first, until the total is within the budget.
    QCoro::Task<void> trim(qint64 budgetBytes) const;
    QCoro::Task<qint64> usage(std::optional<QString> chapterId = std::nullopt) const;
    // FormatError "回放记录不完整" / "回放记录不连续" / "不支持的回放数据版本".
    QCoro::Task<std::optional<ReplayDocument>> read(QString chapterId, QString segmentId) const;
    // Newest first; the next page is asked with beforeOrder = the last sortId received.
    QCoro::Task<QList<ReplaySegment>> list(QString chapterId, std::optional<qint64> beforeOrder = std::nullopt,
                                           qint64 limit = 40) const;
    // Without arguments every segment and step goes.
    QCoro::Task<void> clear(std::optional<QString> chapterId = std::nullopt,
                            std::optional<qint64> beforeTime = std::nullopt) const;

private:
    std::shared_ptr<core::SqliteExecutor> m_executor;
};
