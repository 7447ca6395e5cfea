#pragma once

// Turns bursts of chapter saves into few mention scans. Per key it waits for a pause in
// the requests (the debounce), never longer than the maximum wait after the first
// request of a burst, never runs two scans of one key at once, and folds every request
// made during a run into at most one further run. Timers go through core::Scheduler.
// UI thread only.

#include "core/async.h"
#include "core/clock.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <tuple>
#include <memory>
#include <optional>

// A scheduled chapter scan: the chapter and the account session it was asked in.
struct ChapterMentionScanKey {
    QString bookId;
    QString chapterId;
    qint64 session = 0;
    bool operator==(const ChapterMentionScanKey &) const = default;
    bool operator<(const ChapterMentionScanKey &other) const
    {
        return std::tie(bookId, chapterId, session) < std::tie(other.bookId, other.chapterId, other.session);
    }
};

class ChapterMentionScanQueue {
public:
    using RunAction = std::function<QCoro::Task<>(ChapterMentionScanKey)>;

    ChapterMentionScanQueue(RunAction run, qint64 debounceMs, qint64 maxWaitMs);
    ~ChapterMentionScanQueue();
    ChapterMentionScanQueue(const ChapterMentionScanQueue &) = delete;
    ChapterMentionScanQueue &operator=(const ChapterMentionScanQueue &) = delete;

    // Asks for a run for the key; returns at once.
    void schedule(const ChapterMentionScanKey &key);
    // Starts at once every pending run of the book (and chapter) and completes when the
    // runs pending at the start, and the one further round they may have asked for,
    // are done. Later schedules wait for their own timers, so steady typing cannot
    // keep a sync waiting here.
    QCoro::Task<> flush(std::optional<QString> bookId = std::nullopt, std::optional<QString> chapterId = std::nullopt);

    bool isPending(const ChapterMentionScanKey &key) const;
    int pendingCount() const;

private:
    struct Pending {
        core::TimerHandle debounce;
        core::TimerHandle maxWait;
        std::optional<core::Completer<void>> running;
        bool scheduled = false;
        bool rerun = false;
    };

    void start(const ChapterMentionScanKey &key);
    QCoro::Task<> drive(ChapterMentionScanKey key, std::shared_ptr<Pending> pending, core::Completer<void> done);

    RunAction m_run;
    qint64 m_debounceMs;
    qint64 m_maxWaitMs;
    std::map<ChapterMentionScanKey, std::shared_ptr<Pending>> m_pending;
    // Set while the queue exists: timers and runs that end after it do nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
