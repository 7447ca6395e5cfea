// The rooms tab's routes of the fake writing rooms: the room list, the random match, the
// organizer level and the history of past rooms.

#include "fake_service/fake_rooms.h"

#include "fake_service/fake_account.h"

#include <algorithm>

namespace fake {

namespace {

// Reads a number sent either as a JSON integer or as a string of digits, so 3 and "3" both give 3.
// A missing key, a fraction, null or text such as "abc" gives the fallback.
qint64 roomListInt(const nlohmann::ordered_json &body, const char *key, qint64 fallback)
{
    if (!body.is_object() || !body.contains(key)) return fallback;
    const auto &v = body[key];
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(v.get<std::string>()).toLongLong(&ok);
        if (ok) return n;
    }
    return fallback;
}

// An absent or non-string value reads as empty text, so a status stored as the number 2 does not
// compare equal to "2".
std::string roomListText(const nlohmann::ordered_json &map, const char *key)
{
    if (!map.is_object() || !map.contains(key) || !map[key].is_string()) return {};
    return map[key].get<std::string>();
}

// Cuts one page out of the items, counting pages from 1. With 45 items, page 2 and size 20 it
// copies indexes 20 to 39 and reports 3 pages. A page past the end gives an empty list, and no
// items at all still count as one page.
nlohmann::ordered_json roomListPage(const nlohmann::ordered_json &items, qint64 page, qint64 pageSize)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    const qint64 total = qint64(items.size());
    // A page of 0 or less starts at index 0, which keeps the cast to size_t below from seeing a
    // negative index.
    const qint64 from = std::max<qint64>(0, (page - 1) * pageSize);
    for (qint64 i = from; i < std::min(total, from + pageSize); ++i) list.push_back(items[size_t(i)]);
    const qint64 pages = pageSize > 0 ? std::max<qint64>(1, (total + pageSize - 1) / pageSize) : 1;
    return {{"currentPage", page}, {"pageSize", pageSize}, {"totalPage", pages}, {"totalCount", total}, {"list", list}};
}

} // namespace

Reply RoomService::list(const Request &request)
{
    count(request);
    const Json body = request.json();
    listBodies << body;
    // The body is recorded before this point, so a test can inspect a request that is still held.
    // The hold also comes ahead of the bearer check.
    if (options.holdList) return Reply::hold();
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (options.listStatus) return Reply::envelope(*options.listStatus, options.refusalMessage);
    if (options.listData) return Reply::envelope(200, QStringLiteral("ok"), *options.listData);
    QList<qint64> ids = m_rooms.keys();
    // Statuses compare as text, which puts "1" before "2" before "3". Within one status the higher
    // id comes first, so a waiting room 9 precedes a waiting room 4, and both precede a running
    // room 12.
    std::stable_sort(ids.begin(), ids.end(), [this](qint64 a, qint64 b) {
        const std::string sa = roomListText(m_rooms[a].room, "status");
        const std::string sb = roomListText(m_rooms[b].room, "status");
        if (sa != sb) return sa < sb;
        return a > b;
    });
    Json items = Json::array();
    for (qint64 id : ids) items.push_back(replyForm(id));
    return Reply::envelope(200, QStringLiteral("ok"),
                           roomListPage(items, roomListInt(body, "page", 1), roomListInt(body, "pageSize", 20)));
}

Reply RoomService::random(const Request &request)
{
    count(request);
    const Json body = request.json();
    randomBodies << body;
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (options.randomStatus) return Reply::envelope(*options.randomStatus, options.refusalMessage);
    const std::string mode = roomListText(body, "mode");
    const bool midJoin = body.value("includeMidJoin", Json(false)).is_boolean() && body["includeMidJoin"].get<bool>();
    // The map is walked by ascending id, so the lowest open id wins and the same rooms give the
    // same match.
    for (auto it = m_rooms.cbegin(); it != m_rooms.cend(); ++it) {
        if (roomListText(it->room, "mode") != mode) continue;
        const std::string status = roomListText(it->room, "status");
        // A waiting room is open as it stands. A running one needs consent from both sides:
        // includeMidJoin in the request and allowMidJoin on the room.
        const bool open = status == "1"
                          || (status == "2" && midJoin && it->room.value("allowMidJoin", Json(false)).is_boolean()
                              && it->room["allowMidJoin"].get<bool>());
        if (open) return Reply::envelope(200, QStringLiteral("ok"), replyForm(it.key()));
    }
    return Reply::envelope(400, QStringLiteral("暂无可匹配的房间"));
}

Reply RoomService::organizer(const Request &request)
{
    count(request);
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (options.organizerStatus) return Reply::envelope(*options.organizerStatus, options.refusalMessage);
    if (options.organizerData) return Reply::envelope(200, QStringLiteral("ok"), *options.organizerData);
    return Reply::envelope(200, QStringLiteral("ok"), organizerInfo);
}

Reply RoomService::historyPage(const Request &request)
{
    count(request);
    const Json body = request.json();
    historyBodies << body;
    if (!m_accounts.userOf(request)) return Reply::envelope(401, QStringLiteral("登录过期，请重新登录"));
    if (options.historyStatus) return Reply::envelope(*options.historyStatus, options.refusalMessage);
    if (options.historyData) return Reply::envelope(200, QStringLiteral("ok"), *options.historyData);
    // The history falls back to 10 records a page, where the room list falls back to 20.
    return Reply::envelope(200, QStringLiteral("ok"),
                           roomListPage(history, roomListInt(body, "page", 1), roomListInt(body, "pageSize", 10)));
}

} // namespace fake
