#include "entity/memo/memo_asset_entity.h"

const core::JsonFields<MemoAssetEntity> &MemoAssetEntity::jsonFields()
{
    static const auto fields = core::JsonFields<MemoAssetEntity>()
        .field("id", &MemoAssetEntity::id)
        .field("noteId", &MemoAssetEntity::noteId)
        .field("qiniuKey", &MemoAssetEntity::qiniuKey)
        .field("localPath", &MemoAssetEntity::localPath)
        .field("mimeType", &MemoAssetEntity::mimeType)
        .field("sizeBytes", &MemoAssetEntity::sizeBytes)
        .field("sha256", &MemoAssetEntity::sha256)
        .field("width", &MemoAssetEntity::width)
        .field("height", &MemoAssetEntity::height)
        .field("status", &MemoAssetEntity::status)
        .field("usn", &MemoAssetEntity::usn)
        .field("dirty", &MemoAssetEntity::dirty)
        .field("expunged", &MemoAssetEntity::expunged)
        .field("createdAt", &MemoAssetEntity::createdAt)
        .field("updatedAt", &MemoAssetEntity::updatedAt)
        .field("deletedAt", &MemoAssetEntity::deletedAt);
    return fields;
}

MemoAssetEntity MemoAssetEntity::fromJson(const core::Json &map)
{
    MemoAssetEntity e;
    jsonFields().read(e, map);
    return e;
}

core::Json MemoAssetEntity::toJson() const
{
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(MemoAssetEntity)
