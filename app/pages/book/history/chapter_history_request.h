#pragma once

// What the chapter history dialog works on: the chapter of an editor pane as it was when
// the dialog opened, and the way back into that pane for a restore.

#include "entity/book/chapter_entity.h"
#include "entity/replay/replay_entities.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class EditorBodyTabLogic;

// The two lists of the dialog: stored versions, or the writing replay.
enum class ChapterHistoryView { backups, replay };

struct ChapterHistoryRequest {
    // Writes a shown state back into the chapter and gives the saved record; raises a
    // StateError whose message the dialog shows.
    using Restore = std::function<QCoro::Task<ChapterEntity>(ReplayFrame frame)>;

    ChapterEntity chapter;
    Restore restore;
};

// The request for the chapter a pane shows now (its title and body as the author sees
// them); none when the pane has closed or shows no chapter. Its restore follows the
// chapter through the id repairs of cloud sync.
std::optional<ChapterHistoryRequest> chapterHistoryRequestFor(const std::shared_ptr<EditorBodyTabLogic> &pane);
