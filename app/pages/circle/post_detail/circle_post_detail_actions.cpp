/*
 * Opens the editor and the share dialog for a post; both methods are virtual, so a subclass can
 * replace them.
 */
#include "pages/circle/post_detail/circle_post_detail_actions.h"
#include "pages/circle/post_editor/circle_post_editor_dialog.h"
#include "pages/circle/share/circle_post_share_dialog.h"

#include "core/async.h"

void CirclePostDetailActions::editPost(const CirclePostEntity &post,
                                       std::function<void(const CirclePostEditorSubmitResult &)> onSubmitted)
{
    CirclePostEditorDialog{post, std::move(onSubmitted)}.show();
}

void CirclePostDetailActions::sharePost(const CirclePostEntity &post, std::function<void()> onShared)
{
    // The dialog gets its own copy, so `post` need not outlive this call.
    core::spawnDetached(CirclePostShareDialog::show(std::make_shared<CirclePostEntity>(post), std::move(onShared)),
                        QStringLiteral("CirclePostDetailActions.share"));
}
