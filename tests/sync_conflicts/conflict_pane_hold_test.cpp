// The editor page while the sync engine resolves a chapter's conflict: the real page on
// the offscreen platform, the real engine. The pane of that chapter takes no input until
// the resolution ends, the engine's reload shows the decided text, and closing the page
// takes its reload away from the engine.

#include "conflicts_support.h"

#include "editor_page/editor_page_fixture.h"

#include "data/sync/sync_chapter_conflict.h"
#include "utils/pending_save_util.h"

#include <QTest>

using namespace editorpage;

namespace {

class ConflictPaneHold : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        SyncUtil::installNeighbours(engineNeighbours);
        // The engine exists before the editor opens, as at start-up.
        SyncUtil::instance();
        paneServices = [] {
            EditorPaneServices services;
            services.isResolvingConflictChapter = [](const QString &chapterId) {
                return SyncUtil::exists() && SyncUtil::instance().isResolvingConflictChapter(chapterId);
            };
            return services;
        };
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜"), QStringLiteral("c1"));
        seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章"),
                                  QStringLiteral("本机的正文"), -1, 1));
        openPage(QStringLiteral("b1"));
        EXPECT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        advance(300);
    }
    void TearDown() override
    {
        EditorPageTest::TearDown();
        SyncUtil::installNeighbours(nullptr);
    }
    std::shared_ptr<conflicttest::ConflictNeighbours> engineNeighbours = std::make_shared<conflicttest::ConflictNeighbours>();
};

} // namespace

TEST_F(ConflictPaneHold, APaneTakesNoInputWhileItsChapterIsResolvedAndThenShowsTheDecision)
{
    SyncUtil &engine = SyncUtil::instance();
    ASSERT_TRUE(engine.hasConflictChapterReloader());
    EditorBodyWidget *view = paneView();
    ASSERT_NE(view, nullptr);
    view->focusBody();
    pump();

    engine.beginResolvingConflictChapters({QStringLiteral("c1")});
    pump();
    EXPECT_TRUE(view->bodyField()->isReadOnly());
    EXPECT_TRUE(view->titleField()->isReadOnly());
    QTest::keyClicks(view->bodyField(), QStringLiteral("abc"));
    pump();
    EXPECT_EQ(tab()->bodyController().text(), QStringLiteral("本机的正文"));

    // The decision is stored, the engine reloads the pane, the hold ends.
    run(TBBase(session()).rawUpdate(QStringLiteral("UPDATE book_chapter SET content='云端的正文' WHERE id='c1'")));
    run(engine.reloadResolvedConflictChapters({QStringLiteral("c1")}));
    engine.endResolvingConflictChapters({QStringLiteral("c1")});
    pump();
    EXPECT_EQ(tab()->bodyController().text(), QStringLiteral("云端的正文"));
    EXPECT_FALSE(view->bodyField()->isReadOnly());
    EXPECT_FALSE(view->titleField()->isReadOnly());

    // A hold on another chapter leaves this pane writable.
    engine.beginResolvingConflictChapters({QStringLiteral("c9")});
    pump();
    EXPECT_FALSE(view->bodyField()->isReadOnly());
    engine.endResolvingConflictChapters({QStringLiteral("c9")});

    page->tearDown();
    EXPECT_FALSE(engine.hasConflictChapterReloader());
}

TEST_F(ConflictPaneHold, AResolutionHoldsThePaneBeforeItSavesEverythingAndKeepsWhatWasTyped)
{
    EditorBodyWidget *view = paneView();
    ASSERT_NE(view, nullptr);
    run(TBBase(session()).rawUpdate(QStringLiteral("UPDATE book_chapter SET conflict=1 WHERE id='c1'")));
    // The cloud's version beside it, as the pull that found the conflict stored it.
    run(TBBase(session()).rawUpdate(QStringLiteral(
        "INSERT INTO book_chapter_conflict(id,bookId,volumeId,title,content,wordCount,type,sort,usn,conflict,dirty,"
        "expunged,createdAt,updatedAt,deletedAt) VALUES('c1','b1','','第一章','云端的正文',5,0,1,9,0,0,0,1,2,0)")));
    bool heldAtFlush = false;
    bool readOnlyAtFlush = false;
    int flushes = 0;
    // The engine's flush is the editors' save-everything step, as in the program.
    engineNeighbours->flush = [&]() -> QCoro::Task<void> {
        ++flushes;
        heldAtFlush = SyncUtil::instance().isResolvingConflictChapter(QStringLiteral("c1"));
        readOnlyAtFlush = tab()->isConflictReadOnly();
        return PendingSaveUtil::flushAll();
    };
    typeIntoChapter(QStringLiteral("甲"));
    const QString typed = tab()->bodyController().text();
    ASSERT_TRUE(typed.contains(QStringLiteral("甲")));

    const auto result = run(ChapterConflictResolutionUtil::_resolve(true, QStringLiteral("c1")));
    pump();
    EXPECT_EQ(result.status, ChapterConflictResolutionStatus::resolved);
    EXPECT_EQ(flushes, 1);
    EXPECT_TRUE(heldAtFlush) << "the hold starts before the flush";
    EXPECT_TRUE(readOnlyAtFlush) << "the pane takes no edits from before the flush to the decision";
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->content, typed);
    EXPECT_EQ(storedChapter(QStringLiteral("c1"))->conflict, 0);
    EXPECT_EQ(tab()->bodyController().text(), typed);
    EXPECT_FALSE(view->bodyField()->isReadOnly());
}
