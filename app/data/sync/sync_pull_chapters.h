#pragma once

// The chapter pull. It pages through the chapters changed in the cloud and applies each
// page in one pull transaction (the editors' pending text saved first, local work under
// rows the cloud deleted kept under new ids):
//
// - a chapter the cloud deleted is deleted here;
// - a chapter nobody changed here takes the cloud's version;
// - a chapter changed here whose text equals the cloud's only learns the cloud's number;
// - a chapter changed here and in the cloud keeps the local text, marked in conflict,
//   and the cloud's text waits beside it in book_chapter_conflict for the author's
//   decision. Nothing of either text is lost, and the chapter is not uploaded until the
//   conflict is resolved.
//
// Every regular chapter that comes down marks its book's character mentions for a new
// count.

#include "data/local/tb_base.h"
#include "data/local/writer_session.h"
#include "entity/book/chapter_entity.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class SyncUtil;

class SyncPullChapters {
public:
    static constexpr int kPageSize = 100;
    // Asked with every page; what it means is the service's business.
    static constexpr qint64 kMinSize = 2097152;
    static constexpr const char *kTransactionFailed = "事务操作失败";

    // The pull table's entry: SyncUtil::_pullChapter.
    static QCoro::Task<bool> pullChapter(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                         WriterSession session);

    // One pulled chapter inside the page's transaction (the rules above).
    static QCoro::Task<void> applyPulledChapter(WriterTransaction transaction, ChapterEntity cloud);
};
