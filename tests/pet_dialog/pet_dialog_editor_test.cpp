// The courtyard opened over a real editor page inside a real router: the editor's writing
// time stops exactly while the courtyard is open, its hot keys come back afterwards only
// when nothing that matters changed meanwhile (a table of the conditions), and the
// keyboard focus returns to the field the author left.

#include "editor_page/editor_page_fixture.h"

#include "fake_pet_coordinator.h"
#include "fake_window_state_source.h"
#include "restored_account.h"

#include "core/router.h"
#include "pages/pet/pet_dialog.h"
#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/floating/pet_editor_focus.h"
#include "pages/pet/floating/pet_route_observer.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/floating/pet_window_state.h"

namespace editorpage {
namespace {

class PetDialogOverEditor : public EditorPageTest {
protected:
    void SetUp() override
    {
        EditorPageTest::SetUp();
        source = std::make_unique<FakeWindowStateSource>();
        PetWindowState::instance().start();
        ASSERT_TRUE(pump([] { return PetWindowState::instance().foreground(); }));
        testenv::restoreAccount(7, QStringLiteral("token-7"));
        coordinator.homeValue = FakePetCoordinator::hatched(50);
        PetDialogHost::sceneFactory() = [this](std::shared_ptr<PetDialogSession> session) {
            PetSceneLogic::Services s;
            s.coordinator = &coordinator;
            s.sessionGeneration = [] { return Account::instance().sessionGeneration(); };
            s.userId = [] { return std::optional<qint64>(7); };
            s.closeSession = [] {};
            return PetSceneLogic::create(std::move(session), s);
        };

        seedBook(QStringLiteral("b1"), QStringLiteral("星河"), QStringLiteral("c1"));
        seedVolume(QStringLiteral("v1"), QStringLiteral("b1"), QStringLiteral("第一卷"));
        seedChapter(chapterRecord(QStringLiteral("c1"), QStringLiteral("b1"), QStringLiteral("第一章"), QStringLiteral("开头。")));
        router = new core::Router;
        router->addRoute(QStringLiteral("/"), {[](const QVariant &) { return new QWidget; }, 0});
        router->addRoute(QStringLiteral("/bookEditor"), {[this](const QVariant &arguments) {
                             page = new BookEditorPage(arguments, pageOptions());
                             return static_cast<QWidget *>(page);
                         }, 0});
        host->setPage(router);
        petRouteObserver().attach(router);
        // The main page below, the editor pushed over it (as opening a book does).
        router->setInitialRoute(QStringLiteral("/"));
        pushEditor();
        ASSERT_TRUE(pump([&] { return showsChapter(QStringLiteral("c1")); }));
    }
    void pushEditor()
    {
        QCoro::Task<QVariant> pushed = router->push(QStringLiteral("/bookEditor"), QVariant::fromValue(liveBook(QStringLiteral("b1"))));
        Q_UNUSED(pushed);
    }
    void TearDown() override
    {
        if (const auto s = PetDialogSession::current()) run(s->close());
        pump();
        PetDialogHost::sceneFactory() = nullptr;
        petRouteObserver().detach();
        if (page) page->tearDown();
        page = nullptr; // the router owns it
        pump();
        EditorPageTest::TearDown();
        source.reset();
    }

    std::shared_ptr<EditorTopBarLogic> topBar() const { return Get::find<EditorTopBarLogic>(); }
    static bool editorKeysRegistered() { return HotKeyUtil::instance().hasEditorHandler(); }

    // Opens the courtyard from the focused body, as the settings row does; `closed` turns
    // true once PetDialog::show has run its closing steps.
    void openCourtyard(bool *closed)
    {
        paneView()->focusBody();
        pump();
        ASSERT_TRUE(paneView()->bodyField()->hasFocus());
        auto open = [](bool *done) -> QCoro::Task<> {
            QCoro::Task<> showing = PetDialog::show();
            co_await std::move(showing);
            *done = true;
        };
        core::spawnDetached(open(closed), QStringLiteral("test"));
        ASSERT_TRUE(frames([] { return DialogLayer::find(QStringLiteral("pet.root")).isOpen(); }));
    }
    void closeCourtyard(bool *closed)
    {
        const std::shared_ptr<PetDialogSession> s = PetDialogSession::current();
        if (s) core::spawnDetached(s->close(), QStringLiteral("test"));
        ASSERT_TRUE(frames([&] { return *closed; }));
        pump();
    }
    // Frames of virtual time (the dialogs' fades) until `done` holds.
    bool frames(const std::function<bool()> &done, int count = 600)
    {
        for (int i = 0; i < count; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (done()) return true;
            vt->advance(16);
        }
        return done();
    }

