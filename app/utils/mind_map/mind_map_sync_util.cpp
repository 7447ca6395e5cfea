#include "utils/mind_map/mind_map_sync_util.h"

namespace {

// The UTF-8 length of a text without encoding it (a lone surrogate is written as
// U+FFFD, three bytes, as QString::toUtf8 does).
qint64 mindMapUtf8Length(const QString &text)
{
    qint64 bytes = 0;
    const qsizetype size = text.size();
    const QChar *data = text.constData();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(data[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

} // namespace

qint64 MindMapSyncUtil::pushSize(const BookMindMapEntity &map)
{
    return mindMapUtf8Length(map.title) + mindMapUtf8Length(map.documentJson) + kRowOverheadBytes;
}

QList<qsizetype> MindMapSyncUtil::batchCounts(const QList<qint64> &sizes)
{
    QList<qsizetype> counts;
    qsizetype rows = 0;
    qint64 bytes = 0;
    for (const qint64 size : sizes) {
        if (rows > 0 && (rows >= kMaxBatchRows || bytes + size > kMaxBatchBytes)) {
            counts.append(rows);
            rows = 0;
            bytes = 0;
        }
        ++rows;
        bytes += size;
    }
    if (rows > 0) counts.append(rows);
    return counts;
}

QList<QList<BookMindMapEntity>> MindMapSyncUtil::splitPushBatches(const QList<BookMindMapEntity> &maps)
{
    QList<qint64> sizes;
    sizes.reserve(maps.size());
    for (const BookMindMapEntity &map : maps) sizes.append(pushSize(map));
    QList<QList<BookMindMapEntity>> batches;
    qsizetype next = 0;
    for (const qsizetype count : batchCounts(sizes)) {
        batches.append(maps.mid(next, count));
        next += count;
    }
    return batches;
}

bool MindMapSyncUtil::hasSameSnapshot(const BookMindMapEntity &a, const BookMindMapEntity &b)
{
    return a.id == b.id && a.bookId == b.bookId && a.title == b.title && a.documentJson == b.documentJson &&
           a.sort == b.sort && a.expunged == b.expunged && a.createdAt == b.createdAt && a.updatedAt == b.updatedAt &&
           a.deletedAt == b.deletedAt;
}

QStringList MindMapSyncUtil::dirtyActiveParentBookIds(const QList<BookMindMapEntity> &maps)
{
    QStringList ids;
    for (const BookMindMapEntity &map : maps) {
        if (map.dirty != 1 || map.expunged == 1) continue;
        const QString bookId = map.bookId.trimmed();
        if (!bookId.isEmpty() && !ids.contains(bookId)) ids.append(bookId);
    }
    return ids;
}
