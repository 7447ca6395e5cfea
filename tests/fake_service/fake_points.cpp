/*
 * Answers the points routes from public fields that each handler reads when a request arrives, so
 * a test can change them between calls. A hold flag is looked at first, which means a held home or
 * exchange request has passed no check yet. Otherwise login is checked first (401), then on home
 * and exchange the request itself, and a scripted status only after that.
 */
#include "fake_service/fake_points.h"

#include <algorithm>

namespace fake {

PointsService::PointsService(Service &service, AccountService &accounts) : m_service(service), m_accounts(accounts)
{
    // The handlers keep this object's address, so it must stay in place for as long as the service
    // can call them.
    m_service.route("GET", QString::fromLatin1(kHomePath), [this](const Request &request) {
        if (holdHome) return Reply::hold();
        return homeReply(request);
    });
    m_service.route("POST", QString::fromLatin1(kExchangePath), [this](const Request &request) {
        if (holdExchange) return Reply::hold();
        return exchangeReply(request);
    });
    m_service.route("POST", QString::fromLatin1(kLogPath), [this](const Request &request) { return logReply(request); });
    m_service.route("GET", QString::fromLatin1(kOrdersPath), [this](const Request &request) {
        if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("请先登录"));
        return Reply::envelope(200, QStringLiteral("ok"), orders);
    });
}

Reply PointsService::homeReply(const Request &request) const
{
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("请先登录"));
    // An absent parameter is an empty optional and also compares unequal, so missing and wrong
    // values both give 400.
    if (request.queryValue(QStringLiteral("clientFamily")) != QStringLiteral("desktop"))
        return Reply::envelope(400, QStringLiteral("clientFamily 缺失"));
    if (homeStatus != 200) return Reply::envelope(homeStatus, QStringLiteral("服务繁忙"));
    return Reply::envelope(200, QStringLiteral("ok"), home);
}

Reply PointsService::exchangeReply(const Request &request) const
{
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("请先登录"));
    if (!request.hasHeader("X-SIGNATURE")) return Reply::envelope(403, QStringLiteral("签名校验失败"));
    const nlohmann::ordered_json body = request.json();
    // json() gives null for a body that is not JSON, and is_object() turns that into a 400 as
    // well.
    if (!body.is_object() || !body.contains("goodsCode") || !body.contains("requestNo"))
        return Reply::envelope(400, QStringLiteral("参数错误"));
    if (exchangeStatus != 200) return Reply::envelope(exchangeStatus, QStringLiteral("服务繁忙"));
    return Reply::envelope(200, QStringLiteral("ok"), exchangeData);
}

Reply PointsService::logReply(const Request &request) const
{
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("请先登录"));
    if (logStatus != 200) return Reply::envelope(logStatus, QStringLiteral("服务繁忙"));
    const nlohmann::ordered_json body = request.json();
    const int page = body.is_object() ? body.value("page", 1) : 1;
    const int size = body.is_object() ? std::max(1, body.value("pageSize", 20)) : 20;
    const int total = int(logs.size());
    // Rounds up: 45 lines at size 20 give (45 + 19) / 20 = 3 pages. An empty log still counts as
    // one page.
    const int pages = std::max(1, (total + size - 1) / size);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // With 45 lines and size 20, page 3 copies indexes 40 to 44; page 4 would start at 60, so its
    // list stays empty.
    for (int i = (page - 1) * size; i < std::min(total, page * size); ++i) list.push_back(logs[size_t(i)]);
    return Reply::envelope(200, QStringLiteral("ok"),
                           {{"currentPage", page}, {"pageSize", size}, {"totalPage", pages}, {"totalCount", total}, {"list", list}});
}

QList<Request> PointsService::requestsTo(const char *path) const
{
    QList<Request> out;
    for (const Request &request : m_service.requests())
        if (request.path == QLatin1String(path)) out << request;
    return out;
}

} // namespace fake
