#pragma once

// The one converter every record reader goes through. It coerces loosely typed JSON
// (numbers sent as text, text sent as numbers, 0/1 as booleans) into the type a field
// asks for and never throws: whatever does not convert gives none, and the field
// keeps its default.

#include "core/json/json.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <any>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace core {

// A record's field that has no default: reading it before it was assigned is an error.
class JsonRequiredFieldError : public std::logic_error {
public:
    explicit JsonRequiredFieldError(const QString &field)
        : std::logic_error((QStringLiteral("必填字段未赋值: ") + field).toStdString())
    {
    }
};

template<typename T>
class Required {
public:
    Required() = default;
    Required(T value) : m_value(std::move(value)) {}
    Required &operator=(T value)
    {
        m_value = std::move(value);
        return *this;
    }

    bool isSet() const { return m_value.has_value(); }
    const T &value() const
    {
        if (!m_value) throw JsonRequiredFieldError(QString());
        return *m_value;
    }
    T &value()
    {
        if (!m_value) throw JsonRequiredFieldError(QString());
        return *m_value;
    }
    operator const T &() const { return value(); }
    // Comparison without reading: two unassigned fields are equal.
    const std::optional<T> &optional() const { return m_value; }

    bool operator==(const Required &other) const { return m_value == other.m_value; }
    bool operator==(const T &other) const { return m_value && *m_value == other; }

private:
    std::optional<T> m_value;
};

template<typename T>
struct IsRequired : std::false_type {};
template<typename T>
struct IsRequired<Required<T>> : std::true_type {
    using type = T;
};
template<typename T>
struct IsOptional : std::false_type {};
template<typename T>
struct IsOptional<std::optional<T>> : std::true_type {
    using type = T;
};
template<typename T>
struct IsList : std::false_type {};
template<typename T>
struct IsList<std::vector<T>> : std::true_type {
    using type = T;
};
template<typename T>
struct IsList<QList<T>> : std::true_type {
    using type = T;
};

// A record type: a struct with a jsonTypeName, fromJson and toJson.
template<typename T>
concept JsonRecord = requires(const T &t, const Json &j) {
    { T::jsonTypeName } -> std::convertible_to<const char *>;
    { T::fromJson(j) } -> std::same_as<T>;
    { t.toJson() } -> std::same_as<Json>;
};

// The name a type goes by in the converter's messages and its class collection.
template<typename T>
QString jsonTypeName()
{
    if constexpr (std::is_same_v<T, QString>) return QStringLiteral("String");
    else if constexpr (std::is_same_v<T, bool>) return QStringLiteral("bool");
    else if constexpr (std::is_integral_v<T>) return QStringLiteral("int");
    else if constexpr (std::is_floating_point_v<T>) return QStringLiteral("double");
    else if constexpr (std::is_same_v<T, QDateTime>) return QStringLiteral("DateTime");
    else if constexpr (std::is_same_v<T, Json>) return QStringLiteral("Map<String, dynamic>");
    else if constexpr (IsList<T>::value) return QStringLiteral("List<%1>").arg(jsonTypeName<typename IsList<T>::type>());
    else if constexpr (IsOptional<T>::value) return jsonTypeName<typename IsOptional<T>::type>();
    else if constexpr (JsonRecord<T>) return QString::fromUtf8(T::jsonTypeName);
    else return QStringLiteral("dynamic");
}

// Maps a record type's name to its reader. Filled once, while the library loads
// (each record registers itself), and never changed afterwards.
class JsonConvertClassCollection {
public:
    using Reader = std::function<std::any(const Json &)>;

    bool containsKey(const QString &typeName) const { return m_readers.contains(typeName); }
    // The registered reader, or an empty function.
    Reader operator[](const QString &typeName) const { return m_readers.value(typeName); }
    QStringList keys() const { return m_readers.keys(); }

    template<JsonRecord T>
    static bool registerRecord()
    {
        const QString name = QString::fromUtf8(T::jsonTypeName);
        instance().m_readers.insert(name, [](const Json &map) { return std::any(T::fromJson(map)); });
        instance().m_types.insert(name, std::type_index(typeid(T)));
        return true;
    }
    // Whether the reader registered under the name is T's own.
    template<JsonRecord T>
    bool readsAs(const QString &typeName) const
    {
        const auto it = m_types.constFind(typeName);
        return it != m_types.constEnd() && *it == std::type_index(typeid(T));
    }

