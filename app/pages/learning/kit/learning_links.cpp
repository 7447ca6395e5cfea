/*
 * Looks an address up in the settings at each call and falls back to the build's default when the
 * store is closed, the stored text is blank or the read throws.
 */
#include "pages/learning/kit/learning_links.h"

#include "utils/hive_util.h"

namespace {

QString learningLinkSetting(const char *key, const QString &defaultValue)
{
    // Asked before reading, so an address can be had before the store is open.
    if (!HiveUtil::isOpen()) return defaultValue;
    try {
        const QString stored = HiveUtil().getString(QString::fromLatin1(key)).trimmed();
        return stored.isEmpty() ? defaultValue : stored;
    } catch (const std::exception &) {
        // A value of another type is no address.
        return defaultValue;
    }
}

} // namespace

QString LearningLinks::learningWebBaseUrl()
{
    return learningLinkSetting(kLearningWebBaseUrlKey, defaultLearningWebBaseUrl());
}

QString LearningLinks::videoPlayerHost()
{
    // Host names ignore case, so one lower-case form lets callers compare directly.
    return learningLinkSetting(kVideoPlayerHostKey, defaultVideoPlayerHost()).toLower();
}

QString LearningLinks::defaultLearningWebBaseUrl()
{
    return QStringLiteral(SORV_DEFAULT_LEARNING_WEB_BASE_URL);
}

QString LearningLinks::defaultVideoPlayerHost()
{
    return QStringLiteral(SORV_DEFAULT_VIDEO_PLAYER_HOST);
}

namespace {

// Removes repeated slashes too: "x//" becomes "x", and a path can then be joined with a single
// "/".
QString withoutTrailingSlash(QString url)
{
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    return url;
}

} // namespace

QString LearningLinks::videoApiBaseUrl()
{
    return withoutTrailingSlash(learningLinkSetting(kVideoApiBaseUrlKey, QStringLiteral(SORV_DEFAULT_VIDEO_API_BASE_URL)));
}

QString LearningLinks::videoPageBaseUrl()
{
    return withoutTrailingSlash(learningLinkSetting(kVideoPageBaseUrlKey, QStringLiteral(SORV_DEFAULT_VIDEO_PAGE_BASE_URL)));
}
