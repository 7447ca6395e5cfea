#include "entity/http/json_text.h"

#include <cmath>
#include <limits>

namespace jsontext {

namespace {
std::optional<int> fromInt64(qint64 v)
{
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
    return int(v);
}
} // namespace

std::optional<int> toInt(const nlohmann::ordered_json &value)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto u = value.get<quint64>();
            if (u > quint64(std::numeric_limits<int>::max())) return std::nullopt;
            return int(u);
        }
        return fromInt64(value.get<qint64>());
    }
    if (!value.is_string()) return std::nullopt;
    const QString text = fromStd(value.get_ref<const std::string &>()).trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 asInt = text.toLongLong(&ok);
    if (ok) return fromInt64(asInt);
    const double asReal = text.toDouble(&ok);
    if (!ok || !std::isfinite(asReal)) return std::nullopt;
    const double truncated = std::trunc(asReal);
    if (truncated < double(std::numeric_limits<int>::min()) || truncated > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(truncated);
}

std::optional<QString> toText(const nlohmann::ordered_json &value)
{
    if (value.is_null()) return std::nullopt;
    if (value.is_string()) return fromStd(value.get_ref<const std::string &>());
    return fromStd(compact(value));
}

std::string compact(const nlohmann::ordered_json &value)
{
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

QString typeName(const nlohmann::ordered_json &value)
{
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::object: return QStringLiteral("Map");
    case nlohmann::ordered_json::value_t::array: return QStringLiteral("List");
    case nlohmann::ordered_json::value_t::string: return QStringLiteral("String");
    case nlohmann::ordered_json::value_t::boolean: return QStringLiteral("bool");
    case nlohmann::ordered_json::value_t::number_integer:
    case nlohmann::ordered_json::value_t::number_unsigned: return QStringLiteral("int");
    case nlohmann::ordered_json::value_t::number_float: return QStringLiteral("double");
    case nlohmann::ordered_json::value_t::binary: return QStringLiteral("Bytes");
    case nlohmann::ordered_json::value_t::null:
    case nlohmann::ordered_json::value_t::discarded: return QStringLiteral("Null");
    }
    return QStringLiteral("Null");
}

} // namespace jsontext
