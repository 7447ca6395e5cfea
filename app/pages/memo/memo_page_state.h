#pragma once

// What the memo page decides without widgets: the notes it lists and their order, the
// note open in the editor and the text it was opened with, and the stored form of what
// the editor holds. The page asks it whether there is anything to write; a note opened
// and left as it was never is.

#include "entity/memo/memo_note_entity.h"

#include <QList>
#include <QString>

#include <optional>

class RichTextController;

class MemoPageState {
public:
    static constexpr int kDefaultListWidth = 300;
    static constexpr int kMinListWidth = 200;
    static constexpr int kMaxListWidth = 500;
    static constexpr const char *kListWidthKey = "memoLeftPanelWidth";

    // The stored list width when it is within 200–500, else the default.
    static int listWidthFrom(qint64 stored);

    // The note's text for previews and search: each embed as "[图片]", trimmed.
    static QString plainTextOf(const RichTextController &controller);

    // Newest first, pinned notes ahead; equal notes keep their order.
    static void sortNoteList(QList<MemoNoteEntity> &notes);

    QList<MemoNoteEntity> notes;

    // The open note as stored, and the title and body as the editor serialised them when
    // it was loaded (or last saved).
    std::optional<MemoNoteEntity> current;
    QString baselineTitle;
    QString baselineBody;
    // The stored body could not be read: shown as text, never written back.
    bool unreadable = false;

    void open(const MemoNoteEntity &note, const QString &serialisedBody, bool bodyUnreadable);
    void close();
    // Whether the editor's title and body differ from what was loaded or last saved.
    bool differs(const QString &title, const QString &body) const;
    // After a write: the baseline moves on, the listed copy takes the new values and
    // moves into its place by the sort.
    void applyPersisted(const MemoNoteEntity &saved, const QString &serialisedBody);
    // The listed copy of a note, or null.
    MemoNoteEntity *listed(const QString &id);
};
