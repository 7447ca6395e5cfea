#pragma once

// What the memo page decides without widgets: the notes it lists and their order, the
// note open in the editor and the text it was opened with, and the stored form of what
// the editor holds. The page asks it whether there is anything to write; a note opened
// and left as it was never is.

#include "data/local/mapper/tb_memo_note.h"
#include "entity/memo/memo_asset_entity.h"
#include "entity/memo/memo_group_entity.h"
#include "entity/memo/memo_note_entity.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

class RichTextController;

// A run of the list under one header; no label: a run without a header.
struct MemoNoteSection {
    std::optional<QString> label;
    QList<MemoNoteEntity> notes;
};

class MemoPageState {
public:
    static constexpr int kDefaultListWidth = 300;
    static constexpr int kMinListWidth = 200;
    static constexpr int kMaxListWidth = 500;
    static constexpr const char *kListWidthKey = "memoLeftPanelWidth";
    static constexpr const char *kSortFieldKey = "memoSortField";
    static constexpr const char *kSortDescendingKey = "memoSortDescending";
    static constexpr const char *kViewModeKey = "memoViewMode";
    static constexpr const char *kDateGroupKey = "memoDateGroupEnabled";

    static int clampListWidth(double width);
    // 1: the gallery; anything else the list.
    static int viewMode();
    static bool dateGroupEnabled();
    // Date sections are drawn only when enabled and the list is not sorted by title.
    static bool effectiveDateGroupEnabled(bool enabled, MemoNoteSortField field)
    {
        return enabled && field != MemoNoteSortField::title;
    }
    // The list split under headers: pinned notes first ("置顶"), then the date sections
    // or "备忘录"; without pinned notes the date sections or one section without header.
    static QList<MemoNoteSection> noteSectionList(const QList<MemoNoteEntity> &notes, MemoNoteSortField field,
                                                  bool dateGrouping, qint64 nowMs);
    // Runs of equal date labels in list order (creation time when sorted by it, else the
    // edit time).
    static QList<MemoNoteSection> dateGroupedSections(const QList<MemoNoteEntity> &notes, MemoNoteSortField field,
                                                      qint64 nowMs);
    // The row's preview: the text on one line, pictures as "图片", "无其他文本" when empty.
    static QString previewText(const MemoNoteEntity &note);
    static QString listTimeLabel(const MemoNoteEntity &note, MemoNoteSortField field, qint64 nowMs);

    // The stored list width when it is within 200–500, else the default.
    static int listWidthFrom(qint64 stored);

    // The note's text for previews and search: each embed as "[图片]", trimmed.
    static QString plainTextOf(const RichTextController &controller);

    // The stored sort choice: 0 edit time, 1 creation time, 2 title; anything else (or
    // nothing) edit time. Descending unless stored otherwise.
    static MemoNoteSortField sortFieldFrom(qint64 stored);
    static MemoNoteSortField sortField();
    static bool sortDescending();

    // Pinned notes ahead (latest pin first), the rest by the sort field; equal notes keep
    // their order.
    static void sortNoteList(QList<MemoNoteEntity> &notes, MemoNoteSortField field = MemoNoteSortField::updatedAt,
                             bool descending = true);

    // The stored columns of `source` over `target`; the id, the user and the visibility
    // fields stay.
    static void applyPersistedMemoState(MemoNoteEntity &target, const MemoNoteEntity &source);

    QList<MemoNoteEntity> notes;
    QList<MemoGroupEntity> groups;
    qint64 allNoteCount = 0;
    qint64 ungroupedNoteCount = 0;
    // None: all notes; the empty text: notes without a group; else a group id.
    std::optional<QString> selectedGroupId;
    QSet<QString> selectedNoteIds;
    // The open note's images that are not erased, oldest first.
    QList<MemoAssetEntity> currentAssets;

    // The trash is shown: its notes open read-only and nothing is saved.
    bool isTrashMode = false;
    // A click toggles a note's check mark instead of opening it.
    bool isBatchMode = false;
    // A group is being dissolved; edits made meanwhile wait for it (changeDeferred).
    bool isDeletingGroup = false;
    bool changeDeferred = false;
    bool isOpeningGlobalSearch = false;
    // A sync runs: the page takes no pointer input.
    bool isSyncing = false;
    // A running sync touched memo data: the page refreshes when it finishes.
    bool memoSyncPending = false;

    // Stale work compares these with the values it started under and stops.
    qint64 loadGeneration = 0;
    qint64 noteLoadGeneration = 0;
    qint64 selectionGeneration = 0;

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
    // After the editor's columns of note `id` were written: the open note and its listed
    // copy take them (their other columns stay), the baseline moves on and the copy moves
    // into its place by the sort.
    void applyPersistedContent(const QString &id, const QString &title, const QString &serialisedBody,
                               const QString &plainText, qint64 updatedAt);
    // The listed copy of a note, or null.
    MemoNoteEntity *listed(const QString &id);
    // The listed notes whose id is selected, in list order.
    QList<MemoNoteEntity> selectedNoteList() const;
    // "取消置顶" when something is selected and every selected note is pinned.
    QString pinActionTitle() const;
    // The loaded group the filter names; none for all notes and for notes without group.
    std::optional<MemoGroupEntity> selectedMemoGroup() const;

    // Ids a sync replaced, per kind: the group filter, groups, listed notes and the batch
    // selection take the new ones. True when the open note, its group or one of its
    // images was among them (the editor must be rebuilt).
    bool applyIdentityRepair(const QMap<QString, QString> &groups, const QMap<QString, QString> &notes,
                             const QMap<QString, QString> &assets);
};
