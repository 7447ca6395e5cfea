#pragma once

// A record's keys for a reader that goes from JSON text straight into the record
// (JsonTextCursor), with the same rules as its JsonFields descriptor: a scalar takes a
// value of its own kind, null keeps the default, a nested record that does not read
// keeps the default, and a list must be a list of elements that convert.
//
// A field reader returns false when the value is not one it takes as it stands (a
// number sent as text, a list that is not a list, a key given twice, a required object
// missing, ...): the caller then reads the whole record from its own parsed value with
// the record's document reader, which gives the descriptor's outcome, messages
// included. A nested record or list element that does not read directly is read so
// on its own, without failing its holder.
//
// Each record type's table is a specialisation of jsonTextFields<R>() in the reader
// that uses it, holding the same keys in the same order as the record's descriptor.

#include "core/json/json_fields.h"
#include "core/json/json_text_cursor.h"

#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace core {

template<typename R>
class JsonTextFields;
template<typename R>
const JsonTextFields<R> &jsonTextFields();

template<typename T>
    requires(!JsonRecord<T>)
bool jsonTextRead(JsonTextCursor &c, T &out);
template<typename T>
    requires JsonRecord<T>
bool jsonTextRead(JsonTextCursor &c, T &out);
template<typename T>
bool jsonTextRead(JsonTextCursor &c, QList<T> &out);
template<typename T>
bool jsonTextRead(JsonTextCursor &c, std::optional<T> &out);

// Keys are short: their first byte tells most apart without a call.
inline bool jsonTextSameKey(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && (a.empty() || (a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size()) == 0));
}

template<typename R>
class JsonTextFields {
public:
    using Reader = std::function<bool(R &, JsonTextCursor &)>;

    template<typename M>
    JsonTextFields &&field(const char *key, M R::*member) &&
    {
        m_entries.push_back({key, [member](R &r, JsonTextCursor &c) { return jsonTextRead(c, r.*member); }, false});
        return std::move(*this);
    }
    // A JSON object the record must have (the descriptor's requiredObject).
    JsonTextFields &&requiredObject(const char *key, Json R::*member) &&
    {
        m_entries.push_back({key,
                             [member](R &r, JsonTextCursor &c) {
                                 if (c.peek() != JsonTextCursor::Kind::object) return false;
                                 r.*member = c.valueJson(c.mark());
                                 return true;
                             },
                             true});
        return std::move(*this);
    }
    // A key the record reads by hand beside its descriptor.
    JsonTextFields &&custom(const char *key, Reader reader) &&
    {
        m_entries.push_back({key, std::move(reader), false});
        return std::move(*this);
    }
    JsonTextFields &&done() &&
    {
        Q_ASSERT(m_entries.size() <= 64);
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].required) m_required |= quint64(1) << i;
        return std::move(*this);
    }

    // The object at the cursor into `record`; false when it does not read as it stands.
    bool read(R &record, JsonTextCursor &c) const
    {
        quint64 seen = 0;
        size_t next = 0;
        for (bool more = c.firstMember(); more; more = c.nextMember()) {
            const std::string_view key = c.key();
            // Keys mostly come in the table's order.
            size_t index = next < m_entries.size() && jsonTextSameKey(m_entries[next].key, key) ? next : m_entries.size();
            if (index == m_entries.size()) {
                for (size_t i = 0; i < m_entries.size(); ++i)
                    if (jsonTextSameKey(m_entries[i].key, key)) {
                        index = i;
                        break;
                    }
            }
            if (index == m_entries.size()) {
                c.skipValue();
                continue;
            }
            // A key given twice reads as its last value in the document.
            if (seen & (quint64(1) << index)) return false;
            seen |= quint64(1) << index;
            if (!m_entries[index].read(record, c)) return false;
            next = index + 1;
        }
        return (seen & m_required) == m_required;
    }

    QStringList keys() const
    {
        QStringList out;
        for (const Entry &e : m_entries) out << QString::fromUtf8(e.key.data(), qsizetype(e.key.size()));
        return out;
    }

private:
    struct Entry {
        std::string_view key;
        Reader read;
        bool required = false;
    };
    std::vector<Entry> m_entries;
    quint64 m_required = 0;
};

