// The room dialog's routes of the fake writing rooms: getting ready, urging the owner,
// starting and leaving, each with the push the service sends after it.

#include "fake_service/fake_rooms.h"

#include "fake_service/fake_account.h"

namespace fake {

namespace {

// Takes the id as a JSON integer or as a decimal string, so 7 and "7" both give 7. A fraction,
// "7a", a missing key or a body that is no object gives no value, which roomAction answers like an
// unknown room.
std::optional<qint64> roomActionId(const nlohmann::ordered_json &body)
{
    if (!body.is_object() || !body.contains("roomId")) return std::nullopt;
    const auto &v = body["roomId"];
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_string()) {
        bool ok = false;
        const qint64 id = QString::fromStdString(v.get<std::string>()).toLongLong(&ok);
        if (ok) return id;
    }
    return std::nullopt;
}

// Anything but a string reads as empty, so a status stored as the number 1 does not equal "1".
std::string roomActionText(const nlohmann::ordered_json &map, const char *key)
{
    if (!map.is_object() || !map.contains(key) || !map[key].is_string()) return {};
    return map[key].get<std::string>();
}

} // namespace

// One handler serves the four paths and tells them apart by request.path. It treats whatever
// matches none of its branches as leaving, so a path added here needs a branch of its own.
void RoomService::routeRoomActions()
{
    for (const char *path : {"/app/room/prepare", "/app/room/urging", "/app/room/start", "/app/room/exit"})
        m_service.route("POST", QString::fromLatin1(path), [this](const Request &r) { return roomAction(r); });
}

Reply RoomService::roomAction(const Request &request)
{
    count(request);
    const Json body = request.json();
    // Recorded before the hold, the set refusal and the sign-in check, so requests that change
    // nothing are in the journal too.
    actionBodies[request.path] << body;
    // A hold wins over a status set for the same path.
    if (options.holdActions.contains(request.path)) return Reply::hold();
    if (options.actionStatus.contains(request.path))
        return Reply::envelope(options.actionStatus.value(request.path), options.refusalMessage);
    const auto user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    const auto id = roomActionId(body);
    if (!id || !m_rooms.contains(*id)) return Reply::envelope(400, QStringLiteral("房间不存在"));
    Room &room = m_rooms[*id];
    const auto member = room.members.find(*user);
    if (member == room.members.end()) return Reply::envelope(400, QStringLiteral("您不在该房间中"));
    const std::string status = roomActionText(room.room, "status");

    if (request.path == QLatin1String("/app/room/prepare")) {
        if (status != "1") return Reply::envelope(400, QStringLiteral("房间已开始"));
        const bool prepared = body.value("isPrepared", Json(false)).is_boolean() && body["isPrepared"].get<bool>();
        // Start moves only members at "2" on to "3", so taking the preparation back to "1" leaves
        // a member out of that step.
        member->second["status"] = prepared ? "2" : "1";
        pushRoomChanged(*id);
        return Reply::envelope(200, QStringLiteral("ok"), Json(true));
    }
    if (request.path == QLatin1String("/app/room/urging")) {
        const qint64 owner = room.room.value("ownerUserId", Json(0)).get<qint64>();
        pushToUser(owner, 2001, Json{{"roomId", *id}});
        return Reply::envelope(200, QStringLiteral("ok"), Json(true));
    }
    if (request.path == QLatin1String("/app/room/start")) {
        // The owner has to be a member as well, because the membership check above has already
        // run.
        if (room.room.value("ownerUserId", Json(0)).get<qint64>() != *user)
            return Reply::envelope(400, QStringLiteral("只有房主可以开始拼字"));
        if (status != "1") return Reply::envelope(400, QStringLiteral("房间已开始"));
        // With members at "2" and "1", the room goes to "2" and the members end at "3" and "1".
        room.room["status"] = "2";
        for (auto &[memberId, record] : room.members)
            if (roomActionText(record, "status") == "2") record["status"] = "3";
        pushRoomStarted(*id);
        return Reply::envelope(200, QStringLiteral("ok"), Json(true));
    }
    // Leaving: the others hear of it.
    room.members.erase(member);
    // The erase has made `member` invalid, so nothing from here on may read it.
    pushRoomChanged(*id, QStringLiteral("有成员退出了房间"));
    return Reply::envelope(200, QStringLiteral("ok"), Json(true));
}

} // namespace fake
