/*
 * The typed readers look a key up through `field`, return none when it yields nothing, and check
 * the value's kind before converting it. A mismatch goes to `fail`, which throws and so ends the
 * read at the first bad value.
 */
#include "mind_map_engine/utils/json_read.h"

#include <cmath>

namespace mind_map::json_read {

void fail(const char *key, const char *expected)
{
    throw MindMapFormatError(std::string("mind map: \"") + key + "\" is not " + expected);
}

const Json *field(const Json &map, const char *key)
{
    const auto it = map.find(key);
    // The pointer refers into `map` and is valid only while that map lives unchanged.
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

const Json &requireMap(const Json &value, const char *key)
{
    if (!value.is_object()) fail(key, "a map");
    return value;
}

std::optional<QString> text(const Json &map, const char *key)
{
    const Json *value = field(map, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) fail(key, "a text");
    return QString::fromStdString(value->get_ref<const std::string &>());
}

std::optional<double> real(const Json &map, const char *key)
{
    const Json *value = field(map, key);
    if (!value) return std::nullopt;
    // Integers pass as well, so a stored 3 reads as 3.0.
    if (!value->is_number()) fail(key, "a number");
    return value->get<double>();
}

std::optional<long long> integer(const Json &map, const char *key)
{
    const Json *value = field(map, key);
    if (!value) return std::nullopt;
    // The parser stores non-negative integers as unsigned. Those above INT64_MAX are refused
    // because the cast would make them negative. A 1.0 is a float and fails the integer check
    // below.
    if (value->is_number_unsigned()) {
        const auto v = value->get<unsigned long long>();
        if (v > static_cast<unsigned long long>(INT64_MAX)) fail(key, "an integer in range");
        return static_cast<long long>(v);
    }
    if (!value->is_number_integer()) fail(key, "an integer");
    return value->get<long long>();
}

std::optional<bool> truth(const Json &map, const char *key)
{
    const Json *value = field(map, key);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) fail(key, "a truth value");
    return value->get<bool>();
}

// Signed and unsigned spellings of a colour meet in the same bits: 4294967295 and -1 both give
// 0xFFFFFFFF. Anything below INT32_MIN or above 32 bits is refused, not truncated.
Argb colourValue(const Json &value, const char *key)
{
    if (value.is_number_unsigned()) {
        const auto v = value.get<unsigned long long>();
        if (v > 0xFFFFFFFFull) fail(key, "a 32-bit colour");
        return static_cast<Argb>(v);
    }
    if (!value.is_number_integer()) fail(key, "an integer colour");
    const auto v = value.get<long long>();
    if (v < INT32_MIN || v > static_cast<long long>(0xFFFFFFFFll)) fail(key, "a 32-bit colour");
    return static_cast<Argb>(static_cast<std::uint32_t>(v));
}

std::optional<Argb> colour(const Json &map, const char *key)
{
    const Json *value = field(map, key);
    if (!value) return std::nullopt;
    return colourValue(*value, key);
}

} // namespace mind_map::json_read
