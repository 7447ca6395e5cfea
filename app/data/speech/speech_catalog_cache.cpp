/*
 * Stores each user's catalogue as JSON text under a key with the user's id, and reads it back with
 * every failure turned into an empty catalogue of that user.
 */
#include "data/speech/speech_catalog_cache.h"

#include "utils/hive_util.h"

QString SpeechCatalogCache::key(qint64 userId)
{
    return QStringLiteral("speech_catalog_") + QString::number(userId);
}

SpeechCatalogEntity SpeechCatalogCache::read(qint64 userId)
{
    SpeechCatalogEntity empty;
    empty.userId = userId;
    if (!HiveUtil::isOpen()) return empty;
    const QString text = HiveUtil().getString(key(userId));
    if (text.isEmpty()) return empty;
    try {
        const core::Json json = core::Json::parse(text.toStdString());
        if (!json.is_object()) return empty;
        SpeechCatalogEntity cached = SpeechCatalogEntity::fromJson(json);
        // The id inside the record must agree with the key, so a record saved for someone else
        // counts as nothing stored.
        if (cached.userId != userId) return empty;
        return cached;
    } catch (const std::exception &) {
        return empty;
    }
}

QCoro::Task<> SpeechCatalogCache::save(SpeechCatalogEntity catalog)
{
    const QString text = QString::fromStdString(catalog.toJson().dump());
    QCoro::Task<> writing = HiveUtil().setString(key(catalog.userId), text);
    co_await std::move(writing);
}
