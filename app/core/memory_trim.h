#pragma once

// Hands memory back to the system once the program pauses after work that churned large
// buffers. Typing in a long chapter makes and frees chapter-sized strings on every key
// and every save (the text, its UTF-8 form, replay and journal buffers); the allocator
// keeps what was freed for reuse, so the process grows by tens of megabytes while the
// author types and never shrinks. Trimming on every key would hand the pages back only
// to fault them in again at the next one: the trim waits for a pause instead, and runs
// once more a little later for the buffers that work started by the pause (the trailing
// save, the replay batch) frees after it.

#include "core/clock.h"

#include <QtGlobal>

#include <functional>

namespace core {

// Hands the allocator's free memory back to the system when there is enough of it to be
// worth the kernel's work (a long chapter's worth); callable from any thread.
void releaseFreeHeapMemory();

// Buffers a thread keeps from one job to the next, so that a chapter-sized one is not
// made afresh (and faulted in) at every save while the author types, register how to let
// them go; a worker thread calls `releaseKeptBuffers` at a pause, so the pause hands them
// back as well. Registrations are the calling thread's own.
void keepBuffersUntilIdle(std::function<void()> release);
void releaseKeptBuffers();

// Worker threads listen for the program's pauses (any thread may add or remove a
// listener; `notifyPause` calls each on the calling thread, so a listener only posts).
quint64 addPauseListener(std::function<void()> listener);
void removePauseListener(quint64 id);
void notifyPause();

class IdleMemoryTrim {
public:
    // Quiet time after the last activity before the first trim, and the wait from the
    // first trim to the second.
    static constexpr qint64 kPauseMs = 700;
    static constexpr qint64 kLatePassMs = 1500;

    // `release` hands the free memory back; the default tells the worker threads of the
    // pause (they let go of what they keep) and asks the C library to (a no-op where it
    // cannot).
    explicit IdleMemoryTrim(std::function<void()> release = {});
    IdleMemoryTrim(const IdleMemoryTrim &) = delete;
    IdleMemoryTrim &operator=(const IdleMemoryTrim &) = delete;

    // Notes activity. Cheap enough for every key: it reads the monotonic clock and arms
    // a timer only when none is armed (a timer that fires early re-arms itself for the
    // rest of the pause).
    void touch();

    int releaseCount() const { return m_releases; }

    // The process instance, releasing through the C library.
    static IdleMemoryTrim &instance();

private:
    void arm(qint64 delayMs);
    void onTimer();

    std::function<void()> m_release;
    qint64 m_lastTouch = 0;
    bool m_armed = false;
    bool m_latePassDone = true;
    int m_releases = 0;
    TimerHandle m_timer;
};

} // namespace core
