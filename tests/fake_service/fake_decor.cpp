/*
 * Keeps each user's decorations as a JSON array and answers the listing and equip routes from it.
 * A test fills the arrays with grant; an equip request is checked first, then rewrites the
 * "equipped" flags in the array and writes the same choice into the account's "decorationMap".
 * Both places must change together, because the client can read either one.
 */
#include "fake_service/fake_decor.h"

namespace fake {

DecorService::DecorService(Service &service, AccountService &accounts) : m_service(service), m_accounts(accounts)
{
    m_service.route("GET", QStringLiteral("/app/decoration/mine"), [this](const Request &request) {
        const auto user = m_accounts.userOf(request);
        if (!user) return Reply::envelope(401, QStringLiteral("请先登录"));
        return Reply::envelope(200, QStringLiteral("ok"), {{"itemList", items(*user)}});
    });
    m_service.route("POST", QStringLiteral("/app/decoration/equip"), [this](const Request &request) {
        // The hold comes before equipReply, so a held request changes nothing until the test calls
        // equipReply, and equipStatus is read only then.
        if (holdEquip) return Reply::hold();
        return equipReply(request);
    });
}

void DecorService::grant(qint64 userId, nlohmann::ordered_json item)
{
    if (!m_items.contains(userId)) m_items.insert(userId, nlohmann::ordered_json::array());
    m_items[userId].push_back(std::move(item));
}

nlohmann::ordered_json DecorService::items(qint64 userId) const
{
    return m_items.value(userId, nlohmann::ordered_json::array());
}

Reply DecorService::equipReply(const Request &request)
{
    const auto user = m_accounts.userOf(request);
    if (!user) return Reply::envelope(401, QStringLiteral("请先登录"));
    if (equipStatus != 200) return Reply::envelope(equipStatus, equipMessage);
    const nlohmann::ordered_json body = request.json();
    // The types are checked before get<>, which throws on a mismatch.
    if (!body.is_object() || !body.contains("itemType") || !body["itemType"].is_string() || !body.contains("itemId")
        || !body["itemId"].is_number_integer())
        return Reply::envelope(400, QStringLiteral("参数错误"));
    const std::string type = body["itemType"].get<std::string>();
    const qint64 itemId = body["itemId"].get<qint64>();
    nlohmann::ordered_json &list = m_items[*user];
    if (!list.is_array()) list = nlohmann::ordered_json::array();
    // Stays null when no item matches; the 404 then leaves before a flag is touched.
    nlohmann::ordered_json chosen;
    if (itemId > 0) {
        for (const auto &item : list)
            if (item.value("id", qint64(0)) == itemId && item.value("itemType", std::string()) == type) chosen = item;
        if (chosen.is_null()) return Reply::envelope(404, QStringLiteral("装饰不存在"));
    }
    // With frames 31 and 32, itemId 32 sets 31 to false and 32 to true; itemId 0 clears both.
    // Other types keep their flags.
    for (auto &item : list)
        if (item.value("itemType", std::string()) == type) item["equipped"] = (itemId > 0 && item.value("id", qint64(0)) == itemId);
    nlohmann::ordered_json map = m_accounts.user(*user).value("decorationMap", nlohmann::ordered_json::object());
    if (!map.is_object()) map = nlohmann::ordered_json::object();
    if (itemId > 0) {
        // chosen was copied before the flags changed, so its own flag is set here.
        chosen["equipped"] = true;
        map[type] = chosen;
    } else {
        map.erase(type);
    }
    m_accounts.setUserField(*user, "decorationMap", map);
    return Reply::envelope(200, QStringLiteral("ok"));
}

} // namespace fake
