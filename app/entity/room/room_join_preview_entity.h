#pragma once

// The state of a room just before the user joins it (the join confirmation reads it).
// Lenient like every room record, with one strict case: a null item in "notices"
// makes the whole record unreadable (RoomJoinPreviewFormError).

#include "core/json/json_fields.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

class RoomJoinPreviewFormError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RoomJoinPreviewEntity {
    static constexpr const char *jsonTypeName = "RoomJoinPreviewEntity";

    std::optional<qint64> roomId;
    std::optional<QString> roomName;
    std::optional<QString> mode;
    std::optional<QString> status;
    std::optional<qint64> target;
    std::optional<qint64> currentUserCount;
    std::optional<qint64> maxUserCount;
    std::optional<qint64> leadingWordCount;
    std::optional<qint64> serverTimeEpochMillis;
    std::optional<qint64> startedAtEpochMillis;
    std::optional<qint64> endsAtEpochMillis;
    std::optional<bool> alreadyJoined;
    std::optional<bool> canJoin;
    std::optional<QString> unavailableReason;
    std::optional<QStringList> notices;

    // Joining a running room the user is not in needs the user's confirmation.
    bool requiresConfirmation() const { return status == QLatin1String("2") && alreadyJoined != true; }
    bool isWordRace() const { return mode == QLatin1String("1"); }

    static const core::JsonFields<RoomJoinPreviewEntity> &jsonFields();
    // Throws RoomJoinPreviewFormError for a null notice.
    static RoomJoinPreviewEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    bool operator==(const RoomJoinPreviewEntity &other) const = default;
};