template<typename R>
bool jsonTextReadRecord(JsonTextCursor &c, R &record)
{
    return jsonTextFields<R>().read(record, c);
}

// What the descriptor's converter makes of the record value that starts here: read
// straight when it reads as it stands, otherwise from its parsed value.
template<typename R>
std::optional<R> jsonTextConvertRecord(JsonTextCursor &c)
{
    const JsonTextCursor::Kind kind = c.peek();
    const JsonTextCursor::Mark start = c.mark();
    if (kind == JsonTextCursor::Kind::object) {
        R record;
        if (jsonTextReadRecord(c, record)) return record;
    }
    const Json value = c.valueJson(start);
    return JsonConvert::convert<R>(value);
}

// A null leaves a field at its default, as the converter gives none for it.
inline bool jsonTextSkipNull(JsonTextCursor &c, JsonTextCursor::Kind kind)
{
    if (kind != JsonTextCursor::Kind::null) return false;
    c.readNull();
    return true;
}

// One value of a scalar field or list element as it stands; false for another kind.
inline bool jsonTextScalar(JsonTextCursor &c, JsonTextCursor::Kind kind, qint64 &out)
{
    if (kind != JsonTextCursor::Kind::number) return false;
    const std::optional<qint64> value = JsonTextCursor::integerOf(c.readNumber());
    if (!value) return false;
    out = *value;
    return true;
}

inline bool jsonTextScalar(JsonTextCursor &c, JsonTextCursor::Kind kind, double &out)
{
    if (kind != JsonTextCursor::Kind::number) return false;
    const std::optional<double> value = JsonTextCursor::doubleOf(c.readNumber());
    if (!value) return false;
    out = *value;
    return true;
}

inline bool jsonTextScalar(JsonTextCursor &c, JsonTextCursor::Kind kind, bool &out)
{
    if (kind != JsonTextCursor::Kind::boolean) return false;
    out = c.readBool();
    return true;
}

inline bool jsonTextScalar(JsonTextCursor &c, JsonTextCursor::Kind kind, QString &out)
{
    if (kind != JsonTextCursor::Kind::string) return false;
    out = c.readQString();
    return true;
}

template<typename T>
    requires(!JsonRecord<T>)
bool jsonTextRead(JsonTextCursor &c, T &out)
{
    const JsonTextCursor::Kind kind = c.peek();
    return jsonTextSkipNull(c, kind) || jsonTextScalar(c, kind, out);
}

// An optional scalar: null leaves it as it is (none by default).
template<typename T>
bool jsonTextRead(JsonTextCursor &c, std::optional<T> &out)
{
    static_assert(!JsonRecord<T> && !IsList<T>::value, "an optional scalar");
    const JsonTextCursor::Kind kind = c.peek();
    if (jsonTextSkipNull(c, kind)) return true;
    T value{};
    if (!jsonTextScalar(c, kind, value)) return false;
    out = std::move(value);
    return true;
}

// A nested record: one that does not read keeps the default, never failing the holder.
template<typename T>
    requires JsonRecord<T>
bool jsonTextRead(JsonTextCursor &c, T &out)
{
    if (jsonTextSkipNull(c, c.peek())) return true;
    if (std::optional<T> record = jsonTextConvertRecord<T>(c)) out = std::move(*record);
    return true;
}

// A list: null keeps the default; anything but a list, or an element that does not
// convert, fails the holder.
template<typename T>
bool jsonTextRead(JsonTextCursor &c, QList<T> &out)
{
    const JsonTextCursor::Kind kind = c.peek();
    if (jsonTextSkipNull(c, kind)) return true;
    if (kind != JsonTextCursor::Kind::array) return false;
    QList<T> list;
    for (bool more = c.firstElement(); more; more = c.nextElement()) {
        if constexpr (JsonRecord<T>) {
            std::optional<T> record = jsonTextConvertRecord<T>(c);
            if (!record) return false;
            list.push_back(std::move(*record));
        } else {
            T value{};
            if (!jsonTextScalar(c, c.peek(), value)) return false;
            list.push_back(std::move(value));
        }
    }
    out = std::move(list);
    return true;
}

} // namespace core
