#pragma once

// Records an editor pane's editing of its chapter as replay steps and writes them to
// the replay tables of its owner's database in the background. Typing never waits
// for it and the chapter text never depends on it: steps are captured in memory,
// queued, and written in batches (one transaction per batch) about 300 ms after the
// first queued step, or at once when 100 wait. In a chapter of 200,000 units or more the
// first step waits 2 s, or until 200 wait: a batch also renews its segment's row and
// stores the starting text of each segment it opens.
//
// When writing fails the queue stays, the author sees one toast until a write
// succeeds again, the log gets the error's type only (never its message, which could
// quote text), and a retry follows every 5 s. A queue above 32 MiB holds recording
// back until a write succeeds; recording then resumes in a new segment.
//
// A recorder belongs to the database owner it was made for: while another owner is
// current it records nothing and writes nothing, so one account's steps never reach
// another account's database.
//
// One per pane, made when the pane becomes ready; UI thread only.

#include "utils/replay_capture.h"

#include "core/clock.h"
#include "core/async.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;
struct TextEditingValue;

class ChapterReplayRecorder : public std::enable_shared_from_this<ChapterReplayRecorder> {
    struct Private {};

public:
    static constexpr qint64 kFlushDelayMs = 300;
    static constexpr qint64 kLongChapterFlushDelayMs = 2000;
    static constexpr qsizetype kLongChapterUnits = 200000;
    static constexpr qint64 kRetryDelayMs = 5000;
    static constexpr qsizetype kFlushAtWrites = 100;
    // In a long chapter a write starts once a segment's worth of steps wait (or 2 s after
    // the first): every write adds its pages to the database's log, so quick typing is
    // written in half as many writes. Never more: each segment's first step holds the
    // whole chapter until it is written, and a segment holds 200 steps.
    static constexpr qsizetype kLongChapterFlushAtWrites = 200;
    static constexpr qint64 kMaxQueuedBytes = 32 * 1024 * 1024;
    static constexpr qint64 kWriteOverheadBytes = 256;

    // Registers the recorder with the live ones and with the application's state
    // changes. `clock` times the steps (the process clock when empty).
    static std::shared_ptr<ChapterReplayRecorder> create(ReplayCapture::Clock clock = {});
    ChapterReplayRecorder(Private, ReplayCapture::Clock clock);
    ~ChapterReplayRecorder();
    ChapterReplayRecorder(const ChapterReplayRecorder &) = delete;
    ChapterReplayRecorder &operator=(const ChapterReplayRecorder &) = delete;

    // The pane showed, (re)loaded or took over its chapter (none: no chapter shown).
    void reset(std::optional<QString> chapterId, const QString &title, const QString &text, qint64 cursor = 0);
    // Every change of the title or body field's editing value (text, selection or
    // composing range) while the pane shows a chapter and is active.
    // `bodyChange`: the change that made the body, when the capture let go of the body
    // before it (releaseBody).
    void record(const QString &title, const TextEditingValue &value, bool titleComposing,
                const ReplayBodyChange *bodyChange = nullptr);
    // The body is about to change in place (ReplayCapture::releaseBody).
    void releaseBody() { m_capture.releaseBody(); }
    // Writes the queue; a failure is reported as a background failure and never
    // raised, so a failing replay never blocks the pane's save.
    QCoro::Task<> flushForEditor();
    // Cloud sync gave chapters new ids (old id -> new id).
    void replaceIdentities(const QHash<QString, QString> &replacements);
    // The pane closed: the queue is still written once, without retries.
    void dispose();

    // Completes when the queue has been written; raises the write's failure. Callers
    // that come while a write runs share it.
    QCoro::Task<> flush();
    // Anything but the active state writes the queue quietly.
    void didChangeAppLifecycleState(Qt::ApplicationState state);

    // Writes the queues of every live recorder of the current owner; the first failure
    // ends it and is raised.
    static QCoro::Task<> flushAll();
    // Runs a change of the replay settings or data with every queue written first and
    // nothing recorded meanwhile; afterwards each recorder opens a new segment
    // ("设置变更后开始"). While one change runs, another call returns at once without
    // running its action. Failures are raised.
    static QCoro::Task<> changeSettings(std::function<QCoro::Task<>()> action);
    static bool isChangingSettings();

    // Shows the failure toast; start-up installs the dialog layer's toast here. Without
    // one a failure is only logged.
    using ToastPresenter = std::function<void(const QString &message)>;
    static void setToastPresenter(ToastPresenter presenter);

    qint64 owner() const { return m_owner; }
    bool ownsAccount() const;
    bool isDisposed() const { return m_disposed; }
    bool isPaused() const { return m_paused; }
    bool isFlushing() const { return m_flushing.has_value(); }
    qsizetype queuedWrites() const { return m_queue.size(); }
    qint64 queuedBytes() const { return m_queuedBytes; }
    const ReplayCapture &capture() const { return m_capture; }

private:
    static qint64 sizeOf(const ReplayWrite &write);
    void startDrainIfIdle(core::Completer<void> &running);
    static QCoro::Task<> runDrain(std::shared_ptr<ChapterReplayRecorder> self, core::Completer<void> done);
    static QCoro::Task<> drain(std::shared_ptr<ChapterReplayRecorder> self);
    void scheduleFlush(qint64 delayMs);
    void flushQuietly();
    void report(std::exception_ptr error);

    const qint64 m_owner;
    ReplayCapture m_capture;
    QList<ReplayWrite> m_queue;
    core::TimerHandle m_flushTimer;
    std::optional<core::Completer<void>> m_flushing;
    bool m_disposed = false;
    bool m_failureReported = false;
    bool m_paused = false;
    qint64 m_queuedBytes = 0;
    std::unique_ptr<QObject> m_lifecycle;
};
