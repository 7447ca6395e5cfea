#pragma once

// How a typed span of writing is stamped for the pet, and how an event stamped before
// the pet clock was anchored is dated later.
//
// On an anchored clock an event carries the anchor and its offset from it (the clock's
// validity is not asked: an old anchor still dates it). Without an anchor it carries
// the run's start and the monotonic reading, an "undated" event, which a calibration
// of the same process run turns into an anchored one: the wall clock cancels out and
// only the monotonic difference within the run is used.

#include "core/json/json.h"
#include "entity/pet/pet_writing_event_entity.h"

#include <QString>

#include <optional>

class PetClock;

class PetWritingCapture {
public:
    static constexpr qint64 kCaptureVersion = 2;

    static PetWritingEventEntity capture(const PetClock &clock, const QString &deviceId, const QString &eventId,
                                         qint64 ownerId);

    // The event dated by `calibration` (or, without one, by the clock's own when the
    // event belongs to its run and it is anchored); the same event when it cannot be
    // dated: already dated, no clock id, another run, or a record whose "anchorId" is
    // not a non-empty text or whose "anchorTime" or "localToServerOffset" is not an
    // integer.
    static PetWritingEventEntity calibrate(const PetWritingEventEntity &event, const PetClock &clock,
                                           const std::optional<core::Json> &calibration);
};
