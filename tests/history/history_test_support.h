#pragma once

// The chapter history controller on the real writer databases of the test's private
// folders and on virtual time: chapters, versions and replay segments written straight
// into the tables, an editor pane stand-in that restores the way the editor does, and
// a sync engine whose account is the fixture's.

#include "replay/replay_test_support.h"

#include "data/chapter_history/chapter_history_restorer.h"
#include "data/chapter_history/database_owner.h"
#include "data/chapter_history/replay_preferences.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_chapter_replay.h"
#include "data/sync/sync_util.h"
#include "entity/replay/replay_codec.h"
#include "pages/book/history/chapter_history_controller.h"
#include "settled_sync_neighbours.h"
#include "utils/id_util.h"
#include "utils/state_error.h"
#include "utils/string_util.h"

#include <algorithm>

namespace historytest {

using replaytest::exec;
using replaytest::rows;
using replaytest::run;
using replaytest::scalar;

constexpr qint64 kDayMs = 24 * 3600 * 1000;

inline ReplayFrame textFrame(const QString &text, qint64 time, const QString &title = QStringLiteral("第一章"))
{
    ReplayFrame frame;
    frame.title = title;
    frame.content = text;
    frame.caretOffset = text.size();
    frame.wordCount = StringUtil::getTextContentCount(text);
    frame.time = time;
    return frame;
}

// A segment whose baseline is texts[0] and whose steps lead through the others, one
// second apart from `startTime`; gives its id.
inline QString writeSegment(const QString &chapterId, const QStringList &texts, qint64 startTime)
{
    const QString segmentId = IDUtil::getId();
    const ReplayFrame baseline = textFrame(texts.first(), startTime);
    ReplayFrame before = baseline;
    QList<ReplayWrite> writes;
    for (qsizetype i = 1; i < texts.size(); ++i) {
        const ReplayFrame after = textFrame(texts.at(i), startTime + i * 1000);
        writes.append(ReplayWrite{segmentId, chapterId, QStringLiteral("正文更新"), baseline,
                                  ReplayEdit::between(before, after, i)});
        before = after;
    }
    run(WriterDB::instance().useCurrentDatabase(
        [writes](WriterDB::Handle db) { return TBChapterReplay(db).append(writes); }, WriterSession::capture()));
    return segmentId;
}

// "a", "ab", "abc" …: a baseline and `steps` keystrokes.
inline QStringList typing(int steps, const QString &start = QStringLiteral("开头"))
{
    QStringList texts{start};
    for (int i = 0; i < steps; ++i) texts << texts.last() + QChar(u'字' + i % 16);
    return texts;
}

// Versions of a chapter, the newest last, one second apart and ending at `newest`.
inline void writeVersions(const QString &chapterId, int count, qint64 newest)
{
    for (int i = 0; i < count; ++i) {
        const qint64 at = newest - qint64(count - 1 - i) * 1000;
        exec(QStringLiteral("INSERT INTO book_chapter_history(chapterId,title,content,wordCount,createdAt,updatedAt) "
                            "VALUES(?,'第一章',?,?,?,?)"),
             core::sqlArgs(chapterId, QStringLiteral("版本") + QString::number(i), qint64(3), at, at));
    }
}

inline ChapterEntity storedChapter(const QString &id)
{
    auto found = run(TBChapter(WriterSession::capture()).findChapter(id));
    EXPECT_TRUE(found.has_value()) << id.toStdString();
    return found.value_or(ChapterEntity());
}

// Every row of the history tables and of the chapter table, for comparing a database
// before and after something that must change nothing.
inline QStringList tableDump()
{
    QStringList out;
    for (const char *table :
         {"book_chapter", "book_chapter_history", "book_chapter_replay", "book_chapter_replay_step"}) {
        for (const auto &row : rows(QStringLiteral("SELECT * FROM ") + QString::fromLatin1(table) + QStringLiteral(" ORDER BY 1")))
            out << QString::fromLatin1(table) + QLatin1Char(':') + QString::fromStdString(row.toJson().dump());
    }
    return out;
}

// An editor pane showing one chapter, restoring the way the editor does: it writes the
// replay queues, checks that it still shows the chapter, takes a snapshot, writes
// through the restorer in one transaction and takes the saved text over. `typed` are
// keystrokes it receives while the restore waits for the database (the author keeps
// writing); `typeAtCheck` types at the n-th check of the restorer.
class RestoringPane : public std::enable_shared_from_this<RestoringPane> {
public:
    explicit RestoringPane(ChapterEntity chapter) : chapter(std::move(chapter)), owner(currentDatabaseOwner()) {}

