/*
 * Converts stored SQL values to C++ types and to and from JSON, and looks up the values of a row.
 * Conversions are lenient: what cannot be converted becomes zero or empty instead of an error. Row
 * lookups likewise answer a missing column with a shared null value.
 */
#include "core/sqlite/sql_value.h"

#include <cmath>
#include <limits>

namespace core {

namespace {
const SqlValue &nullValue()
{
    // Static, so the reference handed out by the lookups stays valid after they return.
    static const SqlValue value;
    return value;
}
} // namespace

qint64 SqlValue::toInt64() const
{
    switch (type()) {
    case Type::Null:
        return 0;
    case Type::Integer:
        return std::get<qint64>(m_value);
    case Type::Real: {
        const double d = std::get<double>(m_value);
        // The bound is 2^63, one more than the largest qint64, so it is excluded above, while
        // -2^63 itself fits. Casting a double outside this range would be undefined behaviour.
        if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18) return 0;
        return qint64(d);
    }
    case Type::Text: {
        bool ok = false;
        const QString text = std::get<QString>(m_value).trimmed();
        // Integers are tried first because a double would lose digits beyond 2^53. " 42 " gives
        // 42, "3.9" falls through to the double and is cut to 3, and "abc" gives 0.
        const qint64 v = text.toLongLong(&ok);
        if (ok) return v;
        const double d = text.toDouble(&ok);
        if (ok && std::isfinite(d) && d < 9.2233720368547758e18 && d >= -9.2233720368547758e18) return qint64(d);
        return 0;
    }
    case Type::Blob:
        return 0;
    }
    return 0;
}

double SqlValue::toDouble() const
{
    switch (type()) {
    case Type::Integer:
        return double(std::get<qint64>(m_value));
    case Type::Real:
        return std::get<double>(m_value);
    case Type::Text: {
        bool ok = false;
        const double d = std::get<QString>(m_value).trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    // Null and blob both read as zero.
    default:
        return 0.0;
    }
}

QString SqlValue::toString() const
{
    switch (type()) {
    case Type::Null:
        return {};
    case Type::Integer:
        return QString::number(std::get<qint64>(m_value));
    case Type::Real:
        // The JSON writer gives the shortest text that reads back as the same double and keeps the
        // fraction mark: 2.0 becomes "2.0", not "2". A non-finite value becomes "null".
        return QString::fromStdString(nlohmann::ordered_json(std::get<double>(m_value)).dump());
    case Type::Text:
        return std::get<QString>(m_value);
    case Type::Blob:
        return QString::fromUtf8(std::get<QByteArray>(m_value));
    }
    return {};
}

QByteArray SqlValue::toBlob() const
{
    if (type() == Type::Blob) return std::get<QByteArray>(m_value);
    if (type() == Type::Null) return {};
    // Numbers become the bytes of their text, so the integer 12 gives the two bytes of "12".
    return toString().toUtf8();
}

nlohmann::ordered_json SqlValue::toJson() const
{
    switch (type()) {
    case Type::Null:
        return nullptr;
    case Type::Integer:
        return std::get<qint64>(m_value);
    case Type::Real:
        return std::get<double>(m_value);
    case Type::Text:
        return std::get<QString>(m_value).toStdString();
    case Type::Blob: {
        const QByteArray &b = std::get<QByteArray>(m_value);
        // Kept as a JSON binary value, which fromJson turns back into a blob.
        return nlohmann::ordered_json::binary(std::vector<std::uint8_t>(b.begin(), b.end()));
    }
    }
    return nullptr;
}

SqlValue SqlValue::fromJson(const nlohmann::ordered_json &value)
{
    using V = nlohmann::ordered_json::value_t;
    switch (value.type()) {
    case V::null:
    case V::discarded:
        return {};
    case V::boolean:
        return SqlValue(value.get<bool>());
    case V::number_integer:
        return SqlValue(value.get<qint64>());
    case V::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        // Up to 9223372036854775807 the value stays an exact integer; anything larger becomes a
        // double and may be rounded.
        if (u <= std::uint64_t(std::numeric_limits<qint64>::max())) return SqlValue(qint64(u));
        return SqlValue(double(u));
    }
    case V::number_float:
        return SqlValue(value.get<double>());
    case V::string:
        return SqlValue(QString::fromStdString(value.get<std::string>()));
    case V::binary: {
        const auto &bin = value.get_binary();
        return SqlValue(QByteArray(reinterpret_cast<const char *>(bin.data()), qsizetype(bin.size())));
    }
    case V::array:
    case V::object:
        // Nested JSON is stored as its text, so toJson later returns a string, not the structure.
        return SqlValue(QString::fromStdString(value.dump()));
    }
    return {};
}

const SqlValue &SqlRow::value(const QString &column) const
{
    const int i = indexOf(column);
    // An unknown column and a stored null look the same here; indexOf tells them apart by
    // returning -1.
    return i >= 0 ? m_values[size_t(i)] : nullValue();
}

const SqlValue &SqlRow::value(int i) const
{
    return (i >= 0 && i < size()) ? m_values[size_t(i)] : nullValue();
}

int SqlRow::indexOf(const QString &column) const
{
    if (!m_columns) return -1;
    return int(m_columns->indexOf(column));
}

nlohmann::ordered_json SqlRow::toJson() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (int i = 0; i < size(); ++i) {
        const std::string key = columnName(i).toStdString();
        if (out.contains(key)) continue; // the first column of a name wins, as in value()
        out[key] = m_values[size_t(i)].toJson();
    }
    return out;
}

} // namespace core
