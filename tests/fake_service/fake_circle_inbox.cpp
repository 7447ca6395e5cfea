/*
 * Keeps each user's community messages and answers the list, read, check-in and rank requests.
 * Every change to the messages ends in syncCounts, which passes the unread numbers on to the
 * reminder service. Check-ins work on the status object of the CircleWorld and on the gold of the
 * account service, so both show the result afterwards. Handlers that can be held get their real
 * reply later from answerNow.
 */
#include "fake_service/fake_circle_inbox.h"

#include <algorithm>

namespace fake {

CircleInboxWorld::CircleInboxWorld(Service &service, AccountService &accounts, CircleWorld &world, ReminderService *reminders)
    : m_service(service), m_accounts(accounts), m_world(world), m_reminders(reminders)
{
    m_service.route("GET", QStringLiteral("/app/circle/message/list"), [this](const Request &r) { return list(r); });
    // A held read-all is not in readAllRequests until answerNow() runs it, whereas single reads
    // and rank requests are logged before the hold.
    m_service.route("POST", QStringLiteral("/app/circle/message/read-all"), [this](const Request &r) {
        return holdReads ? Reply::hold() : readAll(r);
    });
    m_service.route("POST", QStringLiteral("/app/circle/check-in"), [this](const Request &r) {
        return holdCheckIn ? Reply::hold() : checkIn(r, false);
    });
    m_service.route("POST", QStringLiteral("/app/circle/check-in/makeup"), [this](const Request &r) {
        return holdCheckIn ? Reply::hold() : checkIn(r, true);
    });
    m_service.route("GET", QStringLiteral("/app/circle/check-in/rank"), [this](const Request &r) {
        rankRequests << r.queryValue(QStringLiteral("rankType")).value_or(QString());
        return holdRanks ? Reply::hold() : rank(r);
    });
}

// postId decides relatedType and relatedId together: both are set or both are null. An empty title
// is replaced by one made from the id.
CircleInboxWorld::Json CircleInboxWorld::message(qint64 id, int messageType, const QString &actionType, bool read,
                                                  std::optional<qint64> postId, const QString &title)
{
    Json m = Json::object();
    m["id"] = id;
    m["messageType"] = messageType;
    m["actionType"] = actionType.toStdString();
    m["title"] = (title.isEmpty() ? QStringLiteral("消息%1").arg(id) : title).toStdString();
    m["content"] = "有人回复了你的帖子：写得真好，期待下一章。";
    m["relatedType"] = postId ? Json("post") : Json(nullptr);
    m["relatedId"] = postId ? Json(*postId) : Json(nullptr);
    m["read"] = read;
    m["createdAt"] = "2026-01-05 08:30:00";
    return m;
}

void CircleInboxWorld::addMessage(qint64 userId, Json message)
{
    // Read before the move below, after which the message's content can no longer be relied on.
    const qint64 id = message.value("id", qint64(0));
    m_messages[userId].append(std::move(message));
    // The route is tied to the message id, not to the user; read() then looks only among the
    // messages of whoever asks.
    m_service.route("POST", QStringLiteral("/app/circle/message/%1/read").arg(id), [this, id](const Request &r) {
        readRequests << id;
        return holdReads ? Reply::hold() : read(r, id);
    });
    syncCounts(userId);
}

// Counts afresh from the messages instead of adjusting old numbers, so it can be called after any
// change. Without a reminder service it does nothing.
void CircleInboxWorld::syncCounts(qint64 userId)
{
    if (!m_reminders) return;
    int user = 0;
    int system = 0;
    // Type 2 counts as system, and any other or missing type as user: unread messages of types 1,
    // 1 and 2 give user 2 and system 1.
    for (const Json &m : m_messages.value(userId)) {
        if (m.value("read", false)) continue;
        (m.value("messageType", 1) == 2 ? system : user) += 1;
    }
    m_reminders->setCounts(userId, Json{{"user", user}, {"system", system}});
}

Reply CircleInboxWorld::answerNow(const Request &request)
{
    const QString path = request.path;
    if (path == QLatin1String("/app/circle/message/read-all")) return readAll(request);
    if (path == QLatin1String("/app/circle/check-in")) return checkIn(request, false);
    if (path == QLatin1String("/app/circle/check-in/makeup")) return checkIn(request, true);
    if (path == QLatin1String("/app/circle/check-in/rank")) return rank(request);
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Empty parts are skipped, so "/app/circle/message/42/read" splits into five with the id at
    // index 3.
    if (parts.size() == 5 && parts[2] == QLatin1String("message")) return read(request, parts[3].toLongLong());
    return Reply::envelope(404, QStringLiteral("接口不存在"));
}

Reply CircleInboxWorld::list(const Request &request)
{
    const std::optional<qint64> viewer = m_accounts.userOf(request);
    const std::optional<QString> typeText = request.queryValue(QStringLiteral("type"));
    // Logged before the sign-in check, so refused requests appear too. nullopt means that no type
    // was asked for, which lists all messages.
    listRequests << (typeText ? std::optional<int>(typeText->toInt()) : std::nullopt);
    if (!viewer) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (listFailStatus) return Reply::envelope(*listFailStatus, QStringLiteral("服务繁忙"));
    QList<Json> items;
    for (const Json &m : m_messages.value(*viewer))
        if (!typeText || m.value("messageType", 1) == typeText->toInt()) items << m;
    // Text that is not a number converts to 0 and is raised to 1, so the start index below is
    // never negative.
    const int page = std::max(1, request.queryValue(QStringLiteral("page")).value_or(QStringLiteral("1")).toInt());
    // The default of 20 applies only when the parameter is absent; "0" or "abc" becomes 1. The
    // lower bound also keeps the division below from dividing by zero.
    const int pageSize = std::max(1, request.queryValue(QStringLiteral("pageSize")).value_or(QStringLiteral("20")).toInt());
    const int total = int(items.size());
    // Rounds up: 41 messages at 20 a page give 60 / 20 = 3 pages, and an empty inbox still has
    // one.
    const int totalPage = std::max(1, (total + pageSize - 1) / pageSize);
    Json list = Json::array();
    // Messages come in the order they were added. A page past the end starts beyond the bound and
    // gives an empty list.
    for (int i = (page - 1) * pageSize; i < std::min(total, page * pageSize); ++i) list.push_back(items[i]);
    return Reply::envelope(200, QStringLiteral("ok"),
                           Json{{"currentPage", page}, {"pageSize", pageSize}, {"totalPage", totalPage}, {"totalCount", total},
                                {"list", list}});
}

Reply CircleInboxWorld::read(const Request &request, qint64 id)
{
    const std::optional<qint64> viewer = m_accounts.userOf(request);
    if (!viewer) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (readFailStatus) return Reply::envelope(*readFailStatus, QStringLiteral("操作太频繁"));
    // An id the user does not have changes nothing and is still answered with 200.
    for (Json &m : m_messages[*viewer])
        if (m.value("id", qint64(0)) == id) m["read"] = true;
    syncCounts(*viewer);
    return Reply::envelope(200, QStringLiteral("ok"), true);
}

Reply CircleInboxWorld::readAll(const Request &request)
{
    const std::optional<qint64> viewer = m_accounts.userOf(request);
    const std::optional<QString> typeText = request.queryValue(QStringLiteral("type"));
    readAllRequests << (typeText ? std::optional<int>(typeText->toInt()) : std::nullopt);
    if (!viewer) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (readFailStatus) return Reply::envelope(*readFailStatus, QStringLiteral("操作太频繁"));
    // With a type given, only messages of that type are marked; a message without a type counts as
    // type 1, as in list().
    for (Json &m : m_messages[*viewer])
        if (!typeText || m.value("messageType", 1) == typeText->toInt()) m["read"] = true;
    syncCounts(*viewer);
    return Reply::envelope(200, QStringLiteral("ok"), true);
}

// Both kinds of check-in share the sign-in and fault checks and the final gold update. Each
// refusal returns before the status or the gold has changed.
Reply CircleInboxWorld::checkIn(const Request &request, bool makeup)
{
    const std::optional<qint64> viewer = m_accounts.userOf(request);
    if (!viewer) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (checkInFailStatus) return Reply::envelope(*checkInFailStatus, QStringLiteral("签到服务繁忙"));
    // A reference, so the changes below stay in the world's status for later requests.
    Json &status = m_world.checkInStatus;
    qint64 gold = m_accounts.gold(*viewer).value_or(0);
    if (makeup) {
        const Json body = request.json();
        makeupBodies << body;
        const std::string date = body.value("date", std::string());
        Json missed = status.value("missedDates", Json::array());
        Json kept = Json::array();
        bool found = false;
        // Splits the missed days while looking for the requested one: with the 3rd and 4th missed
        // and the 3rd asked for, found is set and kept holds only the 4th.
        for (const Json &d : missed) {
            if (d == date) found = true;
            else kept.push_back(d);
        }
        if (!found) return Reply::envelope(400, QStringLiteral("该日期不可补签"));
        status["missedDates"] = kept;
        // The cost comes from the status itself, with 10 used when it names none.
        gold -= status.value("makeupCostGold", qint64(10));
        status["continuousDays"] = status.value("continuousDays", qint64(0)) + 1;
        // Removes the text left by an earlier normal check-in, which would otherwise be sent again
        // with this reply.
        status.erase("message");
    } else {
        // The flag set below makes a second check-in fail here until something outside this method
        // resets it.
        if (status.value("checkedIn", false)) return Reply::envelope(400, QStringLiteral("今日已签到"));
        status["checkedIn"] = true;
        status["continuousDays"] = status.value("continuousDays", qint64(0)) + 1;
        status["totalDays"] = status.value("totalDays", qint64(0)) + 1;
        gold += reward;
        status["message"] = QStringLiteral("签到成功，获得 %1 积分").arg(reward).toStdString();
    }
    m_accounts.setGold(*viewer, gold);
    // currentGold goes into a copy, because the balance belongs to one user and the status object
    // is kept for later requests.
    Json reply = status;
    reply["currentGold"] = gold;
    return Reply::envelope(200, QStringLiteral("ok"), reply);
}

Reply CircleInboxWorld::rank(const Request &request)
{
    const QString type = request.queryValue(QStringLiteral("rankType")).value_or(QString());
    // A type without prepared data gets an empty list that still names the type asked for, so it
    // is answered with 200 and not as an error.
    Json data = ranks.value(type, Json{{"rankType", type.toStdString()}, {"list", Json::array()}});
    return Reply::envelope(200, QStringLiteral("ok"), data);
}

CircleInboxWorld::Json CircleInboxWorld::rankItem(qint64 rank, qint64 userId, const QString &nick, qint64 continuous,
                                                   qint64 total)
{
    // The longest streak is made up from the other two numbers but is never below the current one:
    // 3 days running of 15 in total gives max(3, 7) = 7, and 9 of 10 gives 9.
    return Json{{"rankNo", rank},
                {"userId", userId},
                {"totalDays", total},
                {"continuousDays", continuous},
                {"maxContinuousDays", std::max(continuous, total / 2)},
                {"lastCheckInDate", "2026-01-05"},
                {"user", CircleWorld::author(userId, nick)}};
}

} // namespace fake
