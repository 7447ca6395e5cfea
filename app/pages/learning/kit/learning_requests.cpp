/*
 * Builds each body as a JSON object, with the endpoint's own keys first and the page fields after
 * them. Functions here only assemble values: they neither check page numbers nor trim texts, so
 * callers pass them ready for use.
 */
#include "pages/learning/kit/learning_requests.h"

namespace learning_requests {

namespace {

// Every list body ends with the page it asks for and the page's size.
void appendLearningPageFields(core::Json &body, int page, int pageSize)
{
    // Shared by the list bodies so that the two key names stay the same across endpoints.
    body["page"] = page;
    body["pageSize"] = pageSize;
}

} // namespace

core::Json articleListBody(const QString &sectionCode, int page, std::optional<qint64> channelId)
{
    core::Json body = core::Json::object();
    body["sectionCode"] = sectionCode.toStdString();
    body["looseOnly"] = true;
    appendLearningPageFields(body, page, kListPageSize);
    // Added after the page fields. Without a channel the key is absent altogether, not null.
    if (channelId) body["channelId"] = *channelId;
    return body;
}

core::Json bookListBody(const QString &sectionCode, int page, std::optional<qint64> channelId)
{
    core::Json body = core::Json::object();
    body["sectionCode"] = sectionCode.toStdString();
    appendLearningPageFields(body, page, kListPageSize);
    if (channelId) body["channelId"] = *channelId;
    return body;
}

core::Json bookArticlesBody(int page)
{
    core::Json body = core::Json::object();
    // Holds no book id, so the caller has to name the book elsewhere in the request.
    appendLearningPageFields(body, page, kBookArticlePageSize);
    return body;
}

core::Json searchBody(const QString &keyword, int page)
{
    core::Json body = core::Json::object();
    body["keyword"] = keyword.toStdString();
    appendLearningPageFields(body, page, kListPageSize);
    return body;
}

core::Json favoritesBody(const QString &targetType, int page)
{
    core::Json body = core::Json::object();
    body["targetType"] = targetType.toStdString();
    appendLearningPageFields(body, page, kListPageSize);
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
    // sendLearningRequest() attaches a query only when it is an object, so null here means no
    // parameters are sent.
    if (!channelId) return nullptr;
    core::Json query = core::Json::object();
    query["channelId"] = *channelId;
    return query;
}

} // namespace learning_requests
