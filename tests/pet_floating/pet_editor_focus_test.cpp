// The editor's focus around a pet dialog, on a real editor page inside a real router:
// given back only when nothing changed meanwhile.

#include "editor_page/editor_page_fixture.h"

#include "fake_window_state_source.h"

#include "core/router.h"
#include "data/local/account_session_source.h"
#include "pages/pet/floating/pet_editor_focus.h"
#include "pages/pet/floating/pet_route_observer.h"
#include "pages/pet/floating/pet_window_state.h"

namespace editorpage {
namespace {

// Puts a real editor page with chapters c1 and c2 of one book into a router, next to a window
// state and an account session that the test can change at will.
class PetFocusOnEditor : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        source = std::make_unique<FakeWindowStateSource>();
        PetWindowState::instance().start();
        ASSERT_TRUE(pump([] { return PetWindowState::instance().foreground(); }));
        // A logged-out session the test can end (after the pet's start, which brings the
        // account up with its own source).
        session = std::make_shared<SimpleAccountSessionSource>();
        AccountSessionSource::install(session);

        seedBook(QStringLiteral("b1"), QStringLiteral("星河"), QStringLiteral("c1"));
        seedVolume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("第一卷"));
        seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章"), QStringLiteral("开头。")));
        seedChapter(chapterRecord(QStringLiteral("c2"), QStringLiteral("b1"), QStringLiteral("第二章"), QStringLiteral("后来。"), -1, 1));
        router = new core::Router;
        router->addRoute(QStringLiteral("/"), {[](const QVariant &) { return new QWidget; }, 0});
        router->addRoute(QStringLiteral("/bookEditor"), {[this](const QVariant &arguments) {
                             page = new BookEditorPage(arguments, pageOptions());
                             return static_cast<QWidget *>(page);
                         }, 0});
        host->setPage(router);
        // Attached before the initial route is set, so the observer is already in place when the
        // editor's route opens.
        petRouteObserver().attach(router);
        router->setInitialRoute(QStringLiteral("/bookEditor"), QVariant::fromValue(liveBook(QStringLiteral("b1"))));
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
        // A child of the window and not of the editor page, so it can take the focus without
        // touching panes or chapters.
        other = new QLineEdit(window.get());
        other->setGeometry(0, 0, 100, 24);
        other->show();
    }
    void TearDown() override
    {
        petRouteObserver().detach();
        // The page is still null if an assertion stopped SetUp before the router built it.
        if (page) page->tearDown();
        page = nullptr; // the router owns it
        pump();
        EditorPageTest::TearDown();
        source.reset();
        AccountSessionSource::install(nullptr);
    }
    // The body of the active pane focused, as the author leaves it to open a pet dialog.
    void focusBody()
    {
        paneView()->focusBody();
        pump();
        // A fatal assertion leaves only this helper; the calling test goes on with its next
        // statement.
        ASSERT_TRUE(paneView()->bodyField()->hasFocus());
    }

    std::shared_ptr<SimpleAccountSessionSource> session;
    std::unique_ptr<FakeWindowStateSource> source;
    core::Router *router = nullptr;
    QLineEdit *other = nullptr;
};

} // namespace

TEST_F(PetFocusOnEditor, GivenBackOnlyWhenNothingChanged)
{
    // The change runs between release() and restore(). All rows share one page, so undo has to
    // bring back chapter c1 in pane_1 with the window in front, or the next row starts from the
    // wrong state.
    struct Case {
        const char *name;
        std::function<void()> change;
        std::function<void()> undo;
        std::optional<QString> refusal; // none: given back
    };
    // The second row opens c2 in a new pane, so both pane and chapter differ, yet "pane" is
    // expected: the pane is reported ahead of the chapter. The session row needs no undo, because
    // each row builds a new PetEditorFocus that starts from the raised generation.
    const std::vector<Case> cases = {
        {"nothing changed", [] {}, [] {}, std::nullopt},
        {"another pane",
         [&] { ASSERT_TRUE(run(manager()->openChapterInNewPane(QStringLiteral("c2")))); },
         [&] {
             // Closes the pane the change left active, then returns to pane_1 by name, since the
             // checks at the start of each row expect that id.
             run(manager()->closePane(manager()->activePaneId()));
             manager()->switchPane(QStringLiteral("pane_1"));
         },
         QStringLiteral("pane")},
        {"another chapter",
         [&] { ASSERT_TRUE(run(manager()->openChapterInActivePane(QStringLiteral("c2")))); },
         [&] { ASSERT_TRUE(run(manager()->openChapterInActivePane(QStringLiteral("c1")))); },
         QStringLiteral("chapter")},
        {"another account session", [&] { session->raiseGeneration(); }, [] {}, QStringLiteral("session")},
        {"a loading indicator", [] { DialogLayer::showLoading(QStringLiteral("加载中")); },
         [&] { run(DialogLayer::dismissLoading()); }, QStringLiteral("dialog")},
        {"another text field took the focus", [&] { other->setFocus(); }, [&] { other->clearFocus(); },
         QStringLiteral("another field")},
        {"the window left the foreground", [&] { source->setForeground(false); },
         [&] {
             source->setForeground(true);
             // Waits until the new state has come through; otherwise the next row could begin
             // while the window still counts as in the background.
             ASSERT_TRUE(pump([] { return PetWindowState::instance().foreground(); }));
         },
         QStringLiteral("background")},
        {"another page on top", [&] { QCoro::Task<QVariant> pushed = router->push(QStringLiteral("/")); Q_UNUSED(pushed); },
         [&] { router->pop(); }, QStringLiteral("route name")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The body must have the focus before the PetEditorFocus below is built, because that
        // object records the focused widget, pane and chapter at construction.
        focusBody();
        PetEditorFocus focus;
        EXPECT_EQ(focus.focusWidget(), paneView()->bodyField());
        EXPECT_EQ(focus.paneId(), std::optional<QString>(QStringLiteral("pane_1")));
        EXPECT_EQ(focus.chapterId(), std::optional<QString>(QStringLiteral("c1")));
        focus.release();
        // Checked before the change, so that a body focused later on owes it to restore() and not
        // to a release that did nothing.
        EXPECT_FALSE(paneView()->bodyField()->hasFocus());
        c.change();
        pump();
        EXPECT_EQ(focus.refusal(), c.refusal);
        const bool restored = focus.restore();
        // restore() succeeds exactly when there is no refusal: "nothing changed" gives no reason
        // and true, "another chapter" gives "chapter" and false.
        EXPECT_EQ(restored, !c.refusal.has_value());
        if (restored) EXPECT_TRUE(focus.focusWidget()->hasFocus());
        c.undo();
        pump();
    }
}

} // namespace editorpage