    ChapterHistoryRequest request()
    {
        std::weak_ptr<RestoringPane> weak = weak_from_this();
        const QString id = chapter.id.value();
        return ChapterHistoryRequest{chapter, [weak, id](ReplayFrame frame) { return restore(weak, id, frame); }};
    }

    ChapterEntity chapter;
    qint64 caret = 0;
    qint64 owner = 0;
    bool open = true;
    QString typedBeforeWrite;
    int typeAtCheck = 0;
    int checks = 0;

private:
    static QCoro::Task<ChapterEntity> restore(std::weak_ptr<RestoringPane> weak, QString id, ReplayFrame frame)
    {
        QCoro::Task<> flushing = ChapterReplayRecorder::flushAll();
        co_await std::move(flushing);
        const QString resolvedId = SyncUtil::instance().resolveIdentity(QStringLiteral("chapter"), id);
        auto pane = weak.lock();
        if (!pane || !pane->open || pane->owner != currentDatabaseOwner())
            throw StateError(QStringLiteral("编辑章节已经关闭"));
        if (pane->chapter.id.value() != resolvedId)
            throw StateError(QStringLiteral("编辑器已切换章节，请重新打开章节历史"));
        const ChapterEntity snapshot = ChapterEntity::fromJson(pane->chapter.toJson());
        auto canWrite = [weak, snapshot]() {
            auto p = weak.lock();
            if (!p) return false;
            if (++p->checks == p->typeAtCheck) p->chapter.content += QStringLiteral("又一字");
            return p->open && p->owner == currentDatabaseOwner() && p->chapter.id.value() == snapshot.id.value()
                && p->chapter.content == snapshot.content && p->chapter.title.value() == snapshot.title.value()
                && !SyncUtil::instance().isResolvingConflictChapter(snapshot.id.value());
        };
        pane->chapter.content += pane->typedBeforeWrite;
        QCoro::Task<ChapterEntity> writing = ChapterHistoryRestorer::writeToCurrentDatabase(canWrite, snapshot, frame);
        ChapterEntity saved = co_await std::move(writing);
        if (!canWrite()) throw StateError(QStringLiteral("恢复已保存，但编辑器状态已变化，请重新打开章节历史"));
        pane->chapter.title = saved.title.value();
        pane->chapter.content = saved.content;
        pane->caret = std::clamp<qint64>(saved.lastInputPosition, 0, saved.content.size());
        co_return saved;
    }
};

class HistoryFixture : public replaytest::DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        auto neighbours = std::make_shared<testenv::SettledSyncNeighbours>();
        neighbours->account = account;
        SyncUtil::installNeighbours(neighbours);
    }

    void TearDown() override
    {
        if (controller) controller->dispose();
        controller.reset();
        pane.reset();
        DatabaseFixture::TearDown();
    }

    // A controller on the stored chapter, restoring through a pane that shows it.
    std::shared_ptr<ChapterHistoryController> open(const QString &chapterId = QStringLiteral("c1"))
    {
        pane = std::make_shared<RestoringPane>(storedChapter(chapterId));
        controller = ChapterHistoryController::create(pane->request());
        return controller;
    }

    std::shared_ptr<RestoringPane> pane;
    std::shared_ptr<ChapterHistoryController> controller;
};

} // namespace historytest
