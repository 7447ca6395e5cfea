/*
 * Turns sightings of the pet into events, drops repeats, and holds the events until the service
 * acknowledges them. `record` adds an event to the shared state, starts a save of the snapshot and
 * then a flush; `drain` waits for the save last in line before it starts sending. Saves take turns
 * through a tail of completers, in the queue and again in the storage. The coroutines hold the
 * state by shared pointer, so they can finish after the queue object is gone.
 */
#include "pages/pet/coordinator/pet_observation_queue.h"

#include "data/pet/pet_clock.h"
#include "pages/pet/coordinator/pet_write_turn.h"
#include "utils/id_util.h"

PetObservationStorage::PetObservationStorage(Writer writer) : m_state(std::make_shared<State>())
{
    m_state->writer = std::move(writer);
    // An already completed tail lets the first save go ahead at once.
    m_state->tail.complete();
}

QCoro::Task<> PetObservationStorage::save(core::Json snapshot, bool current)
{
    const std::shared_ptr<State> state = m_state;
    // If A and B are both queued behind a running write, both turns write B. A snapshot that is
    // not current never replaces the newest, and is written itself only when there is none.
    if (current) state->latest = std::move(snapshot); // only the newest is written from now on
    const PetWriteTurn turn = PetWriteTurn::take(state->tail);
    core::Completer<void> mine = turn.mine;
    QCoro::Task<> waiting = petAwaitTurn(turn.previous);
    co_await waiting;
    try {
        // Written out before the store is awaited, so no copy of the snapshot is needed.
        const core::Json &toWrite = state->latest ? *state->latest : snapshot;
        QCoro::Task<> writing = state->writer(QString::fromStdString(toWrite.dump()));
        co_await writing;
    } catch (...) {
        // The turn ends on failure too, or every later save would wait forever; the error goes to
        // this caller alone.
        mine.complete();
        throw;
    }
    mine.complete();
}

// Restores field by field: a missing or mistyped field keeps its default instead of rejecting the
// whole snapshot. Too many pending events lose the oldest first.
PetObservationQueue::PetObservationQueue(Parts parts, const std::optional<core::Json> &snapshot)
    : m_state(std::make_shared<State>())
{
    m_state->parts = std::move(parts);
    m_state->saveTail.complete();
    if (!snapshot || !snapshot->is_object()) return;
    const core::Json &s = *snapshot;
    if (s.contains("sequence") && s["sequence"].is_number()) m_state->sequence = s["sequence"].get<qint64>();
    if (s.contains("mode") && s["mode"].is_string()) m_state->mode = QString::fromStdString(s["mode"].get<std::string>());
    if (s.contains("seen") && s["seen"].is_array()) {
        for (const core::Json &key : s["seen"]) {
            if (!key.is_string()) continue;
            const QString k = QString::fromStdString(key.get<std::string>());
            // Skips duplicates so that the set and the ordered list hold the same keys.
            if (!m_state->seen.contains(k)) {
                m_state->seen.insert(k);
                m_state->seenOrder << k;
            }
        }
    }
    if (s.contains("pending") && s["pending"].is_array()) {
        for (const core::Json &o : s["pending"])
            if (o.is_object()) m_state->pending.append(o);
        while (m_state->pending.size() > kMaxPending) m_state->pending.removeFirst();
    }
}

core::Json PetObservationQueue::snapshotOf(const State &state)
{
    core::Json seen = core::Json::array();
    for (const QString &k : state.seenOrder) seen.push_back(k.toStdString());
    core::Json pending = core::Json::array();
    pending.get_ref<core::Json::array_t &>().reserve(size_t(state.pending.size()));
    for (const core::Json &o : state.pending) pending.push_back(o);
    // Key by key rather than from a brace list, which would copy both lists once more.
    core::Json out = core::Json::object();
    out["sequence"] = state.sequence;
    out["mode"] = state.mode.toStdString();
    out["seen"] = std::move(seen);
    out["pending"] = std::move(pending);
    return out;
}

core::Json PetObservationQueue::snapshot() const
{
    return snapshotOf(*m_state);
}

void PetObservationQueue::record(const Observation &o)
{
    const std::shared_ptr<State> state = m_state;
    if (state->closed || !state->parts.sessionCheck()) return;
    const QString day = PetClock::day(o.now);
    const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    if (o.kind == QLatin1String("mode")) {
        // Only the last mode key is kept: shown, edge, shown within one day gives three events,
        // shown twice in a row gives one.
        const QString key = day + QLatin1Char(':') + o.mode + QLatin1Char(':') + flag(o.hatched);
        if (key == state->mode) return;
        state->mode = key;
    } else {
        // The kind must not contain a colon, as the clean-up below finds the day by counting
        // colons.
        const QString key = o.kind + QLatin1Char(':') + day + QLatin1Char(':') + flag(o.hatched) + QLatin1Char(':')
                            + flag(o.eligible) + QLatin1Char(':') + QString::number(o.deathAt);
        if (state->seen.contains(key)) return;
        state->seen.insert(key);
        state->seenOrder << key;
    }
    // Keys older than 8 days go: their day is the second field.
    const QString oldest = PetClock::day(o.now - kSeenForMs);
    for (auto it = state->seenOrder.begin(); it != state->seenOrder.end();) {
        const QString keyDay = it->section(QLatin1Char(':'), 1, 1);
        // Days are compared as text, which relies on `PetClock::day` giving text that sorts by
        // time.
        if (keyDay < oldest) {
            state->seen.remove(*it);
            it = state->seenOrder.erase(it);
        } else {
            ++it;
        }
    }
    // Part of the snapshot, so the numbering goes on from there when a queue is restored.
    state->sequence += 1;
    state->pending.append(core::Json{{"eventId", IDUtil::getId().toStdString()},
                                     {"kind", o.kind.toStdString()},
                                     {"mode", o.mode.toStdString()},
                                     {"anchorId", o.anchorId.toStdString()},
                                     {"offsetMillis", o.offset},
                                     {"sequence", state->sequence},
                                     {"eligible", o.eligible},
                                     {"deathAt", o.deathAt}});
    while (state->pending.size() > kMaxPending) state->pending.removeFirst();
    // Comes before the flush, so that a drain started by it finds this save at the tail and waits
    // for it.
    saveSnapshot(state);
    core::spawnDetached(flush(), QStringLiteral("PetObservationQueue.record"));
}

