#pragma once

// The split of one chapter as a single transaction: the checks of the segments and of
// the chapter as stored, the foreshadow anchors moved into the parts, the chapter kept
// as it was as its newest history version, the chapter rewritten as the first part, the
// other parts created right after it and the volume renumbered without gaps (only rows
// whose number changes are written). Any refusal rolls everything back.

#include "data/local/tb_base.h"
#include "entity/book/chapter_entity.h"
#include "utils/chapter_split/chapter_split_engine.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

struct ChapterSplitWriteResult {
    ChapterEntity chapter; // the first part, as written
    QHash<QString, qint64> sorts; // every part and every renumbered sibling
    qint64 updatedAt = 0;
};

class ChapterSplitWriter {
public:
    using Document = std::shared_ptr<const ChapterSplitDocument>;

    // Inside `transaction`; every refusal is a FormatError with the message to show.
    static QCoro::Task<ChapterSplitWriteResult> write(WriterTransaction transaction, qint64 historyLimit,
                                                      std::function<void()> canWrite, Document document,
                                                      ChapterEntity chapter, QList<ChapterSplitSegment> segments);

    // `write` in one transaction of the current database: the refusal or failure that
    // rolled it back is passed on as it was raised.
    static QCoro::Task<ChapterSplitWriteResult> writeInTransaction(qint64 historyLimit, std::function<void()> canWrite,
                                                                   Document document, ChapterEntity chapter,
                                                                   QList<ChapterSplitSegment> segments);

    // The checks of step "segments" (no database): refuses like `write`.
    static void checkSegments(const ChapterSplitDocument &document, const QString &chapterContent,
                              const QList<ChapterSplitSegment> &segments);

    static QCoro::Task<void> _moveAnchors(WriterTransaction transaction, ChapterEntity chapter, Document document,
                                          QList<ChapterSplitSegment> segments, QStringList ids, qint64 now);

    // A new part's id: a version-4 UUID as 32 lowercase hexadecimal digits.
    static QString newPartId();
};
