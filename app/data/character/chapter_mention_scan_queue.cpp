/*
 * Keeps one shared Pending record per key from the first request until nothing more is asked.
 * schedule arms the timers, a timer or flush calls start, and start spawns drive, which awaits the
 * action and then erases the record or starts it again. The completer in running lets flush wait
 * for a run it did not start.
 */
#include "data/character/chapter_mention_scan_queue.h"

#include <vector>

ChapterMentionScanQueue::ChapterMentionScanQueue(RunAction run, qint64 debounceMs, qint64 maxWaitMs)
    : m_run(std::move(run)), m_debounceMs(debounceMs), m_maxWaitMs(maxWaitMs)
{
}

ChapterMentionScanQueue::~ChapterMentionScanQueue()
{
    *m_alive = false;
}

void ChapterMentionScanQueue::schedule(const ChapterMentionScanKey &key)
{
    auto &slot = m_pending[key];
    if (!slot) slot = std::make_shared<Pending>();
    Pending &pending = *slot;
    pending.scheduled = true;
    std::weak_ptr<bool> alive = m_alive;
    auto fire = [this, alive, key] {
        if (alive.lock()) start(key);
    };
    pending.debounce = core::Scheduler::instance().after(m_debounceMs, fire);
    // Armed once per burst, while the debounce is renewed by each request. With a debounce of 2 s
    // and a maximum of 10 s, requests arriving every second still lead to a run after 10 s.
    if (!pending.maxWait.isActive()) pending.maxWait = core::Scheduler::instance().after(m_maxWaitMs, fire);
}

void ChapterMentionScanQueue::start(const ChapterMentionScanKey &key)
{
    const auto it = m_pending.find(key);
    if (it == m_pending.end()) return;
    const std::shared_ptr<Pending> pending = it->second;
    pending->debounce.cancel();
    pending->maxWait.cancel();
    if (pending->running) {
        // scheduled stays true here, which keeps drive from erasing the record when the current
        // run ends.
        pending->rerun = true;
        return;
    }
    pending->scheduled = false;
    pending->rerun = false;
    core::Completer<void> done;
    pending->running = done;
    core::spawnDetached(drive(key, pending, done), QStringLiteral("ChapterMentionScanQueue"));
}

QCoro::Task<> ChapterMentionScanQueue::drive(ChapterMentionScanKey key, std::shared_ptr<Pending> pending,
                                             core::Completer<void> done)
{
    const std::weak_ptr<bool> alive = m_alive;
    try {
        QCoro::Task<> run = m_run(key);
        co_await run;
    } catch (...) {
        // A failed run counts as done; the action reports its own failures.
    }
    // Cleared before start is called below, which would otherwise only note another rerun.
    pending->running.reset();
    if (alive.lock()) {
        const auto it = m_pending.find(key);
        const bool current = it != m_pending.end() && it->second == pending;
        if (current && !pending->scheduled) m_pending.erase(it);
        else if (current && pending->rerun) start(key);
        // Otherwise a schedule came during the run: its timers start the next one.
    }
    // Completed after a rerun has started, so a flush that wakes here finds the new run in its
    // second round.
    done.complete();
}

QCoro::Task<> ChapterMentionScanQueue::flush(std::optional<QString> bookId, std::optional<QString> chapterId)
{
    const std::weak_ptr<bool> alive = m_alive;
    // The keys pending now, and one more round for what they asked during their run.
    for (int round = 0; round < 2; ++round) {
        if (!alive.lock()) co_return;
        // The keys are copied first because start can lead to a record being erased, which must
        // not happen during the iteration.
        std::vector<ChapterMentionScanKey> keys;
        for (const auto &[key, pending] : m_pending) {
            if (bookId && key.bookId != *bookId) continue;
            if (chapterId && key.chapterId != *chapterId) continue;
            keys.push_back(key);
        }
        if (keys.empty()) co_return;
        std::vector<core::Completer<void>> runs;
        for (const auto &key : keys) {
            const std::shared_ptr<Pending> pending = m_pending[key];
            // A key waiting on its timers starts now; a running one gets its rerun only
            // when something was asked during the run.
            if (!pending->running || pending->scheduled) start(key);
            if (pending->running) runs.push_back(*pending->running);
        }
        for (const auto &run : runs) co_await run;
    }
}

bool ChapterMentionScanQueue::isPending(const ChapterMentionScanKey &key) const
{
    // True for waiting and for running keys alike.
    return m_pending.contains(key);
}

int ChapterMentionScanQueue::pendingCount() const
{
    return int(m_pending.size());
}
