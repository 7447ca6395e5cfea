#include "pages/main/utils/app_links.h"

#include "utils/hive_util.h"

#ifndef SORV_DEFAULT_INDUSTRY_NEWS_URL
#define SORV_DEFAULT_INDUSTRY_NEWS_URL "https://news.sorvantine.com"
#endif
#ifndef SORV_DEFAULT_WRITERS_GROUP_URL
#define SORV_DEFAULT_WRITERS_GROUP_URL "https://www.sorvantine.com/group"
#endif
#ifndef SORV_DEFAULT_HOME_PAGE_URL
#define SORV_DEFAULT_HOME_PAGE_URL "https://www.sorvantine.com"
#endif

namespace {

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
