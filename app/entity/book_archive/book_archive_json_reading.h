#pragma once

// The value readers shared by the archive's record readers. Each section of the
// archive reads its numbers, texts and lists by slightly different rules with messages
// of its own; these take the message (and the fallback) from the caller.

#include "core/json/json.h"
#include "utils/format_error.h"

#include <QList>
#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace bookarchivejson {

// The value under `key`, or null when it is missing or JSON null.
inline const core::Json *present(const core::Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

inline QString textOf(const core::Json &string)
{
    const std::string &utf8 = string.get_ref<const std::string &>();
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Missing or null: the fallback; an integer as it is; a number with a fraction cut
// toward zero; anything else (or a number beyond 64 bits) raises `message`.
inline qint64 readTruncatedInt(const core::Json &object, const char *key, qint64 fallback, const char *message)
{
    const core::Json *value = present(object, key);
    if (!value) return fallback;
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n <= std::uint64_t(std::numeric_limits<qint64>::max())) return qint64(n);
    } else if (value->is_number_integer()) {
        return value->get<std::int64_t>();
    } else if (value->is_number_float()) {
        const double cut = std::trunc(value->get<double>());
        // 2^63 itself does not fit; -2^63 does.
        if (cut >= -9223372036854775808.0 && cut < 9223372036854775808.0) return qint64(cut);
    }
    throw FormatError(QString::fromUtf8(message));
}

// Missing or null: the empty text; a text as it is; anything else raises `message`.
inline QString readStrictText(const core::Json &object, const char *key, const char *message)
{
    const core::Json *value = present(object, key);
    if (!value) return {};
    if (!value->is_string()) throw FormatError(QString::fromUtf8(message));
    return textOf(*value);
}

// The text form of any value: a text itself, null "null", a number or a boolean as
// written in JSON, an array or an object as its compact JSON.
inline QString textFormOf(const core::Json &value)
{
    if (value.is_string()) return textOf(value);
    return QString::fromStdString(value.dump(-1, ' ', false, core::Json::error_handler_t::replace));
}

// The array under `key`. A missing key or null is an empty list when `optional`, else
// it raises `listMessage` like any non-array.
inline const core::Json::array_t &readArray(const core::Json &object, const char *key, bool optional,
                                            const char *listMessage)
{
    static const core::Json::array_t empty;
    const core::Json *value = present(object, key);
    if (!value && optional) return empty;
    if (!value || !value->is_array()) throw FormatError(QString::fromUtf8(listMessage));
    return value->get_ref<const core::Json::array_t &>();
}

inline void requireObject(const core::Json &element, const char *message)
{
    if (!element.is_object()) throw FormatError(QString::fromUtf8(message));
}

template<typename T>
core::Json arrayOf(const QList<T> &records)
{
    core::Json array = core::Json::array();
    array.get_ref<core::Json::array_t &>().reserve(size_t(records.size()));
    for (const T &record : records) array.push_back(record.toJson());
    return array;
}

inline std::string utf8Of(const QString &text)
{
    return text.toStdString();
}

} // namespace bookarchivejson
