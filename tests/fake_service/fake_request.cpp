/*
 * Looks up parts of a received request; where a name occurs twice, the first one wins.
 */
#include "fake_service/fake_request.h"

namespace fake {

std::optional<QByteArray> Request::header(const QByteArray &name) const
{
    // Header names match in any case, while query keys below must match exactly.
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return std::nullopt;
}

QList<QByteArray> Request::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &h : headers) names << h.first;
    return names;
}

std::optional<QString> Request::queryValue(const QString &key) const
{
    // A key with an empty value gives an empty text, an absent key gives no value.
    for (const auto &q : query)
        if (q.first == key) return q.second;
    return std::nullopt;
}

QStringList Request::queryKeys() const
{
    QStringList keys;
    for (const auto &q : query) keys << q.first;
    return keys;
}

nlohmann::ordered_json Request::json() const
{
    // The `false` turns parse exceptions off; a failed parse comes back as discarded and is
    // changed to null.
    auto parsed = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    return parsed.is_discarded() ? nlohmann::ordered_json() : parsed;
}

} // namespace fake
