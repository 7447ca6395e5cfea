/*
 * Maps a decoration to and from JSON through one shared field table, and answers questions on top
 * of the stored members: which address to show, what the configuration holds, and which types
 * exist. Reading fills a default-constructed item through the table, and writing goes back through
 * the same table. The user's decoration map is built by running that reading on each object entry.
 * Type lookups scan one fixed list.
 */
#include "entity/decoration/decoration_item_entity.h"

#include <QJsonDocument>
#include <QJsonObject>

const core::JsonFields<DecorationItemEntity> &DecorationItemEntity::jsonFields()
{
    // Built on the first call and shared by reading and writing, so a member left out of this
    // chain would be neither read nor written.
    static const auto fields = core::JsonFields<DecorationItemEntity>()
                                   .field("id", &DecorationItemEntity::id)
                                   .field("itemCode", &DecorationItemEntity::itemCode)
                                   .field("itemName", &DecorationItemEntity::itemName)
                                   .field("itemType", &DecorationItemEntity::itemType)
                                   .field("assetFormat", &DecorationItemEntity::assetFormat)
                                   .field("renderMode", &DecorationItemEntity::renderMode)
                                   .field("iconUrl", &DecorationItemEntity::iconUrl)
                                   .field("previewUrl", &DecorationItemEntity::previewUrl)
                                   .field("resourceUrl", &DecorationItemEntity::resourceUrl)
                                   .field("configJson", &DecorationItemEntity::configJson)
                                   .field("description", &DecorationItemEntity::description)
                                   .field("owned", &DecorationItemEntity::owned)
                                   .field("equipped", &DecorationItemEntity::equipped)
                                   .field("expired", &DecorationItemEntity::expired)
                                   .field("expireAt", &DecorationItemEntity::expireAt);
    return fields;
}

DecorationItemEntity DecorationItemEntity::fromJson(const core::Json &map)
{
    DecorationItemEntity item;
    jsonFields().read(item, map);
    return item;
}

core::Json DecorationItemEntity::toJson() const
{
    return jsonFields().write(*this);
}

QString DecorationItemEntity::displayUrl() const
{
    // Walks pointers in order of preference, so no string is copied. With a resource address of "
    // " and a preview of " a.png ", the result is "a.png" and the icon is never looked at.
    for (const auto *candidate : {&resourceUrl, &previewUrl, &iconUrl}) {
        if (!*candidate) continue;
        const QString trimmed = (*candidate)->trimmed();
        if (!trimmed.isEmpty()) return trimmed;
    }
    return QString();
}

QVariantMap DecorationItemEntity::configMap() const
{
    if (!configJson || configJson->isEmpty()) return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(configJson->toUtf8(), &error);
    // Text that parses but holds an array gives an empty map too, so callers can't tell damaged
    // configuration from absent configuration.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    return doc.object().toVariantMap();
}

std::optional<QMap<QString, DecorationItemEntity>> DecorationItemEntity::parseMap(const core::Json &raw)
{
    if (!raw.is_object()) return std::nullopt;
    QMap<QString, DecorationItemEntity> map;
    // Entries that are not objects are skipped without failing the rest. QMap sorts by key, so the
    // order of the JSON object is lost.
    for (auto it = raw.begin(); it != raw.end(); ++it)
        if (it.value().is_object()) map.insert(QString::fromStdString(it.key()), fromJson(it.value()));
    return map;
}

const QList<DecorationType> &DecorationType::all()
{
    static const QList<DecorationType> types = {
        {QString::fromLatin1(kAvatarFrame), QStringLiteral("头像框")},
        {QString::fromLatin1(kBadge), QStringLiteral("徽章")},
        {QString::fromLatin1(kDanmakuBubble), QStringLiteral("弹幕气泡")},
    };
    return types;
}

bool DecorationType::isKnown(const QString &key)
{
    // Relies on each listed type having a name that is not empty; a type added without one would
    // count as unknown.
    return !nameOf(key).isEmpty();
}

QString DecorationType::nameOf(const QString &key)
{
    for (const DecorationType &type : all())
        if (type.key == key) return type.name;
    return QString();
}

SORV_REGISTER_JSON_RECORD(DecorationItemEntity)
