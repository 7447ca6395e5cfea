/*
 * Cleans up values after a record's key table has been read: blank list entries are dropped and
 * route parameters become an object.
 */
#include "entity/youth_home/youth_record_util.h"

#include "core/json/json_convert.h"

namespace youth_record {

void keepNonBlank(QStringList &list)
{
    list.removeIf([](const QString &entry) { return entry.trimmed().isEmpty(); });
}

core::Json routeParams(const core::Json &raw)
{
    if (raw.is_object()) return raw;
    if (raw.is_null() || raw.is_discarded()) return core::Json::object();
    const QString text = core::JsonConvert::textForm(raw).trimmed();
    if (text.isEmpty()) return core::Json::object();
    // With exceptions off, bad JSON comes back as a discarded value; the text 5 parses but is no
    // object, so both end as {}.
    core::Json decoded = core::Json::parse(text.toStdString(), nullptr, false);
    if (decoded.is_discarded() || !decoded.is_object()) return core::Json::object();
    return decoded;
}

} // namespace youth_record
