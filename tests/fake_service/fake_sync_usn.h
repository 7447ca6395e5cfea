#pragma once

// The service's update sequence number (usn): one counter per user, shared by every
// kind of synced data (records, deletions, content-visibility settings). Every change
// the service stores takes the user's next number, so the numbers of all kinds
// interleave as they do on the real service.
//
//   fake::SyncUsnCounter usn;
//   fake::SyncRecords records(service, usn);           // records and the trash log
//   fake::SyncStore store(service, accounts, usn);     // content visibility

#include <QHash>

namespace fake {

class SyncUsnCounter {
public:
    qint64 current(qint64 userId) const { return m_usn.value(userId, 0); }
    qint64 next(qint64 userId) { return ++m_usn[userId]; }
    // Moves the user's number (a service that has seen other changes meanwhile).
    void set(qint64 userId, qint64 usn) { m_usn[userId] = usn; }

private:
    QHash<qint64, qint64> m_usn;
};

} // namespace fake
