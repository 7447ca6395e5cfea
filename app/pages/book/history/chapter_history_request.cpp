#include "pages/book/history/chapter_history_request.h"

#include "data/sync/sync_util.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "utils/state_error.h"

namespace {

// The pane writes the version and every pane on the chapter takes it; a pane gone since
// the dialog opened refuses as a closed one would.
QCoro::Task<ChapterEntity> restoreThroughHistoryPane(std::weak_ptr<EditorBodyTabLogic> weakPane, QString chapterId,
                                                      ReplayFrame frame)
{
    // The chapter may have been given a new id by cloud sync since the dialog opened.
    const QString resolvedId = SyncUtil::instance().resolveIdentity(QStringLiteral("chapter"), chapterId);
    auto pane = weakPane.lock();
    if (!pane) throw StateError(QStringLiteral("编辑章节已经关闭"));
    QCoro::Task<ChapterEntity> restoring = pane->restoreHistoryVersion(std::move(frame), resolvedId);
    co_return co_await std::move(restoring);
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
