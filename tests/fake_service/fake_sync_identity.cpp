/*
 * Hangs a check into the records' push gate for as long as this object lives, so a push with an id
 * that is retired or held by another user is answered before anything of it is stored.
 */
#include "fake_service/fake_sync_identity.h"

namespace fake {

SyncIdentityRules::SyncIdentityRules(SyncRecords &records) : m_records(records)
{
    m_records.pushGate = [this](qint64 userId, const QString &kind, const nlohmann::ordered_json &body) {
        return check(userId, kind, body);
    };
}

SyncIdentityRules::~SyncIdentityRules()
{
    // The gate's lambda holds this object's address, so it is cleared here; the records must
    // outlive these rules.
    m_records.pushGate = {};
}

std::optional<Reply> SyncIdentityRules::check(qint64 userId, const QString &kind, const nlohmann::ordered_json &body)
{
    nlohmann::ordered_json refused = nlohmann::ordered_json::array();
    bool owned = false;
    for (const auto &record : body) {
        if (!record.is_object() || !record.contains("id") || !record["id"].is_string()) continue;
        const QString id = QString::fromStdString(record["id"].get<std::string>());
        const bool ownedByOther = m_records.otherHolder(userId, kind, id).has_value();
        if (!ownedByOther && !m_retired.value(kind).contains(id)) continue;
        // With v1 retired and v2 owned by another user, both are listed and the type is
        // "volume_id_ownership".
        owned = owned || ownedByOther;
        refused.push_back(id.toStdString());
    }
    if (refused.empty()) return std::nullopt;
    ++m_refusals[kind];
    nlohmann::ordered_json data;
    data["conflictType"] = (kind + (owned ? QStringLiteral("_id_ownership") : QStringLiteral("_id_retired"))).toStdString();
    data["dataIds"] = refused;
    return Reply::envelope(409, QString::fromUtf8(kRefusedMessage), data);
}

} // namespace fake
