/*
 * Holds the state behind a member's profile dialog and carries out its requests: loading the
 * profile, following and removing. A loaded profile is bound to the room and account session it
 * was fetched in, and the right to remove lapses when either changes. Requests are coroutines that
 * keep the object alive through self and check again after a wait whether their result still
 * applies. changed() tells the view to redraw after each step.
 */
#include "pages/spelling/members/spelling_member_profile_logic.h"

#include "core/async.h"
#include "core/locator.h"
#include "data/account/account.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/writer_database_exceptions.h"
#include "pages/spelling/spelling_logic.h"
#include "pages/spelling/members/spelling_member_action_policy.h"
#include "utils/device_util.h"
#include "utils/lenient_int.h"

namespace {

// Looked up anew at each use, and null when no controller is registered, so callers test it every
// time.
std::shared_ptr<SpellingLogic> profileController()
{
    return Get::isRegistered<SpellingLogic>() ? Get::find<SpellingLogic>() : nullptr;
}

// Empty without a controller, without a joined room, or when the room has no id.
std::optional<qint64> currentRoomId()
{
    const auto controller = profileController();
    return controller && controller->roomInfo() ? controller->roomInfo()->id : std::nullopt;
}

qint64 sessionNow()
{
    return Account::instance().sessionGeneration();
}

} // namespace

SpellingMemberProfileLogic::SpellingMemberProfileLogic(RoomUserEntity member) : m_member(std::move(member)) {}
SpellingMemberProfileLogic::~SpellingMemberProfileLogic() = default;

// An absent status and a value not listed, such as "5", both give the general "房间成员".
QString SpellingMemberProfileLogic::statusText(const std::optional<QString> &status)
{
    if (status == QLatin1String("1")) return QStringLiteral("等待准备");
    if (status == QLatin1String("2")) return QStringLiteral("已准备");
    if (status == QLatin1String("3")) return QStringLiteral("拼字中");
    if (status == QLatin1String("4")) return QStringLiteral("已完成");
    if (status == QLatin1String("6")) return QStringLiteral("已弃权");
    return QStringLiteral("房间成员");
}

std::optional<CircleAuthorEntity> SpellingMemberProfileLogic::user() const
{
    if (!m_profile) return std::nullopt;
    return m_profile->user;
}

// Mutual friendship is tested first, because a friend also follows the user and would otherwise
// get the weaker text.
QString SpellingMemberProfileLogic::relationText() const
{
    const auto u = user();
    if (u && u->friend_ == true) return QStringLiteral("互关好友");
    if (u && u->followsMe == true) return QStringLiteral("关注了你");
    return QStringLiteral("房间成员");
}

// The profile's name goes before the one in the member record, and empty names are passed over.
// confirmKick() compares with the last fallback, so the two texts must stay equal.
QString SpellingMemberProfileLogic::displayName() const
{
    const auto u = user();
    if (u && u->nick && !u->nick->isEmpty()) return *u->nick;
    if (m_member.userNick && !m_member.userNick->isEmpty()) return *m_member.userNick;
    return QStringLiteral("房间成员");
}

void SpellingMemberProfileLogic::changed() const
{
    if (onChanged) onChanged();
}

bool SpellingMemberProfileLogic::runningKickCandidate() const
{
    const auto controller = profileController();
    if (!controller) return false;
    return SpellingMemberActionPolicy::isRunningKickCandidate(controller->roomInfo(), Account::instance().userId(),
                                                              m_member.userId);
}

// Whether the button is offered. Before a first successful load m_loadedRoomId is empty and the
// answer is no. After that either the service's flag or the local policy is enough, so a profile
// that says no can still give yes in a running room.
bool SpellingMemberProfileLogic::canKick() const
{
    if (!m_loadedRoomId || m_loadedRoomId != currentRoomId() || m_loadedSession != sessionNow()) return false;
    if (m_profile && m_profile->canKick == true) return true;
    return runningKickCandidate();
}

// The stricter test before a removal is asked for and sent. A room that isn't running must have
// status "1" and the service's permission. In a running room the local policy decides: a canKick
// of true from the profile doesn't help if the target's status is no longer "3".
bool SpellingMemberProfileLogic::accessAllowed() const
{
    if (m_closed || !Account::instance().isLogin() || !Account::instance().sessionReady() || !canKick()) return false;
    const auto controller = profileController();
    if (!controller || !controller->isRoomOwnerSelf()) return false;
    if (!controller->isRunning())
        return controller->roomInfo() && controller->roomInfo()->status == QLatin1String("1") && m_profile
            && m_profile->canKick == true;
    return runningKickCandidate();
}

QCoro::Task<> SpellingMemberProfileLogic::load()
{
    auto self = shared_from_this();
    const std::optional<qint64> roomId = currentRoomId();
    const std::optional<qint64> memberId = m_member.userId;
    if (!roomId || !memberId) co_return;
    self->m_loading = true;
    self->m_error.reset();
    self->changed();
    // Room and session are noted before the request so that the reply can be compared with them.
    // If the user went from room 7 to room 8 meanwhile, the profile for room 7 is not stored.
    const qint64 session = sessionNow();
    ResponseEntity reply;
    try {
        QCoro::Task<ResponseEntity> sending =
            SpellingLogic::accountRequest(API::getRoomMemberProfile(), core::Json{{"roomId", *roomId}, {"userId", *memberId}});
        reply = co_await std::move(sending);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return;
    }
    if (self->m_closed || sessionNow() != session || currentRoomId() != roomId) co_return;
    if (reply.status == 200 && reply.data.is_object()) {
        self->m_profile = RoomMemberProfileEntity::fromJson(reply.data);
        self->m_loadedRoomId = roomId;
        self->m_loadedSession = session;
    } else {
        // An unreadable profile is a failed load: its message and "重新加载".
        self->m_error = reply.status == 200 ? QString::fromUtf8(SpellingLogic::kRoomFormBroken) : reply.message;
    }
    self->m_loading = false;
    self->changed();
}

