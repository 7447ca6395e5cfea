/*
 * Holds cloud backgrounds per account in memory and answers the list, upload-token, confirm,
 * select and delete routes. An upload takes three steps: tokenReply issues a token for a storage
 * key, the client stores its picture at the storage host under that key, and confirmReply compares
 * the stored object with the declared size before adding the item. The list, token and confirm
 * handlers record the request first, then hold it or answer it through a public reply method,
 * which a test can also call to release a held request.
 */
#include "fake_service/fake_editor_backgrounds.h"

namespace fake {

namespace {

// Gives an empty string for a body that is no object, a missing key or a value that is not text,
// so callers treat these alike and get<> cannot throw.
QString editorBgText(const nlohmann::ordered_json &body, const char *key)
{
    if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return {};
    return QString::fromStdString(body[key].get<std::string>());
}

} // namespace

EditorBackgroundService::EditorBackgroundService(Service &service, StorageHost &storage) : m_storage(storage)
{
    service.route("GET", QStringLiteral("/app/editor-background/list"), [this](const Request &request) {
        // Counted ahead of the hold and the login check, so a test can wait for a request that is
        // held or refused. The token and confirm routes log their bodies at the same point.
        ++listRequests;
        if (holdList) return Reply::hold();
        return listReply(request);
    });
    service.route("POST", QStringLiteral("/app/editor-background/upload-token"), [this](const Request &request) {
        tokenRequests.append(request.json());
        if (holdToken) return Reply::hold();
        return tokenReply(request);
    });
    service.route("POST", QStringLiteral("/app/editor-background/confirm"), [this](const Request &request) {
        confirmations.append(request.json());
        if (holdConfirm) return Reply::hold();
        return confirmReply(request);
    });
    service.route("POST", QStringLiteral("/app/editor-background/select"), [this](const Request &request) {
        const auto user = userOf(request);
        if (!user) return Reply::envelope(401, QStringLiteral("请先登录"));
        if (failStatus) return Reply::envelope(*failStatus, failMessage);
        const QString id = editorBgText(request.json(), "id");
        bool found = false;
        for (auto &item : m_items[*user]) {
            const bool chosen = editorBgText(item, "id") == id;
            // The flag is written on each item, not just the match, which takes the selection away
            // from the previous background.
            item["selected"] = chosen;
            found = found || chosen;
        }
        return found ? Reply::envelope(200) : Reply::envelope(404, QStringLiteral("背景不存在"));
    });
    service.route("POST", QStringLiteral("/app/editor-background/delete"), [this](const Request &request) {
        const auto user = userOf(request);
        if (!user) return Reply::envelope(401, QStringLiteral("请先登录"));
        if (failStatus) return Reply::envelope(*failStatus, failMessage);
        const QString id = editorBgText(request.json(), "id");
        // Deleting an id that is not in the list still answers 200. The id stays in m_knownIds, so
        // confirming it again after the delete gives a 409.
        nlohmann::ordered_json kept = nlohmann::ordered_json::array();
        for (const auto &item : m_items[*user])
            if (editorBgText(item, "id") != id) kept.push_back(item);
        m_items[*user] = kept;
        return Reply::envelope(200);
    });
}

void EditorBackgroundService::addAccount(const QString &token, qint64 userId)
{
    m_tokens.insert(token, userId);
}

std::optional<qint64> EditorBackgroundService::userOf(const Request &request) const
{
    const auto header = request.header("Authorization");
    // The prefix "Bearer " is seven characters long, so "Bearer abc" looks up "abc". A missing
    // header, another scheme or an unregistered token all mean no user, which the routes turn into
    // 401.
    if (!header || !header->startsWith("Bearer ")) return std::nullopt;
    const QString token = QString::fromUtf8(header->mid(7));
    if (!m_tokens.contains(token)) return std::nullopt;
    return m_tokens.value(token);
}

nlohmann::ordered_json EditorBackgroundService::list(qint64 userId) const
{
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    data["clientFamily"] = "desktop";
    data["enabled"] = true;
    // The fallback of 3 is repeated in confirmReply; change both together, or the limit shown and
    // the limit enforced will differ.
    data["limit"] = m_limits.value(userId, 3);
    data["items"] = m_items.value(userId, nlohmann::ordered_json::array());
    return data;
}

void EditorBackgroundService::addItem(qint64 userId, const QString &id, const QString &qiniuKey, bool selected)
{
    // The limit is not checked here, so a test can fill a list beyond it; confirmReply checks
    // before it calls.
    if (!m_items.contains(userId)) m_items.insert(userId, nlohmann::ordered_json::array());
    m_items[userId].push_back({{"id", id.toStdString()},
                               {"qiniuKey", qiniuKey.toStdString()},
                               {"selected", selected},
                               {"sizeBytes", 100},
                               {"mimeType", "image/jpeg"},
                               {"updatedAt", "2026-12-01 10:00:00"}});
    // The set is shared by all accounts: an id added for user 7 is also a conflict when user 8
    // confirms it.
    m_knownIds.insert(id);
}

Reply EditorBackgroundService::listReply(const Request &request)
{
    const auto user = userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("请先登录"));
    if (failStatus) return Reply::envelope(*failStatus, failMessage);
    if (request.queryValue(QStringLiteral("clientFamily")) != QStringLiteral("desktop"))
        return Reply::envelope(400, QStringLiteral("参数错误"));
    return Reply::envelope(200, QStringLiteral("ok"), list(*user));
}

