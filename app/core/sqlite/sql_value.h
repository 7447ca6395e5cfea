#pragma once

// Values that go into and come out of SQLite statements: the five storage classes
// of SQLite, kept apart so that an INTEGER column never turns into a REAL or text.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/json/json.h"

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace core {

class SqlValue {
public:
    enum class Type { Null, Integer, Real, Text, Blob };

    SqlValue() = default;
    SqlValue(std::nullptr_t) {}
    SqlValue(bool value) : m_value(qint64(value ? 1 : 0)) {}
    SqlValue(int value) : m_value(qint64(value)) {}
    SqlValue(unsigned int value) : m_value(qint64(value)) {}
    SqlValue(long value) : m_value(qint64(value)) {}
    SqlValue(long long value) : m_value(qint64(value)) {}
    SqlValue(double value) : m_value(value) {}
    SqlValue(const QString &value) : m_value(value) {}
    SqlValue(QString &&value) : m_value(std::move(value)) {}
    SqlValue(const char *utf8) : m_value(QString::fromUtf8(utf8)) {}
    SqlValue(const QByteArray &blob) : m_value(blob) {}

    Type type() const { return Type(m_value.index()); }
    bool isNull() const { return type() == Type::Null; }

    // Lenient reads: an INTEGER as it is, a REAL truncated, a text parsed (0 when it
    // does not parse), null as 0.
    qint64 toInt64() const;
    double toDouble() const;
    // The text form: numbers in decimal, null as the empty text, a blob as UTF-8.
    QString toString() const;
    QByteArray toBlob() const;

    // null, integer, real and text map to their JSON kinds; a blob becomes a JSON binary.
    nlohmann::ordered_json toJson() const;
    // The reverse, for binding JSON values; booleans bind as 1 and 0, and lists or maps
    // bind as their JSON text.
    static SqlValue fromJson(const nlohmann::ordered_json &value);

    bool operator==(const SqlValue &other) const { return m_value == other.m_value; }

    const std::variant<std::monostate, qint64, double, QString, QByteArray> &raw() const { return m_value; }

private:
    std::variant<std::monostate, qint64, double, QString, QByteArray> m_value;
};

using SqlArgs = std::vector<SqlValue>;

// Builds an argument list without a braced list. Inside a coroutine, write
// `co_await db.insert(sql, core::sqlArgs(id, title))`: GCC 12 cannot keep the array
// behind a braced list alive across a co_await in the same expression.
template<typename... Ts>
SqlArgs sqlArgs(Ts &&...values)
{
    SqlArgs args;
    args.reserve(sizeof...(Ts));
    (args.push_back(SqlValue(std::forward<Ts>(values))), ...);
    return args;
}

// One result row: values addressed by column name (the first column of that name
// wins) or by position.
class SqlRow {
public:
    SqlRow() = default;
    SqlRow(std::shared_ptr<const QStringList> columns, std::vector<SqlValue> values)
        : m_columns(std::move(columns)), m_values(std::move(values))
    {
    }

    int size() const { return int(m_values.size()); }
    bool contains(const QString &column) const { return indexOf(column) >= 0; }
    QString columnName(int i) const { return m_columns ? m_columns->value(i) : QString(); }
    QStringList columns() const { return m_columns ? *m_columns : QStringList(); }
    // A missing column reads as null.
    const SqlValue &value(const QString &column) const;
    const SqlValue &value(int i) const;
    const SqlValue &operator[](const QString &column) const { return value(column); }

    // The row as a JSON map keyed by column name, in column order: what the records'
    // readers take.
    nlohmann::ordered_json toJson() const;

private:
    int indexOf(const QString &column) const;

    std::shared_ptr<const QStringList> m_columns;
    std::vector<SqlValue> m_values;
};

using SqlRows = std::vector<SqlRow>;

} // namespace core