// Sends one toggle and takes the new state from the reply instead of flipping the local flag.
// m_busy keeps a second press from undoing the first while the request runs.
QCoro::Task<> SpellingMemberProfileLogic::toggleFollow()
{
    auto self = shared_from_this();
    const auto u = self->user();
    if (!u || !u->id || self->m_busy) co_return;
    self->m_busy = true;
    self->changed();
    ResponseEntity reply;
    try {
        QCoro::Task<ResponseEntity> sending = SpellingLogic::accountRequest(API::toggleCircleUserFollow(*u->id), core::Json::object());
        reply = co_await std::move(sending);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return;
    }
    if (self->m_closed) co_return;
    self->m_busy = false;
    if (reply.status == 200 && self->m_profile && self->m_profile->user) {
        // The service writes its flags loosely (true, 1 or "1").
        const bool followed = lenientBool(reply.data).value_or(false);
        // A reference into the stored profile, since user() returns a copy and a change there
        // would be lost. Friendship is worked out again here: if the other side follows the user,
        // following gives "互关好友", and unfollowing takes it back to "关注了你".
        CircleAuthorEntity &user = *self->m_profile->user;
        user.followedByMe = followed;
        user.friend_ = followed && user.followsMe == true;
    } else if (reply.status != 200) {
        SpellingLogic::toast(reply.message);
    }
    self->changed();
}

QCoro::Task<> SpellingMemberProfileLogic::confirmKick(ConfirmKick confirm)
{
    auto self = shared_from_this();
    if (self->m_busy || !self->accessAllowed() || !confirm) co_return;
    const qint64 session = sessionNow();
    const std::optional<qint64> roomId = currentRoomId();
    QString name = self->displayName();
    // The general fallback reads badly inside the question, so it becomes "该成员" there.
    if (name == QLatin1String("房间成员")) name = QStringLiteral("该成员");
    const bool memberReady = self->m_profile && self->m_profile->roomUserStatus == QLatin1String("2");
    // Taken from the loaded profile, not from the controller. A room that started after the load
    // therefore also fails the comparison below, even if it started before the question was
    // opened.
    const bool roomRunning = self->m_profile && self->m_profile->roomStatus == QLatin1String("2");
    QCoro::Task<std::optional<bool>> asking = confirm(name, memberReady, roomRunning);
    const std::optional<bool> answer = co_await std::move(asking);
    // Everything may have changed while the question was open, so closing, session and room are
    // checked first and then the full permission.
    if (!answer || self->m_closed || sessionNow() != session || currentRoomId() != roomId) co_return;
    if (!self->accessAllowed()) co_return;
    const auto controller = profileController();
    // The room started or ended meanwhile: nothing is sent.
    if (!controller || roomRunning != controller->isRunning()) co_return;
    QCoro::Task<> kicking = self->kick(*answer, controller->isRunning());
    co_await std::move(kicking);
}

// Sends the removal. The running flag isn't part of the request; it only picks the toast, ahead of
// forbidRejoin, which is true as well when a running room's question is confirmed.
QCoro::Task<> SpellingMemberProfileLogic::kick(bool forbidRejoin, bool running)
{
    auto self = shared_from_this();
    const std::optional<qint64> roomId = currentRoomId();
    if (!roomId || !m_member.userId) co_return;
    const qint64 session = sessionNow();
    self->m_busy = true;
    self->changed();
    ResponseEntity reply;
    try {
        QCoro::Task<ResponseEntity> sending = SpellingLogic::accountRequest(
            API::roomKickOut(), core::Json{{"roomId", *roomId},
                                           {"userId", *self->m_member.userId},
                                           {"deviceUuid", DeviceUtil::instance().deviceUuid().toStdString()},
                                           {"forbidRejoin", forbidRejoin}});
        reply = co_await std::move(sending);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return;
    }
    if (self->m_closed) co_return;
    // Busy ends before the room and session are compared, so the buttons work again even when the
    // rest is skipped. After a refusal the dialog stays open and the removal can be tried again.
    self->m_busy = false;
    self->changed();
    if (sessionNow() != session || currentRoomId() != roomId) co_return;
    if (reply.status != 200) {
        SpellingLogic::toast(reply.message);
        co_return;
    }
    // Closing the dialog leads to this object's own close(), so m_closed is not tested after it:
    // the toast and the refresh must still follow. self keeps the object alive until then.
    if (self->closeDialog) {
        QCoro::Task<> closing = self->closeDialog();
        co_await std::move(closing);
    }
    SpellingLogic::toast(running        ? QStringLiteral("已移出成员，本场按弃权处理")
                 : forbidRejoin ? QStringLiteral("已移出成员，并禁止其再次加入")
                                : QStringLiteral("已移出成员，对方仍可重新加入"));
    // The controller is fetched again because it may have gone during the waits. The refresh
    // brings the joined room's record up to date after the removal.
    if (const auto controller = profileController()) {
        QCoro::Task<> refreshing = controller->refreshJoinedRoomInfo();
        co_await std::move(refreshing);
    }
}
