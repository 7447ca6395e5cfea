#pragma once

// The community's relation lists on a CircleProfileWorld: a user's following, followers
// and friends, the signed-in user's block list and the users who liked a post, each a
// page of author summaries as the viewer sees them (self, followedByMe, followsMe,
// friend). Follows and blocks are the profile world's, so its toggles change the lists.
//
//   fake::CircleSocialWorld social(service, accounts, profiles);
//   social.addUser(12, "晚风", "浙江 杭州", "写仙侠");
//   profiles.follows[12] = {7};                 // 12 follows the signed-in 7
//
// GET /app/circle/user/<id>/following|followers|friends ?page&pageSize (friends signed)
// GET /app/circle/blocks ?page&pageSize (signed in only)
// GET /app/circle/post/<id>/likes ?page&pageSize (after setPostLikers)
// GET /app/circle/user/search ?keyword&pageSize&page: the users whose nick holds the
//     keyword, frozen for the list session of page 1 (X-Circle-List-Session); a later
//     page under an unknown session answers HTTP 410.

#include "fake_service/fake_account.h"
#include "fake_service/fake_circle_profiles.h"
#include "fake_service/fake_service.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace fake {

class CircleSocialWorld {
public:
    using Json = nlohmann::ordered_json;

    CircleSocialWorld(Service &service, AccountService &accounts, CircleProfileWorld &profiles);

    // Adds the user's lists, and with `withProfile` the user to the profile world too.
    void addUser(qint64 userId, const QString &nick, const QString &region = {}, const QString &bio = {},
                 bool withProfile = true);
    void setPostLikers(qint64 postId, QList<qint64> userIds);

    // Every list answers this status with "服务繁忙" while set.
    std::optional<int> listFailStatus;
    // Pages of this size whatever the request asks for.
    std::optional<int> pageSizeOverride;
    // Requests per list ("following:<id>", "blocks", "likes:<id>", …).
    QHash<QString, int> listRequests;

    // Requests of the user search: (keyword, page) in arrival order.
    QList<QPair<QString, int>> userSearches;
    bool holdUserSearch = false;
    void expireSearchSessions() { m_searchSessions.clear(); }

    // A user as `viewer` sees it in a list.
    Json userAs(qint64 userId, std::optional<qint64> viewer) const;

private:
    Reply list(const Request &request, const QString &name, QList<qint64> ids);
public:
    Reply userSearch(const Request &request);

private:
    QList<qint64> followersOf(qint64 userId) const;

    Service &m_service;
    AccountService &m_accounts;
    CircleProfileWorld &m_profiles;
    QList<qint64> m_order;
    QHash<qint64, Json> m_users;
    QHash<QString, QList<qint64>> m_searchSessions;
};

} // namespace fake
