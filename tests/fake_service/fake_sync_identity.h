#pragma once

// The service's rules on record ids: an id that another user's records of the same
// kind already hold, or that the service has retired, is refused for this account.
// A push carrying such ids is refused as a whole, nothing stored, with status 409 and
// {"conflictType": "<kind>_id_ownership" | "<kind>_id_retired", "dataIds": [the
// refused ids, in the order sent]}; ownership is named when any id is owned.
//
//   fake::SyncRecords records(service, usn);
//   fake::SyncIdentityRules ids(records);
//   ids.retire("volume", "v1");

#include "fake_service/fake_sync_records.h"

#include <QHash>
#include <QSet>
#include <QString>

namespace fake {

class SyncIdentityRules {
public:
    static constexpr const char *kRefusedMessage = "数据标识冲突";

    explicit SyncIdentityRules(SyncRecords &records);
    ~SyncIdentityRules();

    void retire(const QString &kind, const QString &id) { m_retired[kind].insert(id); }
    // Refusals answered so far, per kind.
    int refusals(const QString &kind) const { return m_refusals.value(kind); }

private:
    std::optional<Reply> check(qint64 userId, const QString &kind, const nlohmann::ordered_json &body);

    SyncRecords &m_records;
    QHash<QString, QSet<QString>> m_retired;
    QHash<QString, int> m_refusals;
};

} // namespace fake
