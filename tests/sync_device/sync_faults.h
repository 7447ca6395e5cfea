#pragma once

// Faults of the fake service for one sync of one device, switched by the test between
// its steps: an acknowledgement lost after the push was stored, a chapter push held
// until the device's time-out or refused with HTTP 503, the service's sequence number
// refused with 503 (once, which the run's retry rides out, or every time), and a pull
// held until the device's time-out (the retry after it is answered).
//
// The device check and the sequence number are answered here; every other route is
// the SyncRecords' own.

#include "fake_service/fake_service.h"
#include "fake_service/fake_sync_records.h"
#include "fake_service/fake_sync_usn.h"

#include <QString>

namespace syncdevice {

enum class SyncFault { none, lostAck, chapterPushTimeout, chapterPush503, stateBusyOnce, stateBusy, pullTimeout };
QString syncFaultName(SyncFault fault);

class SyncFaults {
public:
    SyncFaults(fake::Service &service, fake::SyncRecords &records, fake::SyncUsnCounter &usn);

    // The fault of the next sync (none clears every fault).
    void arm(SyncFault fault);
    SyncFault armed() const { return m_fault; }
    // The fault holds a reply: once the service holds it, the test moves the device's
    // time past its time-out and calls `releaseHolds` so that retries are answered.
    bool holdsAReply() const { return m_fault == SyncFault::chapterPushTimeout || m_fault == SyncFault::pullTimeout; }
    void releaseHolds();

private:
    fake::SyncRecords &m_records;
    SyncFault m_fault = SyncFault::none;
    int m_stateRefusals = 0;
    bool m_chapterPushFault = false;
};

} // namespace syncdevice
