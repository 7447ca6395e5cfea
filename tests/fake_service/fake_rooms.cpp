#include "fake_service/fake_rooms.h"

#include "fake_service/fake_account.h"

#include <QDateTime>

namespace fake {

namespace {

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

QString textOf(const nlohmann::ordered_json &map, const char *key)
{
    if (!map.is_object() || !map.contains(key) || !map[key].is_string()) return QString();
    return QString::fromStdString(map[key].get<std::string>());
}

bool isTakingPart(const nlohmann::ordered_json &member)
{
    const QString status = textOf(member, "status");
    return status == QLatin1String("1") || status == QLatin1String("2") || status == QLatin1String("3")
           || status == QLatin1String("4");
}

} // namespace

RoomService::RoomService(Service &service, AccountService &accounts, RoomChannels &channels)
    : now([] { return QDateTime::currentMSecsSinceEpoch(); }), m_service(service), m_accounts(accounts),
      m_channels(channels)
{
    service.route("POST", QStringLiteral("/app/room/info"), [this](const Request &r) { return info(r); });
    service.route("GET", QStringLiteral("/app/room/activeRoom/v2"), [this](const Request &r) { return activeRoom(r); });
    service.route("POST", QStringLiteral("/app/room/join-preview"), [this](const Request &r) { return preview(r); });
    service.route("POST", QStringLiteral("/app/room/join"), [this](const Request &r) { return join(r); });
    service.route("POST", QStringLiteral("/app/room/messages"), [this](const Request &r) { return messages(r); });
    channels.onPacket(1006, [this](const RoomChannels::ChannelPtr &c, const WirePacket &p) { onChat(c, p); });
}

RoomService::Room &RoomService::addRoom(qint64 roomId, const Json &fields)
{
    Room &room = m_rooms[roomId];
    room.room = Json{{"id", roomId}, {"ownerUserId", 1},  {"name", "拼字房间"}, {"remark", ""},
                     {"maxUserCount", 10}, {"mode", "1"}, {"target", 3000},   {"password", ""},
                     {"status", "1"}, {"autoStart", 0},   {"allowMidJoin", true}};
    for (auto it = fields.begin(); it != fields.end(); ++it) room.room[it.key()] = it.value();
    return room;
}

RoomService::Json &RoomService::addMember(qint64 roomId, qint64 userId, const Json &fields)
{
    Room &room = m_rooms[roomId];
    Json member = {{"id", roomId * 1000 + userId}, {"roomId", roomId}, {"userId", userId},
                   {"userNick", "作者" + std::to_string(userId)}, {"deviceUuid", "other-device"},
                   {"deviceName", "书房的电脑"}, {"wordCount", 0}, {"status", "1"},
                   {"joinIndex", qint64(room.members.size())}};
    for (auto it = fields.begin(); it != fields.end(); ++it) member[it.key()] = it.value();
    room.members[userId] = member;
    return room.members[userId];
}

RoomService::Json RoomService::replyForm(qint64 roomId) const
{
    const Room room = m_rooms.value(roomId);
    Json users = Json::array();
    for (const auto &[id, member] : room.members) users.push_back(member);
    Json form = Json::object();
    form["room"] = room.room;
    form["roomUserList"] = users;
    form["challengeProgressList"] = room.challengeProgressList;
    if (room.rankingUserIds) form["rankingUserIds"] = *room.rankingUserIds;
    form["settlementRuleVersion"] = room.settlementRuleVersion;
    return form;
}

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
    for (auto it = m_rooms.cbegin(); it != m_rooms.cend(); ++it) {
        if (textOf(it->room, "status") == QLatin1String("3")) continue;
        const auto member = it->members.find(*user);
        if (member == it->members.end() || !isTakingPart(member->second)) continue;
        return Reply::envelope(200, QStringLiteral("ok"), Json{{"hasActiveRoom", true}, {"activeRoom", replyForm(it.key())}});
    }
    return Reply::envelope(200, QStringLiteral("ok"), Json{{"hasActiveRoom", false}, {"activeRoom", nullptr}});
}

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
    preview["startedAtEpochMillis"] = room.startedAtEpochMillis ? Json(*room.startedAtEpochMillis) : Json(nullptr);
    preview["endsAtEpochMillis"] = room.endsAtEpochMillis ? Json(*room.endsAtEpochMillis) : Json(nullptr);
    preview["alreadyJoined"] = joined;
    preview["canJoin"] = canJoin;
    preview["unavailableReason"] = reason.isEmpty() ? Json(nullptr) : Json(reason.toStdString());
    Json notices = Json::array();
    for (const QString &n : room.notices) notices.push_back(n.toStdString());
    preview["notices"] = notices;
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

Reply RoomService::join(const Request &request)
{
    count(request);
    const Json body = request.json();
    m_joins << body;
    if (options.holdJoin) return Reply::hold();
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
    if (!password.isEmpty() && textOf(body, "password") != password) return Reply::envelope(400, QStringLiteral("房间密码错误"));
    const QString status = textOf(room.room, "status");
    if (status == QLatin1String("3")) return Reply::envelope(400, QStringLiteral("房间已结束"));
    const bool member = room.members.count(*user) > 0;
    const bool confirmed = body.value("midJoinConfirmed", Json(false)).is_boolean() && body["midJoinConfirmed"].get<bool>();
    if (!member && status == QLatin1String("2") && !confirmed) return Reply::envelope(400, QStringLiteral("请先确认中途加入"));
    if (!member) addMember(*id, *user, Json{{"status", status == QLatin1String("2") ? "3" : "1"}});
    Json &record = room.members[*user];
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

void RoomService::onChat(const RoomChannels::ChannelPtr &channel, const WirePacket &packet)
{
    if (!channel->userId) return;
    const auto id = roomIdOf(packet.fields);
    if (!id || !m_rooms.contains(*id) || !m_rooms[*id].members.count(*channel->userId)) return;
    Json message = Json::object();
    message["content"] = packet.fields.value("content", Json(""));
    message["fromUser"] = m_accounts.user(*channel->userId);
    message["type"] = "1";
    message["time"] = QDateTime::fromMSecsSinceEpoch(now()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    m_rooms[*id].messages.push_back(message);
    for (const auto &[userId, member] : m_rooms[*id].members) m_channels.push(userId, 1007, message);
}

int RoomService::pushRoomChanged(qint64 roomId, const QString &reason, const std::optional<Json> &entryNotice)
{
    Json fields = replyForm(roomId);
    if (!reason.isEmpty()) fields["reason"] = reason.toStdString();
    if (entryNotice) fields["entryNotice"] = *entryNotice;
    int reached = 0;
    for (const auto &[userId, member] : m_rooms[roomId].members) reached += m_channels.push(userId, 2000, fields);
    return reached;
}

int RoomService::pushRoomStarted(qint64 roomId)
{
    int reached = 0;
    const Json fields = replyForm(roomId);
    for (const auto &[userId, member] : m_rooms[roomId].members) reached += m_channels.push(userId, 2002, fields);
    return reached;
}

int RoomService::pushToUser(qint64 userId, int command, const Json &fields)
{
    return m_channels.push(userId, command, fields);
}

} // namespace fake
