#pragma once

// The post detail of the fake community: for each post served (its object kept by the
// CircleWorld), GET /app/circle/post/<id> and the manager's GET
// /app/circle/manage/post/<id>, the like and favourite toggles (per user; the post's
// "liked" / "favorited" follow the asking user), and POST /app/circle/post/vote.
// Exact routes, so they answer before the community's other paths.
//
//   fake::CircleDetailWorld detail(service, accounts, circle);
//   circle.addPost(fake::CircleWorld::post(12));
//   detail.serve(12);
//
// Faults: `detailFailStatus` (envelope "帖子不存在" with that status), `detailUnreadable`
// (a 200 whose post holds a null image), `toggleFailStatus`, `toggleData` (the new
// state as JSON true/false, the text "true"/"false" or 1/0), `voteFailStatus`,
// `voteDataNotMap` (a 200 whose data is a text). `holdDetail`, `holdToggles`,
// `holdVotes` hold the replies (release with what `answerNow` gives).

#include "fake_service/fake_account.h"
#include "fake_service/fake_circle.h"
#include "fake_service/fake_service.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace fake {

class CircleDetailWorld {
public:
    using Json = nlohmann::ordered_json;

    CircleDetailWorld(Service &service, AccountService &accounts, CircleWorld &circle);

    void serve(qint64 postId);

    // A poll with options `texts` (ids id*10+1 …), single choice unless `multiple`.
    static Json poll(qint64 id, const QStringList &texts, bool multiple = false);
    static Json redPacket(bool available, qint64 totalGold = 100, qint64 totalCount = 10, qint64 perUserGold = 10,
                          qint64 claimedCount = 3);

    std::optional<int> detailFailStatus;
    bool detailUnreadable = false;
    std::optional<int> toggleFailStatus;
    enum class ToggleData { boolean, text, number };
    ToggleData toggleData = ToggleData::boolean;
    // Answered as the toggle's data whatever the state (the state still changes).
    std::optional<Json> fixedToggleData;
    std::optional<int> voteFailStatus;
    bool voteDataNotMap = false;
    bool holdDetail = false;
    bool holdToggles = false;
    bool holdVotes = false;

    Reply answerNow(const Request &request);

    // "post:<id>" or "manage:<id>" per detail request, in arrival order.
    QStringList detailRequests;
    // Bodies of the vote requests, in arrival order.
    QList<Json> voteBodies;
    int toggleCount = 0;

private:
    Reply detail(const Request &request, qint64 postId, bool manage);
    Reply toggle(const Request &request, qint64 postId, bool like);
    Reply vote(const Request &request);

    Service &m_service;
    AccountService &m_accounts;
    CircleWorld &m_circle;
    QSet<qint64> m_served;
    QHash<qint64, QSet<qint64>> m_likes;     // user → liked post ids
    QHash<qint64, QSet<qint64>> m_favorites; // user → favourite post ids
};

} // namespace fake
