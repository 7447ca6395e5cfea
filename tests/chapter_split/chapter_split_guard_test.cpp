// The editor pane under the split's protection, on the running editor page: a save held
// by it waits and runs on release, a flush waits through it, and the periodic version
// of a protected chapter is skipped.

#include "split_fixture.h"

#include "data/local/mapper/tb_chapter_history.h"

namespace chaptersplit {
namespace {

// Runs the split's save guard against a live editor page and watches the database for what gets
// through. SetUp() opens the page on chapter c2 with the guard's own functions as pane services.
// Each test then calls begin() with the protected ids, edits through key(), moves time on and
// compares stored() or versions() before and after end(). The protected set is static state of
// ChapterSplitSaveGuard, so each begin() here is paired with an end() in the same test.
class ChapterSplitGuardTest : public SplitTest {
protected:
    void SetUp() override
    {
        SplitTest::SetUp();
        // Assigned before openPage(), so the pane asks the real guard whether a chapter is
        // protected and when it is released.
        paneServices = [] {
            EditorPaneServices services;
            services.isSplitProtectedChapter = &ChapterSplitSaveGuard::isProtected;
            services.whenSplitReleased = &ChapterSplitSaveGuard::released;
            return services;
        };
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜"), QStringLiteral("c2"));
        seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章"),
                                  QStringLiteral("要拆的章。"), -1, 1));
        seedChapter(chapterRecord(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("第二章"),
                                  QStringLiteral("另一章。"), -1, 2));
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c2")); }));
        advance(1000);
    }
    // Appends by setting the whole body again, so key("续写") on "另一章。" gives "另一章。续写".
    void key(const QString &text) { tab()->bodyController().setText(tab()->bodyController().text() + text); }
    QString stored(const QString &id = QStringLiteral("c2")) { return storedChapter(id)->content; }
    qint64 versions(const QString &id)
    {
        const auto rows = run(TBBase(session()).rawQuery(
            QStringLiteral("SELECT COUNT(*) FROM book_chapter_history WHERE chapterId=?"), core::sqlArgs(id)));
        return rows[0].value(0).toInt64();
    }
};

TEST_F(ChapterSplitGuardTest, ASaveHeldByTheSplitRunsWhenItReleases)
{
    ChapterSplitSaveGuard::begin({QStringLiteral("c1"), QStringLiteral("c2")});
    key(QStringLiteral("续写"));
    advance(2000);
    EXPECT_EQ(stored(), QStringLiteral("另一章。"));
    // Held, not dropped: the pane still counts itself as saving while the row keeps the old text.
    EXPECT_TRUE(tab()->isSaving());
    ChapterSplitSaveGuard::end();
    ASSERT_TRUE(pump([&] { return !tab()->isSaving(); }));
    EXPECT_EQ(stored(), QStringLiteral("另一章。续写"));
    EXPECT_FALSE(tab()->hasSaveError());
}

TEST_F(ChapterSplitGuardTest, AnExitFlushWaitsForTheReleaseAndStoresTheText)
{
    ChapterSplitSaveGuard::begin({QStringLiteral("c1"), QStringLiteral("c2")});
    key(QStringLiteral("临走前"));
    bool flushed = false;
    // The flag comes in as a parameter, which is copied into the coroutine frame, so the lambda
    // needs no captures that a suspended coroutine could outlive.
    auto flush = [](bool *done) -> QCoro::Task<> {
        QCoro::Task<> all = PendingSaveUtil::flushAll();
        co_await std::move(all);
        *done = true;
    };
    core::spawnDetached(flush(&flushed), QStringLiteral("test.flush"));
    advance(2000);
    // Before the mend the flush reported success here with nothing written.
    EXPECT_FALSE(flushed);
    EXPECT_EQ(stored(), QStringLiteral("另一章。"));
    ChapterSplitSaveGuard::end();
    ASSERT_TRUE(pump([&] { return flushed; }));
    EXPECT_EQ(stored(), QStringLiteral("另一章。临走前"));
}

TEST_F(ChapterSplitGuardTest, ThePeriodicVersionSkipsAProtectedChapter)
{
    key(QStringLiteral("甲"));
    advance(1000);
    // Counted after the first edit has had its second, so a version written for it is part of the
    // baseline.
    const qint64 before = versions(QStringLiteral("c2"));
    ChapterSplitSaveGuard::begin({QStringLiteral("c2")});
    key(QStringLiteral("乙"));
    advance(EditorBodyTabLogic::kHistoryBackupIntervalMs + 1000);
    EXPECT_EQ(versions(QStringLiteral("c2")), before);
    ChapterSplitSaveGuard::end();
    pump([&] { return !tab()->isSaving(); });
    // Another whole interval after the release: the text typed under protection must now get its
    // version.
    advance(EditorBodyTabLogic::kHistoryBackupIntervalMs + 1000);
    EXPECT_GT(versions(QStringLiteral("c2")), before);
}

} // namespace
} // namespace chaptersplit
