/*
 * Keeps the memo page's list and open note consistent as plain data, and reads the stored view
 * settings with defaults for when the settings store is not open. Opening a note records a
 * baseline of title and body, the editor's content is later compared with it, and a completed
 * write moves it forward and re-sorts the list. The open note and its entry in the list are
 * separate copies, so changes have to reach both. For display, the sorted list is cut into
 * sections in one pass that relies on the order it is given.
 */
#include "pages/memo/memo_page_state.h"

#include "pages/memo/memo_date_group_util.h"
#include "richtext/rich_text_controller.h"
#include "utils/hive_util.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

int MemoPageState::listWidthFrom(qint64 stored)
{
    // An out-of-range stored width falls back to the default and is not pulled to the nearest
    // limit: 199 gives 300, while 200 and 500 are kept. clampListWidth treats the same 199 as 200.
    if (stored < kMinListWidth || stored > kMaxListWidth) return kDefaultListWidth;
    return int(stored);
}

QString MemoPageState::plainTextOf(const RichTextController &controller)
{
    QString text = controller.plainText();
    // U+FFFC is the object replacement character, which stands in plain text where an embed sits.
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
            // Descending swaps the operands and does not negate the result. A negated less-than
            // would put equal titles before each other, which breaks the strict ordering
            // std::stable_sort requires. QString compares by code unit, so "Z" sorts before "a".
            return descending ? b.title < a.title : a.title < b.title;
        case MemoNoteSortField::createdAt:
            return descending ? a.createdAt > b.createdAt : a.createdAt < b.createdAt;
        case MemoNoteSortField::updatedAt:
            break;
        }
        return descending ? a.updatedAt > b.updatedAt : a.updatedAt < b.updatedAt;
    };
    std::stable_sort(notes.begin(), notes.end(), [&before](const MemoNoteEntity &a, const MemoNoteEntity &b) {
        // Pinning outranks the chosen field and ignores its direction. Pins from times 50 and 90
        // come out as 90, 50 even in an ascending list; pins with the same time fall through to
        // the sort field.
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
    // Must come from the same serialiser as the body later given to differs(), because the two are
    // compared as exact strings; another spelling of the same content would count as an edit.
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
    // With no note open or an unreadable body the answer is no, which keeps the fallback text from
    // being taken for an edit.
    if (!current || unreadable) return false;
    return title.trimmed() != baselineTitle || body != baselineBody;
}

void MemoPageState::applyPersistedContent(const QString &id, const QString &title, const QString &serialisedBody,
                                          const QString &plainText, qint64 updatedAt)
{
    const auto apply = [&](MemoNoteEntity &note) {
        note.title = title;
        note.contentDelta = serialisedBody;
        note.plainText = plainText;
        note.updatedAt = updatedAt;
        // Marks the copy as changed locally, in step with the row that was just written.
        note.dirty = 1;
    };
    if (current && current->id == id) {
        apply(*current);
        baselineTitle = title.trimmed();
        baselineBody = serialisedBody;
    }
    // The pointer from listed() points into the list, so it is used up before the sort moves the
    // elements.
    if (MemoNoteEntity *copy = listed(id)) apply(*copy);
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
    // Passing the id as its own default leaves unmapped ids alone. The empty text for ungrouped
    // notes stays as it is too, unless the map has an empty key.
    if (selectedGroupId) selectedGroupId = groupIds.value(*selectedGroupId, *selectedGroupId);
    for (MemoGroupEntity &group : groups) group.id = groupIds.value(group.id, group.id);
    for (MemoNoteEntity &note : notes) {
        note.id = noteIds.value(note.id, note.id);
        note.groupId = groupIds.value(note.groupId, note.groupId);
    }
    QSet<QString> selection;
    // Set members cannot be edited in place, so a new set is built; two old ids that map to the
    // same new one become a single entry.
    for (const QString &id : std::as_const(selectedNoteIds)) selection.insert(noteIds.value(id, id));
    selectedNoteIds = std::move(selection);
    if (!current) return false;
    const bool assetReplaced = std::any_of(currentAssets.begin(), currentAssets.end(),
                                           [&assetIds](const MemoAssetEntity &a) { return assetIds.contains(a.id); });
    // Tested before the ids below are overwritten, since the maps are keyed by the old ids.
    // Replaced asset ids are reported through the result but not written into currentAssets.
    if (!noteIds.contains(current->id) && !groupIds.contains(current->groupId) && !assetReplaced) return false;
    current->id = noteIds.value(current->id, current->id);
    current->groupId = groupIds.value(current->groupId, current->groupId);
    return true;
}

int MemoPageState::clampListWidth(double width)
{
    // NaN would pass through std::clamp unchanged and has no meaningful rounded value. Finite
    // widths are limited and then rounded: 349.6 gives 350 and 620 gives 500.
    if (!std::isfinite(width)) return kDefaultListWidth;
    return int(std::lround(std::clamp(width, double(kMinListWidth), double(kMaxListWidth))));
}

int MemoPageState::viewMode()
{
    if (!HiveUtil::isOpen()) return 0;
    return HiveUtil().getInt(QString::fromLatin1(kViewModeKey)) == 1 ? 1 : 0;
}

bool MemoPageState::dateGroupEnabled()
{
    if (!HiveUtil::isOpen()) return true;
    return HiveUtil().getBool(QString::fromLatin1(kDateGroupKey), true);
}

QList<MemoNoteSection> MemoPageState::dateGroupedSections(const QList<MemoNoteEntity> &notes, MemoNoteSortField field,
                                                          qint64 nowMs)
{
    QList<MemoNoteSection> sections;
    // A label depends only on the note's local day: it is worked out once per day met
    // (each local-time conversion reads the time zone, which thousands of notes feel).
    QString label;
    // Start 1 and end 0 form an empty range, so the first note with a valid date computes its
    // label. After that the range is half-open: a note exactly at dayEnd belongs to the next day.
    qint64 dayStart = 1;
    qint64 dayEnd = 0;
    for (const MemoNoteEntity &note : notes) {
        const qint64 date = field == MemoNoteSortField::createdAt ? note.createdAt : note.updatedAt;
        // A time below 1 is not placed on a calendar day; its label is asked for directly and the
        // cached range is emptied, so the next dated note computes its own.
        if (date < 1) {
            label = MemoDateGroupUtil::label(date, nowMs);
            dayStart = 1;
            dayEnd = 0;
        } else if (date < dayStart || date >= dayEnd) {
            label = MemoDateGroupUtil::label(date, nowMs);
            const QDate day = QDateTime::fromMSecsSinceEpoch(date).date();
            dayStart = day.startOfDay().toMSecsSinceEpoch();
            // Found through the calendar and not by adding 24 hours, because a day with a clock
            // change can last 23 or 25 hours.
            dayEnd = day.addDays(1).startOfDay().toMSecsSinceEpoch();
        }
        // Compares with the last section only. Neighbouring days with the same label share a
        // section, but a label that returns after another one opens a second section, so the notes
        // must arrive sorted by the same field.
        if (sections.isEmpty() || sections.last().label != label) sections.append(MemoNoteSection{label, {}});
        sections.last().notes.append(note);
    }
    return sections;
}

// Splitting keeps the incoming order within both halves. Sorted by title, two pinned and three
// other notes give "置顶" with 2 and "备忘录" with 3; without the pinned ones the three form one
// section with no header. An empty list gives no sections.
QList<MemoNoteSection> MemoPageState::noteSectionList(const QList<MemoNoteEntity> &notes, MemoNoteSortField field,
                                                      bool dateGrouping, qint64 nowMs)
{
    QList<MemoNoteEntity> pinned;
    QList<MemoNoteEntity> rest;
    for (const MemoNoteEntity &note : notes) (note.isPinned() ? pinned : rest).append(note);
    const bool byDate = effectiveDateGroupEnabled(dateGrouping, field);
    QList<MemoNoteSection> sections;
    if (!pinned.isEmpty()) {
        sections.append(MemoNoteSection{QStringLiteral("置顶"), std::move(pinned)});
        if (byDate) {
            sections.append(dateGroupedSections(rest, field, nowMs));
        } else if (!rest.isEmpty()) {
            sections.append(MemoNoteSection{QStringLiteral("备忘录"), std::move(rest)});
        }
        return sections;
    }
    if (byDate) return dateGroupedSections(rest, field, nowMs);
    if (!rest.isEmpty()) sections.append(MemoNoteSection{std::nullopt, std::move(rest)});
    return sections;
}

QString MemoPageState::previewText(const MemoNoteEntity &note)
{
    QString text = note.plainText;
    // Handles text that still holds the embed character as well as text where plainTextOf already
    // wrote the bracketed form; both end up as the bare word.
    text.replace(QChar(0xFFFC), QStringLiteral("[图片]"));
    text = text.simplified();
    text.replace(QStringLiteral("[图片]"), QStringLiteral("图片"));
    return text.isEmpty() ? QStringLiteral("无其他文本") : text;
}

QString MemoPageState::listTimeLabel(const MemoNoteEntity &note, MemoNoteSortField field, qint64 nowMs)
{
    return MemoDateGroupUtil::listTimeLabel(field == MemoNoteSortField::createdAt ? note.createdAt : note.updatedAt,
                                            nowMs);
}

QList<MemoNoteEntity> MemoPageState::selectedNoteList() const
{
    QList<MemoNoteEntity> selected;
    for (const MemoNoteEntity &note : notes) {
        if (selectedNoteIds.contains(note.id)) selected.append(note);
    }
    return selected;
}

QString MemoPageState::pinActionTitle() const
{
    const QList<MemoNoteEntity> selected = selectedNoteList();
    // std::all_of is true for an empty range, so without the first test an empty selection would
    // offer to unpin.
    const bool allPinned = !selected.isEmpty() && std::all_of(selected.begin(), selected.end(),
                                                              [](const MemoNoteEntity &n) { return n.isPinned(); });
    return allPinned ? QStringLiteral("取消置顶") : QStringLiteral("置顶条目");
}

std::optional<MemoGroupEntity> MemoPageState::selectedMemoGroup() const
{
    // No filter and the empty filter for ungrouped notes both name no group. An id missing from
    // the loaded groups gives the same result.
    if (!selectedGroupId || selectedGroupId->isEmpty()) return std::nullopt;
    for (const MemoGroupEntity &group : groups) {
        if (group.id == *selectedGroupId) return group;
    }
    return std::nullopt;
}