    std::unique_ptr<FakeWindowStateSource> source;
    core::Router *router = nullptr;
    FakePetCoordinator coordinator;
};

} // namespace

TEST_F(PetDialogOverEditor, WritingTimeStopsExactlyWhileOpenAndTheFocusComesBack)
{
    ASSERT_TRUE(pump([] { return editorKeysRegistered(); }));
    EXPECT_EQ(topBar()->pauseCount(), 0);
    bool closed = false;
    openCourtyard(&closed);
    EXPECT_EQ(topBar()->pauseCount(), 1);
    EXPECT_FALSE(editorKeysRegistered());
    EXPECT_FALSE(paneView()->bodyField()->hasFocus());
    // Time inside the courtyard is not writing time.
    advance(5000);
    EXPECT_EQ(topBar()->pauseCount(), 1);
    EXPECT_FALSE(editorKeysRegistered());

    closeCourtyard(&closed);
    EXPECT_EQ(topBar()->pauseCount(), 0);
    EXPECT_TRUE(pump([] { return editorKeysRegistered(); }));
    EXPECT_TRUE(paneView()->bodyField()->hasFocus());

    // A second courtyard pauses it once more, and is resumed once.
    closed = false;
    openCourtyard(&closed);
    EXPECT_EQ(topBar()->pauseCount(), 1);
    closeCourtyard(&closed);
    EXPECT_EQ(topBar()->pauseCount(), 0);
}

TEST_F(PetDialogOverEditor, HotKeysComeBackOnlyWhenNothingChanged)
{
    struct Case {
        const char *name;
        std::function<void()> change; // while the courtyard is open
        std::function<void()> undo;   // after it closed
        bool registered;
    };
    const PetRoute popup = PetRouteObserver::makeRoute(QStringLiteral("menu"), false);
    const std::vector<Case> cases = {
        {"nothing changed", [] {}, [] {}, true},
        {"the window left the foreground", [&] { source->setForeground(false); },
         [&] {
             source->setForeground(true);
             ASSERT_TRUE(pump([] { return PetWindowState::instance().foreground(); }));
         },
         false},
        {"another account session",
         [&] { run(Account::instance().clear()); },
         [] {}, false},
        {"another page on top", [&] { QCoro::Task<QVariant> pushed = router->push(QStringLiteral("/")); Q_UNUSED(pushed); },
         [&] { router->pop(); }, false},
        {"a popup route on top of the editor", [&] { petRouteObserver().didPush(popup); },
         [&] { petRouteObserver().didPop(popup); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pump([] { return editorKeysRegistered(); }));
        const qint64 generation = Account::instance().sessionGeneration();
        bool closed = false;
        openCourtyard(&closed);
        ASSERT_FALSE(editorKeysRegistered());
        c.change();
        pump();
        closeCourtyard(&closed);
        EXPECT_EQ(topBar()->pauseCount(), 0);
        // The registration is a pass of its own: let it run before looking.
        pump();
        EXPECT_EQ(editorKeysRegistered(), c.registered);
        // The focus follows its own snapshot's rules; with the same editor on top it
        // comes back even where the keys did not.
        if (c.registered) EXPECT_TRUE(paneView()->bodyField()->hasFocus());
        c.undo();
        pump();
        if (Account::instance().sessionGeneration() != generation) testenv::restoreAccount(7, QStringLiteral("token-7"));
        // Put back for the next row as the window's own focus handling would.
        if (!editorKeysRegistered()) editor()->registerEditorHotKey();
    }
}

} // namespace editorpage
