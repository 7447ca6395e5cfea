/*
 * Adds the /__control/ routes to the front service, through which a caller sets faults on the
 * relay and changes rooms, chat and pets in the world. Each handler reads its JSON body through
 * lenient field readers, refuses a target it cannot use, and otherwise changes the relay or the
 * world and answers with the result. The room handlers change the room before they push, so that
 * what is sent reflects the new state. The handlers keep references to the relay and the world, so
 * both must outlive the routes.
 */
#include "stand_in/stand_in_control.h"

#include "stand_in/stand_in_relay.h"
#include "stand_in/stand_in_world.h"

#include <QDateTime>

namespace standin {

using Json = nlohmann::ordered_json;

namespace {

// Takes a JSON integer or a string holding one, so 42 and "42" both give 42. A missing key, a body
// that is no object, 4.5 or "abc" gives the fallback, so a mistyped field acts as if it had been
// left out.
qint64 intField(const Json &body, const char *key, qint64 fallback)
{
    // The key must be known to exist before body[key]: indexing a const object with a missing key
    // is undefined behaviour.
    if (!body.is_object() || !body.contains(key)) return fallback;
    const Json &value = body[key];
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(value.get<std::string>()).toLongLong(&ok);
        if (ok) return n;
    }
    return fallback;
}

// Unlike intField this converts nothing: the number 5 gives the fallback. An empty string that is
// present is returned as it is, not replaced by the fallback.
QString textField(const Json &body, const char *key, const QString &fallback = {})
{
    if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return fallback;
    return QString::fromStdString(body[key].get<std::string>());
}

// The status stands both on the reply and inside the body, and data is present as null, so a
// refusal still has a body with status, message and data.
fake::Reply refused(const QString &message)
{
    return fake::Reply::json(400, {{"status", 400}, {"message", message.toStdString()}, {"data", nullptr}});
}

} // namespace

