/*
 * Keeps rooms, members and report sessions in memory, and answers both the HTTP routes and the
 * channel packets from that one state. The HTTP handlers here count the request first, then obey
 * what the test set in the options, and only then look at the bearer and the rooms. Word count
 * packets change the state first and then answer through one function, which may hold, drop or
 * repeat the answer without undoing the change. Sessions tie a cumulative report to one user and
 * one room, and the sequence stored in them makes a repeated report harmless. Pushes about a
 * changed or started room go out when the push methods are called; joining a room sends none.
 */
#include "fake_service/fake_rooms.h"

#include "fake_service/fake_account.h"

#include <QDateTime>

#include <algorithm>

namespace fake {

namespace {

// Accepts the id as an integer or as a string of digits. The empty optional keeps an unreadable id
// apart from a real id of 0, and callers must test it before dereferencing.
std::optional<qint64> roomIdOf(const nlohmann::ordered_json &body)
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

// Missing and non-string values both come back as an empty string. Room and member statuses are
// read this way, so they have to be stored as strings: "2" matches, the number 2 does not.
QString textOf(const nlohmann::ordered_json &map, const char *key)
{
    if (!map.is_object() || !map.contains(key) || !map[key].is_string()) return QString();
    return QString::fromStdString(map[key].get<std::string>());
}

// Statuses "1" to "4" count as taking part. Any other value, or none, leaves the member record in
// the room but hides that room from the active room lookup.
bool isTakingPart(const nlohmann::ordered_json &member)
{
    const QString status = textOf(member, "status");
    return status == QLatin1String("1") || status == QLatin1String("2") || status == QLatin1String("3")
           || status == QLatin1String("4");
}

} // namespace

// The handlers capture this, so the object must stay at its address and outlive any request or
// packet that can still reach them. The clock starts as the system time and can be replaced by a
// test for fixed timestamps.
RoomService::RoomService(Service &service, AccountService &accounts, RoomChannels &channels)
    : now([] { return QDateTime::currentMSecsSinceEpoch(); }), m_service(service), m_accounts(accounts),
      m_channels(channels)
{
    service.route("POST", QStringLiteral("/app/room/info"), [this](const Request &r) { return info(r); });
    service.route("GET", QStringLiteral("/app/room/activeRoom/v2"), [this](const Request &r) { return activeRoom(r); });
    service.route("POST", QStringLiteral("/app/room/join-preview"), [this](const Request &r) { return preview(r); });
    service.route("POST", QStringLiteral("/app/room/join"), [this](const Request &r) { return join(r); });
    service.route("POST", QStringLiteral("/app/room/messages"), [this](const Request &r) { return messages(r); });
    // Channel packets are chosen by command number: 1006 is chat, 1008 adds to a word count, and
    // 1010 reports a running total within a session.
    channels.onPacket(1006, [this](const RoomChannels::ChannelPtr &c, const WirePacket &p) { onChat(c, p); });
    channels.onPacket(1008, [this](const RoomChannels::ChannelPtr &c, const WirePacket &p) { onWordCountChange(c, p); });
    channels.onPacket(1010, [this](const RoomChannels::ChannelPtr &c, const WirePacket &p) { onCumulativeReport(c, p); });
    service.route("POST", QStringLiteral("/app/room/word-count/session"), [this](const Request &r) { return openSession(r); });
    service.route("POST", QStringLiteral("/app/room/list"), [this](const Request &r) { return list(r); });
    service.route("POST", QStringLiteral("/app/room/random"), [this](const Request &r) { return random(r); });
    service.route("GET", QStringLiteral("/app/room/organizer/info"), [this](const Request &r) { return organizer(r); });
    service.route("POST", QStringLiteral("/app/room/history"), [this](const Request &r) { return historyPage(r); });
    routeRoomActions();
}

// Starts from a waiting room with defaults and lays the given fields over them, so a test names
// only what matters to it. Adding an id that exists resets its "room" object but keeps its
// members, messages and other settings.
RoomService::Room &RoomService::addRoom(qint64 roomId, const Json &fields)
{
    Room &room = m_rooms[roomId];
    room.room = Json{{"id", roomId}, {"ownerUserId", 1},  {"name", "拼字房间"}, {"remark", ""},
                     {"maxUserCount", 10}, {"mode", "1"}, {"target", 3000},   {"password", ""},
                     {"status", "1"}, {"autoStart", 0},   {"allowMidJoin", true}};
    for (auto it = fields.begin(); it != fields.end(); ++it) room.room[it.key()] = it.value();
    return room;
}

// Builds a full member record and lets the given fields replace any part of it. Adding the same
// user again replaces the whole record, including the word count.
RoomService::Json &RoomService::addMember(qint64 roomId, qint64 userId, const Json &fields)
{
    Room &room = m_rooms[roomId];
    // The record id is derived from both ids: room 17 and user 7 give 17007. The joinIndex is the
    // number of members before the insertion, so the first member gets 0.
    Json member = {{"id", roomId * 1000 + userId}, {"roomId", roomId}, {"userId", userId},
                   {"userNick", "作者" + std::to_string(userId)}, {"deviceUuid", "other-device"},
                   {"deviceName", "书房的电脑"}, {"wordCount", 0}, {"status", "1"},
                   {"joinIndex", qint64(room.members.size())}};
    for (auto it = fields.begin(); it != fields.end(); ++it) member[it.key()] = it.value();
    room.members[userId] = member;
    return room.members[userId];
}

// Builds the snapshot shared by the replies and the room pushes, so both show the same shape. An
// unknown room gives a form with an empty room object and no users, and is not created by asking.
RoomService::Json RoomService::replyForm(qint64 roomId) const
{
    const Room room = m_rooms.value(roomId);
    Json users = Json::array();
    // Members come out by ascending user id, because that is the map's key. The joining order has
    // to be read from joinIndex.
    for (const auto &[id, member] : room.members) users.push_back(member);
    Json form = Json::object();
    form["room"] = room.room;
    form["roomUserList"] = users;
    form["challengeProgressList"] = room.challengeProgressList;
    // The key is left out entirely when no ranking is set, which a client can tell apart from an
    // empty ranking.
    if (room.rankingUserIds) form["rankingUserIds"] = *room.rankingUserIds;
    form["settlementRuleVersion"] = room.settlementRuleVersion;
    // The owner's organizer level travels beside the room: kept in the room's fields here.
    for (const char *key : {"ownerOrganizerLevel", "ownerOrganizerLevelName"})
        if (room.room.contains(key)) form[key] = room.room[key];
    return form;
}

// Replies already answered are skipped, so the first entry is the oldest one on this path that
// still waits.
QList<std::shared_ptr<HeldReply>> RoomService::held(const QString &path) const
{
    QList<std::shared_ptr<HeldReply>> out;
    for (const auto &h : m_service.heldReplies())
        if (h->isPending() && h->request().path == path) out << h;
    return out;
}

Reply RoomService::info(const Request &request)
{
    count(request);
    // Holding and replacing come before the bearer and room checks, so a test can use them without
    // a signed-in user or an existing room.
    if (options.holdInfo) return Reply::hold();
    if (options.infoData) return Reply::envelope(200, QStringLiteral("ok"), *options.infoData);
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    const auto id = roomIdOf(request.json());
    if (!id || !m_rooms.contains(*id)) return Reply::envelope(400, QStringLiteral("房间不存在"));
    return Reply::envelope(200, QStringLiteral("ok"), replyForm(*id));
}

Reply RoomService::activeRoom(const Request &request)
{
    count(request);
    if (options.holdActiveRoom) return Reply::hold();
    if (options.activeRoomData) return Reply::envelope(200, QStringLiteral("ok"), *options.activeRoomData);
    const auto user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    // Rooms are tried by ascending id. A user taking part in rooms 4 and 9 is given 4, unless 4
    // has ended, in which case the search goes on to 9.
    for (auto it = m_rooms.cbegin(); it != m_rooms.cend(); ++it) {
        if (textOf(it->room, "status") == QLatin1String("3")) continue;
        const auto member = it->members.find(*user);
        if (member == it->members.end() || !isTakingPart(member->second)) continue;
        return Reply::envelope(200, QStringLiteral("ok"), Json{{"hasActiveRoom", true}, {"activeRoom", replyForm(it.key())}});
    }
    return Reply::envelope(200, QStringLiteral("ok"), Json{{"hasActiveRoom", false}, {"activeRoom", nullptr}});
}

// Works out whether the user could join and, if not, the one reason to show. A user who is already
// a member can join whatever the room's status, and gets no reason.
RoomService::Json RoomService::previewOf(qint64 roomId, std::optional<qint64> userId) const
{
    const Room room = m_rooms.value(roomId);
    const QString status = textOf(room.room, "status");
    const QString mode = textOf(room.room, "mode");
    const bool joined = userId && room.members.count(*userId) > 0;
    const qint64 count = qint64(room.members.size());
    const qint64 max = room.room.value("maxUserCount", Json(10)).get<qint64>();
    bool canJoin = joined;
    QString reason;
    if (!joined) {
        // The first matching reason wins: ended, then full, then closed to late joiners. A running
        // room with 10 of 10 members is therefore reported as full even when it also forbids
        // joining midway.
        if (status == QLatin1String("3")) reason = QStringLiteral("房间已结束");
        else if (count >= max) reason = QStringLiteral("房间人数已满");
        else if (status == QLatin1String("2") && (!room.room.value("allowMidJoin", Json(false)).get<bool>() || mode == QLatin1String("3")))
            reason = QStringLiteral("该房间不允许中途加入");
        canJoin = reason.isEmpty();
    }
    Json preview = Json::object();
    preview["roomId"] = roomId;
    preview["roomName"] = room.room.value("name", Json(""));
    preview["mode"] = mode.toStdString();
    preview["status"] = status.toStdString();
    preview["target"] = room.room.value("target", Json(0));
    preview["currentUserCount"] = count;
    preview["maxUserCount"] = max;
    preview["leadingWordCount"] = room.leadingWordCount;
    preview["serverTimeEpochMillis"] = now();
    // Times that are not set are sent as null, with the key present. The reason further down
    // follows the same form.
    preview["startedAtEpochMillis"] = room.startedAtEpochMillis ? Json(*room.startedAtEpochMillis) : Json(nullptr);
    preview["endsAtEpochMillis"] = room.endsAtEpochMillis ? Json(*room.endsAtEpochMillis) : Json(nullptr);
    preview["alreadyJoined"] = joined;
    preview["canJoin"] = canJoin;
    preview["unavailableReason"] = reason.isEmpty() ? Json(nullptr) : Json(reason.toStdString());
    Json notices = Json::array();
    for (const QString &n : room.notices) notices.push_back(n.toStdString());
    preview["notices"] = notices;
    // The patch goes on last, so it changes what is sent without altering the decision above:
    // patching currentUserCount does not recompute canJoin. Since a null removes the key, a null
    // value cannot be sent through the patch.
    for (auto it = options.previewPatch.begin(); it != options.previewPatch.end(); ++it) {
        if (it.value().is_null()) preview.erase(it.key());
        else preview[it.key()] = it.value();
    }
    return preview;
}

Reply RoomService::preview(const Request &request)
{
    count(request);
    if (options.holdPreview) return Reply::hold();
    if (options.previewStatus) return Reply::envelope(*options.previewStatus, options.previewMessage);
    if (options.previewData) return Reply::envelope(200, QStringLiteral("ok"), *options.previewData);
    const auto user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    const auto id = roomIdOf(request.json());
    if (!id || !m_rooms.contains(*id)) return Reply::envelope(400, QStringLiteral("房间不存在"));
    return Reply::envelope(200, QStringLiteral("ok"), previewOf(*id, user));
}

// Checks the request against the room, adds the user if needed, and then ties the membership to
// the calling device.
Reply RoomService::join(const Request &request)
{
    count(request);
    const Json body = request.json();
    m_joins << body;
    if (options.holdJoin) return Reply::hold();
    // With joinConflicts at 2, the first two joins get 40901 and the third goes on to the normal
    // checks. A held join returns earlier and uses none of them up.
    if (options.joinConflicts > 0) {
        --options.joinConflicts;
        return Reply::envelope(40901, QStringLiteral("房间状态已变化，请重新确认"));
    }
    if (options.joinData) return Reply::envelope(200, QStringLiteral("ok"), *options.joinData);
    const auto user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    const auto id = roomIdOf(body);
    if (!id || !m_rooms.contains(*id)) return Reply::envelope(400, QStringLiteral("房间不存在"));
    Room &room = m_rooms[*id];
    const QString password = textOf(room.room, "password");
    // The password is checked before the status, and for existing members too, so a wrong password
    // on an ended room is answered as a wrong password.
    if (!password.isEmpty() && textOf(body, "password") != password) return Reply::envelope(400, QStringLiteral("房间密码错误"));
    const QString status = textOf(room.room, "status");
    if (status == QLatin1String("3")) return Reply::envelope(400, QStringLiteral("房间已结束"));
    const bool member = room.members.count(*user) > 0;
    const bool confirmed = body.value("midJoinConfirmed", Json(false)).is_boolean() && body["midJoinConfirmed"].get<bool>();
    // Only a newcomer to a running room has to confirm. A member coming back, perhaps on another
    // device, passes without it.
    if (!member && status == QLatin1String("2") && !confirmed) return Reply::envelope(400, QStringLiteral("请先确认中途加入"));
    // A newcomer to a running room starts at status "3", the one cumulative reports require. In a
    // waiting room the status is "1".
    if (!member) addMember(*id, *user, Json{{"status", status == QLatin1String("2") ? "3" : "1"}});
    Json &record = room.members[*user];
    // Rewritten for existing members as well, which moves the room to this device. Reports naming
    // the former device are then refused with DEVICE_MISMATCH, while the word count and status
    // stay as they were.
    record["deviceUuid"] = body.value("deviceUuid", Json(""));
    record["deviceName"] = "当前设备";
    return Reply::envelope(200, QStringLiteral("ok"), replyForm(*id));
}

Reply RoomService::messages(const Request &request)
{
    count(request);
    if (options.holdMessages) return Reply::hold();
    if (options.messagesData) return Reply::envelope(200, QStringLiteral("ok"), *options.messagesData);
    const auto id = roomIdOf(request.json());
    if (!id || !m_rooms.contains(*id)) return Reply::envelope(400, QStringLiteral("房间不存在"));
    return Reply::envelope(200, QStringLiteral("ok"), m_rooms[*id].messages);
}

// Stores the message first and then pushes that same object, so the channel and the messages route
// agree. A packet from a channel without a user, for an unknown room or from a non-member is
// dropped without an answer.
void RoomService::onChat(const RoomChannels::ChannelPtr &channel, const WirePacket &packet)
{
    if (!channel->userId) return;
    const auto id = roomIdOf(packet.fields);
    if (!id || !m_rooms.contains(*id) || !m_rooms[*id].members.count(*channel->userId)) return;
    Json message = Json::object();
    message["content"] = packet.fields.value("content", Json(""));
    message["fromUser"] = m_accounts.user(*channel->userId);
    message["type"] = "1";
    // The time comes from the replaceable clock and is written as local time, so the text depends
    // on the machine's time zone.
    message["time"] = QDateTime::fromMSecsSinceEpoch(now()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    m_rooms[*id].messages.push_back(message);
    // The sender is among the members, so the message goes back to them too.
    for (const auto &[userId, member] : m_rooms[*id].members) m_channels.push(userId, 1007, message);
}

// Looks the count up without creating a room or member. An unknown room or user gives 0, the same
// as a member who has written nothing.
qint64 RoomService::wordCount(qint64 roomId, qint64 userId) const
{
    const auto room = m_rooms.constFind(roomId);
    if (room == m_rooms.cend()) return 0;
    const auto member = room->members.find(userId);
    if (member == room->members.end()) return 0;
    return member->second.value("wordCount", Json(0)).get<qint64>();
}

// Marks the sessions but keeps them in the list. The next report on one of them is answered
// SESSION_EXPIRED, unless a queued report error is taken first.
void RoomService::expireSessions()
{
    for (Session &session : m_sessions) session.expired = true;
}

// Sends a word count answer as the current mode asks. Callers have already changed the state by
// then, so a lost or repeated answer does not affect the stored count.
void RoomService::reply(const RoomChannels::ChannelPtr &channel, int command, const Json &fields, bool applied)
{
    switch (wordCounts.replyMode) {
    case ReplyMode::answer:
        m_channels.send(channel, command, fields);
        return;
    case ReplyMode::hold:
        // The channel is kept with the answer, so a later release goes to the channel that asked.
        // Changing the mode afterwards leaves the queued answers waiting.
        m_heldReplies.append({channel, command, fields});
        return;
    case ReplyMode::drop:
        return;
    case ReplyMode::duplicate:
        m_channels.send(channel, command, fields);
        m_channels.send(channel, command, fields);
        return;
    case ReplyMode::applyThenDropConnection:
        Q_UNUSED(applied);
        // The client loses its connection without learning whether its count was taken, although a
        // valid report has been applied.
        m_channels.abort(channel);
        return;
    }
}

// Sends the waiting answers straight to their channels, past the reply mode; going through it
// would queue them again while the mode is still hold. Answers to reports 1 and 2 leave as 2, 1
// when reversed.
void RoomService::releaseWordCountReplies(bool reversed)
{
    // The list is emptied before sending, so each answer is released once and the loop does not
    // walk a list that could grow meanwhile.
    auto held = std::exchange(m_heldReplies, {});
    if (reversed) std::reverse(held.begin(), held.end());
    for (const auto &[channel, command, fields] : held) m_channels.send(channel, command, fields);
}

// Adds an increment to the member's count: 120 and a change of 30 give 150. There is no sequence
// here, so the same packet sent twice is added twice, unlike a cumulative report.
void RoomService::onWordCountChange(const RoomChannels::ChannelPtr &channel, const WirePacket &packet)
{
    if (!channel->userId) return;
    const auto id = roomIdOf(packet.fields);
    Json answer = Json::object();
    // A set refusal answers ahead of the room checks and leaves the count alone. It stays in force
    // until the test clears it.
    if (!wordCounts.refusal.isEmpty()) {
        answer["success"] = false;
        answer["failMessage"] = wordCounts.refusal.toStdString();
        reply(channel, 1009, answer, false);
        return;
    }
    const bool known = id && m_rooms.contains(*id) && m_rooms[*id].members.count(*channel->userId);
    // A value that is not an integer is taken as 0, which the next check refuses together with
    // negative changes.
    const qint64 change = packet.fields.value("changeValue", Json(0)).is_number_integer()
                              ? packet.fields["changeValue"].get<qint64>()
                              : 0;
    // The test for a known room must come first, since it guards the dereference of the id. The
    // room has to be running; the member's own status is not consulted.
    if (!known || change <= 0 || textOf(m_rooms[*id].room, "status") != QLatin1String("2")) {
        answer["success"] = false;
        answer["failMessage"] = "当前不在拼字中";
        reply(channel, 1009, answer, false);
        return;
    }
    Json &member = m_rooms[*id].members[*channel->userId];
    member["wordCount"] = member.value("wordCount", Json(0)).get<qint64>() + change;
    appliedChanges << change;
    answer["success"] = true;
    reply(channel, 1009, answer, true);
}

// Opens a report session for a member of the room and returns the starting point for its reports,
// including the count so far.
Reply RoomService::openSession(const Request &request)
{
    count(request);
    if (wordCounts.holdSession) return Reply::hold();
    if (wordCounts.sessionStatus) return Reply::envelope(*wordCounts.sessionStatus, QStringLiteral("上报会话创建失败"));
    const auto user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    const Json body = request.json();
    const auto id = roomIdOf(body);
    if (!id || !m_rooms.contains(*id) || !m_rooms[*id].members.count(*user)) return Reply::envelope(400, QStringLiteral("不在房间中"));
    Json data = Json::object();
    data["participantFinished"] = wordCounts.sessionParticipantFinished;
    data["challengeStatus"] = wordCounts.sessionParticipantFinished ? Json("2") : Json(nullptr);
    data["serverWordCount"] = wordCount(*id, *user);
    // Without an id no session is created, and the earlier ones stay usable.
    if (!wordCounts.sessionWithoutId) {
        // A new session: the ones before it for this member expire.
        for (Session &old : m_sessions)
            if (old.userId == *user && old.roomId == *id) old.expired = true;
        Session session;
        // The number comes from the list's length, so two sessions give rs-3 next. Expired
        // sessions must stay in the list, or an id could be handed out twice.
        session.id = QStringLiteral("rs-%1").arg(m_sessions.size() + 1);
        session.userId = *user;
        session.roomId = *id;
        session.deviceUuid = textOf(body, "deviceUuid");
        m_sessions << session;
        data["reportSessionId"] = session.id.toStdString();
    }
    // A session starts from 0 and only greater sequences are applied, so the first report has to
    // carry at least 1.
    data["lastAcceptedSequence"] = 0;
    return Reply::envelope(200, QStringLiteral("ok"), data);
}

// Applies a running total rather than an increment, which lets a client resend after a lost
// answer. The checks run from session to membership, device, room status and member status, and
// the first that fails decides the error code.
void RoomService::onCumulativeReport(const RoomChannels::ChannelPtr &channel, const WirePacket &packet)
{
    if (!channel->userId) return;
    const Json &f = packet.fields;
    const QString sessionId = textOf(f, "reportSessionId");
    const qint64 sequence = f.value("sequence", Json(0)).is_number_integer() ? f["sequence"].get<qint64>() : 0;
    const qint64 target = f.value("targetWordCount", Json(0)).is_number_integer() ? f["targetWordCount"].get<qint64>() : 0;
    const auto id = roomIdOf(f);
    Json answer = Json::object();
    answer["reportSessionId"] = sessionId.toStdString();
    answer["sequence"] = sequence;
    // Refusals share this path, so they too carry the session id, the sequence and the count the
    // service holds, with which a client can realign.
    const auto fail = [&](const QString &code, bool retryable, const QString &message) {
        answer["success"] = false;
        answer["errorCode"] = code.toStdString();
        answer["retryable"] = retryable;
        answer["failMessage"] = message.toStdString();
        answer["serverWordCount"] = id ? wordCount(*id, *channel->userId) : 0;
        reply(channel, 1011, answer, false);
    };
    // Queued errors are used up one per report, before the session is even looked up. The error is
    // copied because removing it from the queue would destroy the original.
    if (!wordCounts.nextReportErrors.empty()) {
        const ReportError error = wordCounts.nextReportErrors.front();
        wordCounts.nextReportErrors.pop_front();
        if (error.errorCode == QLatin1String("PARTICIPANT_FINISHED")) answer["challengeStatus"] = "2";
        fail(error.errorCode, error.retryable, error.failMessage);
        return;
    }
    Session *session = nullptr;
    for (Session &s : m_sessions)
        if (s.id == sessionId) session = &s;
    // The session must belong to this very room and user, so an id borrowed from another member
    // counts as expired. This is the only refusal made here that is marked retryable.
    if (!session || session->expired || !id || session->roomId != *id || session->userId != *channel->userId) {
        fail(QStringLiteral("SESSION_EXPIRED"), true, QString());
        return;
    }
    Room &room = m_rooms[*id];
    const auto member = room.members.find(*channel->userId);
    if (member == room.members.end()) {
        fail(QStringLiteral("ROOM_USER_NOT_RUNNING"), false, QStringLiteral("您已不在房间中"));
        return;
    }
    // Compares with the device in the member record, which the latest join set, and not with the
    // one stored in the session. An otherwise valid session thus stops working once the room moves
    // to another device.
    if (textOf(member->second, "deviceUuid") != textOf(f, "deviceUuid")) {
        fail(QStringLiteral("DEVICE_MISMATCH"), false, QStringLiteral("房间已在其他设备上继续"));
        return;
    }
    if (textOf(room.room, "status") != QLatin1String("2")) {
        fail(QStringLiteral("ROOM_NOT_RUNNING"), false, QStringLiteral("房间未在拼字中"));
        return;
    }
    if (textOf(member->second, "status") != QLatin1String("3")) {
        fail(QStringLiteral("ROOM_USER_NOT_RUNNING"), false, QStringLiteral("您当前不在拼字中"));
        return;
    }
    bool applied = false;
    // Gaps are allowed. After sequence 2, a 5 is applied, and a 3 arriving late changes nothing
    // but is still answered as a success with acceptedSequence 5.
    if (sequence > session->lastAcceptedSequence) {
        // Once per (session, sequence): the member's count becomes the reported total.
        session->lastAcceptedSequence = sequence;
        const qint64 current = member->second.value("wordCount", Json(0)).get<qint64>();
        // The count does not go down: with 500 stored, a target of 480 leaves 500. The sequence
        // still advances, and the applied report is recorded with 480.
        member->second["wordCount"] = std::max(current, target);
        appliedReports << std::make_tuple(sessionId, sequence, target);
        applied = true;
    }
    answer["success"] = true;
    answer["serverWordCount"] = member->second["wordCount"];
    answer["acceptedSequence"] = session->lastAcceptedSequence;
    answer["participantFinished"] = false;
    reply(channel, 1011, answer, applied);
}

// Builds the form once, so all members receive the same snapshot, reason and notice. The result is
// the sum of what the pushes returned.
int RoomService::pushRoomChanged(qint64 roomId, const QString &reason, const std::optional<Json> &entryNotice)
{
    Json fields = replyForm(roomId);
    if (!reason.isEmpty()) fields["reason"] = reason.toStdString();
    if (entryNotice) fields["entryNotice"] = *entryNotice;
    int reached = 0;
    for (const auto &[userId, member] : m_rooms[roomId].members) reached += m_channels.push(userId, 2000, fields);
    return reached;
}

// Only announces the start. The room and its members must already have their running statuses,
// because the form shows them as they are now.
int RoomService::pushRoomStarted(qint64 roomId)
{
    int reached = 0;
    const Json fields = replyForm(roomId);
    for (const auto &[userId, member] : m_rooms[roomId].members) reached += m_channels.push(userId, 2002, fields);
    return reached;
}

// Sends any command to one user, without looking at rooms or membership.
int RoomService::pushToUser(qint64 userId, int command, const Json &fields)
{
    return m_channels.push(userId, command, fields);
}

} // namespace fake
