// The editor page torn down while a pane holds an open chapter in a conflict hold: once
// the tear-down begins, no view of the page refreshes or asks a conflict question. What
// answers those questions belongs to the page's owner and may end before the page does
// (here a set in a scope that closes first; under AddressSanitizer a question after it
// is a stack-use-after-scope).

#include "editor_page_fixture.h"

#include "pages/book/bars/right_sidebar_logic.h"

#include <QSet>

using namespace editorpage;

namespace {

// The conflict questions the panes asked, kept beyond the test body.
struct TeardownConflictQuestions {
    bool tearingDown = false;
    int asked = 0;
    int askedDuringTearDown = 0;
};

class EditorPageTeardown : public EditorPageTest {
protected:
    void seedTwoChapters()
    {
        seedBook(QStringLiteral("b1"), QStringLiteral("长夜"), QStringLiteral("c1"));
        seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章"),
                                  QStringLiteral("\u3000\u3000雨夜。"), -1, 0));
        seedChapter(chapterRecord(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("第二章"),
                                  QStringLiteral("\u3000\u3000客栈。"), -1, 1));
    }

    // Pane services whose conflict answer reads `resolving`, which the caller owns.
    std::function<EditorPaneServices()> servicesAsking(const QSet<QString> &resolving)
    {
        return [questions = questions, &resolving] {
            EditorPaneServices services;
            services.isResolvingConflictChapter = [questions, &resolving](const QString &chapterId) {
                ++questions->asked;
                if (questions->tearingDown) ++questions->askedDuringTearDown;
                return resolving.contains(chapterId);
            };
            return services;
        };
    }

    std::shared_ptr<TeardownConflictQuestions> questions = std::make_shared<TeardownConflictQuestions>();
};

} // namespace

TEST_F(EditorPageTeardown, APaneInAConflictHoldAsksNothingWhileThePageIsTornDown)
{
    seedTwoChapters();
    {
        const QSet<QString> resolving{QStringLiteral("c1")};
        paneServices = servicesAsking(resolving);
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        // A second pane, so the views show their strips too.
        ASSERT_TRUE(run(manager()->openChapterInNewPane(QStringLiteral("c2"))));
        manager()->switchPane(QStringLiteral("pane_1"));
        advance(300);
        ASSERT_NE(paneView(), nullptr);
        EXPECT_TRUE(paneView()->bodyField()->isReadOnly()) << "the held chapter takes no input";
        EXPECT_TRUE(paneView()->titleField()->isReadOnly());
        EXPECT_FALSE(paneView(QStringLiteral("pane_2"))->bodyField()->isReadOnly());
        EXPECT_GT(questions->asked, 0);
        paneServices = nullptr;
    }

    // The answer's owner is gone; the page goes after it.
    questions->tearingDown = true;
    page->tearDown();
    EXPECT_EQ(questions->askedDuringTearDown, 0) << "no view refreshes while its page is torn down";
    // The views stay until the page goes, showing what they showed.
    ASSERT_NE(paneView(), nullptr);
    EXPECT_TRUE(paneView()->isDetached());
    EXPECT_TRUE(paneView()->bodyField()->isReadOnly());
    EXPECT_TRUE(paneView(QStringLiteral("pane_2"))->isDetached());
    EXPECT_FALSE(Get::isRegistered<EditorBodyTabManagerLogic>());
    EXPECT_FALSE(Get::isRegistered<EditorBodyTabLogic>(QStringLiteral("pane_1")));
    EXPECT_FALSE(Get::isRegistered<EditorBodyTabLogic>(QStringLiteral("pane_2")));

    // Nor while the page slides away and is destroyed.
    pump();
    advance(300);
    delete page;
    page = nullptr;
    pump();
    EXPECT_EQ(questions->askedDuringTearDown, 0);
}

TEST_F(EditorPageTeardown, APageDestroyedWithoutATearDownAsksNothingEither)
{
    seedTwoChapters();
    {
        const QSet<QString> resolving{QStringLiteral("c1")};
        paneServices = servicesAsking(resolving);
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        advance(300);
        EXPECT_TRUE(paneView()->bodyField()->isReadOnly());
        paneServices = nullptr;
    }

    // Destroying the page tears it down on the way.
    questions->tearingDown = true;
    delete page;
    page = nullptr;
    pump();
    EXPECT_EQ(questions->askedDuringTearDown, 0);
    EXPECT_FALSE(Get::isRegistered<EditorBodyTabManagerLogic>());
}

// The panes close one after another; a pane's close closes the smart correction's panel,
// and the bars that hear of it find no pane left to ask (the active one included).
TEST_F(EditorPageTeardown, ThePanesClosingOneByOneLeaveNoActivePaneToAsk)
{
    seedTwoChapters();
    {
        const QSet<QString> resolving{QStringLiteral("c1")};
        paneServices = servicesAsking(resolving);
        openPage(QStringLiteral("b1"));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        ASSERT_TRUE(run(manager()->openChapterInNewPane(QStringLiteral("c2"))));
        EXPECT_EQ(manager()->activePaneId(), QStringLiteral("pane_2"));
        auto sidebar = Get::find<RightSidebarLogic>();
        sidebar->togglePanel(FeaturePanelType::smartCorrection);
        ASSERT_TRUE(sidebar->isSmartCorrectionOpen());
        advance(300);
        EXPECT_TRUE(paneView()->bodyField()->isReadOnly());
        paneServices = nullptr;
    }

    questions->tearingDown = true;
    page->tearDown();
    EXPECT_EQ(questions->askedDuringTearDown, 0);
    EXPECT_FALSE(Get::isRegistered<RightSidebarLogic>());
}
