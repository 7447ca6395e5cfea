/*
 * Maps the preview of a room about to be joined between JSON and its record. The single-valued
 * fields go through one shared key table, while the list of notices is read and written by hand
 * because its items follow a stricter rule.
 */
#include "entity/room/room_join_preview_entity.h"

const core::JsonFields<RoomJoinPreviewEntity> &RoomJoinPreviewEntity::jsonFields()
{
    using P = RoomJoinPreviewEntity;
    static const auto fields = core::JsonFields<P>()
                                   .field("roomId", &P::roomId)
                                   .field("roomName", &P::roomName)
                                   .field("mode", &P::mode)
                                   .field("status", &P::status)
                                   .field("target", &P::target)
                                   .field("currentUserCount", &P::currentUserCount)
                                   .field("maxUserCount", &P::maxUserCount)
                                   .field("leadingWordCount", &P::leadingWordCount)
                                   .field("serverTimeEpochMillis", &P::serverTimeEpochMillis)
                                   .field("startedAtEpochMillis", &P::startedAtEpochMillis)
                                   .field("endsAtEpochMillis", &P::endsAtEpochMillis)
                                   .field("alreadyJoined", &P::alreadyJoined)
                                   .field("canJoin", &P::canJoin)
                                   .field("unavailableReason", &P::unavailableReason);
    return fields;
}

RoomJoinPreviewEntity RoomJoinPreviewEntity::fromJson(const core::Json &map)
{
    RoomJoinPreviewEntity preview;
    jsonFields().read(preview, map);
    // From here on each early return keeps the fields already read and leaves `notices` empty: for
    // a missing key, a null or a value that is not an array.
    if (!map.is_object()) return preview;
    const auto it = map.find("notices");
    if (it == map.end() || it->is_null() || !it->is_array()) return preview;
    QStringList notices;
    for (const core::Json &item : *it) {
        // The exception leaves fromJson before anything is returned, so the fields read above are
        // lost with it. Callers must be ready to catch it.
        if (item.is_null()) throw RoomJoinPreviewFormError("加入预览的须知含有空项");
        // Items need not be strings; each is taken in its text form, in the order of the array.
        notices << core::JsonConvert::textForm(item);
    }
    // An empty array gives a list that is present but has no items, which differs from no list at
    // all; toJson keeps the two apart.
    preview.notices = notices;
    return preview;
}

core::Json RoomJoinPreviewEntity::toJson() const
{
    core::Json json = jsonFields().write(*this);
    if (notices) {
        // Made an array explicitly: a default Json is null, so an empty list would otherwise be
        // written like a missing one.
        core::Json list = core::Json::array();
        for (const QString &notice : *notices) list.push_back(notice.toStdString());
        json["notices"] = list;
    } else {
        json["notices"] = nullptr;
    }
    return json;
}

SORV_REGISTER_JSON_RECORD(RoomJoinPreviewEntity)
