/*
 * Answers the invitation routes from two public JSON values that the test fills: the home record
 * and the list of invitees. Binding and claiming edit the home record in place and return it, so a
 * later home request shows their effect. The invitees are only read, and are cut into pages on
 * each request.
 */
#include "fake_service/fake_invite.h"

#include <algorithm>

namespace fake {

InviteService::InviteService(Service &service, AccountService &accounts) : m_service(service), m_accounts(accounts)
{
    m_service.route("GET", QString::fromLatin1(kHomePath), [this](const Request &request) {
        if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("请先登录"));
        if (homeStatus != 200) return Reply::envelope(homeStatus, QStringLiteral("服务繁忙"));
        return Reply::envelope(200, QStringLiteral("ok"), home);
    });
    m_service.route("POST", QString::fromLatin1(kBindPath), [this](const Request &request) {
        // A held bind never reaches bindReply, so home stays unchanged; a test that wants the
        // bound state must edit home itself.
        if (holdBind) return Reply::hold();
        return bindReply(request);
    });
    m_service.route("POST", QString::fromLatin1(kClaimPath), [this](const Request &request) { return claimReply(request); });
    m_service.route("POST", QString::fromLatin1(kInviteesPath), [this](const Request &request) {
        if (holdInvitees) return Reply::hold();
        return inviteesReply(request);
    });
}

Reply InviteService::bindReply(const Request &request)
{
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("请先登录"));
    if (!request.hasHeader("X-SIGNATURE")) return Reply::envelope(403, QStringLiteral("签名校验失败"));
    const nlohmann::ordered_json body = request.json();
    // A body that is no object counts as an empty code and gets the 400 below.
    const std::string code = body.is_object() ? body.value("inviteCode", "") : "";
    if (code.empty()) return Reply::envelope(400, QStringLiteral("请输入邀请码"));
    // "NOSUCH" is the one code that is refused as unknown; other non-empty codes bind.
    if (code == "NOSUCH") return Reply::envelope(400, QStringLiteral("邀请码不存在"));
    home["canBindInviteCode"] = false;
    home["inviter"] = {{"userId", 9}, {"nick", "师父"}, {"bindAt", "2024-05-01T10:20:30"}};
    return Reply::envelope(200, QStringLiteral("ok"), home);
}

Reply InviteService::claimReply(const Request &request)
{
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("请先登录"));
    if (!request.hasHeader("X-SIGNATURE")) return Reply::envelope(403, QStringLiteral("签名校验失败"));
    const nlohmann::ordered_json body = request.json();
    const std::string code = body.is_object() ? body.value("stageCode", "") : "";
    // The test supplies home, so the stages may be absent or malformed; those are passed over. A
    // code that matches no stage returns home unchanged with 200.
    if (home.contains("rewardStages") && home["rewardStages"].is_array())
        for (auto &stage : home["rewardStages"])
            if (stage.is_object() && stage.value("stageCode", "") == code) {
                stage["claimStatus"] = "claimed";
                stage["canClaim"] = false;
            }
    return Reply::envelope(200, QStringLiteral("ok"), home);
}

Reply InviteService::inviteesReply(const Request &request) const
{
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("请先登录"));
    if (inviteesStatus != 200) return Reply::envelope(inviteesStatus, QStringLiteral("服务繁忙"));
    const nlohmann::ordered_json body = request.json();
    const int page = body.is_object() ? body.value("page", 1) : 1;
    // A size of at least 1 keeps the division below valid.
    const int size = body.is_object() ? std::max(1, body.value("pageSize", 20)) : 20;
    const int total = int(invitees.size());
    // Rounds up: 45 invitees at 20 a page give 64 / 20 = 3 pages. An empty list still counts as
    // one page.
    const int pages = std::max(1, (total + size - 1) / size);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // Page 3 of those 45 covers indexes 40 to 44; a page past the end gives an empty list with the
    // true total.
    for (int i = (page - 1) * size; i < std::min(total, page * size); ++i) list.push_back(invitees[size_t(i)]);
    return Reply::envelope(200, QStringLiteral("ok"),
                           {{"currentPage", page}, {"pageSize", size}, {"totalPage", pages}, {"totalCount", total}, {"list", list}});
}

QList<Request> InviteService::requestsTo(const char *path) const
{
    QList<Request> out;
    for (const Request &request : m_service.requests())
        if (request.path == QLatin1String(path)) out << request;
    return out;
}

} // namespace fake
