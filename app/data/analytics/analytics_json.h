#pragma once

// Reading the stored and received records of the analytics: a field counts only when it
// has exactly the expected JSON type (a number stored as text is no number here), and
// the identifiers they carry are checked by one rule.

#include <QString>
#include <QStringView>

#include "core/json/json.h"

#include <optional>

namespace analytics_json {

inline std::optional<QString> text(const nlohmann::ordered_json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

inline std::optional<qint64> integer(const nlohmann::ordered_json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<qint64>();
}

// Exactly `length` characters of 0-9 and a-f (identifiers, digests, account scopes).
inline bool isLowerHex(QStringView text, qsizetype length)
{
    if (text.size() != length) return false;
    for (QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

} // namespace analytics_json
