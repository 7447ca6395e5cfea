#include "entity/room/room_entity.h"

namespace {

// The whole text form of `value` as an integer; none when it is not one.
std::optional<qint64> roomStrictInteger(const core::Json &value)
{
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<qint64>();
    if (value.is_null()) return std::nullopt;
    bool ok = false;
    const qint64 parsed = core::JsonConvert::textForm(value).trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return parsed;
}

const core::Json *roomFormMember(const core::Json &map, const char *key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return nullptr;
    return &*it;
}

} // namespace

core::Json roomDecorationMapToJson(const std::optional<QMap<QString, DecorationItemEntity>> &map)
{
    if (!map) return nullptr;
    core::Json out = core::Json::object();
    for (auto it = map->cbegin(); it != map->cend(); ++it) out[it.key().toStdString()] = it.value().toJson();
    return out;
}

QString roomChallengeDifficultyName(std::optional<qint64> difficulty)
{
    switch (difficulty.value_or(0)) {
    case 1: return QStringLiteral("简单");
    case 3: return QStringLiteral("困难");
    case 4: return QStringLiteral("极限");
    default: return QStringLiteral("普通");
    }
}

// ---- RoomUserEntity ---------------------------------------------------------------------

const core::JsonFields<RoomUserEntity> &RoomUserEntity::jsonFields()
{
    static const auto fields = core::JsonFields<RoomUserEntity>()
                                   .field("id", &RoomUserEntity::id)
                                   .field("roomId", &RoomUserEntity::roomId)
                                   .field("userId", &RoomUserEntity::userId)
                                   .field("userNick", &RoomUserEntity::userNick)
                                   .field("vipActive", &RoomUserEntity::vipActive)
                                   .field("userAvatar", &RoomUserEntity::userAvatar)
                                   .field("userAvatarAvailable", &RoomUserEntity::userAvatarAvailable)
                                   .field("deviceId", &RoomUserEntity::deviceId)
                                   .field("deviceName", &RoomUserEntity::deviceName)
                                   .field("deviceUuid", &RoomUserEntity::deviceUuid)
                                   .field("wordCount", &RoomUserEntity::wordCount)
                                   .field("status", &RoomUserEntity::status)
                                   .field("joinIndex", &RoomUserEntity::joinIndex)
                                   .field("lastWriteAt", &RoomUserEntity::lastWriteAt)
                                   .field("createdAt", &RoomUserEntity::createdAt)
                                   .field("updatedAt", &RoomUserEntity::updatedAt);
    return fields;
}

RoomUserEntity RoomUserEntity::fromJson(const core::Json &map)
{
    RoomUserEntity user;
    jsonFields().read(user, map);
    if (map.is_object()) {
        if (const core::Json *raw = roomFormMember(map, "decorationMap")) user.decorationMap = DecorationItemEntity::parseMap(*raw);
    }
    return user;
}

core::Json RoomUserEntity::toJson() const
{
    core::Json json = jsonFields().write(*this);
    json["decorationMap"] = roomDecorationMapToJson(decorationMap);
    return json;
}

std::optional<DecorationItemEntity> RoomUserEntity::avatarFrame() const
{
    if (!decorationMap) return std::nullopt;
    const auto it = decorationMap->constFind(QString::fromLatin1(DecorationType::kAvatarFrame));
    if (it == decorationMap->cend()) return std::nullopt;
    return *it;
}

// ---- RoomChallengeProgressEntity ------------------------------------------------------

const core::JsonFields<RoomChallengeProgressEntity> &RoomChallengeProgressEntity::jsonFields()
{
    using P = RoomChallengeProgressEntity;
    static const auto fields = core::JsonFields<P>()
                                   .field("id", &P::id)
                                   .field("roomId", &P::roomId)
                                   .field("userId", &P::userId)
                                   .field("currentStageNo", &P::currentStageNo)
                                   .field("currentStageWordCount", &P::currentStageWordCount)
                                   .field("totalWordCount", &P::totalWordCount)
                                   .field("completedStageCount", &P::completedStageCount)
                                   .field("status", &P::status)
                                   .field("currentStageStartedAt", &P::currentStageStartedAt)
                                   .field("completedAt", &P::completedAt)
                                   .field("failedAt", &P::failedAt);
    return fields;
}

RoomChallengeProgressEntity RoomChallengeProgressEntity::fromJson(const core::Json &map)
{
    RoomChallengeProgressEntity progress;
    jsonFields().read(progress, map);
    return progress;
}

core::Json RoomChallengeProgressEntity::toJson() const
{
    return jsonFields().write(*this);
}

