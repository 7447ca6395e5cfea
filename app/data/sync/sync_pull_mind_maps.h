#pragma once

// The pull of a book's mind maps, and the rule that settles one pulled mind map against
// the local one. A mind map holds its whole document in one row, so neither side may
// simply win: when both changed and the documents differ, the local map keeps its row
// (and goes up over the cloud's version in the push) while the cloud's version stays
// beside it as a new map titled as a cloud conflict copy; a map the cloud deleted while
// this device still had changes stays as a new map titled as a locally kept copy.
//
// Pages are three maps long (each row carries a whole document). Each page is applied
// in the engine's pull transaction (editors saved first, deleted rows with local changes
// kept under new ids) and announced per book with MindMapDataChangedEvent.

#include "data/local/writer_session.h"
#include "entity/mind_map/book_mind_map_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <memory>

class SyncUtil;
struct WriterTransaction;

class SyncPullMindMaps {
public:
    static constexpr int kPageSize = 3;
    static constexpr const char *kSaveFailed = "保存云端脑图失败，请重新同步";
    static constexpr const char *kUntitled = "未命名脑图";
    // A copy's whole title, suffix included, in code points.
    static constexpr int kCopyTitleLimit = 100;

    // Every mind map changed after `afterUsn`. True when every page was stored; false
    // after its one error event. An account switch ends it with the session-changed error.
    static QCoro::Task<bool> pullMindMap(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                         WriterSession session);

    // One pulled mind map, inside the page's transaction (after the deletion keeper ran).
    static QCoro::Task<void> applyPulledRow(WriterTransaction transaction, BookMindMapEntity row);

    // Replaces the local map by a new map (new id, usn 0, dirty) titled as a locally kept
    // copy, at the end of its book; gives the copy.
    static QCoro::Task<BookMindMapEntity> preserveLocalAfterCloudDeletion(WriterTransaction transaction,
                                                                          BookMindMapEntity local);
    // Stores the cloud's version as a new map (new id, usn 0, dirty) titled as a cloud
    // conflict copy, at the end of its book; gives the copy.
    static QCoro::Task<BookMindMapEntity> createCloudConflictCopy(WriterTransaction transaction,
                                                                  BookMindMapEntity cloud);

    // "<title>（本地保留副本 yyyy-MM-dd HH:mm）" and "<title>（云端冲突副本 …）": the trimmed
    // title (kUntitled when empty) cut so that the whole holds at most kCopyTitleLimit
    // code points; the time is local.
    static QString localKeptCopyTitle(const QString &title, qint64 nowMs);
    static QString cloudConflictCopyTitle(const QString &title, qint64 nowMs);

    // Same book, title, sort, deletion state and an equal document (key order aside).
    static bool sameContent(const BookMindMapEntity &a, const BookMindMapEntity &b);
    // JSON equality that ignores the order of object keys and takes an integer equal to
    // a real of the same value.
    static bool sameJsonValue(const nlohmann::ordered_json &a, const nlohmann::ordered_json &b);
};
