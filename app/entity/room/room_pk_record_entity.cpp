/*
 * Maps a past room of the user and a member's profile between JSON and their records. Both work
 * through their key tables alone: fromJson fills a new, empty record and toJson writes the same
 * keys back, with no step by hand in either direction.
 */
#include "entity/room/room_pk_record_entity.h"

const core::JsonFields<RoomPkRecordEntity> &RoomPkRecordEntity::jsonFields()
{
    using R = RoomPkRecordEntity;
    // Built once, on first use. Codes such as `roomMode` and `status` are carried as they come;
    // nothing here checks them against the known values, so users of the record must expect
    // others.
    static const auto fields = core::JsonFields<R>()
                                   .field("id", &R::id)
                                   .field("userId", &R::userId)
                                   .field("participate", &R::participate)
                                   .field("progress", &R::progress)
                                   .field("roomMode", &R::roomMode)
                                   .field("status", &R::status)
                                   .field("createdAt", &R::createdAt)
                                   .field("updatedAt", &R::updatedAt);
    return fields;
}

RoomPkRecordEntity RoomPkRecordEntity::fromJson(const core::Json &map)
{
    RoomPkRecordEntity record;
    jsonFields().read(record, map);
    return record;
}

core::Json RoomPkRecordEntity::toJson() const
{
    return jsonFields().write(*this);
}

const core::JsonFields<RoomMemberProfileEntity> &RoomMemberProfileEntity::jsonFields()
{
    using M = RoomMemberProfileEntity;
    // `nested` lets the table handle the profile as a record of its own, so fromJson and toJson
    // need no extra step for "user". A new field needs a line here, or it is neither read nor
    // written.
    static const auto fields = core::JsonFields<M>()
                                   .nested("user", &M::user)
                                   .field("roomStatus", &M::roomStatus)
                                   .field("roomUserStatus", &M::roomUserStatus)
                                   .field("owner", &M::owner)
                                   .field("canKick", &M::canKick);
    return fields;
}

RoomMemberProfileEntity RoomMemberProfileEntity::fromJson(const core::Json &map)
{
    RoomMemberProfileEntity profile;
    jsonFields().read(profile, map);
    return profile;
}

core::Json RoomMemberProfileEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(RoomPkRecordEntity)
SORV_REGISTER_JSON_RECORD(RoomMemberProfileEntity)
