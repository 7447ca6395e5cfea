#pragma once

// One message of the room channel: a packet format version, a command number and the
// command's own fields (a JSON object, in insertion order). The command numbers that
// travel in either direction are listed in SocketCommand.

#include "core/json/json.h"

#include <QString>

#include <memory>

struct RoomEntity;

struct Packet {
    // The version every packet this application creates carries.
    static constexpr int kVersion = 1;

    int version = kVersion;
    int command = 0;
    core::Json fields = core::Json::object();
    // A room update's room (commands 2000 and 2002), read by the decoder straight from
    // the body: RoomEntity::fromResponseData of the body. Its member and progress lists
    // ("roomUserList", "challengeProgressList") are then not in `fields`. None for
    // every other packet, and for a room update whose room form the decoder left to
    // the reader of `fields`.
    std::shared_ptr<const RoomEntity> room;

    // A packet of this application: version 1.
    static Packet createPacket(core::Json fields, int command);

    int fieldCount() const { return fields.is_object() ? int(fields.size()) : 0; }
    // "Packet{version: 1, command: 1000, fieldCount: 0}": never the values, which may
    // hold a token or a user's text.
    QString toString() const;
};

// The command table of the room channel.
namespace SocketCommand {
// Sent by the application.
constexpr int heartbeat = 1000;
constexpr int login = 1002;
constexpr int chatMessage = 1006;
constexpr int wordCountChange = 1008;      // protocol 1: words added since the last confirmed report
constexpr int wordCountCumulative = 1010;  // protocol 2: the member's total in the room
// Sent by the service.
constexpr int heartbeatReply = 1001;
constexpr int loginReply = 1003;
constexpr int loginEnded = 1005;
constexpr int chatMessageReceived = 1007;
constexpr int wordCountChangeReply = 1009;
constexpr int wordCountCumulativeReply = 1011;
constexpr int roomChanged = 2000;
constexpr int urgedToStart = 2001;
constexpr int roomStarted = 2002;
constexpr int leftRoom = 2003;
constexpr int becameOwner = 2004;
constexpr int deviceCheck = 2005;
constexpr int roomStateChanged = 2006;
constexpr int roomInvitation = 2007;
constexpr int invitationWithdrawn = 2008;
} // namespace SocketCommand
