#pragma once

// The way into chapter split from the editor, and the dialog that hosts one split.
// The entry quiets the editor for as long as it runs (writing time, the idle reminder,
// the hot keys), checks the chapter as stored after every pending save was flushed,
// shows the dialog and says how it ended.

#include "entity/book/chapter_entity.h"

#include <QCoro/QCoroTask>

#include <functional>

class ChapterSplitDialog {
public:
    static constexpr const char *kTag = "chapter-split";
    // True when the split was saved.
    static QCoro::Task<bool> show(ChapterEntity chapter);
};

class ChapterSplitEntry {
public:
    // Never fails to its caller: everything is reported by toasts.
    static QCoro::Task<> open(ChapterEntity chapter, std::function<bool()> isCurrent);
    static bool isOpening();
};
