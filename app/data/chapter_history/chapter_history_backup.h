#pragma once

// Automatic versions of the chapter an editor pane shows. The pane calls
// saveIfChanged on its 60-second timer (a version when the chapter differs from its
// newest one) and ensureInitialBackup on every edit in the body (a version only while
// the chapter has none yet). Empty chapters are never backed up.
//
// Requests only set flags; one worker per pane drains them, each save in one
// transaction of the current database. A save checks between its steps that the
// pane still shows the same chapter in the same account session; when the state has
// moved on (another chapter, a reset, the pane closed, an account switch) the
// transaction rolls back and nothing is stored. A failed save is logged, never shown;
// first-version requests then rest for 5 s while the timer keeps trying.
//
// UI thread only; no operation raises.

#include <QCoro/QCoroTask>
#include <QString>

#include "core/async.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

struct ChapterEntity;
struct WriterTransaction;

class ChapterHistoryBackup : public std::enable_shared_from_this<ChapterHistoryBackup> {
    struct Private {};

public:
    static constexpr qint64 kRetryAfterFailureMs = 5000;

    // The pane's chapter while it may be backed up (open, current owner, loaded and
    // active, live, not protected by a split, not under conflict resolution); none
    // otherwise.
    using ChapterSource = std::function<std::optional<ChapterEntity>()>;

    static std::shared_ptr<ChapterHistoryBackup> create(ChapterSource chapterSource);
    ChapterHistoryBackup(Private, ChapterSource chapterSource);

    void saveIfChanged();
    // `shownChapterId`, when the caller knows it, spares the chapter's snapshot on every
    // key once that chapter is known to have a version in this session.
    void ensureInitialBackup(const QString &shownChapterId = QString());
    // Completes when no save runs any more.
    QCoro::Task<> flush();
    // The chapter or its text was replaced, or the account session changed; a running
    // save finishes but its result is dropped.
    void reset();
    // The pane closed: later requests are ignored.
    void dispose();

    bool hasBackup() const { return m_hasBackup; }
    bool isRunning() const { return m_worker.has_value(); }
    std::optional<qint64> retryAfter() const { return m_retryAfter; }

private:
    struct Identity {
        qint64 sessionGeneration = 0;
        QString chapterId;
        bool operator==(const Identity &) const = default;
    };
    class Cancelled;

    void request(bool changed);
    void startWorker();
    static QCoro::Task<> runWorker(std::shared_ptr<ChapterHistoryBackup> self, core::Completer<void> done);
    static QCoro::Task<> drain(std::shared_ptr<ChapterHistoryBackup> self);
    static QCoro::Task<bool> save(std::shared_ptr<ChapterHistoryBackup> self, WriterTransaction transaction,
                                  Identity identity, qint64 generation, bool initialOnly);
    void checkpoint(const WriterTransaction &transaction, const Identity &identity, qint64 generation) const;
    bool isCurrent(const Identity &identity, qint64 generation) const;

    // A version this backup wrote: its row and what it holds (the text by its length and
    // two 64-bit hashes, so a long chapter's old text is not kept alive). Kept once its
    // transaction committed, so the next comparison reads the stored newest version's
    // row id, title and count instead of carrying its whole text through the database.
    struct KnownVersion {
        QString chapterId;
        qint64 id = 0;
        QString title;
        qint64 wordCount = 0;
        qsizetype contentSize = 0;
        std::pair<size_t, size_t> contentHash;
        static std::pair<size_t, size_t> hashOf(const QString &content);
        bool holds(const QString &title, const QString &content, qint64 wordCount) const;
    };

    ChapterSource m_chapterSource;
    std::optional<KnownVersion> m_newestKnown;
    std::optional<KnownVersion> m_newestWritten; // by the running save, until it commits
    std::optional<Identity> m_identity;
    qint64 m_generation = 0;
    bool m_hasBackup = false;
    bool m_pending = false;
    bool m_changeRequested = false;
    bool m_disposed = false;
    std::optional<qint64> m_retryAfter;
    std::optional<core::Completer<void>> m_worker;
};
