#pragma once

// The trash: lists what was deleted, restores chapters, erases entries with
// everything that depends on them, and every 600 seconds (first 5 seconds after it is
// created) erases the entries older than the retention period.
//
// Every erase, restore and delete is one transaction: it gives true after a commit and
// false when anything failed (nothing of it then remains) or the account session
// changed. Erasing a book or a chapter also removes the chapters' history versions and
// conflict copies, so erased text does not live on in the database.
//
// The automatic clean-up erases expired entries in batches of kEraseBatchSize, one
// transaction per batch: the batch's entries are chosen inside that transaction (so an
// entry restored meanwhile is never erased) and each is erased with every dependent
// change of its kind's erase. A batch that fails leaves all of its entries in the
// trash; the run goes on with the next batch, and the next run erases those entries
// one at a time, so one entry that cannot be erased never holds back the others.
//
// A run keeps its instance alive until it ends: when the instance is dropped (the
// singletons reset) while a clean-up or a retention refresh still waits on the database
// or the service, the timed checks stop and the run ends at its next step instead of
// resuming on a deleted object.

#include "core/clock.h"
#include "data/trash_retention_policy.h"
#include "data/local/writer_session.h"
#include "entity/book/book_entity.h"
#include "entity/book/chapter_entity.h"
#include "entity/book/group_entity.h"
#include "entity/book/volume_entity.h"
#include "entity/character/book_character_entity.h"
#include "entity/foreshadow/book_foreshadow_entity.h"
#include "entity/memo/memo_group_entity.h"
#include "entity/memo/memo_note_entity.h"
#include "entity/mind_map/book_mind_map_entity.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>

#include <functional>
#include <memory>

class TrashUtil : public std::enable_shared_from_this<TrashUtil> {
public:
    static constexpr qint64 kFirstCheckDelayMs = 5000;
    static constexpr qint64 kCheckIntervalMs = 600000;
    static constexpr int kEraseBatchSize = 500;
    static constexpr int kNotesPerTurn = 25;

    static TrashUtil &instance();

    // Whether the account session and its local data are ready; the automatic clean-up
    // runs only then. Until the account subsystem installs its check, always ready.
    static void setReadinessCheck(std::function<bool()> check);

    // Drops the instance (the singleton reset does this): no timed check runs any more
    // and a run under way stops at its next step; the next instance() is a new one.
    static void _dropInstance();

    // One automatic clean-up, unless one is running or the account is not ready.
    QCoro::Task<void> checkTrashData();
    QCoro::Task<void> _cleanTrashData(WriterSession session);
    bool isCleaning() const { return m_cleaning; }
    TrashRetentionPolicy &retentionPolicy() { return m_policy; }

    // Every listing, erase, restore and delete runs in the account session it is given
    // (WriterSession::capture() when the screen's action starts); once that session has
    // ended it reads and writes nothing.

    // Most recently deleted first; chapters without their texts.
    QCoro::Task<QList<BookEntity>> getDeletedBooks(WriterSession session) const;
    QCoro::Task<QList<ChapterEntity>> getDeletedChaptersByBookId(QString bookId, WriterSession session) const;
    QCoro::Task<QList<ChapterEntity>> getAllDeletedChapters(WriterSession session) const;
    QCoro::Task<QList<MemoNoteEntity>> getAllDeletedMemos(WriterSession session) const;
    QCoro::Task<QList<BookCharacterEntity>> getAllDeletedCharacters(WriterSession session) const;
    QCoro::Task<QList<BookForeshadowEntity>> getAllDeletedForeshadows(WriterSession session) const;
    QCoro::Task<QList<BookMindMapEntity>> getAllDeletedMindMaps(WriterSession session) const;

    QCoro::Task<bool> hardDeleteBook(BookEntity book, WriterSession session);
    QCoro::Task<bool> hardDeleteChapter(ChapterEntity chapter, WriterSession session);
    QCoro::Task<bool> hardDeleteMemo(MemoNoteEntity memo, WriterSession session);
    QCoro::Task<bool> hardDeleteCharacter(BookCharacterEntity character, WriterSession session);
    QCoro::Task<bool> hardDeleteForeshadow(BookForeshadowEntity foreshadow, WriterSession session);
    QCoro::Task<bool> hardDeleteMindMap(BookMindMapEntity mindMap, WriterSession session);
    // Brings a trashed chapter or outline back, with its volume when that is in the
    // trash too. A chapter whose volume was erased comes back outside volumes, after the
    // last of them. False when the chapter is not in the trash (restored or erased).
    QCoro::Task<bool> restoreChapter(ChapterEntity chapter, WriterSession session);
    // Puts a trashed book back on the top level of the bookshelf (not into the group it
    // was in), marked for sync; false when it is no longer in the trash (restored or
    // erased meanwhile).
    QCoro::Task<bool> restoreBook(BookEntity book, WriterSession session);
    // Moves a volume to the trash with the chapters the screen showed in it, acting only
    // on rows still as shown: a chapter a sync moved out of the volume or trashed
    // meanwhile is left alone and counted, and a volume trashed, erased or moved meanwhile
    // is not touched at all. A chapter put into the volume since goes with it.
    struct VolumeDeletion {
        bool committed = false;
        // The volume was no longer live: nothing was written.
        bool volumeGone = false;
        // Chapters of the shown list left as they are now.
        int leftAlone = 0;
    };
    QCoro::Task<VolumeDeletion> deleteVolumeAsShown(VolumeEntity volume, WriterSession session);
    QCoro::Task<bool> deleteVolume(VolumeEntity volume, WriterSession session);
    QCoro::Task<bool> deleteGroup(GroupEntity group, WriterSession session);
    QCoro::Task<bool> deleteMemoGroup(MemoGroupEntity group, WriterSession session);

    // "已过期", "<d>天", "<h>小时" or "<m>分钟".
    QString getRemainingTime(qint64 deletedAt) const;
    qint64 _getRemainingDurationMillis(qint64 deletedAt) const;

    TrashUtil(const TrashUtil &) = delete;
    TrashUtil &operator=(const TrashUtil &) = delete;

private:
    TrashUtil();

    enum class Kind { book, chapter, memo, character, foreshadow, mindMap };
    struct Expired;
    // Erases the expired entries of one kind; gives how many were erased.
    QCoro::Task<qint64> eraseExpired(Kind kind, WriterSession session);
    // Logs the erased entries and fires their events; gives how many.
    QCoro::Task<qint64> noteErased(Kind kind, QList<Expired> entries) const;

    // Stops the timed checks; a run under way ends at its next step.
    void retire();

    TrashRetentionPolicy m_policy;
    bool m_cleaning = false;
    bool m_retired = false;
    // Entries whose batch failed, by kind: erased one at a time from then on.
    QHash<int, QSet<QString>> m_isolated;
    core::TimerHandle m_firstCheck;
    core::TimerHandle m_periodicCheck;
};
