#pragma once

// The comparison of one chapter in sync conflict: the cloud version is the old text and
// the local one the new text of a character diff, the title first, then the body. Text
// only this device has is on blue, text only the cloud has on red and struck through.
// Its two buttons keep the local version or take the cloud's for this chapter, after a
// confirmation; the resolution is the sync engine's. A resolved chapter closes the
// dialog and the list behind it reloads.
//
// The diff runs in a worker with a deadline (a long chapter never stalls the window);
// the comparison shows when it is done. Escape closes the dialog; no key resolves.

#include "core/text_diff.h"
#include "data/sync/sync_chapter_conflict.h"
#include "data/sync/sync_identity_repair_result.h"
#include "entity/book/chapter_entity.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QTextDocument;

class ConflictChapterDialog {
public:
    static constexpr const char *kTag = "conflict_chapter";
    static constexpr int kDiffTimeoutMs = 1000;
    static constexpr int kMaxWidth = 700;
    static constexpr int kMaxHeight = 620;

    ConflictChapterDialog(ChapterEntity localChapter, ChapterEntity cloudChapter,
                          std::function<QCoro::Task<>()> onRefresh);

    DialogHandle show() const;

    // The comparison into `document`: the title pieces at 18 px (medium), the content
    // pieces at 16 px, line height 1.8.
    static void fillComparison(QTextDocument &document, const QList<core::TextDiffSegment> &title,
                               const QList<core::TextDiffSegment> &content);

private:
    ChapterEntity m_local;
    ChapterEntity m_cloud;
    std::function<QCoro::Task<>()> m_onRefresh;
};

// What both conflict dialogs share.
namespace conflict_dialog {

// The resolution with the delayed loading indicator "处理冲突中" around it.
QCoro::Task<ChapterConflictResolutionStatus> resolveWithLoading(bool keepLocal, std::optional<QString> chapterId);
// The toast of a resolution that changed nothing; none when it resolved or found nothing to resolve.
std::optional<QString> failureText(ChapterConflictResolutionStatus status);
// A confirmation above the dialog ("取消" and "确定", not closed by a click outside).
void confirm(const QString &title, const QString &text, std::function<void()> onConfirm);
// The chapter's id, book id and volume id as the sync engine replaced them.
void replaceIdentity(ChapterEntity &chapter, const SyncIdentityRepairResult &result);
// The height of both dialogs: three quarters of the window, at most 620.
int dialogHeight();

} // namespace conflict_dialog
