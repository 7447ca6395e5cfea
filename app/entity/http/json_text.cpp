/*
 * Converts loose JSON values into optional Qt values, compact text and type names.
 */
#include "entity/http/json_text.h"

#include "core/json/json_convert.h"

#include <limits>

namespace jsontext {

std::optional<int> toInt(const nlohmann::ordered_json &value)
{
    const auto converted = core::JsonConvert::asInt(value);
    // The range is checked before narrowing; with a 32-bit int, 3000000000 gives no value instead
    // of a wrapped number.
    if (!converted || *converted < std::numeric_limits<int>::min() || *converted > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*converted);
}

std::optional<QString> toText(const nlohmann::ordered_json &value)
{
    // Keeps a JSON null apart from a text, so it is never handed to the converter.
    if (value.is_null()) return std::nullopt;
    return core::JsonConvert::asString(value);
}

std::string compact(const nlohmann::ordered_json &value)
{
    // An indent of -1 puts everything on one line, and false leaves non-ASCII characters
    // unescaped. With the replace handler, invalid UTF-8 becomes U+FFFD; the default handler would
    // throw.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

QString typeName(const nlohmann::ordered_json &value)
{
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::object: return QStringLiteral("Map");
    case nlohmann::ordered_json::value_t::array: return QStringLiteral("List");
    case nlohmann::ordered_json::value_t::string: return QStringLiteral("String");
    case nlohmann::ordered_json::value_t::boolean: return QStringLiteral("bool");
    // The library stores signed and unsigned integers as separate types; both are reported as one.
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
