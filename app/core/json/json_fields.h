#pragma once

// One field descriptor per record: the list of (JSON key, member) pairs from which
// the record's fromJson and toJson are generated. The order of the descriptor is the
// order of the keys that toJson writes.
//
//   const core::JsonFields<GroupEntity> &GroupEntity::jsonFields()
//   {
//       static const auto fields = core::JsonFields<GroupEntity>()
//           .field("id", &GroupEntity::id)
//           .field("name", &GroupEntity::name);
//       return fields;
//   }
//
// Reading assigns a field only when its key is present and the value converts
// (JsonConvert); otherwise the field keeps its default. Two kinds are strict and make
// the reader fail (JsonRecordError): a list field (or an optional list that is present
// and not null) whose value is not a list or holds an element that does not convert, and a required object field (requiredObject)
// whose value is absent, null or not an object. A nested record (nested) is the
// opposite: a value that is not an object, or whose own reader fails, leaves the
// holder's default in its place, so one bad part never costs the whole record.

#include "core/json/json_convert.h"

#include <string>
#include <vector>

namespace core {

template<typename T>
Json toJsonValue(const T &value)
{
    if constexpr (std::is_same_v<T, QString>) return value.toStdString();
    else if constexpr (std::is_same_v<T, bool>) return value;
    else if constexpr (std::is_integral_v<T>) return qint64(value);
    else if constexpr (std::is_floating_point_v<T>) return double(value);
    else if constexpr (std::is_same_v<T, QDateTime>)
        return value.isValid() ? Json(value.toString(Qt::ISODateWithMs).toStdString()) : Json(nullptr);
    else if constexpr (std::is_same_v<T, Json>) return value;
    else if constexpr (IsOptional<T>::value) return value ? toJsonValue(*value) : Json(nullptr);
    else if constexpr (IsList<T>::value) {
        Json out = Json::array();
        for (const auto &e : value) out.push_back(toJsonValue(e));
        return out;
    } else if constexpr (JsonRecord<T>) return value.toJson();
    else static_assert(sizeof(T) == 0, "no JSON form for this type");
}

// The reader of a record met a value it must not take: the whole record fails.
class JsonRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class JsonListError : public JsonRecordError {
public:
    using JsonRecordError::JsonRecordError;
};

template<typename R>
class JsonFields {
public:
    template<typename M>
    JsonFields &&field(const char *key, M R::*member) &&
    {
        add(key, member);
        return std::move(*this);
    }
    template<typename M>
    JsonFields &field(const char *key, M R::*member) &
    {
        add(key, member);
        return *this;
    }

    // A nested record, or none for `std::optional<Record>`: converted by the record's
    // own reader; anything that does not give a record keeps the field as it is.
    template<typename M>
    JsonFields &&nested(const char *key, M R::*member) &&
    {
        addNested(key, member);
        return std::move(*this);
    }
    template<typename M>
    JsonFields &nested(const char *key, M R::*member) &
    {
        addNested(key, member);
        return *this;
    }

    // A JSON object the record must have: its entries are copied untouched, in their
    // order. Absent, null or any other value fails the record.
    JsonFields &&requiredObject(const char *key, Json R::*member) &&
    {
        addRequiredObject(key, member);
        return std::move(*this);
    }
    JsonFields &requiredObject(const char *key, Json R::*member) &
    {
        addRequiredObject(key, member);
        return *this;
    }

    void read(R &record, const Json &map) const
    {
        if (!map.is_object()) return;
        for (const Entry &e : m_entries) {
            const auto it = map.find(e.key);
            if (it == map.end()) {
                if (e.required) throw JsonRecordError(e.key + " 缺失");
                continue;
            }
            e.read(record, *it);
        }
    }

    Json write(const R &record) const
    {
        Json out = Json::object();
        for (const Entry &e : m_entries) out[e.key] = e.write(record);
        return out;
    }

    QStringList keys() const
    {
        QStringList out;
        for (const Entry &e : m_entries) out << QString::fromStdString(e.key);
        return out;
    }

private:
    struct Entry {
        std::string key;
        std::function<void(R &, const Json &)> read;
        std::function<Json(const R &)> write;
        bool required = false; // an absent key fails the record
    };

