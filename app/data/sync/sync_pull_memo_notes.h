#pragma once

// The pull of memo notes. Pages of 100 notes come through SyncPager; before any note of
// a page is written, the page's conflicts are found (a newer cloud version of a note
// with unpushed changes of its title or document, MemoSyncConflict) and the cloud image
// rows their copies need are read once. The page is then applied in batches
// (ListUtil::splitListBySize), each in one pull transaction whose deletion preserver
// first keeps, under a new id, a local note with unpushed changes that the cloud
// deleted.
//
// One pulled note C against the local note L of the same id, the first matching row:
//
//   no L, C deleted                          nothing
//   no L, C live                             C inserted as synced
//   L, C deleted                             L's row deleted
//   L.usn >= C.usn                           nothing
//   L not dirty                              L overwritten with C as synced
//   L dirty, same title and document         only L.usn := C.usn (L stays dirty)
//   L dirty, title or document differ        C kept as a new local note (its images
//                                            copied), then L.usn := C.usn; L keeps its
//                                            content and stays dirty
//
// Titles and documents compare as exact texts.

#include "data/local/writer_session.h"
#include "data/sync/memo_sync_conflict.h"
#include "entity/memo/memo_note_entity.h"

#include <QCoro/QCoroTask>

#include <memory>

class SyncUtil;
struct WriterTransaction;

class SyncPullMemoNotes {
public:
    SyncPullMemoNotes() = delete;

    static constexpr int kPageSize = 100;
    static constexpr const char *kTransactionFailed = "事务操作失败";

    // The memo notes changed in the cloud after `afterUsn` (the pull table's row; also
    // the pull that answers a content-version conflict of the note push, from 0). True
    // when every page was applied; false after its one error event.
    static QCoro::Task<bool> pullMemoNote(std::shared_ptr<SyncUtil> engine, qint64 afterUsn, bool isFull,
                                          WriterSession session);

    // One pulled note by the table above, inside the batch's transaction.
    static QCoro::Task<void> applyPulledNote(WriterTransaction transaction, MemoNoteEntity cloud,
                                             MemoCloudAssets cloudAssets);
};
