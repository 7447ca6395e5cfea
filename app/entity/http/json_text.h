#pragma once

// Small conversions between decoded JSON values and the texts the HTTP layer needs.

#include <QString>

#include "core/json/json.h"

#include <optional>

namespace jsontext {

// The value as an integer by the JSON converter (an integer stays; a text is parsed
// as an integer, or else as a real number and truncated); a value that does not
// convert, or lies outside the int range, gives nothing.
std::optional<int> toInt(const nlohmann::ordered_json &value);

// The value as text by the JSON converter (a text stays, other values their text
// form); null gives nothing.
std::optional<QString> toText(const nlohmann::ordered_json &value);

// UTF-8 std::string <-> QString.
inline QString fromStd(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline std::string toStd(const QString &s) { return s.toUtf8().toStdString(); }

// Compact JSON text (no white space, keys in their own order); never throws on text
// that is not valid UTF-8 (it is replaced).
std::string compact(const nlohmann::ordered_json &value);

// A short name of the value's type for log lines ("Map", "List", "String", "int",
// "double", "bool", "Null", "Bytes").
QString typeName(const nlohmann::ordered_json &value);

} // namespace jsontext
