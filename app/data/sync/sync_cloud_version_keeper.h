#pragma once

// The losing side of a concurrent edit is never lost. Books, volumes, bookshelf groups,
// character groups, characters, relations, foreshadows and memo groups merge by sequence
// number: when this device changed a row that another device changed too, the local
// version wins and goes up over the cloud's. Before it does, whatever the replaced cloud
// version said otherwise in the fields the author writes (names, texts, labels) is kept
// in a memo note of its own, ungrouped and uploaded like any note:
//
//   title  角色「林晚」（云端版本 01-05 09:00）
//   text   角色「林晚」在另一台设备上的修改已被本机的修改替换，云端版本中不同的内容如下：
//          简介：……
//
// A relation's second relation of the same pair keeps its own backup note
// (RelationSyncConflict); memo notes and mind maps keep whole conflict copies; chapters
// keep both texts until the author decides, and the text decided against becomes a
// chapter history version.

#include "data/local/writer_session.h"
#include "entity/memo/memo_note_entity.h"

#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

struct WriterTransaction;

class SyncCloudVersionKeeper {
public:
    SyncCloudVersionKeeper() = delete;

    // A note title longer than this many grapheme clusters is cut before its suffix.
    static constexpr int kTitleClusters = 40;

    // Whether rows of the kind ("book", "character", …, the sync's data type names) have
    // fields this keeps.
    static bool keepsKind(const QString &kind);
    // The labelled texts of a row of the kind that the author writes, in a fixed order
    // ("简介", "……"); empty for a kind this does not keep.
    static QList<QPair<QString, QString>> describe(const QString &kind, const core::Json &row);

    // The note keeping what `cloud` says otherwise than `local` (the stored JSON forms of
    // one row of the kind); none when the kept fields say the same.
    static std::optional<MemoNoteEntity> backupNote(const QString &kind, const core::Json &local,
                                                    const core::Json &cloud, qint64 now);

    // Inside `transaction`: stores the note of backupNote, when there is one (dirty, to go
    // up with the run); true when a note was stored.
    static QCoro::Task<bool> keep(WriterTransaction transaction, QString kind, core::Json local, core::Json cloud);

    // Notes stored by `keep` in this process (the pulls tell the memo views once their
    // page committed).
    static int notesKept();
};
