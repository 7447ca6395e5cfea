#pragma once

// What the author actually saw of the pet (the overlay mode while in front, the own
// courtyard, a friend's courtyard, the diary), stamped on the pet clock and kept in the
// settings store ("pet.observations.<userId>") until the service acknowledges it.
//
// The queue is per session: it de-duplicates by day (a "mode" repeats only when the
// day, the mode or the hatched flag changes; other kinds once a day per flags, keys kept
// 8 days), keeps at most the newest 64 pending, numbers them, saves every change one
// after another and drains in batches of 100, removing only acknowledged ids.
// PetObservationStorage is per user and lives as long as the process, so a save of an
// ended session never overwrites the newest snapshot of a current one.

#include "core/async.h"
#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class PetObservationStorage {
public:
    using Writer = std::function<QCoro::Task<>(QString text)>;

    explicit PetObservationStorage(Writer writer);

    // The newest snapshot saved by a current session; none at first.
    const std::optional<core::Json> &latest() const { return m_state->latest; }
    void setLatest(core::Json snapshot) { m_state->latest = std::move(snapshot); }

    // With `current`, `snapshot` becomes the latest; then, after the previous write,
    // the latest (or, without one, `snapshot`) is written.
    QCoro::Task<> save(core::Json snapshot, bool current);

private:
    struct State {
        Writer writer;
        std::optional<core::Json> latest;
        core::Completer<void> tail;
    };
    std::shared_ptr<State> m_state;
};

class PetObservationQueue {
public:
    static constexpr int kMaxPending = 64;
    static constexpr int kBatch = 100;
    static constexpr qint64 kSeenForMs = 691200000; // 8 days

    struct Parts {
        std::function<bool()> sessionCheck;
        // The upload of a batch; gives the reply's data (throws when the service refused).
        std::function<QCoro::Task<core::Json>(core::Json events)> send;
        std::function<QCoro::Task<>(core::Json snapshot)> save;
    };

    // Starts from a stored snapshot (none for a fresh queue).
    PetObservationQueue(Parts parts, const std::optional<core::Json> &snapshot);

    struct Observation {
        QString kind;     // "mode", "home", "visit" or "diary"
        QString mode;     // the overlay mode
        QString anchorId; // of the pet clock
        qint64 offset = 0;
        qint64 now = 0;   // service time, for the day
        bool hatched = false;
        bool eligible = false;
        qint64 deathAt = 0;
    };
    // Queues the observation unless it repeats one already queued, then saves and
    // flushes (neither awaited). Nothing once closed or when the session ended.
    void record(const Observation &observation);
    // The drain in flight, or a new one when something is pending.
    QCoro::Task<> flush();
    core::Json snapshot() const;
    void close() { m_state->closed = true; }

    const QList<core::Json> &pending() const { return m_state->pending; }
    qint64 sequence() const { return m_state->sequence; }
    const QSet<QString> &seen() const { return m_state->seen; }

private:
    struct State {
        Parts parts;
        QList<core::Json> pending;
        QSet<QString> seen;
        QStringList seenOrder; // first seen first, for a stable snapshot
        QString mode;
        qint64 sequence = 0;
        bool closed = false;
        core::Completer<void> saveTail;
        bool lastSaveFailed = false;
        std::optional<core::Completer<void>> drainInFlight;
        quint64 drainSerial = 0;
    };
    static core::Json snapshotOf(const State &state);
    static core::Completer<void> saveSnapshot(std::shared_ptr<State> state);
    static QCoro::Task<> drain(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};
