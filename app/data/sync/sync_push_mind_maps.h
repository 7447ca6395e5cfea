#pragma once

// The push of the books' mind maps, the last upload before the books go up once more.
//
// Every dirty map goes up, in the trash and erased ones included, by sort then creation.
// Before that, marker tags that point to markers their book no longer defines are
// cleaned out (and the cleaned document is what goes up). The maps travel in batches
// of at most 10 maps and 4 MiB (a larger map alone), each compressed off the UI thread.
//
// An acknowledgement is written in one transaction: a map unchanged since the upload is
// stored clean with its new usn (an erased one is deleted); a map edited meanwhile takes
// only the usn and stays dirty for the next sync.
//
// A conflict is settled without asking and without losing either side: when the cloud
// still holds the map, the local map takes the cloud's usn and, when the contents
// differ, the cloud's version is kept beside it as a cloud conflict copy while the local
// one goes up over it; when the cloud no longer holds it, a live local map is kept as a
// new map (a locally kept copy) and one in the trash or erased is dropped. Each
// conflict id is settled once per push; a settled conflict or a repaired identity runs
// the whole step again, while the batches acknowledged before stay acknowledged. A
// conflict that comes back, names no map, or whose settlement could not be written
// leaves its map (or, without a map of the batch to name, the batch) behind: dirty,
// counted in the run's ending, while the other maps go up.

#include "data/local/writer_session.h"
#include "data/sync/sync_enums.h"
#include "entity/mind_map/book_mind_map_entity.h"

#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class SyncUtil;

class SyncPushMindMaps {
public:
    SyncPushMindMaps() = delete;

    static constexpr const char *kMarkerCleanFailed = "清理失效脑图节点标记失败，请重新同步";
    static constexpr const char *kMalformedAck = "脑图同步响应异常，请重新同步";
    static constexpr const char *kAckFailed = "保存脑图同步结果失败，请重新同步";
    static constexpr const char *kSettleFailed = "本地脑图状态已变化，请重新同步";
    static constexpr const char *kConflict = "脑图同步冲突";
    // Why a transaction failed (logged only).
    static constexpr const char *kDeletedDuringUpload = "本地脑图已在同步期间删除";
    static constexpr const char *kLocalMapChanged = "本地脑图状态已变化";

    // The conflict ids settled in one push, handed on to every rerun of the step.
    using HandledConflictIds = std::shared_ptr<QSet<QString>>;

    // True when nothing was dirty or every batch was acknowledged; false after exactly
    // one error event.
    static QCoro::Task<bool> _pushMindMap(std::shared_ptr<SyncUtil> engine, WriterSession session,
                                          HandledConflictIds handledConflictIds = {});
    static QCoro::Task<_MindMapPushBatchStatus> _pushMindMapBatch(std::shared_ptr<SyncUtil> engine,
                                                                  QList<BookMindMapEntity> batch,
                                                                  HandledConflictIds handledConflictIds,
                                                                  WriterSession session);
    // Cleans the markers of the live rows (in place: the rows that go up next) and saves
    // the cleaned ones as changed, in one transaction. False after its error event.
    static QCoro::Task<bool> _sanitizeDirtyMindMapMarkers(std::shared_ptr<SyncUtil> engine,
                                                          std::shared_ptr<QList<BookMindMapEntity>> rows,
                                                          WriterSession session);

    // The acknowledged usn of every map of the batch (a real cut toward zero); none
    // when the usnMap is not an object or lacks a number for one of them.
    static std::optional<QHash<QString, qint64>> _acknowledgedUsns(const core::Json &usnMap,
                                                                   const QList<BookMindMapEntity> &batch);
};
