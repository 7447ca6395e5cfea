#pragma once

// A room-update packet's body (commands 2000 and 2002) read from its text straight into
// the room's records: a 100-member room is some 76 KB of text, and building its JSON
// document took most of the decoding.
//
// The room is RoomEntity::fromResponseData of the whole body, the same record. The
// body's other keys are parsed as they are; only the member and progress lists, which
// the room holds, are left out of them. A body the reader cannot vouch for, one that is
// not a room update, or one whose room form does not read (fromResponseData would
// throw) gives none: the caller parses it as a document, with the outcome it had.

#include "core/json/json.h"
#include "entity/room/room_entity.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <optional>

struct RoomUpdateBody {
    int version = 0;
    int command = 0;
    // Every key of the body but "version", "command", "roomUserList" and
    // "challengeProgressList", in its order.
    core::Json fields = core::Json::object();
    std::shared_ptr<const RoomEntity> room;
};

// `begin`..`end` is the body; one nested deeper than `maxNesting` gives none. A body
// read is well-formed UTF-8 throughout.
std::optional<RoomUpdateBody> roomUpdateFromBody(const char *begin, const char *end, int maxNesting);

// The keys the direct reader knows for each room record, by type name.
QHash<QString, QStringList> roomUpdateTextReaderKeys();
