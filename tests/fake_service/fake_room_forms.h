#pragma once

// The room forms of the fake service, beside fake::RoomService:
//
//   POST /app/room/create {name, remark, maxUserCount, mode, target, allowMidJoin,
//        deviceUuid, inviteUserIds?, challengeDifficulty?, password?, autoStart?}
//        → a new waiting room owned by the bearer (a member on that device), as the room
//        reply form, with "invitationResult" {requestedCount, invitedCount} when ids were
//        given (a friend counts when `friends` lists them as "AVAILABLE");
//   POST /app/room/update {roomId, name, remark, target, deviceUuid, …} → the changed
//        room (owner only, 403 otherwise);
//   POST /app/room/challenge/preview {target, challengeDifficulty} → stages of 500 words
//        each, 10 minutes each;
//   GET  /app/room/invitation/friends ?page&pageSize&keyword → a page of `friends` whose
//        nickname contains the keyword;
//   POST /app/room/invitation/accept {inviteToken, deviceUuid, midJoinConfirmed} → the
//        bearer joins the invited room on that device (a running room needs
//        midJoinConfirmed), the reply form; an unknown token is refused;
//   POST /app/room/invitation/decline {inviteToken} → 200;
//   POST /app/room/member/profile {roomId, userId} → the member's profile ("canKick" for
//        the owner of a waiting room); POST /app/room/kickOut {roomId, userId, deviceUuid,
//        forbidRejoin} → the member leaves (owner only, 403 otherwise);
//   POST /app/circle/user/<id>/follow → the new follow state;
//   POST /app/room/report {roomId, reasonType, reason, evidenceResourceId?,
//        evidenceImageKey?} → 200 (a signed-in bearer).
//
// Each route records its bodies or queries and can be refused with a status; the friends
// page and the member profile can also be held back until the test releases them.

#include "fake_service/fake_service.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace fake {

class AccountService;
class RoomService;

class RoomFormService {
public:
    using Json = nlohmann::ordered_json;

    RoomFormService(Service &service, AccountService &accounts, RoomService &rooms);

    // {"user": {...community author...}, "availability": "AVAILABLE"|"IN_ROOM"|"OFFLINE"}.
    Json friends = Json::array();
    void addFriend(qint64 id, const QString &nick, const QString &availability);

    // Refusals by path, with refusalMessage.
    QHash<QString, int> refuse;
    QString refusalMessage = QStringLiteral("服务繁忙，请稍后再试");
    // Paths whose replies are held back (see Service::heldReplies); the test releases
    // them with the reply `replyFor` gives.
    QSet<QString> hold;
    Reply replyFor(const Request &request);
    // A create or update reply's data replaced (an unreadable reply).
    std::optional<Json> replaceData;
    // A member profile reply's data replaced (an unreadable profile).
    std::optional<Json> replaceProfileData;
    // The next room id a create gives.
    qint64 nextRoomId = 900;

    // Invitation tokens and the rooms they open.
    QHash<QString, qint64> invitations;
    QList<Json> accepts;
    QList<Json> declines;

    QList<Json> kicks;
    QList<Json> reports;
    QSet<qint64> followed;
    // Profile fields put over the computed ones, by user id.
    QHash<qint64, Json> profilePatch;

    QList<Json> creates;
    QList<Json> updates;
    QList<Json> previews;
    // The query of each friends request: (page, pageSize, keyword).
    QList<QList<QPair<QString, QString>>> friendQueries;

private:
    Reply create(const Request &request);
    Reply update(const Request &request);
    Reply preview(const Request &request);
    Reply friendsPage(const Request &request);
    Reply accept(const Request &request);
    Reply decline(const Request &request);
    Reply profile(const Request &request);
    Reply kickOut(const Request &request);
    Reply report(const Request &request);

    AccountService &m_accounts;
    RoomService &m_rooms;
};

} // namespace fake
