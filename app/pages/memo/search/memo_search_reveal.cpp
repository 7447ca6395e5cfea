/*
 * Looks for the keyword in the text both fields hold now, so the selected range fits the current
 * text even if the note changed after the search.
 */
#include "pages/memo/search/memo_search_reveal.h"

#include "core/async.h"
#include "widget/hud_util.h"

MemoSearchReveal revealMemoSearchTarget(MemoSearchRevealField &editor, const MemoSearchTarget &target,
                                        MemoSearchRevealField &title)
{
    const QList<MemoTextMatch> titleMatches = memoTextMatches(title.plainText(), target.keyword);
    const QList<MemoTextMatch> bodyMatches = memoTextMatches(editor.plainText(), target.keyword);
    // A body hit whose words have since been deleted still lands in the title if the title holds
    // the keyword; with matches in both, titleMatched decides.
    if (!titleMatches.isEmpty() && (target.titleMatched || bodyMatches.isEmpty())) {
        title.focusAndSelect(titleMatches.front().start, titleMatches.front().end);
        return MemoSearchReveal::title;
    }
    if (bodyMatches.isEmpty()) {
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("备忘录内容已更新，当前没有匹配文字")),
                            QStringLiteral("revealMemoSearchTarget"));
        return MemoSearchReveal::noMatch;
    }
    editor.focusAndSelect(bodyMatches.front().start, bodyMatches.front().end);
    return MemoSearchReveal::body;
}