    template<typename M>
    void addNested(const char *key, M R::*member)
    {
        using T = typename std::conditional_t<IsOptional<M>::value, IsOptional<M>, std::type_identity<M>>::type;
        static_assert(JsonRecord<T>, "nested() takes a record or an optional record");
        Entry e;
        e.key = key;
        e.read = [member](R &r, const Json &v) {
            if (auto c = JsonConvert::convert<T>(v)) r.*member = std::move(*c);
        };
        e.write = [member](const R &r) -> Json { return toJsonValue(r.*member); };
        m_entries.push_back(std::move(e));
    }

    void addRequiredObject(const char *key, Json R::*member)
    {
        Entry e;
        e.key = key;
        e.required = true;
        e.read = [member, k = std::string(key)](R &r, const Json &v) {
            if (!v.is_object()) throw JsonRecordError(k + " 不是对象");
            r.*member = v;
        };
        e.write = [member](const R &r) -> Json { return r.*member; };
        m_entries.push_back(std::move(e));
    }

    template<typename M>
    void add(const char *key, M R::*member)
    {
        Entry e;
        e.key = key;
        const QString name = QString::fromUtf8(key);
        if constexpr (IsRequired<M>::value) {
            using T = typename IsRequired<M>::type;
            e.read = [member](R &r, const Json &v) {
                if (auto c = JsonConvert::convert<T>(v)) r.*member = std::move(*c);
            };
            e.write = [member, name](const R &r) -> Json {
                const M &field = r.*member;
                if (!field.isSet()) throw JsonRequiredFieldError(name);
                return toJsonValue(field.value());
            };
        } else if constexpr (IsOptional<M>::value && IsList<typename IsOptional<M>::type>::value) {
            // A list that may be absent: a missing key or null leaves it so, anything else
            // is held to the list rule.
            using L = typename IsOptional<M>::type;
            using T = typename IsList<L>::type;
            e.read = [member, name](R &r, const Json &v) {
                if (v.is_null()) return;
                if (!v.is_array()) throw JsonListError((name + QStringLiteral(" 不是列表")).toStdString());
                L list;
                list.reserve(qsizetype(v.size()));
                for (const Json &item : v) {
                    auto c = JsonConvert::convert<T>(item);
                    if (!c) throw JsonListError((name + QStringLiteral(" 的元素无法转换")).toStdString());
                    list.push_back(std::move(*c));
                }
                r.*member = std::move(list);
            };
            e.write = [member](const R &r) -> Json { return toJsonValue(r.*member); };
        } else if constexpr (IsOptional<M>::value) {
            using T = typename IsOptional<M>::type;
            e.read = [member](R &r, const Json &v) {
                if (auto c = JsonConvert::convert<T>(v)) r.*member = std::move(*c);
            };
            e.write = [member](const R &r) -> Json { return toJsonValue(r.*member); };
        } else if constexpr (IsList<M>::value) {
            using T = typename IsList<M>::type;
            e.read = [member, name](R &r, const Json &v) {
                if (v.is_null()) return;
                if (!v.is_array()) throw JsonListError((name + QStringLiteral(" 不是列表")).toStdString());
                M list;
                list.reserve(qsizetype(v.size()));
                for (const Json &item : v) {
                    auto c = JsonConvert::convert<T>(item);
                    if (!c) throw JsonListError((name + QStringLiteral(" 的元素无法转换")).toStdString());
                    list.push_back(std::move(*c));
                }
                r.*member = std::move(list);
            };
            e.write = [member](const R &r) -> Json { return toJsonValue(r.*member); };
        } else {
            e.read = [member](R &r, const Json &v) {
                if (auto c = JsonConvert::convert<M>(v)) r.*member = std::move(*c);
            };
            e.write = [member](const R &r) -> Json { return toJsonValue(r.*member); };
        }
        m_entries.push_back(std::move(e));
    }

    std::vector<Entry> m_entries;
};

} // namespace core

// Registers a record's reader in the class collection while the library loads.
#define SORV_REGISTER_JSON_RECORD(Type)                                                                    \
    namespace {                                                                                            \
    [[maybe_unused]] const bool sorvJsonRegistered_##Type = ::core::JsonConvertClassCollection::registerRecord<Type>(); \
    }
