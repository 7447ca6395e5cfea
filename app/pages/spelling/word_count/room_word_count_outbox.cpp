/*
 * Creates the report record and turns it into JSON and back. Writing puts out every field, with
 * null for an absent value; reading is strict about the schema, the ids, the target and the
 * device, and falls back to defaults for the rest. An older record is read with its cumulative
 * flag off, which is what lets the migration act on it once.
 */
#include "pages/spelling/word_count/room_word_count_outbox.h"

#include "core/clock.h"
#include "core/json/json_convert.h"
#include "utils/lenient_int.h"

namespace {

// Treats a missing key and an explicit null alike, so the nulls written by `toJson` read back as
// absent. The pointer refers into `json` and must not outlive it.
const core::Json *outboxField(const core::Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<qint64> outboxInt(const core::Json &json, const char *key)
{
    const core::Json *value = outboxField(json, key);
    // The program's one lenient reader: a text such as "12.5" is no integer here.
    return value ? lenientInt(*value) : std::nullopt;
}

core::Json outboxOptional(const std::optional<qint64> &value)
{
    return value ? core::Json(*value) : core::Json(nullptr);
}

} // namespace

RoomWordCountOutbox RoomWordCountOutbox::create(qint64 userId, qint64 roomId, const QString &deviceUuid,
                                                qint64 targetWordCount)
{
    RoomWordCountOutbox outbox;
    outbox.userId = userId;
    outbox.roomId = roomId;
    outbox.deviceUuid = deviceUuid;
    outbox.targetWordCount = qMax<qint64>(targetWordCount, 0);
    outbox.updatedAt = core::Clock::instance().nowMs();
    return outbox;
}

void RoomWordCountOutbox::migrateToCumulativeInput(qint64 server)
{
    // The flag makes a repeated call harmless: a record already cumulative keeps its target and
    // its session.
    if (cumulativeInput) return;
    cumulativeInput = true;
    // A target of 80 against a server count of 100 becomes 100, while 130 stays 130; a negative
    // count is taken as 0.
    targetWordCount = qMax(targetWordCount, qMax<qint64>(server, 0));
    forgetSession();
}

void RoomWordCountOutbox::forgetSession()
{
    reportSessionId.reset();
    // The sequences belong to the session, so they restart together with it; keeping either one
    // would carry old numbering into the next session.
    lastIssuedSequence = 0;
    lastAckedSequence = 0;
    inFlightSequence.reset();
    inFlightTargetWordCount.reset();
}

core::Json RoomWordCountOutbox::toJson() const
{
    core::Json json = core::Json::object();
    json["schemaVersion"] = kSchemaVersion;
    json["userId"] = userId;
    json["roomId"] = roomId;
    json["deviceUuid"] = deviceUuid.toStdString();
    json["targetWordCount"] = targetWordCount;
    json["cumulativeInput"] = cumulativeInput;
    json["reportSessionId"] = reportSessionId ? core::Json(reportSessionId->toStdString()) : core::Json(nullptr);
    json["lastIssuedSequence"] = lastIssuedSequence;
    json["lastAckedSequence"] = lastAckedSequence;
    json["inFlightSequence"] = outboxOptional(inFlightSequence);
    json["inFlightTargetWordCount"] = outboxOptional(inFlightTargetWordCount);
    json["updatedAt"] = updatedAt;
    return json;
}

RoomWordCountOutbox RoomWordCountOutbox::fromJson(const core::Json &json)
{
    // A missing or unreadable version gives an empty optional, which is unequal to 1 and so is
    // refused as well.
    if (!json.is_object() || outboxInt(json, "schemaVersion") != kSchemaVersion)
        throw RoomWordCountOutboxFormatError("unsupported room word-count outbox schema");
    const std::optional<qint64> user = outboxInt(json, "userId");
    const std::optional<qint64> room = outboxInt(json, "roomId");
    const std::optional<qint64> target = outboxInt(json, "targetWordCount");
    const core::Json *device = outboxField(json, "deviceUuid");
    const QString deviceText = device ? core::JsonConvert::textForm(*device) : QString();
    // Zero passes as an id or a target; only an absent or unreadable number, or an empty device
    // text, is refused.
    if (!user || !room || !target || deviceText.isEmpty())
        throw RoomWordCountOutboxFormatError("invalid room word-count outbox");

    RoomWordCountOutbox outbox;
    outbox.userId = *user;
    outbox.roomId = *room;
    outbox.deviceUuid = deviceText;
    outbox.targetWordCount = qMax<qint64>(*target, 0);
    const core::Json *cumulative = outboxField(json, "cumulativeInput");
    // Only a JSON true counts. A record without the key gets false, although a new struct starts
    // with true, and so remains open to `migrateToCumulativeInput`.
    outbox.cumulativeInput = cumulative && cumulative->is_boolean() && cumulative->get<bool>();
    if (const core::Json *session = outboxField(json, "reportSessionId"))
        outbox.reportSessionId = core::JsonConvert::textForm(*session);
    outbox.lastIssuedSequence = outboxInt(json, "lastIssuedSequence").value_or(0);
    outbox.lastAckedSequence = outboxInt(json, "lastAckedSequence").value_or(0);
    outbox.inFlightSequence = outboxInt(json, "inFlightSequence");
    outbox.inFlightTargetWordCount = outboxInt(json, "inFlightTargetWordCount");
    outbox.updatedAt = outboxInt(json, "updatedAt").value_or(core::Clock::instance().nowMs());
    return outbox;
}
