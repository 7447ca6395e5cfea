#pragma once

// Feeds the writing lock from the panes' typing while the writing statistics of the
// bottom bar are not part of this build: without it a word or time lock could never
// reach its target. Each inserted fragment goes to the registered top bar with its word
// count (typed input only; a paste never counts); a deletion keeps writing time going.
// A page given an input recorder of its own keeps that one.

#include "pages/book/utils/editor_pane_seams.h"

#include <memory>

class WritingLockInputRecorder final : public EditorInputRecorder {
public:
    void recordInput(const QString &fragment, bool petEligible) override;
    void recordDocumentActivity() override {}

    // `services` with this recorder when it has none.
    static EditorPaneServices withLockFeed(EditorPaneServices services);
};
