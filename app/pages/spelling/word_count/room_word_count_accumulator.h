#pragma once

// The member's word count in the joined room as this device sees it: the confirmed and
// the not yet confirmed words together (`cumulativeWordCount`), the words not yet handed
// to a difference report (`pendingDelta`), the difference sent and not yet answered
// (`inFlightDelta`), and whether the connection dropped while it was out
// (`inFlightUncertain`: whether the service counted it is open). Whole words; the
// total never goes below 0. In memory only.

#include <QtGlobal>

#include <optional>

class RoomWordCountAccumulator {
public:
    qint64 cumulativeWordCount() const { return m_total; }
    qint64 pendingDelta() const { return m_pending; }
    std::optional<qint64> inFlightDelta() const { return m_inFlight; }
    bool inFlightUncertain() const { return m_uncertain; }

    // Counts `n` new words; answers how much the total grew (0 for n ≤ 0).
    qint64 addChange(qint64 n);
    // The pending words as the next difference to send; none while one is out, while
    // the last one is uncertain, or when nothing is pending.
    std::optional<qint64> takePendingForSend();
    // The service counted the difference in flight.
    void confirmInFlight();
    // The service refused it: its words leave the total.
    void rejectInFlight();
    // It was not sent after all: its words are pending again.
    void restoreInFlight();
    // The service's count is known: the total keeps every word above it as pending.
    void reconcile(qint64 server);
    // The connection dropped: a difference in flight becomes uncertain.
    void markDisconnected();
    // Takes the service's count when nothing is pending, in flight or uncertain.
    void syncServerSnapshotIfIdle(qint64 server);
    void reset(qint64 base);

private:
    qint64 m_total = 0;
    qint64 m_pending = 0;
    std::optional<qint64> m_inFlight;
    bool m_uncertain = false;
};
