/*
 * Decides which post stands pinned at the top of a profile and sends the request that pins or
 * unpins one. The list functions work on shared post pointers and treat the profile's pinned post
 * as a second copy, matched to the list by id. setCircleProfilePin returns the new profile on
 * success and nothing otherwise; putting that profile into the list is left to the caller, for
 * which mergeCircleProfilePinnedPost is there.
 */
#include "pages/circle/profile/circle_profile_pin.h"

#include "core/async.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "entity/http/response_entity.h"
#include "pages/circle/kit/circle_send.h"
#include "widget/hud_util.h"

namespace {

void circleProfilePinToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("CircleProfilePin.toast"));
}

// The pin request for the account signed in now; none when the account changed on the way.
QCoro::Task<std::optional<ResponseEntity>> sendCircleProfilePin(core::Json body)
{
    try {
        // The session is captured inside the try, so a session change reported there or during the
        // wait ends the same way. Other exceptions pass through to the caller.
        HttpRequest request{WriterSession::capture()};
        request.data = std::move(body);
        QCoro::Task<ResponseEntity> sending = Http::instance().request(API::setCircleProfilePin(), std::move(request));
        ResponseEntity reply = co_await std::move(sending);
        co_return reply;
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return std::nullopt;
    }
}

} // namespace

bool circleProfilePostPinnable(const CirclePostEntity &post)
{
    // A missing flag counts as false, so a published post without either flag can be pinned.
    return post.isPublished() && !post.announcement.value_or(false) && !post.activity.value_or(false);
}

void mergeCircleProfilePinnedPost(QList<CircleProfilePostPtr> &posts, const CircleUserProfileEntity &profile)
{
    const std::optional<CirclePostEntity> &pinned = profile.profilePinnedPost;
    if (!pinned || !pinned->id) return;
    for (CircleProfilePostPtr &post : posts) {
        if (post && post->id == pinned->id) {
            // Puts a new object into the list instead of writing into the old one, so whoever else
            // holds the old pointer sees no change. A pinned post that is not in the list is not
            // added.
            post = std::make_shared<CirclePostEntity>(*pinned);
            return;
        }
    }
}

CircleProfilePostPtr resolveCircleProfilePinnedPost(const QList<CircleProfilePostPtr> &posts,
                                                    const std::optional<CirclePostEntity> &pinnedPost)
{
    if (!pinnedPost || !pinnedPost->id) return nullptr;
    CircleProfilePostPtr candidate;
    for (const CircleProfilePostPtr &post : posts) {
        if (post && post->id == pinnedPost->id) {
            candidate = post;
            break;
        }
    }
    // The list's copy takes precedence over the profile's. If the list holds the post as an
    // announcement, nothing is pinned even when the profile's copy would qualify.
    if (!candidate) {
        if (!circleProfilePostPinnable(*pinnedPost)) return nullptr;
        return std::make_shared<CirclePostEntity>(*pinnedPost);
    }
    return circleProfilePostPinnable(*candidate) ? candidate : nullptr;
}

QList<CircleProfilePostPtr> circleProfilePosts(const QList<CircleProfilePostPtr> &posts,
                                               const std::optional<CirclePostEntity> &pinnedPost)
{
    const CircleProfilePostPtr pinned = resolveCircleProfilePinnedPost(posts, pinnedPost);
    // Without a pinned post the list goes back unchanged, null entries included. Otherwise posts
    // 5, 8, 3 with 8 pinned become 8, 5, 3, and null entries drop out.
    if (!pinned) return posts;
    QList<CircleProfilePostPtr> shown;
    // One more than the list, since the pinned post may not be among the posts loaded.
    shown.reserve(posts.size() + 1);
    shown.append(pinned);
    for (const CircleProfilePostPtr &post : posts)
        if (post && post->id != pinned->id) shown.append(post);
    return shown;
}

QCoro::Task<std::optional<CircleUserProfileEntity>> setCircleProfilePin(bool active, std::function<bool()> isCurrent,
                                                                        qint64 postId, qint64 profileUserId)
{
    // Asked before sending and again after the wait, because the page may have moved on meanwhile;
    // an outdated call ends without a toast. isCurrent is called untested, so it must hold a
    // function.
    if (!isCurrent()) co_return std::nullopt;
    const core::Json body{{"postId", postId}, {"active", active}};
    QCoro::Task<std::optional<ResponseEntity>> sending = sendCircleProfilePin(body);
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || !isCurrent()) co_return std::nullopt;
    if (reply->status != 200 || !reply->data.is_object()) {
        circleProfilePinToast(circleReplyText(*reply));
        co_return std::nullopt;
    }
    const CircleUserProfileEntity profile = CircleUserProfileEntity::fromJson(reply->data);
    // The reply must describe the profile on show and be marked as the user's own. A missing user
    // or flag counts as a mismatch, so a profile for someone else is not handed to the caller.
    const bool own = profile.user && profile.user->id == profileUserId && profile.self.value_or(false);
    if (!own) {
        circleProfilePinToast(QString::fromUtf8(CircleProfilePin::kNotOwnProfile));
        co_return std::nullopt;
    }
    // The wording follows the requested direction, not a field of the returned profile.
    circleProfilePinToast(QString::fromUtf8(active ? CircleProfilePin::kPinned : CircleProfilePin::kUnpinned));
    co_return profile;
}
