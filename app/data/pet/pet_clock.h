#pragma once

// The writing pet's clock: a time on the service's clock that never trusts the
// computer's wall clock. The service anchors it (an anchor id, the anchor's time and
// the service's time now); from then on it moves only by the monotonic time of this
// process run. Before it is anchored, a moment can only be placed on the run's own time
// line (its start plus a monotonic reading); a calibration of the same run, stored per
// user and device (PetClockStore), dates such moments later, even after a restart.

#include "core/json/json.h"

#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class PetClock {
public:
    // A clock stays valid for 7 days after its anchor's time, that instant included.
    static constexpr qint64 kValidForMs = 604800000;

    // A new, unanchored clock on this process run's time line.
    PetClock();

    // Anchors (again): every call replaces the previous anchor.
    void attach(qint64 anchorTime, const QString &anchorId, qint64 serverTime);

    // The process run's id (a hyphenated version-4 UUID): the same for every clock of
    // the run, new for every run.
    const QString &clockId() const { return m_clockId; }
    // Wall-clock time when the run began: the base of its local time line.
    qint64 processStartedAt() const { return m_processStartedAt; }
    const QString &anchorId() const { return m_anchorId; }
    qint64 anchorTime() const { return m_anchorTime; }
    qint64 serverTime() const { return m_serverTime; }
    qint64 attachedMonotonic() const { return m_attachedMonotonic; }

    // Milliseconds since the run began, by the monotonic clock only.
    qint64 monotonic() const;
    bool hasAnchor() const { return !m_anchorId.isEmpty(); }
    // The service's time now (without an anchor: the run's elapsed milliseconds).
    qint64 now() const { return m_serverTime + (monotonic() - m_attachedMonotonic); }
    qint64 offset() const { return now() - m_anchorTime; }
    bool valid() const
    {
        if (!hasAnchor()) return false;
        const qint64 o = offset();
        return o >= 0 && o <= kValidForMs;
    }
    // {"clockId","anchorId","anchorTime","localToServerOffset"}: adding the offset to a
    // time on the run's local time line gives the service's time of that moment.
    core::Json calibration() const;

    // The day key ("yyyy-MM-dd") of a time in UTC+8, whatever the machine's zone.
    static QString day(qint64 ms);

private:
    QString m_clockId;
    qint64 m_processStartedAt = 0;
    QString m_anchorId;
    qint64 m_anchorTime = 0;
    qint64 m_serverTime = 0;
    qint64 m_attachedMonotonic = 0;
};

// Calibrations of process runs, per user and device, in the settings store under
// "pet.clock.<userId>.<deviceId>.<clockId>" as JSON text.
class PetClockStore {
public:
    static QString key(qint64 userId, const QString &deviceId, const QString &clockId);

    // Keeps the clock's calibration unless one of its run is stored already (the first
    // calibration of a run wins); nothing for an unanchored clock.
    static QCoro::Task<> remember(qint64 userId, QString deviceId, PetClock clock);
    // The stored calibration; none for an empty clock id, nothing stored, or a value
    // that is not a JSON object.
    static std::optional<core::Json> read(qint64 userId, const QString &deviceId, const QString &clockId);
    // Removes the user's calibrations except the running process's (`clockId`, any
    // device) and those named in `references` ("<deviceId>.<clockId>").
    static QCoro::Task<> prune(qint64 userId, QString clockId, QSet<QString> references);
};
