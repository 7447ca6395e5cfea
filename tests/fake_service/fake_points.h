#pragma once

// The service's points routes: the points centre's home (GET /app/points-mall/home),
// the exchange (POST /app/points-mall/exchange, signed), the points log
// (POST /app/goldLog/list, pages) and the exchange orders (GET /app/points-mall/order/list).
//
//   fake::PointsService points(service, accounts);
//   points.home = {{"gold", 120}, {"goodsList", ...}, {"taskList", ...}};
//   points.holdHome = true;   // answered when the test releases service.heldReplies()

#include "fake_service/fake_account.h"
#include "fake_service/fake_service.h"

namespace fake {

class PointsService {
public:
    static constexpr const char *kHomePath = "/app/points-mall/home";
    static constexpr const char *kExchangePath = "/app/points-mall/exchange";
    static constexpr const char *kLogPath = "/app/goldLog/list";
    static constexpr const char *kOrdersPath = "/app/points-mall/order/list";

    PointsService(Service &service, AccountService &accounts);

    // The "data" of the home reply, as sent.
    nlohmann::ordered_json home = nlohmann::ordered_json::object();
    // The "data" of a successful exchange reply, as sent.
    nlohmann::ordered_json exchangeData = nlohmann::ordered_json::object();
    // Every log line; the route pages them by the request's page and pageSize.
    nlohmann::ordered_json logs = nlohmann::ordered_json::array();
    // The "data" of the order list reply, as sent.
    nlohmann::ordered_json orders = nlohmann::ordered_json::array();

    bool holdHome = false;
    bool holdExchange = false;
    // A status other than 200 answers with that status and "服务繁忙".
    int homeStatus = 200;
    int exchangeStatus = 200;
    int logStatus = 200;

    QList<Request> requestsTo(const char *path) const;

private:
    Reply homeReply(const Request &request) const;
    Reply exchangeReply(const Request &request) const;
    Reply logReply(const Request &request) const;

    Service &m_service;
    AccountService &m_accounts;
};

} // namespace fake
