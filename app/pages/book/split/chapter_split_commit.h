#pragma once

// Confirming a split: no sync may run, every pending editor save is flushed, then the
// chapters of the book are protected while the writer runs its one transaction and
// the open editor is brought up to date.

#include "data/chapter_split/chapter_split_writer.h"

#include <functional>

class ChapterSplitCommit {
public:
    static constexpr const char *kSyncing = "正在云同步，请等待完成后再拆分";

    // Passes unless the sync engine runs a sync (FormatError kSyncing).
    static void canWrite();
    static QCoro::Task<ChapterSplitWriteResult> run(ChapterSplitWriter::Document document,
                                                    QList<ChapterSplitSegment> segments, ChapterEntity chapter);
};

// Brings the open editor up to date after a split was written. Never fails: each step
// logs its failure and the next one runs.
class ChapterSplitEditorBridge {
public:
    static void apply(const ChapterSplitWriteResult &result);
    // One refresh step, its failure logged.
    static QCoro::Task<> _refresh(std::function<QCoro::Task<>()> step);
};
