#pragma once

// Counts and locates every character's mentions per chapter and keeps them in
// book_character_mention, with one row of scan state per book in character_scan_meta.
//
// Chapter saves schedule a scan of that chapter (debounced by the scan queue); the
// character list and the chapter split scan the whole book. Scans of one book run one
// after the other in the order asked; the matching and hashing run on a worker thread
// of their own with plain values passed both ways; every database step checks the
// account session captured when the scan began, so nothing of an old session is
// written once it ended.
//
// Rows are written into the book's active generation, except by a forced book scan,
// which fills active + 1 and switches over only after its last chapter. A stored row's
// contentHash covers the chapter's text and the matcher (who is matched by which
// names), so a scan is skipped only when both are what the rows were made from.

#include "data/character/chapter_mention_scan_queue.h"
#include "data/local/writer_session.h"
#include "event/event_bus.h"
#include "utils/character/character_mention_scan.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Stored mention statistics of the book may have changed.
struct CharacterMentionStatisticsUpdatedEvent : BusEvent {
    explicit CharacterMentionStatisticsUpdatedEvent(QString bookId) : bookId(std::move(bookId)) {}
    const QString bookId;
};

struct CharacterScanProgress {
    qint64 scanned = 0; // chapters handled so far, from 1
    qint64 total = 0;
};

class CharacterMentionService {
public:
    using ProgressCallback = std::function<void(CharacterScanProgress)>;
    // The worker step: matches the payload and hashes what was matched.
    using Matcher = std::function<QCoro::Task<CharacterChapterScanResult>(CharacterMentionPayload)>;

    static constexpr qint64 kDebounceMs = 1200;
    static constexpr qint64 kMaxWaitMs = 5000;

    // The process-wide service, made on first use and kept.
    static CharacterMentionService &instance();

    explicit CharacterMentionService(Matcher matcher = {});
    ~CharacterMentionService();
    CharacterMentionService(const CharacterMentionService &) = delete;
    CharacterMentionService &operator=(const CharacterMentionService &) = delete;

    // Queues a scan of the chapter under the current account session; returns at once.
    void scheduleChapterScan(const QString &bookId, const QString &chapterId);
    // Scans the chapter now (after the book's earlier scans); never fails.
    QCoro::Task<> scanChapter(QString bookId, QString chapterId);
    // Runs the pending chapter scans of the book (of that chapter, when given).
    QCoro::Task<> flushChapterScans(QString bookId, std::optional<QString> chapterId = std::nullopt);
    // True when every chapter was scanned; false when it failed or the session changed.
    QCoro::Task<bool> scanBook(QString bookId, bool force = false, ProgressCallback onProgress = {});

    ChapterMentionScanQueue &chapterScans() { return *m_chapterScans; }

    // The matching on the service's own one-thread pool.
    static QCoro::Task<CharacterChapterScanResult> matchInWorker(CharacterMentionPayload payload);

private:
    struct ChainTail {
        quint64 id = 0;
        core::Completer<void> done;
    };

    QCoro::Task<bool> enqueueBookScan(QString bookId, std::function<QCoro::Task<bool>()> task);
    QCoro::Task<bool> scanChapterNow(QString bookId, QString chapterId, WriterSession session);
    QCoro::Task<bool> scanBookNow(QString bookId, bool force, ProgressCallback onProgress, WriterSession session);

    Matcher m_matcher;
    std::unique_ptr<ChapterMentionScanQueue> m_chapterScans;
    QHash<QString, ChainTail> m_chains;
    quint64 m_nextChainId = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
