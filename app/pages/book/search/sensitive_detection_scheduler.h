#pragma once

// When the sensitive words of one text field are detected: a debounce of 220 ms after
// the last change, at once on request, never while an input-method composition is open,
// and one run at a time. Only the newest request counts: each schedule or invalidate
// raises the generation, and a run whose generation moved on is stale — its result is
// dropped by the run itself (through `isCurrent`) and its failure here.

#include "core/async.h"
#include "core/clock.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

struct SensitiveWordSources;

// Which lists a detection uses; equal when every field is, the lists by content.
struct SensitiveDetectionOptions {
    qint64 accountGeneration = 0;
    QStringList cloud;
    QStringList diy;
    bool enabled = false;
    bool local = false;
    bool novel = false;

    static SensitiveDetectionOptions fromSources(const SensitiveWordSources &sources);
    bool operator==(const SensitiveDetectionOptions &) const = default;
};

// One field's text at one moment, with the options of that moment.
struct SensitiveDetectionRequest {
    bool composing = false;
    SensitiveDetectionOptions options;
    QString text;
    bool operator==(const SensitiveDetectionRequest &) const = default;
};

class SensitiveDetectionScheduler : public std::enable_shared_from_this<SensitiveDetectionScheduler> {
public:
    static constexpr qint64 kDelayMs = 220;
    using Run = std::function<QCoro::Task<>(SensitiveDetectionRequest request, std::function<bool()> isCurrent)>;
    using OnError = std::function<void(std::exception_ptr error)>;

    static std::shared_ptr<SensitiveDetectionScheduler> create(Run run, OnError onError, qint64 delayMs = kDelayMs);

    // Replaces the pending request. Blocked: it waits without a timer until a later
    // schedule replaces it (a composition is open). Immediate: it starts as soon as no
    // run is in flight. Otherwise after the delay.
    void schedule(SensitiveDetectionRequest request, bool immediate, bool blocked);
    // Starts the pending request now (unless it is blocked) and completes once no run is
    // in flight.
    QCoro::Task<> flush();
    // Drops the pending request and makes the run in flight stale.
    void invalidate();
    // No more work is accepted; what runs is stale.
    void dispose();

    bool isDisposed() const { return m_disposed; }
    bool isRunning() const { return m_running.has_value(); }
    bool hasPending() const { return m_pending.has_value(); }
    bool isBlocked() const { return m_blocked; }
    quint64 generation() const { return m_generation; }

    SensitiveDetectionScheduler(Run run, OnError onError, qint64 delayMs);

private:
    void drain();
    void armTimer(qint64 delayMs);
    static QCoro::Task<> runOne(std::shared_ptr<SensitiveDetectionScheduler> self, SensitiveDetectionRequest request,
                                quint64 generation, core::Completer<void> done);

    Run m_run;
    OnError m_onError;
    qint64 m_delayMs;
    core::TimerHandle m_timer;
    std::optional<SensitiveDetectionRequest> m_pending;
    std::optional<core::Completer<void>> m_running;
    quint64 m_generation = 0;
    // When the pending request is due (monotonic ms); the timer runs to it.
    qint64 m_dueAtMs = 0;
    bool m_due = false;
    bool m_blocked = false;
    bool m_disposed = false;
};
