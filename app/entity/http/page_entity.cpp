/*
 * Turns a decoded page map into a PageEntity and back. Each key passes through required, and the
 * four counts also through requiredInt, so the first bad key throws and no half-filled page is
 * returned.
 */
#include "entity/http/page_entity.h"

#include "entity/http/json_text.h"

#include <limits>

namespace {

// The result refers into json, so it is valid only while json lives unchanged. A key holding null
// counts as found.
const nlohmann::ordered_json &required(const nlohmann::ordered_json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end())
        throw PageEntityTypeError(QStringLiteral("分页数据缺少字段: ") + QString::fromLatin1(key));
    return *it;
}

// Stricter than jsontext::toInt: a text "3" or a real 3.0 throws.
int requiredInt(const nlohmann::ordered_json &json, const char *key)
{
    const auto &value = required(json, key);
    if (value.is_number_integer()) {
        // Clamping keeps huge unsigned values out of range: 18446744073709551615 cast directly
        // would become -1 and pass the check below.
        const qint64 v = value.is_number_unsigned() ? qint64(std::min<quint64>(value.get<quint64>(), quint64(LLONG_MAX)))
                                                    : value.get<qint64>();
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) return int(v);
    }
    throw PageEntityTypeError(QStringLiteral("分页数据字段类型错误: ") + QString::fromLatin1(key));
}

} // namespace

PageEntity PageEntity::fromJson(const nlohmann::ordered_json &json)
{
    if (!json.is_object()) throw PageEntityTypeError(QStringLiteral("分页数据不是对象"));
    PageEntity page;
    page.currentPage = requiredInt(json, "currentPage");
    page.pageSize = requiredInt(json, "pageSize");
    page.totalPage = requiredInt(json, "totalPage");
    page.totalCount = requiredInt(json, "totalCount");
    const auto &list = required(json, "list");
    if (!list.is_array()) throw PageEntityTypeError(QStringLiteral("分页数据字段类型错误: list"));
    page.list = list;
    return page;
}

nlohmann::ordered_json PageEntity::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["currentPage"] = currentPage;
    json["pageSize"] = pageSize;
    json["totalPage"] = totalPage;
    json["totalCount"] = totalCount;
    json["list"] = list;
    return json;
}
