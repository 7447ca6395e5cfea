#include "pages/memo/memo_page_state.h"

#include "richtext/rich_text_controller.h"
#include "utils/hive_util.h"

#include <algorithm>

int MemoPageState::listWidthFrom(qint64 stored)
{
    if (stored < kMinListWidth || stored > kMaxListWidth) return kDefaultListWidth;
    return int(stored);
}

QString MemoPageState::plainTextOf(const RichTextController &controller)
{
    QString text = controller.plainText();
    text.replace(QChar(0xFFFC), QStringLiteral("[图片]"));
    return text.trimmed();
}

MemoNoteSortField MemoPageState::sortFieldFrom(qint64 stored)
{
    switch (stored) {
    case 1:
        return MemoNoteSortField::createdAt;
    case 2:
        return MemoNoteSortField::title;
    default:
        return MemoNoteSortField::updatedAt;
    }
}

MemoNoteSortField MemoPageState::sortField()
{
    if (!HiveUtil::isOpen()) return MemoNoteSortField::updatedAt;
    return sortFieldFrom(HiveUtil().getInt(QString::fromLatin1(kSortFieldKey)));
}

bool MemoPageState::sortDescending()
{
    if (!HiveUtil::isOpen()) return true;
    return HiveUtil().getBool(QString::fromLatin1(kSortDescendingKey), true);
}

void MemoPageState::sortNoteList(QList<MemoNoteEntity> &notes, MemoNoteSortField field, bool descending)
{
    // A comparison of the sort key only: std::stable_sort keeps equal notes where they were.
    const auto before = [field, descending](const MemoNoteEntity &a, const MemoNoteEntity &b) {
        switch (field) {
        case MemoNoteSortField::title:
            return descending ? b.title < a.title : a.title < b.title;
        case MemoNoteSortField::createdAt:
            return descending ? a.createdAt > b.createdAt : a.createdAt < b.createdAt;
        case MemoNoteSortField::updatedAt:
            break;
        }
        return descending ? a.updatedAt > b.updatedAt : a.updatedAt < b.updatedAt;
    };
    std::stable_sort(notes.begin(), notes.end(), [&before](const MemoNoteEntity &a, const MemoNoteEntity &b) {
        if (a.isPinned() != b.isPinned()) return a.isPinned();
        if (a.isPinned() && a.pinnedAt != b.pinnedAt) return a.pinnedAt > b.pinnedAt;
        return before(a, b);
    });
}

void MemoPageState::applyPersistedMemoState(MemoNoteEntity &target, const MemoNoteEntity &source)
{
    target.groupId = source.groupId;
    target.title = source.title;
    target.contentDelta = source.contentDelta;
    target.plainText = source.plainText;
    target.pinnedAt = source.pinnedAt;
    target.usn = source.usn;
    target.dirty = source.dirty;
    target.expunged = source.expunged;
    target.createdAt = source.createdAt;
    target.updatedAt = source.updatedAt;
    target.deletedAt = source.deletedAt;
}

void MemoPageState::open(const MemoNoteEntity &note, const QString &serialisedBody, bool bodyUnreadable)
{
    current = note;
    // Titles are stored trimmed: a stored title with spaces around it is no edit.
    baselineTitle = note.title.trimmed();
    baselineBody = serialisedBody;
    unreadable = bodyUnreadable;
}

void MemoPageState::close()
{
    current.reset();
    baselineTitle.clear();
    baselineBody.clear();
    unreadable = false;
}

bool MemoPageState::differs(const QString &title, const QString &body) const
{
    if (!current || unreadable) return false;
    return title.trimmed() != baselineTitle || body != baselineBody;
}

void MemoPageState::applyPersisted(const MemoNoteEntity &saved, const QString &serialisedBody)
{
    if (current && current->id == saved.id) {
        current = saved;
        baselineTitle = saved.title.trimmed();
        baselineBody = serialisedBody;
    }
    if (MemoNoteEntity *copy = listed(saved.id)) applyPersistedMemoState(*copy, saved);
    sortNoteList(notes, sortField(), sortDescending());
}

MemoNoteEntity *MemoPageState::listed(const QString &id)
{
    for (MemoNoteEntity &note : notes) {
        if (note.id == id) return &note;
    }
    return nullptr;
}

bool MemoPageState::applyIdentityRepair(const QMap<QString, QString> &groupIds, const QMap<QString, QString> &noteIds,
                                        const QMap<QString, QString> &assetIds)
{
    if (selectedGroupId) selectedGroupId = groupIds.value(*selectedGroupId, *selectedGroupId);
    for (MemoGroupEntity &group : groups) group.id = groupIds.value(group.id, group.id);
    for (MemoNoteEntity &note : notes) {
        note.id = noteIds.value(note.id, note.id);
        note.groupId = groupIds.value(note.groupId, note.groupId);
    }
    QSet<QString> selection;
    for (const QString &id : std::as_const(selectedNoteIds)) selection.insert(noteIds.value(id, id));
    selectedNoteIds = std::move(selection);
    if (!current) return false;
    const bool assetReplaced = std::any_of(currentAssets.begin(), currentAssets.end(),
                                           [&assetIds](const MemoAssetEntity &a) { return assetIds.contains(a.id); });
    if (!noteIds.contains(current->id) && !groupIds.contains(current->groupId) && !assetReplaced) return false;
    current->id = noteIds.value(current->id, current->id);
    current->groupId = groupIds.value(current->groupId, current->groupId);
    return true;
}
