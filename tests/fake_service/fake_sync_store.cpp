/*
 * Keeps settings and target states in two maps under the same (user, type, id) key and answers a
 * push and a pull route from them. Test-side changes and accepted pushes both write through
 * store() and then take the user's next number, which is what a pull filters and sorts by. A reply
 * is first built from the maps and then altered by the chosen fault, so a fault changes the answer
 * but not the stored data. Holding is decided in the route handlers, outside the reply methods, so
 * a held request can still be answered by calling those methods directly.
 */
#include "fake_service/fake_sync_store.h"

#include <algorithm>
#include <vector>

namespace fake {

namespace {

const QString kSyncExpired = QStringLiteral("登录过期，请重新登录");
const QString kSyncBadRequest = QStringLiteral("参数错误");

// A fixed clock: the same run gives the same times.
qint64 syncStoreTime(qint64 usn)
{
    // One second per number: usn 3 gives 1'750'000'003'000.
    return 1'750'000'000'000 + usn * 1000;
}

// Absent and unparsable both come back as nullopt, so the caller's value_or supplies the default:
// count=abc acts like no count, which is 100.
std::optional<qint64> syncStoreQueryInteger(const Request &request, const char *key)
{
    const auto text = request.queryValue(QString::fromLatin1(key));
    if (!text) return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

// Missing, fractional, text and boolean values read as 0. An item without a baseUsn therefore
// conflicts with a setting that already has a number above 0.
qint64 syncStoreInteger(const nlohmann::ordered_json &item, const char *key)
{
    const auto it = item.find(key);
    if (it == item.end() || !it->is_number_integer()) return 0;
    return it->get<qint64>();
}

QString syncStoreText(const nlohmann::ordered_json &item, const char *key)
{
    const auto it = item.find(key);
    if (it == item.end() || !it->is_string()) return QString();
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

nlohmann::ordered_json SyncStore::Visibility::toJson() const
{
    nlohmann::ordered_json out;
    out["targetType"] = targetType.toStdString();
    out["targetId"] = targetId.toStdString();
    out["hidden"] = hidden;
    out["usn"] = usn;
    out["updatedAt"] = updatedAt;
    out["expunged"] = expunged;
    return out;
}

// m_usn refers to *m_ownUsn, so m_ownUsn has to stay declared before it in the class: members are
// initialised in declaration order.
SyncStore::SyncStore(Service &service, const AccountService &accounts)
    : m_accounts(accounts), m_ownUsn(std::make_unique<SyncUsnCounter>()), m_usn(*m_ownUsn)
{
    registerRoutes(service);
}

// m_ownUsn stays null here; the caller's counter must outlive the store.
SyncStore::SyncStore(Service &service, const AccountService &accounts, SyncUsnCounter &usn)
    : m_accounts(accounts), m_usn(usn)
{
    registerRoutes(service);
}

void SyncStore::registerRoutes(Service &service)
{
    // The handler captures this, so the store must stay alive at the same address while the
    // service can call it. A held call does not reach the reply method and is not counted until it
    // is released.
    service.route("POST", QStringLiteral("/app/sync/push/contentVisibility"), [this](const Request &r) {
        if (options.holdPush) return Reply::hold();
        return pushVisibilityReply(r);
    });
    service.route("GET", QStringLiteral("/app/sync/pull/contentVisibility"), [this](const Request &r) {
        if (options.holdPull) return Reply::hold();
        return pullVisibilityReply(r);
    });
}

qint64 SyncStore::usn(qint64 userId) const
{
    return m_usn.current(userId);
}

qint64 SyncStore::nextUsn(qint64 userId)
{
    return m_usn.next(userId);
}

SyncStore::Visibility &SyncStore::store(qint64 userId, const QString &targetType, const QString &targetId)
{
    // Adds a blank setting with usn 0 when the key is new. The caller has to number it afterwards,
    // because a pull from 0 takes usn > 0 and would pass over it.
    Visibility &v = m_visibility[Key{userId, targetType, targetId}];
    v.targetType = targetType;
    v.targetId = targetId;
    return v;
}

qint64 SyncStore::putVisibility(qint64 userId, const QString &targetType, const QString &targetId, bool hidden)
{
    Visibility &v = store(userId, targetType, targetId);
    v.hidden = hidden ? 1 : 0;
    v.expunged = 0;
    v.usn = nextUsn(userId);
    v.updatedAt = syncStoreTime(v.usn);
    return v.usn;
}

void SyncStore::setTarget(qint64 userId, const QString &targetType, const QString &targetId, Target state)
{
    m_targets[Key{userId, targetType, targetId}] = state;
    // The other states touch no setting and use up no number, so a pull does not show them.
    if (state != Target::deleted) return;
    // Adds the setting if there was none, so that pulls report the deletion; an existing one keeps
    // its hidden value.
    Visibility &v = store(userId, targetType, targetId);
    v.expunged = 1;
    v.usn = nextUsn(userId);
    v.updatedAt = syncStoreTime(v.usn);
}

std::optional<SyncStore::Visibility> SyncStore::visibility(qint64 userId, const QString &targetType,
                                                           const QString &targetId) const
{
    const auto it = m_visibility.find(Key{userId, targetType, targetId});
    if (it == m_visibility.end()) return std::nullopt;
    return it->second;
}

Reply SyncStore::pushVisibilityReply(const Request &request)
{
    const std::optional<qint64> userId = m_accounts.userOf(request);
    if (!userId) return Reply::envelope(401, kSyncExpired);
    const nlohmann::ordered_json body = request.json();
    if (!body.is_array()) return Reply::envelope(400, kSyncBadRequest);
    // Counted after the login and array checks, so pushFaultCall = 1 means the first call that
    // passes them.
    const int call = ++m_pushCalls;

    nlohmann::ordered_json data = nlohmann::ordered_json::array();
    for (const auto &item : body) {
        // Ends the whole call; items before this one are already stored and keep their numbers.
        if (!item.is_object()) return Reply::envelope(400, kSyncBadRequest);
        const QString type = syncStoreText(item, "targetType");
        const QString id = syncStoreText(item, "targetId");
        const qint64 baseUsn = syncStoreInteger(item, "baseUsn");
        const int hidden = syncStoreInteger(item, "hidden") == 1 ? 1 : 0;
        const Key key{*userId, type, id};
        const auto target = m_targets.find(key);
        const Target state = target == m_targets.end() ? Target::live : target->second;
        // Looked up afresh for each item, since an earlier item of the same push may have stored
        // the same target. Two items with baseUsn 0 for a new target give "ok" and then
        // "conflict".
        const auto stored = m_visibility.find(key);

        QString status = QStringLiteral("ok");
        if (state == Target::deleted) {
            status = QStringLiteral("deleted");
        } else if (state == Target::missing) {
            status = QStringLiteral("missing");
        } else if (state == Target::forbidden) {
            status = QStringLiteral("forbidden");
        } else if (stored != m_visibility.end() && baseUsn < stored->second.usn) {
            // With a stored usn of 5, baseUsn 4 lands here, while 5 or more is accepted.
            status = QStringLiteral("conflict");
        } else {
            Visibility &v = store(*userId, type, id);
            v.hidden = hidden;
            v.expunged = 0;
            v.usn = nextUsn(*userId);
            v.updatedAt = syncStoreTime(v.usn);
        }
        // Stands as the state when nothing is stored, as for a missing target: the names from the
        // request with usn 0.
        Visibility answer;
        answer.targetType = type;
        answer.targetId = id;
        // Read after the write above, so an accepted item shows its new usn.
        if (const auto now = visibility(*userId, type, id)) answer = *now;
        nlohmann::ordered_json entry;
        entry["status"] = status.toStdString();
        entry["state"] = answer.toJson();
        data.push_back(std::move(entry));
    }

    // The cases below use the last entry, so an empty push is left as it is.
    if (hits(options.pushFaultCall, call) && !data.empty()) {
        switch (options.pushFault) {
        case PushFault::none: break;
        case PushFault::fewerEntries: data.erase(data.end() - 1); break;
        case PushFault::moreEntries: data.push_back(data.back()); break;
        case PushFault::wrongTarget:
            data.back()["state"]["targetId"] = data.back()["state"]["targetId"].get<std::string>() + "-other";
            break;
        case PushFault::unknownStatus: data.back()["status"] = "accepted"; break;
        }
    }
    return Reply::envelope(200, QStringLiteral("ok"), data);
}

Reply SyncStore::pullVisibilityReply(const Request &request)
{
    const std::optional<qint64> userId = m_accounts.userOf(request);
    if (!userId) return Reply::envelope(401, kSyncExpired);
    const qint64 after = syncStoreQueryInteger(request, "afterUsn").value_or(0);
    // At least 1, so that found.back() exists whenever hasMore is true.
    const qint64 count = std::max<qint64>(1, syncStoreQueryInteger(request, "count").value_or(100));
    // A client that sends the first reply's untilUsn again keeps the same upper bound over its
    // pages, whatever is stored meanwhile.
    const qint64 until = syncStoreQueryInteger(request, "untilUsn").value_or(usn(*userId));
    const int call = ++m_pullCalls;

    std::vector<Visibility> found;
    for (const auto &[key, v] : m_visibility)
        if (std::get<0>(key) == *userId && v.usn > after && v.usn <= until) found.push_back(v);
    // The map is ordered by type and id; cutting the page before this sort would skip settings
    // with lower numbers.
    std::sort(found.begin(), found.end(), [](const Visibility &a, const Visibility &b) { return a.usn < b.usn; });
    // Settings 1, 2, 3 with count 2 give items 1 and 2, nextUsn 2 and hasMore; the pull after 2
    // gives item 3 and nextUsn = until.
    const bool hasMore = qint64(found.size()) > count;
    if (hasMore) found.resize(size_t(count));

    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const Visibility &v : found) items.push_back(v.toJson());
    nlohmann::ordered_json data;
    data["items"] = items;
    // The last page moves on to until even without items, past numbers that other kinds of data
    // have used.
    data["nextUsn"] = hasMore ? found.back().usn : until;
    data["untilUsn"] = until;
    data["hasMore"] = hasMore;

    if (hits(options.pullFaultCall, call)) {
        const qint64 next = data["nextUsn"].get<qint64>();
        switch (options.pullFault) {
        case PullFault::none: break;
        case PullFault::nextUsnAtCursor:
            data["nextUsn"] = after;
            data["hasMore"] = true;
            break;
        case PullFault::nextUsnBelowCursor: data["nextUsn"] = after - 1; break;
        case PullFault::nextUsnAboveUntil: data["nextUsn"] = until + 1; break;
        case PullFault::itemUsnOutOfRange:
            if (!data["items"].empty()) data["items"][0]["usn"] = next + 1;
            break;
        case PullFault::badType:
            if (!data["items"].empty()) data["items"][0]["targetType"] = "book_chapter";
            break;
        case PullFault::badHidden:
            if (!data["items"].empty()) data["items"][0]["hidden"] = 2;
            break;
        }
    }
    return Reply::envelope(200, QStringLiteral("ok"), data);
}

} // namespace fake