    static JsonConvertClassCollection &instance();

private:
    QHash<QString, Reader> m_readers;
    QHash<QString, std::type_index> m_types;
};

class JsonConvert {
public:
    static JsonConvert &instance();

    const JsonConvertClassCollection &classCollection() const { return JsonConvertClassCollection::instance(); }

    // `value` as a T, or none. Never throws.
    template<typename T>
    static std::optional<T> convert(const Json &value);

    // The coercions of one value's text form; public for the tests of the table.
    static std::optional<qint64> asInt(const Json &value);
    static std::optional<double> asDouble(const Json &value);
    static std::optional<bool> asBool(const Json &value);
    static std::optional<QString> asString(const Json &value);
    static std::optional<QDateTime> asDateTime(const Json &value);

    // The value's text form: text as it is, numbers in decimal, booleans as "true" and
    // "false", anything else as its JSON text (a value nested deeper than kMaxNesting:
    // "<嵌套过深>", never written out).
    static QString textForm(const Json &value);

    // Arrays and objects nested deeper than this are not read: no reply of the service
    // comes near it, and writing or copying one (both recursive) could run out of stack.
    static constexpr int kMaxNesting = 128;
    // Whether `value` nests at most `limit` arrays and objects deep (measured without
    // recursing).
    static bool withinNesting(const Json &value, int limit = kMaxNesting);

    // Writes "asT<Type> error" to the console (not to the log files).
    static void reportFailure(const QString &typeName, const QString &error);

private:
    // Whether `value` can be read as the registered record (reported when not);
    // `registered` when the caller knows the name is in the collection.
    static bool recordReadable(const QString &typeName, const Json &value, bool registered);
    // While a record is read: the values inside it were measured with it.
    class RecordScope {
    public:
        RecordScope();
        ~RecordScope();
        RecordScope(const RecordScope &) = delete;
        RecordScope &operator=(const RecordScope &) = delete;
    };
};

template<typename T>
std::optional<T> JsonConvert::convert(const Json &value)
{
    if (value.is_null() || value.is_discarded()) return std::nullopt;
    try {
        if constexpr (std::is_same_v<T, QString>) {
            return asString(value);
        } else if constexpr (std::is_same_v<T, bool>) {
            return asBool(value);
        } else if constexpr (std::is_integral_v<T>) {
            const auto v = asInt(value);
            if (!v) return std::nullopt;
            if (*v < qint64(std::numeric_limits<T>::min()) || *v > qint64(std::numeric_limits<T>::max())) {
                reportFailure(jsonTypeName<T>(), QStringLiteral("数值超出范围: %1").arg(*v));
                return std::nullopt;
            }
            return T(*v);
        } else if constexpr (std::is_floating_point_v<T>) {
            const auto v = asDouble(value);
            if (!v) return std::nullopt;
            return T(*v);
        } else if constexpr (std::is_same_v<T, QDateTime>) {
            return asDateTime(value);
        } else if constexpr (std::is_same_v<T, Json>) {
            if (value.is_object() && withinNesting(value)) return value;
            reportFailure(jsonTypeName<T>(), QStringLiteral("不是映射: %1").arg(textForm(value)));
            return std::nullopt;
        } else if constexpr (JsonRecord<T>) {
            static const QString typeName = jsonTypeName<T>();
            // The collection is filled while the library loads: once T's own reader is
            // found it stays, and it is called without the type-erased detour.
            static const bool ownReader = JsonConvertClassCollection::instance().readsAs<T>(typeName);
            if (!recordReadable(typeName, value, ownReader)) return std::nullopt;
            const RecordScope scope;
            if (ownReader) return T::fromJson(value);
            return std::any_cast<T>(JsonConvertClassCollection::instance()[typeName](value));
        } else {
            reportFailure(jsonTypeName<T>(),
                          jsonTypeName<T>() + QStringLiteral(" unimplemented,you can try running the app again"));
            return std::nullopt;
        }
    } catch (const std::exception &e) {
        reportFailure(jsonTypeName<T>(), QString::fromUtf8(e.what()));
    } catch (...) {
        reportFailure(jsonTypeName<T>(), QStringLiteral("未知错误"));
    }
    return std::nullopt;
}

} // namespace core