Reply EditorBackgroundService::tokenReply(const Request &request)
{
    const auto user = userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("请先登录"));
    if (failStatus) return Reply::envelope(*failStatus, failMessage);
    const nlohmann::ordered_json body = request.json();
    const QString id = editorBgText(body, "resourceId");
    if (id.isEmpty() || editorBgText(body, "ext") != QLatin1String("jpg")
        || editorBgText(body, "clientFamily") != QLatin1String("desktop"))
        return Reply::envelope(400, QStringLiteral("参数错误"));
    // User 7 with resourceId "a1" gets editor_background/7/a1.jpg. The client sends this key back
    // as "qiniuKey" when it confirms.
    const QString key = QStringLiteral("editor_background/%1/%2.jpg").arg(*user).arg(id);
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    // With emptyToken set, the reply is still a 200 with a key, and no token is issued at the
    // storage host.
    data["token"] = emptyToken ? std::string() : m_storage.issueToken(key).toStdString();
    data["key"] = key.toStdString();
    return Reply::envelope(200, QStringLiteral("ok"), data);
}

Reply EditorBackgroundService::confirmReply(const Request &request)
{
    const auto user = userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("请先登录"));
    if (failStatus) return Reply::envelope(*failStatus, failMessage);
    const nlohmann::ordered_json body = request.json();
    const QString id = editorBgText(body, "id");
    const QString key = editorBgText(body, "qiniuKey");
    if (id.isEmpty() || key.isEmpty() || !body.contains("sizeBytes") || !body["sizeBytes"].is_number_integer())
        return Reply::envelope(400, QStringLiteral("参数错误"));
    // Runs after the body check, so malformed confirmations do not use up a scripted conflict.
    // With conflictsInARow at 4, four well-formed confirmations get 409 whatever their id, and the
    // fifth is refused only if its id is known.
    if (conflictsInARow > 0 || m_knownIds.contains(id)) {
        if (conflictsInARow > 0) --conflictsInARow;
        nlohmann::ordered_json data = {{"conflictType", "editorBackground_id_ownership"},
                                       {"dataIds", nlohmann::ordered_json::array({id.toStdString()})}};
        return Reply::envelope(409, QStringLiteral("背景标识冲突"), data);
    }
    // The object must already be stored and its byte count must equal "sizeBytes"; confirming
    // before the upload has finished gives this 400.
    if (!m_storage.hasObject(key) || m_storage.object(key).size() != body["sizeBytes"].get<qint64>())
        return Reply::envelope(400, QStringLiteral("图片不存在"));
    nlohmann::ordered_json &items = m_items[*user];
    // operator[] adds a null entry for an account that has none, and addItem would then no longer
    // see it as missing, so it becomes an array here.
    if (!items.is_array()) items = nlohmann::ordered_json::array();
    // With a limit of 3, the fourth background is refused. Its id is not recorded as known, so the
    // same id can be confirmed once another item is deleted.
    if (qint64(items.size()) >= m_limits.value(*user, 3)) return Reply::envelope(403, QStringLiteral("云端背景数量已达上限"));
    addItem(*user, id, key);
    return Reply::envelope(200);
}

} // namespace fake
