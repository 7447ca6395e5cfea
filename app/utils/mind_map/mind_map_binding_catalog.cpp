/*
 * Turns a book into grouped lists of chapters and outlines, then answers counts, text matches and
 * id lookups over them. fromBook does the filtering, labelling and ordering; the counts and
 * findTarget just read the two group lists it filled. A target keeps the pointer to its record
 * beside texts worked out while building, so a record renamed later shows its old title until the
 * catalog is built again, whereas id() reads the record at each call.
 */
#include "utils/mind_map/mind_map_binding_catalog.h"

#include <array>

namespace {

template<typename Record>
bool bindingIsAvailable(const Record &record)
{
    return record.deletedAt == 0 && record.expunged != 1;
}

QString bindingRecordTitle(const core::Required<QString> &title)
{
    return title.optional().value_or(QString());
}

// Folds a type outside 1..6 into 6, so 0, -3 and 9 all give 6. The result minus one is used as an
// array index, which this range keeps within 0..5.
qint64 bindingOutlineKind(qint64 type)
{
    return type < 1 || type > 6 ? 6 : type;
}

// A chapter group: the bindable chapters of `chapters`, numbered from 1.
MindMapBindingGroup bindingChapterGroup(const QString &id, const QString &label,
                                        const QList<ChapterEntityPtr> &chapters)
{
    MindMapBindingGroup group{id, label, {}};
    for (const ChapterEntityPtr &chapter : chapters) {
        // The null test has to come first, since the other two dereference the pointer. Type 0
        // marks a chapter here; fromBook sorts the other types as outlines.
        if (!chapter || !bindingIsAvailable(*chapter) || chapter->type != 0) continue;
        MindMapBindingTarget target;
        target.chapter = chapter;
        target.kind = MindMapBindingTargetKind::chapter;
        target.groupId = id;
        target.groupLabel = label;
        target.title = MindMapBindingCatalog::displayTitle(bindingRecordTitle(chapter->title));
        // The number is the position among the targets kept so far, not a stored one: of three
        // chapters with the second in the trash, the third reads 第2章.
        target.subtitle = label + QStringLiteral(" · 第") + QString::number(group.targets.size() + 1)
                          + QStringLiteral("章");
        group.targets.append(std::move(target));
    }
    return group;
}

} // namespace

QString mindMapBindingKindName(MindMapBindingTargetKind kind)
{
    return kind == MindMapBindingTargetKind::chapter ? QStringLiteral("chapter") : QStringLiteral("outline");
}

QString mindMapBindingKindWord(MindMapBindingTargetKind kind)
{
    return kind == MindMapBindingTargetKind::chapter ? QStringLiteral("章节") : QStringLiteral("大纲");
}

QString MindMapBindingTarget::id() const
{
    return chapter ? chapter->id.optional().value_or(QString()) : QString();
}

QString MindMapBindingTarget::bindingLabel() const
{
    return mindMapBindingKindWord(kind) + QStringLiteral(" · ") + title;
}

bool MindMapBindingTarget::matches(const QString &query) const
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return true;
    // The fields are searched as one joined string, so a query may run across two of them: title
    // "Dawn" in group "Part One" matches "dawn part".
    const QString haystack = QStringList{title, subtitle, groupLabel, mindMapBindingKindWord(kind)}
                                 .join(QLatin1Char(' '))
                                 .toLower();
    return haystack.contains(q);
}

QString MindMapBindingCatalog::displayTitle(const QString &title)
{
    const QString trimmed = title.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("未命名") : trimmed;
}

QString MindMapBindingCatalog::outlineGroupLabel(qint64 type)
{
    static const std::array<QString, 6> labels = {
        QStringLiteral("作品大纲"), QStringLiteral("分卷大纲"), QStringLiteral("章节大纲"),
        QStringLiteral("灵感记录"), QStringLiteral("角色设定"), QStringLiteral("其他大纲"),
    };
    return labels[std::size_t(bindingOutlineKind(type) - 1)];
}

