#include "pages/book/history/chapter_history_request.h"

#include "data/sync/sync_util.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "utils/state_error.h"

namespace {

// The pane's side of a restore (saving every pane, the write through the restorer and
// the take-over by every pane showing the chapter) is not part of the editor yet: until
// it is, a restore is refused as unavailable, and nothing is written.
QCoro::Task<ChapterEntity> restoreThroughHistoryPane(std::weak_ptr<EditorBodyTabLogic> pane, QString chapterId,
                                                      ReplayFrame frame)
{
    Q_UNUSED(pane);
    Q_UNUSED(frame);
    // The chapter may have been given a new id by cloud sync since the dialog opened.
    const QString resolvedId = SyncUtil::instance().resolveIdentity(QStringLiteral("chapter"), chapterId);
    Q_UNUSED(resolvedId);
    throw StateError(QStringLiteral("恢复历史版本暂不可用"));
    co_return ChapterEntity();
}

} // namespace

std::optional<ChapterHistoryRequest> chapterHistoryRequestFor(const std::shared_ptr<EditorBodyTabLogic> &pane)
{
    if (!pane || pane->isClosed() || !pane->currentChapter() || !pane->currentChapter()->id.isSet())
        return std::nullopt;
    ChapterHistoryRequest request;
    request.chapter = *pane->currentChapter();
    request.chapter.title = pane->titleController().text();
    request.chapter.content = pane->bodyController().text();
    const QString chapterId = request.chapter.id.value();
    const std::weak_ptr<EditorBodyTabLogic> weak = pane;
    request.restore = [weak, chapterId](ReplayFrame frame) {
        return restoreThroughHistoryPane(weak, chapterId, std::move(frame));
    };
    return request;
}
