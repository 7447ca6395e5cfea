#pragma once

// One loading step of the courtyard's transitions (home, or to a friend's courtyard) as
// something the dialog host can show: running, failed with a text, retried, with a
// 12-second limit per attempt. The caller's work fetches and prepares; an attempt that
// was overtaken (a newer attempt, a cancellation, disposal) ends silently, and a time-out
// only stops waiting: the late result is dropped. UI thread only.

#include "core/async.h"
#include "core/clock.h"
#include "data/pet/pet_change_notifier.h"
#include "pages/pet/kit/pet_change_source.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class PetSceneTransitionLoad : public PetChangeSource, public std::enable_shared_from_this<PetSceneTransitionLoad> {
public:
    static constexpr qint64 kTimeoutMs = 12000;
    static constexpr const char *kSlow = "小院加载有点慢，请重试。";
    static constexpr const char *kNotReady = "小院暂未准备好，请重试。";

    using Loader = std::function<QCoro::Task<>(bool retry)>;

    static std::shared_ptr<PetSceneTransitionLoad> create(Loader load, qint64 timeoutMs = kTimeoutMs);

    bool loading() const { return m_loading; }
    const QString &error() const { return m_error; }
    int attempt() const { return m_attempt; }
    bool completed() const { return m_completer.isCompleted(); }
    bool disposed() const { return m_disposed; }

    // The first attempt (when none ran yet); true when ready, false when cancelled.
    QCoro::Task<bool> start();
    void retry();
    void cancel();
    void dispose();

private:
    PetSceneTransitionLoad(Loader load, qint64 timeoutMs);
    void run(bool retry);
    void finish(int attempt, std::exception_ptr error, bool timedOut);

    Loader m_load;
    qint64 m_timeoutMs;
    core::Completer<bool> m_completer;
    bool m_loading = false;
    QString m_error;
    int m_attempt = 0;
    bool m_started = false;
    bool m_disposed = false;
    core::TimerHandle m_timer;
};
