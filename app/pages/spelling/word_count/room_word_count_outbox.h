#pragma once

// The persisted report state of one user in one room on one device: the total the
// service should reach and, for the protocol-2 reports, the report session, the
// sequences handed out and accepted, and the report in flight. It is stored before
// every protocol-2 report leaves, so that a lost reply or a restart sends the same
// report again.
//
// Stored form: the JSON text of an object with, in this order, "schemaVersion" (1),
// "userId", "roomId", "deviceUuid", "targetWordCount", "cumulativeInput",
// "reportSessionId", "lastIssuedSequence", "lastAckedSequence", "inFlightSequence",
// "inFlightTargetWordCount" and "updatedAt" (absent values as null).

#include "core/json/json.h"

#include <QString>

#include <optional>
#include <stdexcept>

// A stored outbox that cannot be taken.
class RoomWordCountOutboxFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RoomWordCountOutbox {
    static constexpr int kSchemaVersion = 1;

    qint64 userId = 0;
    qint64 roomId = 0;
    QString deviceUuid;
    qint64 targetWordCount = 0;
    // The target holds the member's total (false marks a record of an older release).
    bool cumulativeInput = true;
    std::optional<QString> reportSessionId;
    qint64 lastIssuedSequence = 0;
    qint64 lastAckedSequence = 0;
    std::optional<qint64> inFlightSequence;
    std::optional<qint64> inFlightTargetWordCount;
    qint64 updatedAt = 0;

    // A new outbox: no session, nothing in flight, updated now.
    static RoomWordCountOutbox create(qint64 userId, qint64 roomId, const QString &deviceUuid, qint64 targetWordCount);

    bool matches(const QString &device, qint64 room, qint64 user) const
    {
        return deviceUuid == device && roomId == room && userId == user;
    }
    // Takes over an older record: its target raised to at least the service's count,
    // its session forgotten.
    void migrateToCumulativeInput(qint64 server);
    // Forgets the report session: no session, sequences 0, nothing in flight.
    void forgetSession();

    core::Json toJson() const;
    // Throws RoomWordCountOutboxFormatError for another schema or a record without its
    // user, room or device; every integer is read leniently.
    static RoomWordCountOutbox fromJson(const core::Json &json);

    bool operator==(const RoomWordCountOutbox &other) const = default;
};
