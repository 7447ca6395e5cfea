/*
 * Answers the HTTP routes for creating and changing rooms, invitations, member profiles,
 * following, kicking and reporting. The constructor binds the paths to methods, most of which
 * record the request, apply a refusal set for the path, check the sign-in and only then act. Rooms
 * and members live in RoomService and are read and changed through it, while friends, invitations,
 * follows and replacement replies are kept in this object. The friends page and the profile can
 * also be held, and replyFor then builds the reply for the held request.
 */
#include "fake_service/fake_room_forms.h"

#include "fake_service/fake_account.h"
#include "fake_service/fake_rooms.h"

namespace fake {

namespace {

// Reads a number sent as an integer or as a string: 12 and "12" give 12. A missing key, "abc" or
// 3.5 gives 0, so callers cannot tell these from a real 0.
qint64 intOf(const nlohmann::ordered_json &body, const char *key)
{
    const auto it = body.find(key);
    if (it == body.end()) return 0;
    if (it->is_number_integer()) return it->get<qint64>();
    if (it->is_string()) return QString::fromStdString(it->get<std::string>()).toLongLong();
    return 0;
}

} // namespace

// The routes capture `this`, and the handlers use the accounts and rooms by reference, so all
// three must exist for as long as the service can call a route.
RoomFormService::RoomFormService(Service &service, AccountService &accounts, RoomService &rooms)
    : m_accounts(accounts), m_rooms(rooms)
{
    service.route("POST", QStringLiteral("/app/room/create"), [this](const Request &r) { return create(r); });
    service.route("POST", QStringLiteral("/app/room/update"), [this](const Request &r) { return update(r); });
    service.route("POST", QStringLiteral("/app/room/challenge/preview"), [this](const Request &r) { return preview(r); });
    // The hold is checked here and not in friendsPage, so replyFor can build the page while the
    // path is still held. A held query is therefore recorded only once its reply is built.
    service.route("GET", QStringLiteral("/app/room/invitation/friends"),
                  [this](const Request &r) { return hold.contains(r.path) ? Reply::hold() : friendsPage(r); });
    service.route("POST", QStringLiteral("/app/room/invitation/accept"), [this](const Request &r) { return accept(r); });
    service.route("POST", QStringLiteral("/app/room/invitation/decline"), [this](const Request &r) { return decline(r); });
    service.route("POST", QStringLiteral("/app/room/member/profile"),
                  [this](const Request &r) { return hold.contains(r.path) ? Reply::hold() : profile(r); });
    service.route("POST", QStringLiteral("/app/room/kickOut"), [this](const Request &r) { return kickOut(r); });
    service.route("POST", QStringLiteral("/app/room/report"), [this](const Request &r) { return report(r); });
    // Each POST flips the follow state, and the reply's data is the new state. The user id is the
    // fourth part of the path: "/app/circle/user/12" splits into app, circle, user and 12.
    // Skipping empty parts matters, since the leading slash would otherwise shift the index by
    // one.
    service.routePrefix("POST", QStringLiteral("/app/circle/user/"), [this](const Request &r) {
        const QStringList parts = r.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const qint64 id = parts.size() >= 4 ? parts[3].toLongLong() : 0;
        if (followed.contains(id)) followed.remove(id);
        else followed.insert(id);
        return Reply::envelope(200, QStringLiteral("ok"), followed.contains(id));
    });
}

// Builds the reply from the state at the time of this call, so refusals, sign-ins and room changes
// made while the request was held take effect. Only the two paths that can be held are known here.
Reply RoomFormService::replyFor(const Request &request)
{
    if (request.path == QLatin1String("/app/room/invitation/friends")) return friendsPage(request);
    if (request.path == QLatin1String("/app/room/member/profile")) return profile(request);
    return Reply::envelope(404, QStringLiteral("not found"));
}

// The entry has the shape that friendsPage returns to the client. Only the exact availability
// "AVAILABLE" makes create count the friend as invited.
void RoomFormService::addFriend(qint64 id, const QString &nick, const QString &availability)
{
    friends.push_back(Json{{"user", Json{{"id", id}, {"nick", nick.toStdString()}}}, {"availability", availability.toStdString()}});
}

Reply RoomFormService::create(const Request &request)
{
    const Json body = request.json();
    creates << body;
    if (refuse.contains(request.path)) return Reply::envelope(refuse.value(request.path), refusalMessage);
    const auto user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    // Taken after the refusal and sign-in checks, so a rejected request uses up no room id.
    const qint64 id = nextRoomId++;
    Json fields{{"ownerUserId", *user}, {"status", "1"}, {"createdAt", "2026-01-05 09:00:00"}};
    // Only these keys pass from the request into the room; one that is missing stays absent rather
    // than getting a default.
    for (const char *key : {"name", "remark", "maxUserCount", "target", "allowMidJoin", "challengeDifficulty", "password", "autoStart"})
        if (body.contains(key)) fields[key] = body[key];
    // The mode is stored as a string whichever way it was sent: 2 and "2" both become "2", and a
    // missing one becomes "0".
    fields["mode"] = std::to_string(intOf(body, "mode"));
    m_rooms.addRoom(id, fields);
    // The owner joins as an ordinary member at "1", so the room form read next is taken with the
    // owner already in it.
    m_rooms.addMember(id, *user, Json{{"status", "1"}, {"deviceUuid", body.value("deviceUuid", std::string())}});
    Json data = m_rooms.replyForm(id);
    if (body.contains("inviteUserIds") && body["inviteUserIds"].is_array()) {
        // With friend 5 available and friend 6 not, inviting [5, 6, 9] gives requestedCount 3 and
        // invitedCount 1. The ids are compared as JSON values, so the string "5" does not match
        // the number 5, and an id listed twice counts twice. Nothing is added to `invitations`.
        qint64 invited = 0;
        for (const auto &wanted : body["inviteUserIds"])
            for (const auto &f : friends)
                if (f["user"]["id"] == wanted && f["availability"] == "AVAILABLE") ++invited;
        data["invitationResult"] = Json{{"requestedCount", qint64(body["inviteUserIds"].size())}, {"invitedCount", invited}};
    }
    // Replaces only the reply's data; the room has been created all the same.
    if (replaceData) data = *replaceData;
    return Reply::envelope(200, QStringLiteral("ok"), data);
}

Reply RoomFormService::update(const Request &request)
{
    const Json body = request.json();
    updates << body;
    if (refuse.contains(request.path)) return Reply::envelope(refuse.value(request.path), refusalMessage);
    const auto user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    const qint64 id = intOf(body, "roomId");
    if (!m_rooms.hasRoom(id)) return Reply::envelope(404, QStringLiteral("房间不存在"));
    // A reference into the stored room, so the assignments below change it directly.
    Json &room = m_rooms.room(id).room;
    if (intOf(room, "ownerUserId") != *user) return Reply::envelope(403, QStringLiteral("只有房主可以修改房间"));
    // The member limit, mid-join setting and mode that create accepts are not in this list, so an
    // update leaves them as they are.
    for (const char *key : {"name", "remark", "target", "challengeDifficulty", "password", "autoStart"})
        if (body.contains(key)) room[key] = body[key];
    // Password and autoStart are reset when left out, while the other keys keep their old value:
    // an update that sends only a name also removes the password.
    if (!body.contains("password")) room["password"] = "";
    if (!body.contains("autoStart")) room["autoStart"] = 0;
    if (replaceData) return Reply::envelope(200, QStringLiteral("ok"), *replaceData);
    return Reply::envelope(200, QStringLiteral("ok"), m_rooms.replyForm(id));
}

// Needs no sign-in and creates nothing. The target is cut into whole stages of 500 words, at least
// one: 1600 gives 3 stages and 30 minutes, 200 gives 1 stage and 10 minutes.
Reply RoomFormService::preview(const Request &request)
{
    const Json body = request.json();
    previews << body;
    if (refuse.contains(request.path)) return Reply::envelope(refuse.value(request.path), refusalMessage);
    const qint64 target = intOf(body, "target");
    const qint64 count = std::max<qint64>(1, target / 500);
    Json stages = Json::array();
    for (qint64 i = 1; i <= count; ++i) stages.push_back(Json{{"stageNo", i}, {"targetWords", 500}, {"limitMinutes", 10}});
    return Reply::envelope(200, QStringLiteral("ok"),
                           Json{{"stageCount", count}, {"target", target}, {"totalMinutes", count * 10}, {"stages", stages}});
}

Reply RoomFormService::friendsPage(const Request &request)
{
    friendQueries << request.query;
    if (refuse.contains(request.path)) return Reply::envelope(refuse.value(request.path), refusalMessage);
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    // A page or size that is not a number reads as 0 and is raised to 1; the lower bound on the
    // size also keeps the division below from dividing by zero.
    const qint64 page = std::max<qint64>(1, request.queryValue(QStringLiteral("page")).value_or(QStringLiteral("1")).toLongLong());
    const qint64 size = std::max<qint64>(1, request.queryValue(QStringLiteral("pageSize")).value_or(QStringLiteral("20")).toLongLong());
    const QString keyword = request.queryValue(QStringLiteral("keyword")).value_or(QString());
    Json matching = Json::array();
    // The keyword matches any part of the nick, with case respected; without a keyword all friends
    // match.
    for (const auto &f : friends)
        if (keyword.isEmpty() || QString::fromStdString(f["user"].value("nick", std::string())).contains(keyword)) matching.push_back(f);
    const qint64 total = qint64(matching.size());
    // Rounds up and reports at least one page: 41 matches at 20 a page give 3 pages, no matches
    // give 1.
    const qint64 pages = std::max<qint64>(1, (total + size - 1) / size);
    Json list = Json::array();
    // Page 3 of 41 matches at size 20 covers only index 40. A page past the end starts beyond the
    // total and gives an empty list, still with status 200.
    for (qint64 i = (page - 1) * size; i < std::min(total, page * size); ++i) list.push_back(matching[size_t(i)]);
    return Reply::envelope(200, QStringLiteral("ok"),
                           Json{{"currentPage", page}, {"pageSize", size}, {"totalPage", pages}, {"totalCount", total}, {"list", list}});
}

Reply RoomFormService::accept(const Request &request)
{
    const Json body = request.json();
    accepts << body;
    if (refuse.contains(request.path)) return Reply::envelope(refuse.value(request.path), refusalMessage);
    const auto user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    const QString token = QString::fromStdString(body.value("inviteToken", std::string()));
    // The token is looked up but not used up, so the same invitation can be accepted again.
    if (!invitations.contains(token)) return Reply::envelope(400, QStringLiteral("邀请已失效"));
    const qint64 roomId = invitations.value(token);
    const Json &room = m_rooms.room(roomId).room;
    const bool running = room.value("status", std::string()) == "2";
    // Joining a room at status "2" needs the client's explicit confirmation; for other rooms the
    // flag is not looked at.
    if (running && !body.value("midJoinConfirmed", false)) return Reply::envelope(400, QStringLiteral("请先确认中途加入"));
    // Someone joining a running room gets "3" at once, the status that start gives to prepared
    // members; otherwise they begin at "1" and still have to prepare.
    m_rooms.addMember(roomId, *user, Json{{"status", running ? "3" : "1"}, {"deviceUuid", body.value("deviceUuid", std::string())}});
    return Reply::envelope(200, QStringLiteral("ok"), m_rooms.replyForm(roomId));
}

// Only records the body: there is no sign-in check, and the invitation stays in `invitations`.
Reply RoomFormService::decline(const Request &request)
{
    declines << request.json();
    if (refuse.contains(request.path)) return Reply::envelope(refuse.value(request.path), refusalMessage);
    return Reply::envelope(200, QStringLiteral("ok"));
}

Reply RoomFormService::profile(const Request &request)
{
    const Json body = request.json();
    if (refuse.contains(request.path)) return Reply::envelope(refuse.value(request.path), refusalMessage);
    const auto user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    const qint64 roomId = intOf(body, "roomId");
    const qint64 memberId = intOf(body, "userId");
    // Both checks come before the lookups below, since indexing `members` with an unknown id would
    // add an empty member.
    if (!m_rooms.hasRoom(roomId) || !m_rooms.room(roomId).members.count(memberId)) return Reply::envelope(404, QStringLiteral("成员不存在"));
    const Json &room = m_rooms.room(roomId).room;
    const Json &member = m_rooms.room(roomId).members[memberId];
    // This is about the user who asks, while "owner" in the reply is about the member being
    // viewed.
    const bool owner = intOf(room, "ownerUserId") == *user;
    // "followsMe" is fixed at true, so following the member is enough to make both "followedByMe"
    // and "friend" true. "canKick" needs the owner asking about someone else in a room at "1";
    // once the room is at "2" it is false.
    Json data{{"user", Json{{"id", memberId}, {"nick", member.value("userNick", std::string())}, {"self", memberId == *user},
                            {"followedByMe", followed.contains(memberId)}, {"followsMe", true},
                            {"friend", followed.contains(memberId)}, {"provinceCity", "浙江 杭州"}}},
              {"roomStatus", room.value("status", std::string())},
              {"roomUserStatus", member.value("status", std::string())},
              {"owner", intOf(room, "ownerUserId") == memberId},
              {"canKick", owner && memberId != *user && room.value("status", std::string()) == "1"}};
    // The patch works on top-level keys, so one with "user" replaces that whole object instead of
    // merging into it. replaceProfileData, if set, then overrides the patched result too.
    const Json patch = profilePatch.value(memberId, Json::object());
    for (auto it = patch.begin(); it != patch.end(); ++it) data[it.key()] = it.value();
    if (replaceProfileData) data = *replaceProfileData;
    return Reply::envelope(200, QStringLiteral("ok"), data);
}

Reply RoomFormService::kickOut(const Request &request)
{
    const Json body = request.json();
    kicks << body;
    if (refuse.contains(request.path)) return Reply::envelope(refuse.value(request.path), refusalMessage);
    const auto user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    const qint64 roomId = intOf(body, "roomId");
    // Checked before the room is read for its owner, so an unknown room is a 404 and a known room
    // of someone else a 403.
    if (!m_rooms.hasRoom(roomId)) return Reply::envelope(404, QStringLiteral("房间不存在"));
    if (intOf(m_rooms.room(roomId).room, "ownerUserId") != *user) return Reply::envelope(403, QStringLiteral("只有房主可以移出成员"));
    m_rooms.removeMember(roomId, intOf(body, "userId"));
    return Reply::envelope(200, QStringLiteral("ok"));
}

// The body is recorded even if the report is then refused or the sign-in is missing; its content
// is not checked.
Reply RoomFormService::report(const Request &request)
{
    const Json body = request.json();
    reports << body;
    if (refuse.contains(request.path)) return Reply::envelope(refuse.value(request.path), refusalMessage);
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    return Reply::envelope(200, QStringLiteral("ok"));
}

} // namespace fake
