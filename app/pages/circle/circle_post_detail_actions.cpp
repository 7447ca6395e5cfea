/*
 * Supplies the default behaviour behind the post detail's outgoing actions. Editing and sharing
 * open their dialogs and pass the caller's callback on, while opening moderation drops its
 * arguments and ends in the unavailable() toast, and closing it does nothing. A subclass can
 * therefore override one entry and keep the rest.
 */
#include "pages/circle/circle_post_detail_actions.h"
#include "pages/circle/widgets/circle_post_editor_dialog.h"
#include "pages/circle/widgets/circle_post_share_dialog.h"

#include "core/async.h"
#include "pages/circle/circle_community_dialogs.h"
#include "widget/hud_util.h"

void CirclePostDetailActions::unavailable()
{
    core::spawnDetached(HUDUtil::showToast(QString::fromUtf8(CircleCommunityDialogs::kUnavailable)),
                        QStringLiteral("CirclePostDetailActions"));
}

void CirclePostDetailActions::editPost(const CirclePostEntity &post,
                                       std::function<void(const CirclePostEditorSubmitResult &)> onSubmitted)
{
    CirclePostEditorDialog{post, std::move(onSubmitted)}.show();
}

void CirclePostDetailActions::sharePost(const CirclePostEntity &post, std::function<void()> onShared)
{
    // The detached work gets its own copy of the post, so the caller's reference need not outlive
    // this call.
    core::spawnDetached(CirclePostShareDialog::show(std::make_shared<CirclePostEntity>(post), std::move(onShared)),
                        QStringLiteral("CirclePostDetailActions.share"));
}

void CirclePostDetailActions::openModeration(const CirclePostEntity &, std::function<void()>)
{
    unavailable();
}

void CirclePostDetailActions::closeModeration(qint64) {}
