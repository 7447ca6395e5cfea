/*
 * Passes each typed fragment and its content count to the top bar, provided one is registered at
 * that moment, and supplies itself to pane services that have no input recorder.
 */
#include "pages/book/logics/writing_lock_input_recorder.h"

#include "core/locator.h"
#include "pages/book/logics/editor_top_bar_logic.h"
#include "utils/string_util.h"

void WritingLockInputRecorder::recordInput(const QString &fragment, bool petEligible)
{
    Q_UNUSED(petEligible);
    if (!Get::isRegistered<EditorTopBarLogic>()) return;
    Get::find<EditorTopBarLogic>()->handleInputFragment(fragment, int(StringUtil::getTextContentCount(fragment)));
}

EditorPaneServices WritingLockInputRecorder::withLockFeed(EditorPaneServices services)
{
    if (!services.inputRecorder) services.inputRecorder = std::make_shared<WritingLockInputRecorder>();
    return services;
}
