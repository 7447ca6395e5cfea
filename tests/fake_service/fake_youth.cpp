/*
 * Serves the youth-home routes from data held in memory, which a test can fill and change between
 * requests. A handler works out what is asked and passes its work as a function to answer(), which
 * counts and records the request, checks the signature where one is needed, and then runs the work
 * or gives a set fault. Lists go through page() for a common shape. Claims and registrations share
 * a ledger of request numbers, so a repeated request gets the first result instead of acting
 * twice, and they draw their ids from one counter.
 */
#include "fake_service/fake_youth.h"

#include "fake_service/fake_checks.h"


namespace fake {

namespace {

// The closing slash matters: youthSegments cuts by this length, and without it the first segment
// would be empty.
const QString kYouthPrefix = QStringLiteral("/app/youth-home/");

std::string youthUtf8(const QString &text)
{
    return text.toStdString();
}

// Missing and non-text values look the same as empty text to the callers.
QString youthTextOf(const nlohmann::ordered_json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

// The path below the prefix split in its segments ("contents/7/claim" → contents, 7, claim).
QStringList youthSegments(const Request &request)
{
    return request.path.mid(kYouthPrefix.size()).split(QLatin1Char('/'));
}

// Gives nullopt for a missing segment as well as for one that is no number, so callers need no
// length check before asking.
std::optional<qint64> youthIdAt(const QStringList &segments, int index)
{
    if (index >= segments.size()) return std::nullopt;
    bool ok = false;
    const qint64 id = segments.at(index).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

} // namespace

YouthService::YouthService(Service &service, QString signingSecret) : m_secret(std::move(signingSecret))
{
    // nlohmann reads a brace list made up of pairs that start with text as an object. Json::array
    // states where a list is meant, so that this does not depend on what the braces hold.
    home = {{"title", "青年之家"},
            {"slogan", "凝聚青年 服务青年"},
            {"banners", Json::array({{{"recommendationId", 1}, {"contentId", 7}, {"contentType", "voucher"},
                                      {"title", "周末观影券"}, {"imageResourceKey", ""}, {"venueId", 3},
                                      {"venueName", "青年影院"}}})},
            {"venueTypes", Json::array({{{"id", 1}, {"typeCode", "sport"}, {"typeName", "运动场馆"}, {"sort", 1}},
                                        {{"id", 2}, {"typeCode", "reading"}, {"typeName", "阅读空间"}, {"sort", 2}}})},
            {"contentTabs", Json::array({{{"contentType", "service"}, {"title", "服务"}},
                                         {{"contentType", "voucher"}, {"title", "兑换券"}},
                                         {{"contentType", "activity"}, {"title", "活动"}}})}};
    // One city comes with districts and one with an empty list, so both shapes reach the client.
    // "CN" is also the code that the list filters take as no restriction.
    regions = {{"nationalCode", "CN"},
               {"nationalName", "全国"},
               {"provinces", Json::array({{{"provinceCode", "44"},
                                           {"provinceName", "广东省"},
                                           {"cities", Json::array({{{"cityCode", "4401"},
                                                                    {"cityName", "广州市"},
                                                                    {"districts", Json::array({{{"districtCode", "440103"}, {"districtName", "荔湾区"}},
                                                                                               {{"districtCode", "440106"}, {"districtName", "天河区"}}})}},
                                                                   {{"cityCode", "4403"}, {"cityName", "深圳市"}, {"districts", Json::array()}}})}}})}};

    // home is read when the request comes, so a test can replace it after construction. The
    // handlers capture this, so the object must stay in place while the service can call them.
    service.route("GET", kYouthPrefix + QStringLiteral("home"), [this](const Request &r) {
        return answer(QStringLiteral("home"), r, false, [this] { return Reply::envelope(200, QStringLiteral("ok"), home); });
    });
    service.route("GET", kYouthPrefix + QStringLiteral("regions"), [this](const Request &r) {
        return answer(QStringLiteral("regions"), r, false,
                      [this] { return Reply::envelope(200, QStringLiteral("ok"), regions); });
    });
    // The same body carries the filters and the paging; 10 is the page size when it names none.
    service.route("POST", kYouthPrefix + QStringLiteral("contents/list"), [this](const Request &r) {
        return answer(QStringLiteral("contents"), r, false,
                      [this, r] { return Reply::envelope(200, QStringLiteral("ok"), page(matchingContents(r.json()), r.json(), 10)); });
    });
    service.route("POST", kYouthPrefix + QStringLiteral("venues/list"), [this](const Request &r) {
        return answer(QStringLiteral("venues"), r, false,
                      [this, r] { return Reply::envelope(200, QStringLiteral("ok"), page(matchingVenues(r.json()), r.json(), 10)); });
    });
    service.route("POST", kYouthPrefix + QStringLiteral("follows/list"), [this](const Request &r) {
        return answer(QStringLiteral("follows"), r, false, [this, r] {
            QList<Json> followed;
            // Walks the venues rather than the follows, so the list keeps the venue order, not the
            // order in which they were followed.
            for (const Json &venue : m_venues)
                if (m_follows.contains(venue.value("id", qint64(0)))) followed.append(venue);
            return Reply::envelope(200, QStringLiteral("ok"), page(followed, r.json(), 8));
        });
    });
    service.route("POST", kYouthPrefix + QStringLiteral("rights/list"), [this](const Request &r) {
        return answer(QStringLiteral("rights"), r, false, [this, r] {
            const Json body = r.json();
            QList<Json> matching;
            for (const Json &right : m_rights) {
                // A filter counts when its key is present, and its value must then be text:
                // get<std::string>() throws on another type.
                if (body.contains("status") && right.value("status", std::string()) != body["status"].get<std::string>())
                    continue;
                if (body.contains("contentType")
                    && right.value("contentType", std::string()) != body["contentType"].get<std::string>())
                    continue;
                matching.append(right);
            }
            return Reply::envelope(200, QStringLiteral("ok"), page(matching, body, 8));
        });
    });
    service.route("POST", kYouthPrefix + QStringLiteral("notifications/list"), [this](const Request &r) {
        return answer(QStringLiteral("notifications"), r, false, [this, r] {
            const Json body = r.json();
            // value() throws unless the body is a JSON object, so a client has to send at least
            // {}.
            const bool unreadOnly = body.value("unreadOnly", false);
            QList<Json> items;
            for (const Notification &n : m_notifications) {
                if (unreadOnly && n.read) continue;
                Json item{{"id", n.id}, {"notificationType", "system"}, {"title", youthUtf8(n.title)},
                          {"content", ""}, {"read", n.read}};
                if (n.read) item["readAt"] = "2026-01-02T09:30:00";
                // Merged last, so an extra with the same key replaces the field set above, "read"
                // included. The stored notification and the unread count stay as they were.
                if (notificationExtras.contains(n.id)) item.update(notificationExtras.value(n.id));
                items.append(item);
            }
            Json data = page(items, body, 8);
            // Counts over the whole store, not over the page or the unreadOnly choice, so it can
            // be higher than the number of items sent.
            if (notificationUnreadCount) data["unreadCount"] = unreadCount();
            return Reply::envelope(200, QStringLiteral("ok"), data);
        });
    });
    service.route("PUT", kYouthPrefix + QStringLiteral("notifications/read-all"), [this](const Request &r) {
        return answer(QStringLiteral("readAll"), r, true, [this] {
            // The data is the number of notifications changed by this call: with two unread of
            // five it is 2, and 0 when repeated.
            int marked = 0;
            for (Notification &n : m_notifications) {
                if (!n.read) ++marked;
                n.read = true;
            }
            return Reply::envelope(200, QStringLiteral("ok"), marked);
        });
    });
    service.route("POST", kYouthPrefix + QStringLiteral("search"), [this](const Request &r) {
        return answer(QStringLiteral("search"), r, false, [this, r] {
            const Json body = r.json();
            const QString keyword = youthTextOf(body, "keyword");
            // A test's own function takes over the search. The three fields below are filled in
            // where it left them out, so it can also send a wrong page or keyword on purpose.
            if (searchPages) {
                const int asked = body.value("page", 1);
                Json data = searchPages(keyword, asked);
                if (!data.contains("keyword")) data["keyword"] = youthUtf8(keyword);
                if (!data.contains("page")) data["page"] = asked;
                if (!data.contains("pageSize")) data["pageSize"] = body.value("pageSize", 8);
                return Reply::envelope(200, QStringLiteral("ok"), data);
            }
            // The built-in search sends both lists whole, without paging. The match is
            // case-sensitive, and an empty keyword matches every title and name.
            Json contents = Json::array();
            Json venues = Json::array();
            for (const Json &c : m_contents)
                if (youthTextOf(c, "title").contains(keyword)) contents.push_back(c);
            for (const Json &v : m_venues)
                if (youthTextOf(v, "venueName").contains(keyword)) venues.push_back(v);
            return Reply::envelope(200, QStringLiteral("ok"),
                                   Json{{"keyword", youthUtf8(keyword)}, {"contents", contents}, {"venues", venues}});
        });
    });

    // Paths that carry identifiers.
    service.routePrefix("GET", kYouthPrefix, [this](const Request &r) {
        const QStringList seg = youthSegments(r);
        const auto id = youthIdAt(seg, 1);
        // The id is checked before the kind of path, so a path without a number gets a 404 that
        // answer() does not count or record.
        if (!id) return Reply::envelope(404, QStringLiteral("不存在"));
        if (seg.size() == 2 && seg[0] == QLatin1String("contents")) {
            return answer(QStringLiteral("content"), r, false, [this, id] {
                for (const Json &c : m_contents)
                    if (c.value("id", qint64(0)) == *id) return Reply::envelope(200, QStringLiteral("ok"), c);
                return Reply::envelope(404, QStringLiteral("内容不存在"));
            });
        }
        if (seg.size() == 2 && seg[0] == QLatin1String("venues")) {
            return answer(QStringLiteral("venue"), r, false, [this, id] {
                // Takes a copy of each venue, so that "followed" goes into the reply but not into
                // the stored venue.
                for (Json v : m_venues)
                    if (v.value("id", qint64(0)) == *id) {
                        v["followed"] = m_follows.contains(*id);
                        return Reply::envelope(200, QStringLiteral("ok"), v);
                    }
                return Reply::envelope(404, QStringLiteral("场所不存在"));
            });
        }
        if (seg.size() == 3 && seg[0] == QLatin1String("activities") && seg[2] == QLatin1String("form")) {
            // An activity without a form gives an empty list, not a 404.
            return answer(QStringLiteral("form"), r, false,
                          [this, id] { return Reply::envelope(200, QStringLiteral("ok"), forms.value(*id, Json::array())); });
        }
        if (seg.size() == 2 && seg[0] == QLatin1String("registrations")) {
            // Finds what registerReply stored, under the registrationId it gave out.
            return answer(QStringLiteral("registration"), r, false, [this, id] {
                if (!m_registrations.contains(*id)) return Reply::envelope(404, QStringLiteral("报名不存在"));
                return Reply::envelope(200, QStringLiteral("ok"), m_registrations.value(*id));
            });
        }
        if (seg.size() == 2 && seg[0] == QLatin1String("rights")) {
            return answer(QStringLiteral("right"), r, false, [this, id] {
                for (const Json &right : m_rights)
                    if (right.value("rightId", qint64(0)) == *id) return Reply::envelope(200, QStringLiteral("ok"), right);
                return Reply::envelope(404, QStringLiteral("权益不存在"));
            });
        }
        return Reply::envelope(404, QStringLiteral("不存在"));
    });
    // The three actions here are signed, unlike the reads above: answer() gets true and checks the
    // signature before the work runs.
    service.routePrefix("POST", kYouthPrefix, [this](const Request &r) {
        const QStringList seg = youthSegments(r);
        const auto id = youthIdAt(seg, 1);
        if (!id) return Reply::envelope(404, QStringLiteral("不存在"));
        if (seg.size() == 3 && seg[0] == QLatin1String("contents") && seg[2] == QLatin1String("claim"))
            return answer(QStringLiteral("claim"), r, true, [this, id, r] { return claimReply(*id, r.json()); });
        if (seg.size() == 3 && seg[0] == QLatin1String("activities") && seg[2] == QLatin1String("registrations"))
            return answer(QStringLiteral("register"), r, true, [this, id, r] { return registerReply(*id, r.json()); });
        if (seg.size() == 3 && seg[0] == QLatin1String("rights") && seg[2] == QLatin1String("credential")) {
            return answer(QStringLiteral("credential"), r, true, [this, id] {
                // A credential set by the test comes first. Otherwise the fields are built from
                // the id: right 5 gives "R5", "youth-right:5" and "88485". The list of rights is
                // not consulted.
                if (credentials.contains(*id)) return Reply::envelope(200, QStringLiteral("ok"), credentials.value(*id));
                return Reply::envelope(200, QStringLiteral("ok"),
                                       Json{{"rightId", *id}, {"businessNo", "R" + std::to_string(*id)},
                                            {"qrPayload", "youth-right:" + std::to_string(*id)},
                                            {"backupCode", "8848" + std::to_string(*id)}});
            });
        }
        return Reply::envelope(404, QStringLiteral("不存在"));
    });
    // One handler serves PUT and DELETE, as following and unfollowing share a path and differ by
    // method.
    const auto follow = [this](const Request &r) {
        const QStringList seg = youthSegments(r);
        const auto id = youthIdAt(seg, 1);
        // id is tested last in the condition but before it is used; a path without a number falls
        // through to the 404 below.
        if (seg.size() == 3 && seg[0] == QLatin1String("venues") && seg[2] == QLatin1String("follow") && id) {
            // Recorded before answer(), so requests that then fail by signature or fault are
            // listed too.
            followMethods.append(r.method);
            const bool on = r.method == "PUT";
            return answer(QStringLiteral("follow"), r, true, [this, id, on] {
                if (on) m_follows.insert(*id);
                else m_follows.remove(*id);
                // The data is the new state: true after PUT, false after DELETE.
                return Reply::envelope(200, QStringLiteral("ok"), on);
            });
        }
        // Needs the method test because DELETE comes through this handler as well; a DELETE on
        // this path ends in the 404.
        if (seg.size() == 3 && seg[0] == QLatin1String("notifications") && seg[2] == QLatin1String("read") && id
            && r.method == "PUT") {
            return answer(QStringLiteral("read"), r, true, [this, id] {
                // Runs through the whole list without a match being required, so an unknown id is
                // also answered with true.
                for (Notification &n : m_notifications)
                    if (n.id == *id) n.read = true;
                return Reply::envelope(200, QStringLiteral("ok"), true);
            });
        }
        return Reply::envelope(404, QStringLiteral("不存在"));
    };
    service.routePrefix("PUT", kYouthPrefix, follow);
    service.routePrefix("DELETE", kYouthPrefix, follow);
}

void YouthService::addNotification(qint64 id, const QString &title, bool read)
{
    // Appended without a look at the ids, and lists keep this order. Two entries with one id are
    // marked read together.
    m_notifications.append(Notification{id, title, read});
}

int YouthService::unreadCount() const
{
    int count = 0;
    for (const Notification &n : m_notifications)
        if (!n.read) ++count;
    return count;
}

// The order is fixed: count and record, then signature, then fault, then work. A request refused
// here has still been counted, and a bad signature wins over a set fault and keeps the work from
// running.
Reply YouthService::answer(const QString &name, const Request &request, bool isSigned, const Work &work)
{
    hits[name] += 1;
    // An empty body is recorded as null, so the list has one entry per counted request and the
    // third request is at index 2.
    bodies[name].append(request.body.isEmpty() ? Json() : request.json());
    // Without a secret the check is off, and signed routes accept unsigned requests.
    if (isSigned && !m_secret.isEmpty() && !signatureMatches(request, m_secret))
        return Reply::envelope(403, QStringLiteral("签名校验失败"));
    const auto fault = faults.constFind(name);
    // A fault is not used up by a request: it holds for this name until it is taken out of faults.
    if (fault == faults.constEnd()) return work();
    // Runs the work and drops its reply, so the change is stored while the client sees a failure.
    // A claim sent again with the same requestNo then finds the first result in the ledger.
    if (failAfterApply) work();
    return faultReply(*fault, refusalStatus, refusalMessage);
}

// Turns a fault into a reply; status and message are used for a refusal alone. The return after
// the switch covers a value that has no case.
Reply YouthService::faultReply(Fault fault, int status, const QString &message)
{
    switch (fault) {
    case Fault::hold: return Reply::hold();
    case Fault::reset: return Reply::resetConnection();
    case Fault::badGateway: return Reply::text(502, QStringLiteral("Bad Gateway"));
    case Fault::nonJson500: return Reply::text(500, QStringLiteral("<html>Internal Server Error</html>"));
    case Fault::refusal: return Reply::envelope(status, message);
    // HTTP 200 and valid JSON, but without a status field, for clients that judge a reply by that
    // field.
    case Fault::noStatus: return Reply::json(200, Json{{"message", "ok"}, {"data", Json::object()}});
    }
    return Reply::envelope(500, QStringLiteral("未知故障"));
}

// Cuts one page out of the full list. 17 items at size 8 make (17 + 7) / 8 = 3 pages, and page 3
// holds the single item at index 16. An empty list still reports one page, and a page past the end
// gives an empty list under the number asked for.
YouthService::Json YouthService::page(const QList<Json> &items, const Json &body, int defaultSize)
{
    const int pageNo = std::max(1, body.value("page", 1));
    // At least 1, which also keeps the division below from dividing by zero.
    const int size = std::max(1, body.value("pageSize", defaultSize));
    const int total = int(items.size());
    const int totalPage = std::max(1, (total + size - 1) / size);
    Json list = Json::array();
    for (int i = (pageNo - 1) * size; i < std::min(total, pageNo * size); ++i) list.push_back(items.at(i));
    return Json{{"list", list}, {"currentPage", pageNo}, {"totalPage", totalPage}, {"pageSize", size},
                {"totalCount", total}};
}

// An item has to pass the filters that the body sets; those left out do not restrict.
QList<YouthService::Json> YouthService::matchingContents(const Json &body) const
{
    const QString region = youthTextOf(body, "regionCode");
    QList<Json> result;
    for (const Json &c : m_contents) {
        if (body.contains("contentType") && youthTextOf(c, "contentType") != youthTextOf(body, "contentType")) continue;
        // The region is compared with the item's cityCode. No region or "CN" lets everything
        // through.
        if (!region.isEmpty() && region != QLatin1String("CN") && youthTextOf(c, "cityCode") != region) continue;
        if (body.contains("districtCode") && youthTextOf(c, "districtCode") != youthTextOf(body, "districtCode")) continue;
        // An item without the field counts as type 0, so it drops out when a real type is asked
        // for.
        if (body.contains("venueTypeId") && c.value("venueTypeId", qint64(0)) != body["venueTypeId"].get<qint64>())
            continue;
        result.append(c);
    }
    // Turns the stored order round, so contents have to be added oldest first for "latest" to be
    // true.
    if (youthTextOf(body, "sortType") == QLatin1String("latest")) std::reverse(result.begin(), result.end());
    return result;
}

// Filters like matchingContents, with openOnly in place of the content type, and keeps the stored
// order.
QList<YouthService::Json> YouthService::matchingVenues(const Json &body) const
{
    const QString region = youthTextOf(body, "regionCode");
    QList<Json> result;
    for (const Json &v : m_venues) {
        if (!region.isEmpty() && region != QLatin1String("CN") && youthTextOf(v, "cityCode") != region) continue;
        if (body.contains("districtCode") && youthTextOf(v, "districtCode") != youthTextOf(body, "districtCode")) continue;
        if (body.contains("venueTypeId") && v.value("venueTypeId", qint64(0)) != body["venueTypeId"].get<qint64>())
            continue;
        // A venue without a businessStatus counts as not open.
        if (body.value("openOnly", false) && youthTextOf(v, "businessStatus") != QLatin1String("open")) continue;
        result.append(v);
    }
    return result;
}

// Buys a content with points and makes a right out of it. Refusals return before anything is
// changed or entered in the ledger, so a claim refused for lack of points can be sent again under
// the same requestNo.
Reply YouthService::claimReply(qint64 contentId, const Json &body)
{
    const QString requestNo = youthTextOf(body, "requestNo");
    if (requestNo.isEmpty()) return Reply::envelope(400, QStringLiteral("缺少请求编号"));
    // Looked up before the price and the balance, so a retry is not charged twice and succeeds
    // even if the points are now too few. It repeats the first reply, with the balance of that
    // time.
    if (m_ledger.contains(requestNo)) {
        Json repeated = m_ledger.value(requestNo);
        // Set on the copy; the ledger entry keeps false.
        repeated["duplicateRequest"] = true;
        return Reply::envelope(200, QStringLiteral("ok"), repeated);
    }
    const Json *content = nullptr;
    // Goes on after a match, so the last content with this id counts. The pointer leads into
    // m_contents, which must not change until the result is built.
    for (const Json &c : m_contents)
        if (c.value("id", qint64(0)) == contentId) content = &c;
    if (!content) return Reply::envelope(404, QStringLiteral("内容不存在"));
    // A content without pointsValue costs nothing.
    const qint64 cost = content->value("pointsValue", qint64(0));
    if (cost > pointsBalance) return Reply::envelope(400, QStringLiteral("积分不足"));
    // A balance of 100 and a cost of 30 leave 70, which is the balance the reply reports; the
    // subtraction has to come before the result is built.
    pointsBalance -= cost;
    // Registrations count on the same number, so a right and a registration do not share an id: a
    // claim that gets 4 is followed by registration 5.
    const qint64 rightId = ++m_nextRightId;
    Json result{{"rightId", rightId},
                {"businessNo", "B" + std::to_string(rightId)},
                {"contentType", content->value("contentType", std::string())},
                {"pointsCost", cost},
                {"pointsBalance", pointsBalance},
                {"status", "unused"},
                {"duplicateRequest", false}};
    m_ledger.insert(requestNo, result);
    // Makes the claim visible to the rights list and the single-right route, which read m_rights
    // and not the ledger.
    m_rights.append(Json{{"rightId", rightId}, {"businessNo", "B" + std::to_string(rightId)},
                         {"contentType", content->value("contentType", std::string())}, {"contentId", contentId},
                         {"contentTitle", content->value("title", std::string())}, {"status", "unused"}});
    return Reply::envelope(200, QStringLiteral("ok"), result);
}

// Stores a registration with the answers as sent; whether the activity exists is not checked.
Reply YouthService::registerReply(qint64 activityId, const Json &body)
{
    const QString requestNo = youthTextOf(body, "requestNo");
    if (requestNo.isEmpty()) return Reply::envelope(400, QStringLiteral("缺少请求编号"));
    // A repeat gets the first result unchanged, without the mark that claimReply sets. Both use
    // one ledger, so request numbers have to differ between claims and registrations as well.
    if (m_ledger.contains(requestNo)) return Reply::envelope(200, QStringLiteral("ok"), m_ledger.value(requestNo));
    const qint64 registrationId = ++m_nextRightId;
    Json result{{"registrationId", registrationId},
                {"activityId", activityId},
                {"businessNo", "G" + std::to_string(registrationId)},
                {"status", "pending"},
                {"answers", body.value("answers", Json::array())}};
    m_ledger.insert(requestNo, result);
    // Kept a second time under its id, since the registration route looks it up by id and not by
    // requestNo.
    m_registrations.insert(registrationId, result);
    return Reply::envelope(200, QStringLiteral("ok"), result);
}

} // namespace fake
