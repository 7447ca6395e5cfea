#pragma once

// The service's writing rank: GET /app/user/rank answers the list set for its "type"
// (3 month, 2 week, 1 today) and "province" ("" nationwide), or an empty list.
//
//   fake::RankService rank(service);
//   rank.setRanking(3, "", {{{"userId", 7}, {"nick", "青山"}, {"wordCount", 12345}}});
//   rank.hold = true;   // replies are held (release with rank.replyFor(held.request()))

#include "fake_service/fake_service.h"

#include <QHash>

#include <optional>

namespace fake {

class RankService {
public:
    explicit RankService(Service &service);

    void setRanking(qint64 type, const QString &province, nlohmann::ordered_json list);
    // What the route answers to `request` (also for a held one).
    Reply replyFor(const Request &request) const;

    bool hold = false;
    // Answers every request instead of the lists (a failure, data that is not a list).
    std::optional<Reply> answer;

private:
    QHash<QString, nlohmann::ordered_json> m_lists;
};

} // namespace fake
