/*
 * Converts a memo image record to and from JSON through one table of keys and members that both
 * directions share. Reading fills a fresh record from the table and then picks up localPath by
 * hand; writing uses the table alone, so a record read back from its own JSON has lost its local
 * path.
 */
#include "entity/memo/memo_asset_entity.h"

const core::JsonFields<MemoAssetEntity> &MemoAssetEntity::jsonFields()
{
    // Built once, on the first call; the returned reference stays valid until the program ends.
    static const auto fields = core::JsonFields<MemoAssetEntity>()
        .field("id", &MemoAssetEntity::id)
        .field("userId", &MemoAssetEntity::userId)
        .field("noteId", &MemoAssetEntity::noteId)
        .field("qiniuKey", &MemoAssetEntity::qiniuKey)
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
    // Read like the other fields, but kept out of the descriptor so toJson never sends it.
    if (map.is_object()) {
        const auto it = map.find("localPath");
        if (it != map.end()) {
            // An empty conversion result leaves localPath empty and keeps the rest of the record.
            if (auto path = core::JsonConvert::convert<QString>(*it)) e.localPath = std::move(*path);
        }
    }
    return e;
}

core::Json MemoAssetEntity::toJson() const
{
    if (id.isEmpty()) throw core::JsonRequiredFieldError(QStringLiteral("id"));
    return jsonFields().write(*this);
}

SORV_REGISTER_JSON_RECORD(MemoAssetEntity)
