#pragma once

// The service's invitation routes: the home record (GET /app/invite/home), binding an
// inviter's code (POST /app/invite/bind, signed), claiming a stage (POST
// /app/invite/reward/claim, signed) and the invitees page by page (POST
// /app/invite/invitees/list).
//
//   fake::InviteService invite(service, accounts);
//   invite.home = {{"inviteCode", "AB12"}, {"rewardStages", ...}};
//   invite.holdBind = true;   // answered when the test releases service.heldReplies()

#include "fake_service/fake_account.h"
#include "fake_service/fake_service.h"

namespace fake {

class InviteService {
public:
    static constexpr const char *kHomePath = "/app/invite/home";
    static constexpr const char *kBindPath = "/app/invite/bind";
    static constexpr const char *kClaimPath = "/app/invite/reward/claim";
    static constexpr const char *kInviteesPath = "/app/invite/invitees/list";

    InviteService(Service &service, AccountService &accounts);

    // The home record every call answers with (bind and claim after applying them).
    nlohmann::ordered_json home = nlohmann::ordered_json::object();
    // Every invitee; the route pages them by the request's page and pageSize.
    nlohmann::ordered_json invitees = nlohmann::ordered_json::array();
    bool holdBind = false;
    bool holdInvitees = false;
    // A status other than 200 answers with that status and "服务繁忙".
    int homeStatus = 200;
    int inviteesStatus = 200;

    QList<Request> requestsTo(const char *path) const;

private:
    Reply bindReply(const Request &request);
    Reply claimReply(const Request &request);
    Reply inviteesReply(const Request &request) const;

    Service &m_service;
    AccountService &m_accounts;
};

} // namespace fake
