#pragma once

// The mind-map rules the cloud sync relies on: how dirty maps are cut into upload
// batches (a map holds its whole document, so a batch is bounded by size as well as by
// count), and whether a stored map is still the one that was uploaded.

#include "entity/mind_map/book_mind_map_entity.h"

#include <QList>
#include <QStringList>

class MindMapSyncUtil {
public:
    static constexpr int kMaxBatchRows = 10;
    static constexpr qint64 kMaxBatchBytes = 4'194'304;
    // Counted for a map's other fields and the JSON around them.
    static constexpr qint64 kRowOverheadBytes = 512;

    // UTF-8 bytes of title and document, plus the overhead.
    static qint64 pushSize(const BookMindMapEntity &map);
    // Consecutive batches in input order: a new one begins before a map when the
    // current one holds kMaxBatchRows maps or would exceed kMaxBatchBytes with it. The
    // first map of a batch is always taken, so a larger map travels alone. No batch is
    // empty; no maps give no batch.
    static QList<QList<BookMindMapEntity>> splitPushBatches(const QList<BookMindMapEntity> &maps);
    // The same rule over sizes alone: how many maps each batch takes.
    static QList<qsizetype> batchCounts(const QList<qint64> &sizes);

    // The same map as far as an upload is concerned: id, book, title, document (as
    // text), sort, deletion state and the three times; usn, dirty and userId are what an
    // acknowledgement itself changes or adds.
    static bool hasSameSnapshot(const BookMindMapEntity &a, const BookMindMapEntity &b);

    // The trimmed, non-blank book ids of dirty maps that are not erased, each once, in
    // first-met order: the books whose existence in the cloud a push must check first.
    static QStringList dirtyActiveParentBookIds(const QList<BookMindMapEntity> &maps);
};