void routeControls(fake::Service &front, Relay &relay, World &world)
{
    // Every control route is journalled with its status like the service's own.
    const auto control = [&front, &relay](const char *method, const char *path, std::function<fake::Reply(const Json &)> work) {
        // The handler is kept after routeControls returns, so it holds its own copy of work; a
        // reference to that local would dangle.
        front.route(method, QString::fromLatin1(path), [&relay, work](const fake::Request &r) {
            // The work runs first because the journal needs the status it produced, 400 for a
            // refusal included.
            fake::Reply reply = work(r.json());
            relay.journal(r, reply.status);
            return reply;
        });
    };
    const auto done = [](const Json &data = nullptr) { return fake::Reply::envelope(200, QStringLiteral("ok"), data); };

    control("POST", "/__control/fault", [&relay, done](const Json &body) {
        const QString area = textField(body, "area");
        const auto kind = faultKind(textField(body, "fault"));
        // Checked before anything is set, so a refused request leaves the current faults as they
        // were.
        if (area.isEmpty() || !kind) return refused(QStringLiteral("需要 area 与 fault（none|500|malformed|emptyData|delay|close|appliedThenClose）"));
        Fault fault;
        fault.kind = *kind;
        // The delay is stored whatever the kind, as 3000 when the body gives none; count likewise
        // falls back to -1.
        fault.delayMs = int(intField(body, "delayMs", 3000));
        fault.remaining = int(intField(body, "count", -1));
        relay.setFault(area, fault);
        return done(relay.faults());
    });
    control("GET", "/__control/faults", [&relay, done](const Json &) { return done(relay.faults()); });

    // The friend (or `userId`) joins a room and the members see it.
    control("POST", "/__control/room/join", [&world, done](const Json &body) {
        const qint64 roomId = intField(body, "roomId", 0);
        const qint64 userId = intField(body, "userId", kFriendId);
        if (!world.rooms.hasRoom(roomId)) return refused(QStringLiteral("房间不存在"));
        const Json user = world.accounts.user(userId);
        // The statuses here and below are strings, "1" and not 1. A user without a nick joins as
        // 远山, and the same fallback names them in the notice.
        world.rooms.addMember(roomId, userId, Json{{"status", "1"}, {"userNick", user.value("nick", std::string("远山"))},
                                                   {"userAvatar", user.value("avatar", std::string())}});
        const QString nick = QString::fromStdString(user.value("nick", std::string("远山")));
        return done(world.rooms.pushRoomChanged(roomId, nick + QStringLiteral("加入了房间")));
    });
    // A chat line from another member, sent to every member as the service relays chat.
    control("POST", "/__control/room/chat", [&world, done](const Json &body) {
        const qint64 roomId = intField(body, "roomId", 0);
        const qint64 userId = intField(body, "userId", kFriendId);
        if (!world.rooms.hasRoom(roomId)) return refused(QStringLiteral("房间不存在"));
        Json message = Json::object();
        message["content"] = textField(body, "text", QStringLiteral("大家加油！")).toStdString();
        message["fromUser"] = world.accounts.user(userId);
        message["type"] = "1";
        message["time"] = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        // The line is stored in the room before it is sent, so it stays in the room's messages
        // even if no member is reached.
        world.rooms.room(roomId).messages.push_back(message);
        int reached = 0;
        // The loop covers all members, so a sender who is in the room is sent their own line too.
        // The reply carries the sum of what pushToUser returned.
        for (const auto &[memberId, member] : world.rooms.room(roomId).members) reached += world.rooms.pushToUser(memberId, 1007, message);
        return done(reached);
    });
    // Another member types: their count grows by `words` and the room is pushed again.
    control("POST", "/__control/room/words", [&world, done](const Json &body) {
        const qint64 roomId = intField(body, "roomId", 0);
        const qint64 userId = intField(body, "userId", kFriendId);
        // The room is tested first so that room() is asked only for one that exists. The member
        // test keeps members[userId] below from adding an empty member.
        if (!world.rooms.hasRoom(roomId) || !world.rooms.room(roomId).members.count(userId))
            return refused(QStringLiteral("该成员不在房间里"));
        Json &member = world.rooms.room(roomId).members[userId];
        // A missing count starts at 0 and missing words add 100: a member at 250 goes to 350. A
        // negative number lowers the count.
        member["wordCount"] = member.value("wordCount", qint64(0)) + intField(body, "words", 100);
        return done(world.rooms.pushRoomChanged(roomId));
    });
    // The round starts: the room and its ready members run.
    control("POST", "/__control/room/start", [&world, done](const Json &body) {
        const qint64 roomId = intField(body, "roomId", 0);
        if (!world.rooms.hasRoom(roomId)) return refused(QStringLiteral("房间不存在"));
        fake::RoomService::Room &room = world.rooms.room(roomId);
        room.room["status"] = "2";
        room.startedAtEpochMillis = QDateTime::currentMSecsSinceEpoch();
        for (auto &[memberId, member] : room.members) member["status"] = "3";
        return done(world.rooms.pushRoomStarted(roomId));
    });
    // The friend's pet changes: the body's fields (petName, status, health, satiety,
    // mood…) are merged into the friend's pet, as the list and the visit show it.
    control("POST", "/__control/pet/friend", [&world, done](const Json &body) {
        if (!body.is_object()) return refused(QStringLiteral("需要一个对象"));
        Json &visit = world.pet.visits[kFriendId];
        Json &pet = visit["friend"];
        // A shallow merge: fields absent from the body stay, and a nested object is replaced
        // whole. It needs an object, hence the check above.
        pet.update(body);
        // Raised after the merge, so a stateVersion in the body only sets the base: 7 in the body
        // ends as 8.
        pet["stateVersion"] = pet.value("stateVersion", qint64(0)) + 1;
        // The friend list holds its own copy of the pet. The entry is found by userId and replaced
        // whole, so a field held only in the list does not survive.
        for (Json &listed : world.petFriends)
            if (listed.value("userId", qint64(0)) == kFriendId) listed = pet;
        return done(visit);
    });
}

} // namespace standin
