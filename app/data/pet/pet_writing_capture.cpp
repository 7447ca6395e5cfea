#include "data/pet/pet_writing_capture.h"

#include "data/pet/pet_clock.h"

PetWritingEventEntity PetWritingCapture::capture(const PetClock &clock, const QString &deviceId, const QString &eventId,
                                                 qint64 ownerId)
{
    PetWritingEventEntity event;
    event.eventId = eventId;
    event.ownerId = ownerId;
    event.deviceId = deviceId;
    event.clockId = clock.clockId();
    event.captureVersion = kCaptureVersion;
    if (clock.hasAnchor()) {
        event.anchorId = clock.anchorId();
        event.anchorTime = clock.anchorTime();
        event.offsetMillis = clock.offset();
    } else {
        event.anchorTime = clock.processStartedAt();
        event.offsetMillis = clock.monotonic();
    }
    return event;
}

PetWritingEventEntity PetWritingCapture::calibrate(const PetWritingEventEntity &event, const PetClock &clock,
                                                   const std::optional<core::Json> &calibration)
{
    if (!event.anchorId.isEmpty()) return event;
    std::optional<core::Json> record = calibration;
    if (!record && event.clockId == clock.clockId() && clock.hasAnchor()) record = clock.calibration();
    if (event.clockId.isEmpty() || !record || !record->is_object()) return event;
    const core::Json &r = *record;
    const auto clockId = r.find("clockId");
    if (clockId == r.end() || !clockId->is_string() || QString::fromStdString(clockId->get<std::string>()) != event.clockId)
        return event;
    const auto anchorId = r.find("anchorId");
    if (anchorId == r.end() || !anchorId->is_string() || anchorId->get<std::string>().empty()) return event;
    const auto anchorTime = r.find("anchorTime");
    const auto offset = r.find("localToServerOffset");
    if (anchorTime == r.end() || !anchorTime->is_number_integer() || offset == r.end() || !offset->is_number_integer())
        return event;
    // A copy through the JSON form, so nothing but the dating differs.
    PetWritingEventEntity dated = PetWritingEventEntity::fromJson(event.toJson());
    const qint64 recordAnchorTime = anchorTime->get<qint64>();
    dated.anchorId = QString::fromStdString(anchorId->get<std::string>());
    dated.anchorTime = recordAnchorTime;
    dated.offsetMillis = event.anchorTime + event.offsetMillis + offset->get<qint64>() - recordAnchorTime;
    return dated;
}
