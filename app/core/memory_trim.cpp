#include "core/memory_trim.h"

#include <map>
#include <mutex>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace core {

namespace {

// Handing pages back costs the kernel's work on each of them (and faults them in again
// at the next large buffer): below a long chapter's worth of free memory it is not worth it.
constexpr size_t kWorthReleasingBytes = 2u << 20;

} // namespace

void releaseFreeHeapMemory()
{
#if defined(__GLIBC__)
#if __GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33)
    if (mallinfo2().fordblks < kWorthReleasingBytes) return;
#endif
    // Every arena, not only the calling thread's: the database thread frees most of the
    // large buffers of a save.
    malloc_trim(0);
#endif
}

namespace {

std::vector<std::function<void()>> &keptBufferReleases()
{
    thread_local std::vector<std::function<void()>> releases;
    return releases;
}

} // namespace

void keepBuffersUntilIdle(std::function<void()> release)
{
    keptBufferReleases().push_back(std::move(release));
}

void releaseKeptBuffers()
{
    for (const std::function<void()> &release : keptBufferReleases()) release();
}

namespace {

struct PauseListeners {
    std::mutex mutex;
    quint64 next = 0;
    std::map<quint64, std::function<void()>> listeners;
};

// Never destroyed: a database kept in a static may close (and remove its listener)
// after this file's statics are gone.
PauseListeners &pauseListeners()
{
    static PauseListeners *const listeners = new PauseListeners;
    return *listeners;
}

void releaseOnPause()
{
    notifyPause();
    releaseFreeHeapMemory();
}

} // namespace

quint64 addPauseListener(std::function<void()> listener)
{
    PauseListeners &all = pauseListeners();
    std::lock_guard<std::mutex> guard(all.mutex);
    const quint64 id = ++all.next;
    all.listeners.emplace(id, std::move(listener));
    return id;
}

void removePauseListener(quint64 id)
{
    PauseListeners &all = pauseListeners();
    std::lock_guard<std::mutex> guard(all.mutex);
    all.listeners.erase(id);
}

void notifyPause()
{
    PauseListeners &all = pauseListeners();
    // Held while calling, so a listener being removed on another thread is not called
    // after its removal returned.
    std::lock_guard<std::mutex> guard(all.mutex);
    for (const auto &[id, listener] : all.listeners) listener();
}

IdleMemoryTrim::IdleMemoryTrim(std::function<void()> release)
    : m_release(release ? std::move(release) : std::function<void()>(releaseOnPause))
{
}

IdleMemoryTrim &IdleMemoryTrim::instance()
{
    static IdleMemoryTrim trim;
    return trim;
}

void IdleMemoryTrim::touch()
{
    m_lastTouch = Clock::instance().monotonicMs();
    m_latePassDone = false;
    // A scheduler replaced meanwhile (tests) took the armed timer with it.
    if (!m_armed || !m_timer.isActive()) arm(kPauseMs);
}

void IdleMemoryTrim::arm(qint64 delayMs)
{
    m_armed = true;
    m_timer = Scheduler::instance().after(delayMs, [this] { onTimer(); });
}

void IdleMemoryTrim::onTimer()
{
    m_armed = false;
    const qint64 quiet = Clock::instance().monotonicMs() - m_lastTouch;
    if (quiet < kPauseMs) {
        arm(kPauseMs - quiet);
        return;
    }
    m_release();
    ++m_releases;
    if (!m_latePassDone) {
        m_latePassDone = true;
        arm(kLatePassMs);
    }
}

} // namespace core
