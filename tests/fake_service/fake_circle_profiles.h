#pragma once

// Community user profiles of the fake service, on the posts and likes of a CircleWorld:
// a user's profile with counters taken from the world, the four lists of a profile
// (posts, comments, favourites, liked posts), the follow and block toggles and the
// pinned post of the owner's profile. Each user gets exact routes when added, so they
// answer before the world's own paths.
//
//   fake::CircleProfileWorld profiles(service, accounts, world);
//   profiles.addUser(7, "青山");   // the signed-in user
//   profiles.addUser(9, "远山");
//
// GET  /app/circle/user/<id>/profile           the profile; "self" for its owner only
// POST /app/circle/user/<id>/posts|favorites|liked {pageSize, sortType, page}
// GET  /app/circle/user/<id>/comments          ?page&pageSize
// POST /app/circle/user/<id>/follow|block      (signed in) the new state, JSON true/false
// POST /app/circle/post/profile-pin {postId, active}: the owner's profile after the
//      change; only the author of a published post may pin it.
//
// A user's posts are the world's posts by that author: the owner sees every one but the
// deleted, others only the published. Favourites and the liked list answer only their
// owner (others get an empty page).

#include "fake_service/fake_account.h"
#include "fake_service/fake_circle.h"
#include "fake_service/fake_service.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace fake {

class CircleProfileWorld {
public:
    using Json = nlohmann::ordered_json;

    CircleProfileWorld(Service &service, AccountService &accounts, CircleWorld &world);

    // Registers the user's routes.
    void addUser(qint64 userId, const QString &nick);

    // The comments a user wrote, newest first (the comments tab).
    QHash<qint64, QList<Json>> comments;
    // The posts a user keeps as favourites, in their order.
    QHash<qint64, QList<qint64>> favorites;
    // Who follows / blocks whom: follower → followed ids.
    QHash<qint64, QSet<qint64>> follows;
    QHash<qint64, QSet<qint64>> blocks;
    // The pinned post of a user's profile.
    QHash<qint64, qint64> pinnedPostId;
    // Keys written over a user's summary in the profile ("bio", "gender", …).
    QHash<qint64, Json> userFields;

    // ---- faults and holds ----
    // Replies held until the test releases them with what `answerNow` gives.
    bool holdProfile = false;
    bool holdLists = false;
    bool holdFollow = false;
    bool holdBlock = false;
    bool holdPin = false;
    // The next profile reply carries a text as its data.
    bool profileDataNotObject = false;
    // The pin answers the profile of this user instead of the owner's / without "self".
    std::optional<qint64> pinAnswersUser;
    bool pinAnswersWithoutSelf = false;
    // The profile's "self" as set here instead of whether the viewer owns it.
    std::optional<bool> answerSelf;
    // Pages of this size whatever the request asks for.
    std::optional<int> pageSizeOverride;
    // Every follow / block / pin answers this failing status with "操作太频繁".
    std::optional<int> actionFailStatus;

    Reply answerNow(const Request &request);

    // ---- journal ----
    struct ListRequest {
        qint64 userId = 0;
        QString tab; // "posts", "favorites", "liked", "comments"
        int page = 0;
        Json body;   // the body of a post list (null for comments)
        int pageSize = 0;
    };
    QList<ListRequest> listRequests;
    int profileRequests(qint64 userId) const { return m_profileRequests.value(userId); }
    int listRequestCount(const QString &tab) const;
    QList<Json> pinBodies;

    // The profile of `userId` as `viewer` (none: a guest) sees it now.
    Json profileOf(qint64 userId, std::optional<qint64> viewer) const;
    // A comment of `authorId` under `postId`.
    static Json comment(qint64 id, qint64 postId, qint64 authorId, const QString &content);

private:
    Reply answer(const Request &request, qint64 userId, const QString &what);
    Reply pin(const Request &request);
    Reply page(const Request &request, qint64 userId, const QString &tab);
    QList<Json> postsOf(qint64 userId, std::optional<qint64> viewer) const;
    QList<Json> itemsOf(qint64 userId, const QString &tab, std::optional<qint64> viewer) const;

    Service &m_service;
    AccountService &m_accounts;
    CircleWorld &m_world;
    QHash<qint64, QString> m_nicks;
    QHash<qint64, int> m_profileRequests;
};

} // namespace fake
