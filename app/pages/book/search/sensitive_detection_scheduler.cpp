/*
 * Turns a stream of text changes into detection runs that do not overlap. schedule() keeps the
 * newest request in m_pending, the timer or an immediate call marks it due, and drain() is the one
 * place that starts a run. A finished run calls drain() again, so a request that fell due
 * meanwhile starts then. The object must be owned by a shared_ptr, since the timer and the runs
 * use weak_from_this() and shared_from_this().
 */
#include "pages/book/search/sensitive_detection_scheduler.h"

#include "pages/book/appearance/editor_config_logic.h"

SensitiveDetectionOptions SensitiveDetectionOptions::fromSources(const SensitiveWordSources &sources)
{
    // With highlighting off both flags are false and both lists stay empty, so within one account
    // generation such options compare equal whatever the sources hold.
    SensitiveDetectionOptions options;
    options.accountGeneration = sources.sessionGeneration;
    options.enabled = sources.highlight;
    options.local = sources.highlight && sources.useLocal;
    options.novel = sources.highlight && sources.useNovelPlatform;
    if (sources.highlight && sources.diyWords) options.diy = *sources.diyWords;
    if (sources.highlight && sources.cloudWords) options.cloud = *sources.cloudWords;
    return options;
}

std::shared_ptr<SensitiveDetectionScheduler> SensitiveDetectionScheduler::create(Run run, OnError onError,
                                                                                 qint64 delayMs)
{
    return std::make_shared<SensitiveDetectionScheduler>(std::move(run), std::move(onError), delayMs);
}

SensitiveDetectionScheduler::SensitiveDetectionScheduler(Run run, OnError onError, qint64 delayMs)
    : m_run(std::move(run)), m_onError(std::move(onError)), m_delayMs(delayMs)
{
}

void SensitiveDetectionScheduler::schedule(SensitiveDetectionRequest request, bool immediate, bool blocked)
{
    if (m_disposed) return;
    ++m_generation;
    m_pending = std::move(request);
    m_blocked = blocked;
    m_due = immediate && !blocked;
    if (blocked || immediate) {
        m_timer.cancel();
        if (immediate && !blocked) drain();
        return;
    }
    // A key only moves the deadline: the timer already running waits for the rest when
    // it fires early, and then takes the request pending at that moment.
    m_dueAtMs = core::Clock::instance().monotonicMs() + m_delayMs;
    // With a delay of 220, a key at 1000 arms the timer for 1220. A key at 1100 only moves
    // m_dueAtMs to 1320, so a callback at 1220 finds 100 ms left and re-arms for those.
    if (!m_timer.isActive()) armTimer(m_delayMs);
}

void SensitiveDetectionScheduler::armTimer(qint64 delayMs)
{
    std::weak_ptr<SensitiveDetectionScheduler> weak = weak_from_this();
    m_timer = core::Scheduler::instance().after(delayMs, [weak] {
        auto self = weak.lock();
        if (!self) return;
        const qint64 left = self->m_dueAtMs - core::Clock::instance().monotonicMs();
        if (left > 0) {
            self->armTimer(left);
            return;
        }
        self->m_timer.release();
        self->m_due = true;
        self->drain();
    });
}

void SensitiveDetectionScheduler::drain()
{
    if (m_disposed || m_running || !m_due || !m_pending) return;
    SensitiveDetectionRequest request = std::move(*m_pending);
    m_pending.reset();
    m_due = false;
    core::Completer<void> done;
    m_running = done;
    core::spawnDetached(runOne(shared_from_this(), std::move(request), m_generation, done),
                        QStringLiteral("SensitiveDetectionScheduler.run"));
}

QCoro::Task<> SensitiveDetectionScheduler::runOne(std::shared_ptr<SensitiveDetectionScheduler> self,
                                                  SensitiveDetectionRequest request, quint64 generation,
                                                  core::Completer<void> done)
{
    std::weak_ptr<SensitiveDetectionScheduler> weak = self;
    auto isCurrent = [weak, generation] {
        auto strong = weak.lock();
        return strong && !strong->m_disposed && strong->m_generation == generation;
    };
    std::exception_ptr failure;
    try {
        auto work = self->m_run(std::move(request), isCurrent);
        co_await std::move(work);
    } catch (...) {
        // Kept until after the try block so that success and failure share the clean-up below. If
        // the exception escaped, m_running would stay set and drain() would start nothing more.
        failure = std::current_exception();
    }
    if (failure && isCurrent() && self->m_onError) self->m_onError(failure);
    // Reset before complete(), so that a resumed flush() does not meet the finished run again, and
    // before drain(), which returns at once while m_running is set.
    self->m_running.reset();
    done.complete();
    self->drain();
}

QCoro::Task<> SensitiveDetectionScheduler::flush()
{
    auto self = shared_from_this();
    if (m_disposed || m_blocked) co_return;
    m_timer.cancel();
    m_due = true;
    drain();
    while (self->m_running) {
        const core::Completer<void> running = *self->m_running;
        co_await running;
    }
}

void SensitiveDetectionScheduler::invalidate()
{
    // m_running is left alone: the stale run clears it when it ends, and a request scheduled
    // meanwhile waits for that.
    ++m_generation;
    m_timer.cancel();
    m_pending.reset();
    m_due = false;
    m_blocked = false;
}

void SensitiveDetectionScheduler::dispose()
{
    m_disposed = true;
    invalidate();
}
