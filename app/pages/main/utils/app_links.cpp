/*
 * Resolves each external address from the stored setting, falling back to the default compiled in
 * through a SORV_DEFAULT_ macro. The settings are read on every call, so a changed value takes
 * effect at the next one. The download page alone is also checked for its form and length.
 */
#include "pages/main/utils/app_links.h"

#include "utils/hive_util.h"
#include "widget/poster/poster_kit.h"

#include <QUrl>

// The defaults are the CMake cache variables SORV_INDUSTRY_NEWS_URL, SORV_WRITERS_GROUP_URL and
// SORV_HOME_PAGE_URL and SORV_DOWNLOAD_PAGE_URL (app/CMakeLists.txt).

namespace {

// Gives the default while the settings store is not open. A stored value of blanks only trims to
// empty and counts as absent.
QString appLinkSetting(const char *key, const QString &defaultValue)
{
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

QString AppLinks::industryNewsUrl()
{
    return appLinkSetting(kIndustryNewsUrlKey, defaultIndustryNewsUrl());
}

QString AppLinks::writersGroupUrl()
{
    return appLinkSetting(kWritersGroupUrlKey, defaultWritersGroupUrl());
}

QString AppLinks::homePageUrl()
{
    return appLinkSetting(kHomePageUrlKey, defaultHomePageUrl());
}

QString AppLinks::downloadPageUrl()
{
    const QString address = appLinkSetting(kDownloadPageUrlKey, defaultDownloadPageUrl());
    const QUrl url(address, QUrl::StrictMode);
    const bool web = url.isValid() && !url.host().isEmpty()
                     && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
    // An address that is not a web address gets version 0 and so fails the same range test as one
    // that is too long. Version 4 still passes; version 5 gives the default.
    const int version = web ? PosterKit::qrVersion(address) : 0;
    if (version < 1 || version > kDownloadPageMaxQrVersion) return defaultDownloadPageUrl();
    return address;
}

QString AppLinks::defaultIndustryNewsUrl()
{
    return QStringLiteral(SORV_DEFAULT_INDUSTRY_NEWS_URL);
}

QString AppLinks::defaultWritersGroupUrl()
{
    return QStringLiteral(SORV_DEFAULT_WRITERS_GROUP_URL);
}

QString AppLinks::defaultHomePageUrl()
{
    return QStringLiteral(SORV_DEFAULT_HOME_PAGE_URL);
}

QString AppLinks::defaultDownloadPageUrl()
{
    return QStringLiteral(SORV_DEFAULT_DOWNLOAD_PAGE_URL);
}
