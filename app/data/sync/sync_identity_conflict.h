#pragma once

// A refused upload whose reply names record ids the service will not take for this
// account: status 409 with {"conflictType": "<kind>_id_ownership" or
// "<kind>_id_retired", "dataIds": [...]}. Both reasons are handled alike: the local
// records get new ids and the upload runs again.
//
// The reply is read strictly, because a repair rewrites local data: every id must be
// one the request carried, distinct, and 1 to 64 characters long. One bad element
// makes the whole reply no conflict at all, never a partial repair.

#include <QString>
#include <QStringList>

class SyncIdentityConflict {
public:
    static constexpr int kMaxIdLength = 64;
    static constexpr const char *kTypeInfix = "_id_";

    explicit SyncIdentityConflict(QStringList ids) : m_ids(std::move(ids)) {}

    // The refused ids in reply order.
    const QStringList &ids() const { return m_ids; }

    // The kinds a refusal may name: the fourteen synced kinds, and the editor
    // background, whose upload has a retry rule of its own.
    static const QStringList &kinds();
    // "ownership", "retired".
    static const QStringList &reasons();

private:
    QStringList m_ids;
};
