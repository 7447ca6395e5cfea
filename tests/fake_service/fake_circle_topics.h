#pragma once

// The community's topic search, topic ranking and mutual-friend list of the fake
// service, for the topic pickers and the friend picker. Exact routes, so they answer
// before the community's other paths.
//
//   fake::CircleTopicWorld topics(service, accounts);
//   topics.topics = {fake::CircleWorld::topic(1, "都市"), ...};
//
// GET /app/circle/topic/search?keyword&pageSize: the topics whose name holds the
// keyword (case and white space ignored; all topics for an empty keyword), at most
// pageSize (20 without one). GET /app/circle/topic/rank: `topics` in order. GET
// /app/circle/friends?page&pageSize (signed in only): `friends` in pages.

#include "fake_service/fake_account.h"
#include "fake_service/fake_service.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace fake {

class CircleTopicWorld {
public:
    using Json = nlohmann::ordered_json;

    CircleTopicWorld(Service &service, AccountService &accounts);

    static Json topic(qint64 id, const QString &name, qint64 heat = 0, qint64 posts = 0, const QString &rankTag = {},
                      const QString &description = {});

    QList<Json> topics;
    QList<Json> friends;

    // Replies held until the test releases them (`answerNow` gives the reply).
    bool holdSearch = false;
    bool holdRank = false;
    bool holdFriends = false;
    // A failing envelope with this status and "话题服务繁忙" / "好友列表加载失败".
    std::optional<int> searchFailStatus;
    std::optional<int> rankFailStatus;
    std::optional<int> friendsFailStatus;
    // The topic replies carry an object instead of a list.
    bool dataNotList = false;
    // A friend listed on two pages: the last item of a page repeats on the next one.
    bool repeatAcrossPages = false;

    Reply answerNow(const Request &request) const;
    QList<QString> searchedKeywords; // in arrival order
    int rankRequests = 0;
    QList<int> friendPages; // pages asked for, in arrival order

private:
    Reply search(const Request &request) const;
    Reply rank() const;
    Reply friendPage(const Request &request) const;

    AccountService &m_accounts;
};

} // namespace fake
