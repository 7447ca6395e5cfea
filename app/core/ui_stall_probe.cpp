/*
 * Records how long the Qt event loop of the UI thread goes without running a 4 ms timer, and what
 * the thread was doing meanwhile. The timer's slot stores the time of its last run; a watchdog
 * thread polls that time and, once it is 20 ms old, signals the UI thread, whose handler leaves a
 * backtrace in a global buffer. When the timer runs again, it writes the gap with the samples that
 * carry the same starting beat. That beat value is the key that ties the two threads' records
 * together.
 */
#include "core/ui_stall_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

namespace core {
namespace {

constexpr int kMaxFrames = 48;
// With one sample per 20 ms, 40 of them cover roughly the first 800 ms of a gap.
constexpr int kMaxSamples = 40;
constexpr qint64 kReportGapNs = 16'000'000;   // gaps written to the file
constexpr qint64 kSampleAfterNs = 20'000'000; // the watchdog samples a gap once it is this old...
constexpr qint64 kSampleEveryNs = 20'000'000; // ...and again at this interval while it lasts

qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Counts the calling thread alone, so both readings of a difference must come from the UI thread.
// In a gap of 50 ms, 48 ms of CPU time mean it was busy, 2 ms that it was waiting.
qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Written by the signal handler on the UI thread, read by the watchdog once `g_frameCount`
// is set (release/acquire).
void *g_frames[kMaxFrames];
// -1 means no answer from the handler yet; the watchdog sets it before it sends the signal.
std::atomic<int> g_frameCount{-1};

void sampleHandler(int)
{
    // The handler can interrupt code between a failed call and its look at errno.
    const int saved = errno;
    const int n = backtrace(g_frames, kMaxFrames);
    g_frameCount.store(n, std::memory_order_release);
    errno = saved;
}

struct Sample {
    qint64 beat = 0; // the heartbeat the gap started from
    std::vector<void *> frames;
};

class UiStallProbe final : public QObject {
public:
    // Must run on the UI thread: pthread_self names the thread to be signalled, and the timer
    // belongs to the thread that creates it.
    UiStallProbe(FILE *out) : out_(out), uiThread_(pthread_self())
    {
        // The first backtrace loads the unwinder; it must not happen inside the handler.
        void *warm[4];
        backtrace(warm, 4);
        struct sigaction action {};
        action.sa_handler = &sampleHandler;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        signal_ = SIGRTMIN + 7;
        sigaction(signal_, &action, nullptr);

        // Set before the watchdog starts: against the initial 0 it would see a huge gap at once.
        lastBeat_.store(monotonicNs());
        lastCpu_ = threadCpuNs();
        qApp->installEventFilter(this);
        heartbeat_.setTimerType(Qt::PreciseTimer);
        heartbeat_.setInterval(4);
        QObject::connect(&heartbeat_, &QTimer::timeout, this, [this] { beat(); });
        heartbeat_.start();
        watchdog_ = std::thread([this] { watch(); });
        std::fprintf(out_, "probe start t=%.3f\n", lastBeat_.load() / 1e6);
        std::fflush(out_);
    }

    ~UiStallProbe() override
    {
        // The watchdog uses this object's fields, so it is stopped and joined before they go away.
        stop_.store(true);
        if (watchdog_.joinable()) watchdog_.join();
        std::fclose(out_);
    }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        // Only what the watchdog can read safely while the UI thread is stuck: the event's
        // type and the receiver's class name (static text of its meta-object).
        eventType_.store(int(event->type()), std::memory_order_relaxed);
        eventClass_.store(receiver->metaObject()->className(), std::memory_order_relaxed);
        return false;
    }

private:
    void beat()
    {
        const qint64 now = monotonicNs();
        const qint64 cpu = threadCpuNs();
        const qint64 start = lastBeat_.load();
        const qint64 gap = now - start;
        if (gap > kReportGapNs) {
            write(start, gap, cpu - lastCpu_);
            // Writing names each sampled frame (dladdr): that time is the probe's, not the
            // next gap's.
            lastCpu_ = threadCpuNs();
            lastBeat_.store(monotonicNs());
            return;
        }
        lastCpu_ = cpu;
        lastBeat_.store(now);
    }

