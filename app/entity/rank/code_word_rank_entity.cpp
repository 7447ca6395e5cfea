/*
 * Reads and writes a rank entry in two parts: the plain fields go through the key table, and the
 * decorations, which are not in that table, are handled by hand. Using jsonFields() directly
 * therefore skips the decorations, so callers that need the whole entry go through fromJson() and
 * toJson().
 */
#include "entity/rank/code_word_rank_entity.h"

const core::JsonFields<CodeWordRankEntity> &CodeWordRankEntity::jsonFields()
{
    static const auto fields = core::JsonFields<CodeWordRankEntity>()
                                   .field("userId", &CodeWordRankEntity::userId)
                                   .field("avatar", &CodeWordRankEntity::avatar)
                                   .field("avatarAvailable", &CodeWordRankEntity::avatarAvailable)
                                   .field("gender", &CodeWordRankEntity::gender)
                                   .field("nick", &CodeWordRankEntity::nick)
                                   .field("vipActive", &CodeWordRankEntity::vipActive)
                                   .field("vipIcon", &CodeWordRankEntity::vipIcon)
                                   .field("wordCount", &CodeWordRankEntity::wordCount);
    return fields;
}

CodeWordRankEntity CodeWordRankEntity::fromJson(const core::Json &map)
{
    CodeWordRankEntity entry;
    // Anything but a JSON object gives an entry with every field absent, before the table or the
    // key lookup touches it.
    if (!map.is_object()) return entry;
    jsonFields().read(entry, map);
    const auto decorations = map.find("decorationMap");
    if (decorations != map.end()) entry.decorationMap = DecorationItemEntity::parseMap(*decorations);
    return entry;
}

core::Json CodeWordRankEntity::toJson() const
{
    core::Json written = jsonFields().write(*this);
    core::Json out = core::Json::object();
    // Copies only keys with a value, so a field that the table writes as null does not appear in
    // the result.
    for (auto it = written.begin(); it != written.end(); ++it)
        if (!it.value().is_null()) out[it.key()] = it.value();
    // A map that is present but empty is still written, as {}, which keeps it distinct from an
    // absent one.
    if (decorationMap) {
        core::Json map = core::Json::object();
        for (auto it = decorationMap->constBegin(); it != decorationMap->constEnd(); ++it)
            map[it.key().toStdString()] = it.value().toJson();
        out["decorationMap"] = map;
    }
    return out;
}

std::optional<DecorationItemEntity> CodeWordRankEntity::avatarFrame() const
{
    if (!decorationMap) return std::nullopt;
    const auto it = decorationMap->constFind(QStringLiteral("avatar_frame"));
    if (it == decorationMap->constEnd()) return std::nullopt;
    // Returns a copy, so the frame stays valid after the entry is gone.
    return it.value();
}
