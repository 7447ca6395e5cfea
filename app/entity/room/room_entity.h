#pragma once

// The records of the writing rooms: a room with its members and their challenge
// progress, as the service sends them in its room replies and room-update packets.
//
// Every field is optional and read leniently (JsonConvert): a key that is absent, null
// or does not convert leaves the field empty. Codes travel as texts of digits and are
// compared exactly: room status "1" waiting, "2" running, "3" ended; mode "1" word
// race, "2" time race (minutes), "3" challenge; member status "1" not ready, "2" ready,
// "3" writing, "4" finished, "6" abstained.
//
// A room's password lives in memory only: nothing stores or logs a room record whole.

#include "core/json/json_fields.h"
#include "entity/decoration/decoration_item_entity.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <stdexcept>

// A room reply form that cannot be read; its callers catch it.
class RoomReplyFormError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RoomUserEntity {
    static constexpr const char *jsonTypeName = "RoomUserEntity";

    std::optional<qint64> id;
    std::optional<qint64> roomId;
    std::optional<qint64> userId;
    std::optional<QString> userNick;
    std::optional<bool> vipActive;
    std::optional<QString> userAvatar;
    std::optional<bool> userAvatarAvailable;
    std::optional<qint64> deviceId;
    std::optional<QString> deviceName;
    std::optional<QString> deviceUuid;
    std::optional<qint64> wordCount;
    std::optional<QString> status;
    std::optional<qint64> joinIndex;
    std::optional<QString> lastWriteAt;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    std::optional<QMap<QString, DecorationItemEntity>> decorationMap;

    // The decoration in the "avatar_frame" slot.
    std::optional<DecorationItemEntity> avatarFrame() const;

    static const core::JsonFields<RoomUserEntity> &jsonFields();
    static RoomUserEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const RoomUserEntity &other) const = default;
};

struct RoomChallengeProgressEntity {
    static constexpr const char *jsonTypeName = "RoomChallengeProgressEntity";

    std::optional<qint64> id;
    std::optional<qint64> roomId;
    std::optional<qint64> userId;
    std::optional<qint64> currentStageNo;
    std::optional<qint64> currentStageWordCount;
    std::optional<qint64> totalWordCount;
    std::optional<qint64> completedStageCount;
    std::optional<QString> status; // "1" in progress, "2" cleared, "3" failed, "4" abstained
    std::optional<QString> currentStageStartedAt;
    std::optional<QString> completedAt;
    std::optional<QString> failedAt;

    // All stages cleared, or failed.
    bool isFinished() const { return status == QLatin1String("2") || status == QLatin1String("3"); }

    static const core::JsonFields<RoomChallengeProgressEntity> &jsonFields();
    static RoomChallengeProgressEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const RoomChallengeProgressEntity &other) const = default;
};

struct RoomEntity {
    static constexpr const char *jsonTypeName = "RoomEntity";

    std::optional<qint64> id;
    std::optional<qint64> ownerUserId;
    std::optional<QString> name;
    std::optional<QString> remark;
    std::optional<qint64> maxUserCount;
    std::optional<QString> mode;
    std::optional<qint64> target;
    std::optional<QString> password;
    std::optional<QString> status;
    std::optional<qint64> autoStart;
    std::optional<bool> allowMidJoin;
    std::optional<qint64> challengeDifficulty;
    std::optional<QString> challengeConfig;
    std::optional<QString> startedAt;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    std::optional<qint64> ownerOrganizerLevel;
    std::optional<QString> ownerOrganizerLevelName;
    // Filled only by fromResponseData.
    QList<RoomUserEntity> roomUserList;
    QList<RoomChallengeProgressEntity> challengeProgressList;
    std::optional<QList<qint64>> rankingUserIds;
    std::optional<qint64> settlementRuleVersion; // none reads as 1

    bool isChallengeMode() const { return mode == QLatin1String("3"); }
    // The first progress row of `userId`; none for no id or no match.
    std::optional<RoomChallengeProgressEntity> challengeProgressFor(std::optional<qint64> userId) const;

    // The room of a room reply form: "room" (an object), "roomUserList" (a list of
    // objects), and beside them the owner's organizer level, the challenge progress,
    // the ranking and the settlement rule version. Throws RoomReplyFormError for a form
    // it cannot read.
    static RoomEntity fromResponseData(const core::Json &data);

    static const core::JsonFields<RoomEntity> &jsonFields();
    static RoomEntity fromJson(const core::Json &map);
    // The eighteen keys from "id" to "ownerOrganizerLevelName"; not the lists.
    core::Json toJson() const;
    bool operator==(const RoomEntity &other) const = default;
};

// The display name of a challenge difficulty code: 1 "简单", 2 "普通", 3 "困难", 4 "极限",
// anything else "普通".
QString roomChallengeDifficultyName(std::optional<qint64> difficulty);

// Shared by the room records: a decoration map as JSON (null for none).
core::Json roomDecorationMapToJson(const std::optional<QMap<QString, DecorationItemEntity>> &map);