    void write(qint64 start, qint64 gap, qint64 cpu)
    {
        std::vector<Sample> samples;
        int type = 0;
        const char *cls = "";
        {
            // Held just to take the samples out; the slow naming and writing happen without it.
            std::lock_guard lock(mutex_);
            for (auto &s : samples_) {
                if (s.beat == start) samples.push_back(std::move(s));
            }
            samples_.clear();
            // A gap between 16 and 20 ms can end before the watchdog looks at it: the line then
            // has event=0 and an empty receiver.
            if (snapshotBeat_ == start) {
                type = snapshotType_;
                cls = snapshotClass_ ? snapshotClass_ : "";
            }
        }
        std::fprintf(out_, "stall t=%.3f gap=%.3f cpu=%.3f event=%d receiver=%s\n", start / 1e6, gap / 1e6, cpu / 1e6,
                     type, cls);
        for (const auto &s : samples) {
            std::fputs("  sample", out_);
            // The first two frames are the handler and the kernel's signal trampoline.
            for (std::size_t i = 2; i < s.frames.size(); ++i) {
                Dl_info info{};
                if (dladdr(s.frames[i], &info) && info.dli_fname) {
                    const auto offset = reinterpret_cast<quintptr>(s.frames[i]) - reinterpret_cast<quintptr>(info.dli_fbase);
                    std::fprintf(out_, " %s+0x%llx", info.dli_fname, static_cast<unsigned long long>(offset));
                } else {
                    std::fprintf(out_, " ?+%p", s.frames[i]);
                }
            }
            std::fputc('\n', out_);
        }
        std::fflush(out_);
    }

    void watch()
    {
        qint64 sampledBeat = 0;
        qint64 lastSampleAt = 0;
        int count = 0;
        while (!stop_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const qint64 beat = lastBeat_.load();
            const qint64 now = monotonicNs();
            if (now - beat < kSampleAfterNs) continue;
            // A new beat value means a new gap. The event is copied now, because the UI thread
            // overwrites it as soon as it moves on.
            if (beat != sampledBeat) {
                sampledBeat = beat;
                count = 0;
                lastSampleAt = 0;
                std::lock_guard lock(mutex_);
                snapshotBeat_ = beat;
                snapshotType_ = eventType_.load(std::memory_order_relaxed);
                snapshotClass_ = eventClass_.load(std::memory_order_relaxed);
            }
            if (count >= kMaxSamples || (lastSampleAt && now - lastSampleAt < kSampleEveryNs)) continue;
            lastSampleAt = now;
            ++count;
            g_frameCount.store(-1);
            if (pthread_kill(uiThread_, signal_) != 0) continue;
            int n = -1;
            // Up to 200 sleeps of at least 50 us, about 10 ms, before this sample is given up.
            for (int spin = 0; spin < 200 && (n = g_frameCount.load(std::memory_order_acquire)) < 0; ++spin) {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            if (n <= 0) continue;
            Sample s;
            s.beat = beat;
            s.frames.assign(g_frames, g_frames + n);
            std::lock_guard lock(mutex_);
            samples_.push_back(std::move(s));
        }
    }

    FILE *out_;
    pthread_t uiThread_;
    int signal_ = 0;
    QTimer heartbeat_;
    std::thread watchdog_;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> lastBeat_{0};
    // Touched by the UI thread alone, hence not atomic.
    qint64 lastCpu_ = 0;
    std::atomic<int> eventType_{0};
    std::atomic<const char *> eventClass_{nullptr};
    std::mutex mutex_;
    std::vector<Sample> samples_;
    // These three and samples_ are shared by both threads under mutex_.
    qint64 snapshotBeat_ = 0;
    int snapshotType_ = 0;
    const char *snapshotClass_ = nullptr;
};

} // namespace

bool startUiStallProbeIfAsked()
{
    static bool started = false;
    if (started) return true;
    const QByteArray path = qgetenv("SORV_STALL_PROBE");
    if (path.isEmpty() || !qApp) return false;
    FILE *out = std::fopen(path.constData(), "a");
    if (!out) return false;
    // Set after the file is open, so a call that failed earlier can be repeated.
    started = true;
    // Parented to the application: it stops with it.
    auto *probe = new UiStallProbe(out);
    probe->setParent(qApp);
    return true;
}

} // namespace core
