/*
 * Answers the rank route from lists stored per type and province, unless `answer` replaces them
 * all.
 */
#include "fake_service/fake_rank.h"

namespace fake {

static QString keyOf(qint64 type, const QString &province)
{
    // The number holds no '|', so the first one always ends it: type 3 with no province gives
    // "3|".
    return QString::number(type) + QLatin1Char('|') + province;
}

RankService::RankService(Service &service)
{
    service.route("GET", QStringLiteral("/app/user/rank"), [this](const Request &request) {
        if (hold) return Reply::hold();
        return replyFor(request);
    });
}

void RankService::setRanking(qint64 type, const QString &province, nlohmann::ordered_json list)
{
    m_lists.insert(keyOf(type, province), std::move(list));
}

Reply RankService::replyFor(const Request &request) const
{
    if (answer) return *answer;
    // A missing or non-numeric type becomes 0 and finds only a list set for 0.
    const qint64 type = request.queryValue(QStringLiteral("type")).value_or(QString()).toLongLong();
    const QString province = request.queryValue(QStringLiteral("province")).value_or(QString());
    return Reply::envelope(200, QStringLiteral("ok"), m_lists.value(keyOf(type, province), nlohmann::ordered_json::array()));
}

} // namespace fake
