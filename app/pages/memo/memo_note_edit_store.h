#pragma once

// Writing what the memo editor holds, and only over the version it was opened with. A
// sync may replace the open note's row with another device's edit (or delete it) while
// the editor still shows the older text; a write over it would lose the other device's
// text, and a write into a deleted row would lose the author's. So the title and body
// are written only where the row still holds the title and body the editor opened (or
// last wrote). Where it does not, the editor's text becomes a note of its own beside it,
// titled after it with "（本机保留）", with copies of its pictures, and the author is told.

#include "core/async.h"
#include "data/local/writer_session.h"
#include "entity/memo/memo_asset_entity.h"
#include "entity/memo/memo_note_entity.h"
#include "richtext/delta.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// One write of the editor's columns of a note.
struct MemoNoteEdit {
    QString noteId;
    // The stored title and body the editor was opened with (or last wrote).
    QString openedTitle;
    QString openedBody;
    // What the editor holds now: the trimmed title, the serialised document, its text.
    QString title;
    QString body;
    QString plainText;
    // The note's group as the editor knows it: the kept copy's when the note is gone.
    QString groupId;
    qint64 updatedAt = 0;
};

struct MemoNoteEditOutcome {
    enum class Kind {
        written,           // the note took the edit
        keptBesideChanged, // the note holds another version: the edit is a note of its own
        keptAfterDeletion, // the note is gone: the edit is a note of its own
    };
    Kind kind = Kind::written;
    // The note that keeps the edit, as stored, and its pictures (copies of the note's).
    std::optional<MemoNoteEntity> copy;
    QList<MemoAssetEntity> copyAssets;
    // Each picture of the note that was copied: its id -> the copy's picture id.
    QHash<QString, QString> imageIds;
};

// A write of the open note under way, for a save that must come after it (the page's
// last save as the page goes).
struct MemoNoteEditInFlight {
    MemoNoteEdit edit;
    // None until it ended, and after a failure.
    std::optional<MemoNoteEditOutcome> outcome;
    // Completes however it ended.
    core::Completer<void> done;
};

class MemoNoteEditStore {
public:
    MemoNoteEditStore() = delete;

    static QString keptBesideChangedMessage() { return QStringLiteral("这条备忘录已在别处更新，你的修改已另存为新备忘录"); }
    static QString keptAfterDeletionMessage() { return QStringLiteral("这条备忘录已在别处删除，你的修改已另存为新备忘录"); }
    // What the author is told of an outcome; empty when the note took the edit.
    static QString message(const MemoNoteEditOutcome &outcome);

    // Writes the edit over the version the editor opened, else keeps it as a note of its
    // own (see above). Fails only when nothing of it could be stored; the text then stays
    // in the editor for the next try.
    static QCoro::Task<MemoNoteEditOutcome> store(MemoNoteEdit edit, WriterSession session);

    // `edit`, to be written after `earlier` ended: over what that one wrote, or into the
    // note that kept it (its title and pictures as that note has them).
    static MemoNoteEdit following(MemoNoteEdit edit, const MemoNoteEditInFlight &earlier);

    // The document with the pictures `imageIds` names pointing to their new ids.
    static Delta withImageIds(const Delta &document, const QHash<QString, QString> &imageIds);
};
