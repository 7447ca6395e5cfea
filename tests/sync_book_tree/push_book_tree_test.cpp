// The book-tree steps of the push, through the run's step table, for a book written on
// this machine and never synced.

#include "book_tree_support.h"

#include "data/sync/sync_run_steps.h"

using namespace booktreetest;

using BookTreePush = BookTreeTest;

// Walks the push table in its own order and runs each step through the same step object. The order
// carries meaning: volumes go up before chapters, each kind has its orphan repair just before it,
// and the deleted chapters go before the live ones. At the end nothing in the four tables may be
// dirty.
TEST_F(BookTreePush, ANewBookGoesUpWithItsVolumesChaptersAndStatistics)
{
    addBook(QStringLiteral("b1"), 0, 1, 0, QStringLiteral("新书"));
    addVolume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("0"), 1);
    for (int i = 0; i < 3; ++i)
        addChapter({.id = QStringLiteral("c%1").arg(i), .content = QStringLiteral("第%1章的正文").arg(i), .sort = i});
    // The row starts with usn 0 and dirty 1, as a day's statistics that have not been uploaded
    // yet; the last step has to send it and clear the flag.
    exec(QStringLiteral("INSERT INTO book_statistic(id,inputSeconds,timingVersion,sessionSeconds,idleSeconds,"
                        "inputWordCount,totalInputWordCount,usn,dirty,createdAt,updatedAt) "
                        "VALUES('2026-12-16',60,1,60,0,300,300,0,1,1,1)"));

    QStringList taken;
    BookTreeEvents events;
    const auto steps = engine()->runSteps();
    for (const SyncPushTableEntry &entry : syncPushTable()) {
        // booksPushed() is asked anew at each entry, since a step run earlier in this loop can
        // change the answer. Reading it once before the loop would fix the state from before the
        // books went up.
        if (entry.onlyAfterBooksPushed && !engine()->booksPushed()) continue;
        taken << syncPushStepName(entry.step);
        const SyncPushStep step = entry.step;
        const bool ok = run<bool>([steps, step](std::shared_ptr<SyncUtil> engine, WriterSession session) {
            return steps->runPushStep(engine, step, session);
        });
        // Stops at the first step that fails, because the later steps build on it and their
        // failures would hide the cause. The message names the step and the errors it reported.
        ASSERT_TRUE(ok) << syncPushStepName(step).toStdString() << ": " << events.errors().join(u';').toStdString();
        if (step == SyncPushStep::pushStatistic) break;
    }
    // Compares from the volume repair onward, so steps added earlier in the table do not break the
    // test. Adding, dropping or moving a step between there and the statistics does.
    EXPECT_EQ(taken.mid(taken.indexOf(QStringLiteral("_repairOrphanVolumesBeforePush"))),
              (QStringList{QStringLiteral("_repairOrphanVolumesBeforePush"), QStringLiteral("_pushVolume"),
                           QStringLiteral("_repairOrphanChaptersBeforePush"), QStringLiteral("_pushChapter(deleted)"),
                           QStringLiteral("_pushChapter(live)"), QStringLiteral("_pushStatistic")}));
    for (const char *table : {"book", "book_volume", "book_chapter", "book_statistic"})
        EXPECT_EQ(queryInt(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE dirty=1").arg(QString::fromLatin1(table))), 0)
            << table;
    EXPECT_EQ(records->records(kUser, QStringLiteral("chapter")).size(), 3);
    EXPECT_EQ(records->records(kUser, QStringLiteral("volume")).size(), 1);
    EXPECT_EQ(records->records(kUser, QStringLiteral("statistic")).size(), 1);
    EXPECT_EQ((*records->record(kUser, QStringLiteral("chapter"), QStringLiteral("c2")))["content"], "第2章的正文");
}