// The snapshot is copied at the call, not when its turn comes. The returned completer ends with
// this save and carries its failure, which `drain` uses to decide whether to save again.
core::Completer<void> PetObservationQueue::saveSnapshot(std::shared_ptr<State> state)
{
    const PetWriteTurn turn = PetWriteTurn::take(state->saveTail);
    auto saving = [](std::shared_ptr<State> s, core::Json snapshot, core::Completer<void> previous,
                     core::Completer<void> mine) -> QCoro::Task<> {
        QCoro::Task<> waiting = petAwaitTurn(previous);
        co_await waiting;
        try {
            QCoro::Task<> writing = s->parts.save(std::move(snapshot));
            co_await writing;
            s->lastSaveFailed = false;
            mine.complete();
        } catch (...) {
            s->lastSaveFailed = true;
            mine.fail(std::current_exception());
        }
    };
    core::spawnDetached(saving(state, snapshotOf(*state), turn.previous, turn.mine),
                        QStringLiteral("PetObservationQueue.save"));
    return turn.mine;
}

QCoro::Task<> PetObservationQueue::flush()
{
    const std::shared_ptr<State> state = m_state;
    if (state->closed || !state->parts.sessionCheck() || state->pending.isEmpty()) co_return;
    core::Completer<void> running;
    // A flush during a running drain waits for that one; its loop also picks up events added
    // meanwhile.
    if (state->drainInFlight) {
        running = *state->drainInFlight;
    } else {
        const quint64 serial = ++state->drainSerial;
        state->drainInFlight = running;
        auto driving = [](std::shared_ptr<State> s, core::Completer<void> done, quint64 serial) -> QCoro::Task<> {
            // `drain` swallows its own errors, so the completion below is reached however the
            // sending ends.
            QCoro::Task<> draining = drain(s);
            co_await draining;
            if (s->drainSerial == serial) s->drainInFlight.reset();
            done.complete();
        };
        core::spawnDetached(driving(state, running, serial), QStringLiteral("PetObservationQueue.flush"));
    }
    co_await running;
}

QCoro::Task<> PetObservationQueue::drain(std::shared_ptr<State> state)
{
    try {
        {
            const core::Completer<void> last = state->saveTail;
            bool failed = false;
            try {
                co_await last;
            } catch (...) {
                failed = true;
            }
            // A failed save is repeated before anything is sent. If it fails again, the outer
            // catch ends the drain with all events still pending.
            if (failed) {
                const core::Completer<void> again = saveSnapshot(state);
                co_await again;
            }
        }
        // Session and queue are tested again each round, as both can change during the waits. If
        // three events go out and two are acknowledged, the third stays at the front for the next
        // round.
        while (!state->closed && state->parts.sessionCheck() && !state->pending.isEmpty()) {
            core::Json batch = core::Json::array();
            QSet<QString> ids;
            for (qsizetype i = 0; i < state->pending.size() && i < kBatch; ++i) {
                batch.push_back(state->pending.at(i));
                ids.insert(QString::fromStdString(state->pending.at(i).value("eventId", std::string())));
            }
            QCoro::Task<core::Json> sending = state->parts.send(batch);
            const core::Json reply = co_await sending;
            if (state->closed || !state->parts.sessionCheck()) co_return;
            if (!reply.is_object() || !reply.contains("acknowledged") || !reply["acknowledged"].is_array()) co_return;
            QSet<QString> acknowledged;
            for (const core::Json &id : reply["acknowledged"]) {
                if (!id.is_string()) co_return;
                const QString eventId = QString::fromStdString(id.get<std::string>());
                if (!ids.contains(eventId)) co_return; // names something not sent: trust none of it
                acknowledged.insert(eventId);
            }
            // Without progress the same batch would be sent over and over, so the drain stops.
            if (acknowledged.isEmpty()) co_return;
            // Built from the present list rather than the batch, so events recorded during the
            // request are kept.
            QList<core::Json> kept;
            for (const core::Json &o : state->pending)
                if (!acknowledged.contains(QString::fromStdString(o.value("eventId", std::string())))) kept.append(o);
            state->pending = kept;
            const core::Completer<void> saved = saveSnapshot(state);
            // The removal is stored before the next batch goes out; a failed save ends the drain.
            co_await saved;
        }
    } catch (...) {
        // Stays pending for the next flush.
    }
}
