// Writing a version from the chapter history back into the pane's chapter.
//
// Nothing the author typed may be lost to a restore: every pane's edits are saved and the
// replay written first, the version is written only while every pane on the chapter still
// shows exactly what was saved (checked before and as the last step of the transaction),
// and the panes take the restored text only when that still holds afterwards. Text typed
// meanwhile stays in the pane; the restore then stays stored and the author is told to
// look again.

#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/panes/editor_body_tab_logic_internal.h"

#include "data/chapter_history/chapter_history_restorer.h"
#include "data/chapter_history/chapter_replay_recorder.h"
#include "data/character/character_mention_service.h"
#include "utils/log_util.h"
#include "utils/state_error.h"
#include "pages/book/bars/editor_top_bar_logic.h"

#include <algorithm>

QCoro::Task<ChapterEntity> EditorBodyTabLogic::restoreHistoryVersion(ReplayFrame frame, QString chapterId)
{
    return restoreVersion(shared_from_this(), std::move(frame), std::move(chapterId));
}

QCoro::Task<ChapterEntity> EditorBodyTabLogic::restoreVersion(std::shared_ptr<EditorBodyTabLogic> self,
                                                              ReplayFrame frame, QString chapterId)
{
    if (auto editor = paneBookEditor()) {
        QCoro::Task<> flushing = editor->flushPendingEdits();
        co_await std::move(flushing);
    } else {
        QCoro::Task<> flushing = self->flushPendingSave(true);
        co_await std::move(flushing);
    }
    QCoro::Task<> replays = ChapterReplayRecorder::flushAll();
    co_await std::move(replays);

    if (self->m_closed || !self->m_searchChapter || !self->ownsCurrentDatabase())
        throw StateError(QStringLiteral("编辑章节已经关闭"));
    if (self->currentChapterId() != chapterId)
        throw StateError(QStringLiteral("编辑器已切换章节，请重新打开章节历史"));

    const ChapterEntity expected = ChapterEntity::fromJson(self->m_searchChapter->toJson());
    const std::weak_ptr<EditorBodyTabLogic> weak = self;
    // The pane still shows what was saved: same chapter, same stored text, nothing typed
    // since, and neither a split nor a conflict resolution holds the chapter.
    const ChapterHistoryRestorer::CanWrite canWrite = [weak, expected] {
        auto pane = weak.lock();
        if (!pane || pane->m_closed || !pane->ownsCurrentDatabase() || !pane->m_searchChapter) return false;
        const ChapterEntity &shown = *pane->m_searchChapter;
        const QString id = expected.id.value();
        if (shown.id.value() != id || shown.content != expected.content || shown.title != expected.title) return false;
        if (pane->hasUnsavedText() || pane->m_isApplyingChapter) return false;
        if (pane->m_services.isSplitProtectedChapter && pane->m_services.isSplitProtectedChapter(id)) return false;
        if (pane->isResolvingConflict(id)) return false;
        // Another pane on the chapter takes the version too: nothing may be typed there either.
        if (auto manager = paneManager()) {
            for (const auto &other : manager->allTabLogics())
                if (other->currentChapterId() == id && (other->hasUnsavedText() || other->m_isApplyingChapter))
                    return false;
        }
        return true;
    };

    QCoro::Task<ChapterEntity> writing = ChapterHistoryRestorer::writeToCurrentDatabase(canWrite, expected, frame);
    const ChapterEntity restored = co_await std::move(writing);

    if (!canWrite()) {
        if (!self->m_closed && self->m_searchChapter && self->ownsCurrentDatabase()) {
            try {
                self->ensureReplayRecorder().reset(self->m_searchChapter->id.value(), self->m_title.text(),
                                                   self->m_body.text(), std::max(0, self->m_body.value().selectionExtent));
            } catch (...) {
                self->noteReplayFailure(std::current_exception());
            }
        }
        throw StateError(QStringLiteral("恢复已保存，但编辑器状态已变化，请重新打开章节历史"));
    }

    const QString restoredId = restored.id.value();
    const int caret = int(std::clamp<qint64>(restored.lastInputPosition, 0, restored.content.size()));
    QList<std::shared_ptr<EditorBodyTabLogic>> panes;
    if (auto manager = paneManager()) panes = manager->allTabLogics();
    if (!panes.contains(self)) panes.append(self);
    for (const auto &pane : std::as_const(panes)) {
        if (pane->m_closed || pane->currentChapterId() != restoredId) continue;
        pane->applyPersistedChapter(restored, caret);
        core::spawnDetached(pane->refreshCharacterHighlights(false), QStringLiteral("EditorBodyTabLogic.restore"));
        core::spawnDetached(pane->refreshForeshadowHighlights(false), QStringLiteral("EditorBodyTabLogic.restore"));
    }
    if (auto editor = paneBookEditor()) editor->updateExistsChapter(restored);
    if (auto top = paneNeighbour<EditorTopBarLogic>()) top->refresh();
    LogUtil::i(QStringLiteral("章节已恢复历史版本 chapterId=") + restoredId);
    if (restored.type == 0) {
        QCoro::Task<> scanning = CharacterMentionService::instance().scanChapter(restored.bookId.value(), restoredId);
        co_await std::move(scanning);
    }
    co_return restored;
}
