#pragma once

// The pinned post of a community profile: which post shows as pinned, the list the
// posts tab shows (the pinned post first, never twice), taking a freshly loaded
// profile's pinned copy into the loaded posts, and the request that pins or unpins a
// post of the signed-in user's own profile.
//
// Only a published post that is neither an announcement nor an activity shows as
// pinned: a pin the service still holds for a post that went to review, was hidden or
// deleted is not shown.

#include "entity/circle/circle_post_entity.h"
#include "entity/circle/circle_social_entities.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

using CircleProfilePostPtr = std::shared_ptr<CirclePostEntity>;

// Puts the profile's pinned post in the place of the loaded post with its id; nothing
// is added, removed or moved.
void mergeCircleProfilePinnedPost(QList<CircleProfilePostPtr> &posts, const CircleUserProfileEntity &profile);

// The post to show as pinned: the loaded copy when the pinned post is loaded, else the
// profile's copy; none when there is no pin or it may not show as pinned.
CircleProfilePostPtr resolveCircleProfilePinnedPost(const QList<CircleProfilePostPtr> &posts,
                                                    const std::optional<CirclePostEntity> &pinnedPost);

// The posts tab: `posts` itself without a pin to show, else the pinned post first and
// the others in their order.
QList<CircleProfilePostPtr> circleProfilePosts(const QList<CircleProfilePostPtr> &posts,
                                               const std::optional<CirclePostEntity> &pinnedPost);

// Whether a post may show as pinned: published, no announcement, no activity.
bool circleProfilePostPinnable(const CirclePostEntity &post);

namespace CircleProfilePin {
inline constexpr const char *kPinned = "已置顶到个人主页";
inline constexpr const char *kUnpinned = "已取消主页置顶";
inline constexpr const char *kNotOwnProfile = "主页状态更新失败，请刷新后重试";
} // namespace CircleProfilePin

// Pins (`active`) or unpins `postId` on the profile of `profileUserId` (the signed-in
// user). Asks `isCurrent` before sending and again when the reply is in; the owner's
// profile after the change with a toast, or none (a toast tells why, except when the
// caller stopped caring).
QCoro::Task<std::optional<CircleUserProfileEntity>> setCircleProfilePin(bool active, std::function<bool()> isCurrent,
                                                                        qint64 postId, qint64 profileUserId);
