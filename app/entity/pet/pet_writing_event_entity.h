#pragma once

// One captured span of typing for the writing pet. Saved with the statistics batch it
// belongs to into pet_writing_outbox, as its JSON text, until the service has it.

#include "core/json/json_fields.h"

#include <QString>

struct PetWritingEventEntity {
    static constexpr const char *jsonTypeName = "PetWritingEventEntity";

    QString eventId;
    QString sourceId;   // the statistics batch the event was saved with
    QString anchorId;   // empty while the event is undated
    QString clockId;
    QString deviceId;
    qint64 ownerId = 0;
    qint64 anchorTime = 0;
    qint64 offsetMillis = 0;
    qint64 words = 0;
    qint64 captureVersion = 2;

    // anchorTime + offsetMillis.
    qint64 capturedAt() const { return anchorTime + offsetMillis; }

    static const core::JsonFields<PetWritingEventEntity> &jsonFields();
    static PetWritingEventEntity fromJson(const core::Json &map);
    core::Json toJson() const;
    // One element of "events" in the upload: the full form without "clockId" (the
    // process run is this device's business, not the service's).
    core::Json toRequestJson() const;

    bool operator==(const PetWritingEventEntity &) const = default;
};
