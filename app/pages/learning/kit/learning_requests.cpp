#include "pages/learning/kit/learning_requests.h"

namespace learning_requests {

core::Json articleListBody(const QString &sectionCode, int page, std::optional<qint64> channelId)
{
    core::Json body = core::Json::object();
    body["sectionCode"] = sectionCode.toStdString();
    body["looseOnly"] = true;
    body["page"] = page;
    body["pageSize"] = kListPageSize;
    if (channelId) body["channelId"] = *channelId;
    return body;
}

core::Json bookListBody(const QString &sectionCode, int page, std::optional<qint64> channelId)
{
    core::Json body = core::Json::object();
    body["sectionCode"] = sectionCode.toStdString();
    body["page"] = page;
    body["pageSize"] = kListPageSize;
    if (channelId) body["channelId"] = *channelId;
    return body;
}

core::Json bookArticlesBody(int page)
{
    core::Json body = core::Json::object();
    body["page"] = page;
    body["pageSize"] = kBookArticlePageSize;
    return body;
}

core::Json searchBody(const QString &keyword, int page)
{
    core::Json body = core::Json::object();
    body["keyword"] = keyword.toStdString();
    body["page"] = page;
    body["pageSize"] = kListPageSize;
    return body;
}

core::Json favoritesBody(const QString &targetType, int page)
{
    core::Json body = core::Json::object();
    body["targetType"] = targetType.toStdString();
    body["page"] = page;
    body["pageSize"] = kListPageSize;
    return body;
}

core::Json toggleFavoriteBody(const QString &targetType, qint64 targetId)
{
    core::Json body = core::Json::object();
    body["targetType"] = targetType.toStdString();
    body["targetId"] = targetId;
    return body;
}

core::Json bookPreviewQuery(std::optional<qint64> channelId)
{
    if (!channelId) return nullptr;
    core::Json query = core::Json::object();
    query["channelId"] = *channelId;
    return query;
}

} // namespace learning_requests