MindMapBindingCatalog MindMapBindingCatalog::fromBook(const BookEntity &book)
{
    MindMapBindingCatalog catalog;
    for (const VolumeEntityPtr &volume : book.volumeList) {
        // Skipping a volume skips its chapterList too, even chapters that are not deleted
        // themselves; the ungrouped list below reads only book.chapterList.
        if (!volume || !bindingIsAvailable(*volume)) continue;
        const QString volumeId = volume->id.optional().value_or(QString());
        QString label = bindingRecordTitle(volume->title).trimmed();
        if (label.isEmpty()) label = QStringLiteral("未命名分卷");
        MindMapBindingGroup group =
            bindingChapterGroup(QStringLiteral("volume:") + volumeId, label, volume->chapterList);
        // Volumes with nothing bindable get no group.
        if (!group.targets.isEmpty()) catalog.chapterGroups.append(std::move(group));
    }
    MindMapBindingGroup ungrouped =
        bindingChapterGroup(QStringLiteral("ungrouped"), QStringLiteral("未分卷"), book.chapterList);
    if (!ungrouped.targets.isEmpty()) catalog.chapterGroups.append(std::move(ungrouped));

    // One bucket per kind keeps the book's order inside a kind while the groups come out by kind:
    // types 3, 1, 9, 3 give group 1, group 3 with two targets, then group 6.
    std::array<QList<ChapterEntityPtr>, 6> buckets;
    for (const ChapterEntityPtr &outline : book.outlineList) {
        // Type 0 must be dropped before the bucket is chosen, or it would be folded into kind 6.
        if (!outline || !bindingIsAvailable(*outline) || outline->type == 0) continue;
        buckets[std::size_t(bindingOutlineKind(outline->type) - 1)].append(outline);
    }
    for (qint64 kind = 1; kind <= 6; ++kind) {
        const QList<ChapterEntityPtr> &records = buckets[std::size_t(kind - 1)];
        if (records.isEmpty()) continue;
        MindMapBindingGroup group{QStringLiteral("outline:") + QString::number(kind), outlineGroupLabel(kind), {}};
        for (const ChapterEntityPtr &outline : records) {
            MindMapBindingTarget target;
            target.chapter = outline;
            target.kind = MindMapBindingTargetKind::outline;
            target.groupId = group.id;
            target.groupLabel = group.label;
            target.title = displayTitle(bindingRecordTitle(outline->title));
            target.subtitle = group.label;
            group.targets.append(std::move(target));
        }
        // Moved only after the loop, because each target copies its group id and label from this
        // group.
        catalog.outlineGroups.append(std::move(group));
    }
    return catalog;
}

const QList<MindMapBindingGroup> &MindMapBindingCatalog::groupsFor(MindMapBindingTargetKind kind) const
{
    // The reference points into this catalog and must not outlive it.
    return kind == MindMapBindingTargetKind::chapter ? chapterGroups : outlineGroups;
}

namespace {
int bindingTargetCount(const QList<MindMapBindingGroup> &groups)
{
    int count = 0;
    for (const MindMapBindingGroup &group : groups) count += int(group.targets.size());
    return count;
}
} // namespace

int MindMapBindingCatalog::chapterCount() const
{
    return bindingTargetCount(chapterGroups);
}

int MindMapBindingCatalog::outlineCount() const
{
    return bindingTargetCount(outlineGroups);
}

int MindMapBindingCatalog::countFor(MindMapBindingTargetKind kind) const
{
    return kind == MindMapBindingTargetKind::chapter ? chapterCount() : outlineCount();
}

const MindMapBindingTarget *MindMapBindingCatalog::findTarget(const QString &id) const
{
    // Targets without a record or id report an empty id, so an empty query would otherwise return
    // the first of those.
    if (id.isEmpty()) return nullptr;
    // The result points into the catalog's own lists: it dangles once the catalog is destroyed or
    // those lists change.
    for (const auto *groups : {&chapterGroups, &outlineGroups})
        for (const MindMapBindingGroup &group : *groups)
            for (const MindMapBindingTarget &target : group.targets)
                if (target.id() == id) return &target;
    return nullptr;
}