// ---- RoomEntity -----------------------------------------------------------------------

const core::JsonFields<RoomEntity> &RoomEntity::jsonFields()
{
    static const auto fields = core::JsonFields<RoomEntity>()
                                   .field("id", &RoomEntity::id)
                                   .field("ownerUserId", &RoomEntity::ownerUserId)
                                   .field("name", &RoomEntity::name)
                                   .field("remark", &RoomEntity::remark)
                                   .field("maxUserCount", &RoomEntity::maxUserCount)
                                   .field("mode", &RoomEntity::mode)
                                   .field("target", &RoomEntity::target)
                                   .field("password", &RoomEntity::password)
                                   .field("status", &RoomEntity::status)
                                   .field("autoStart", &RoomEntity::autoStart)
                                   .field("allowMidJoin", &RoomEntity::allowMidJoin)
                                   .field("challengeDifficulty", &RoomEntity::challengeDifficulty)
                                   .field("challengeConfig", &RoomEntity::challengeConfig)
                                   .field("startedAt", &RoomEntity::startedAt)
                                   .field("createdAt", &RoomEntity::createdAt)
                                   .field("updatedAt", &RoomEntity::updatedAt)
                                   .field("ownerOrganizerLevel", &RoomEntity::ownerOrganizerLevel)
                                   .field("ownerOrganizerLevelName", &RoomEntity::ownerOrganizerLevelName);
    return fields;
}

RoomEntity RoomEntity::fromJson(const core::Json &map)
{
    RoomEntity room;
    jsonFields().read(room, map);
    return room;
}

core::Json RoomEntity::toJson() const
{
    return jsonFields().write(*this);
}

std::optional<RoomChallengeProgressEntity> RoomEntity::challengeProgressFor(std::optional<qint64> userId) const
{
    if (!userId) return std::nullopt;
    for (const RoomChallengeProgressEntity &progress : challengeProgressList)
        if (progress.userId == userId) return progress;
    return std::nullopt;
}

RoomEntity RoomEntity::fromResponseData(const core::Json &data)
{
    if (!data.is_object()) throw RoomReplyFormError("房间数据不是对象");
    const core::Json *roomJson = roomFormMember(data, "room");
    if (!roomJson || !roomJson->is_object()) throw RoomReplyFormError("房间数据缺少 room 对象");
    RoomEntity room = fromJson(*roomJson);

    const core::Json *users = roomFormMember(data, "roomUserList");
    if (!users || !users->is_array()) throw RoomReplyFormError("房间数据缺少成员列表");
    room.roomUserList.reserve(qsizetype(users->size()));
    for (const core::Json &item : *users) {
        if (!item.is_object()) throw RoomReplyFormError("房间成员不是对象");
        room.roomUserList.append(RoomUserEntity::fromJson(item));
    }

    // The reply's own organizer level replaces the room's, also when it is absent.
    const core::Json *level = roomFormMember(data, "ownerOrganizerLevel");
    room.ownerOrganizerLevel = level ? roomStrictInteger(*level) : std::nullopt;
    const core::Json *levelName = roomFormMember(data, "ownerOrganizerLevelName");
    room.ownerOrganizerLevelName =
        levelName ? std::optional<QString>(core::JsonConvert::textForm(*levelName)) : std::nullopt;

    if (const core::Json *progress = roomFormMember(data, "challengeProgressList")) {
        if (!progress->is_array()) throw RoomReplyFormError("挑战进度不是列表");
        for (const core::Json &item : *progress) {
            if (!item.is_object()) throw RoomReplyFormError("挑战进度不是对象");
            room.challengeProgressList.append(RoomChallengeProgressEntity::fromJson(item));
        }
    }

    if (const core::Json *ranking = roomFormMember(data, "rankingUserIds")) {
        if (!ranking->is_array()) throw RoomReplyFormError("排名不是列表");
        QList<qint64> ids;
        for (const core::Json &item : *ranking) {
            const std::optional<qint64> id = roomStrictInteger(item);
            if (!id) throw RoomReplyFormError("排名中的用户ID不是整数");
            ids.append(*id);
        }
        room.rankingUserIds = ids;
    }

    if (const core::Json *version = roomFormMember(data, "settlementRuleVersion")) room.settlementRuleVersion = roomStrictInteger(*version);
    else room.settlementRuleVersion = 1;
    return room;
}

SORV_REGISTER_JSON_RECORD(RoomUserEntity)
SORV_REGISTER_JSON_RECORD(RoomChallengeProgressEntity)
SORV_REGISTER_JSON_RECORD(RoomEntity)
