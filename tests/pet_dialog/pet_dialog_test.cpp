// Opening and closing the courtyard (two quick requests, logged out, account not ready, a
// failing pending save, the back key), the transition card (moving and failed), and the
// floating pet's gestures against a scripted coordinator: tucking it to the edge, bringing
// it out, a drag that keeps its ratios across a resize, a resize that abandons a drag, a
// stroke while boarded, a failing save, a drag abandoned by a resize, a route change or
// an account switch, a stroke that ends after its floating pet is gone. Screenshots in
// both appearances (build/shots/pet_dialog_<state>_<light|dark>.png).

#include <QCoreApplication>
#include <QThreadPool>

#include "await.h"
#include "fake_pet_coordinator.h"
#include "restored_account.h"
#include "virtual_time.h"

#include "pages/pet/pet_dialog.h"
#include "pages/pet/floating/pet_quick_actions.h"
#include "pages/pet/floating/pet_route_observer.h"
#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/courtyard/pet_scene_transition_load.h"
#include "pages/pet/art/pet_assets.h"
#include "core/router.h"
#include "event/event_bus.h"
#include "pages/pet/art/pet_art.h"
#include "pages/pet/courtyard/pet_courtyard.h"
#include "pages/pet/floating/pet_floating_entry.h"
#include "widget/app_jump_util.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/visit/pet_scene_journey.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/hive_util.h"
#include "utils/motion_preferences.h"
#include "utils/pending_save_util.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QDir>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Fixture for the courtyard and floating-pet tests: a 900 by 800 window with a dialog layer,
// driven by virtual time instead of the real clock. The fake coordinator is a member, so it
// outlives the widgets that hold its address, because TearDown destroys the window before the
// members go.
class PetDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Virtual time goes in first, before the window, the dialog host and the HUD exist, so
        // what they schedule later runs on the clock the tests advance.
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        // The factory is static state shared by the whole process. It is kept here because one
        // test replaces it with a lambda over its own locals, which must not remain in place after
        // that test returns.
        savedVisitFactory = PetDialogHost::visitFactory();
        // Without animations most tests need fewer frames to reach a settled state. The two tests
        // that look at motion switch it back on themselves.
        MotionPreferences::overrideDisableAnimations(true);
        window = std::make_unique<QWidget>();
        window->resize(900, 800);
        host = new DialogLayerHost(window.get());
        host->setGeometry(0, 0, 900, 800);
        window->show();
        HUDUtil::init();
    }
    // Runs after a failed ASSERT too, so it cannot assume that the test closed its courtyard,
    // restored the theme or left the factories alone. The order is session, factories, window,
    // then global preferences.
    void TearDown() override
    {
        if (const auto s = PetDialogSession::current()) {
            // Closing is started and then driven with frames. It depends on virtual time moving
            // forward, which happens only in the pump below.
            core::spawnDetached(s->close(), QStringLiteral("test"));
            testenv::pumpFrames(*vt, {}, 600);
        }
        // The factory set by useFakeScene() captures the fixture, so leaving it installed would
        // hand the next test a pointer to a destroyed object.
        PetDialogHost::sceneFactory() = nullptr;
        PetDialogHost::visitFactory() = savedVisitFactory;
        window.reset();
        // Work queued while the widgets were being destroyed runs now, while the virtual clock and
        // the fake coordinator still exist.
        vt->runPending();
        // The theme can only be toggled, so the dark state is checked first. An unconditional
        // switch would turn the light theme dark for the next test.
        if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
        MotionPreferences::overrideDisableAnimations(std::nullopt);
    }
    // Returns the message of the first toast that appears within 1000 frames, or an empty string
    // if none does. A toast already on screen counts too, so a test expecting a new one must let
    // the earlier one leave first.
    QString toastNow()
    {
        QString text;
        // The per-frame callback reads the toast and the condition stops the pump as soon as there
        // is text. With no toast the content is null, dynamic_cast gives null and the text stays
        // empty.
        testenv::pumpFrames(*vt, [&] { return !text.isEmpty(); }, 1000, [&] {
            if (auto *shown = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content())) text = shown->message();
        });
        return text;
    }
    // Makes courtyards opened later use the scripted coordinator instead of the application's.
    // Call it before PetDialog::show(), and set fake.homeValue before the scene needs it.
    void useFakeScene()
    {
        PetDialogHost::sceneFactory() = [this](std::shared_ptr<PetDialogSession> session) {
            PetSceneLogic::Services s;
            s.coordinator = &fake;
            // The session generation is read from the real account so that logging out or
            // switching is still noticed, while the user id is fixed to the 7 that the tests
            // restore.
            s.sessionGeneration = [] { return Account::instance().sessionGeneration(); };
            s.userId = [] { return std::optional<qint64>(7); };
            s.closeSession = [] {};
            return PetSceneLogic::create(std::move(session), s);
        };
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    FakePetCoordinator fake;
    // The application's visits, put back after a test that replaces them.
    std::function<std::shared_ptr<PetVisitScene>(qint64)> savedVisitFactory;
};

// The common home for these tests: a hatched pet with a fixed name and asset version. Tests copy
// it and change single fields, for example boarding, "dead" or "egg".
PetHomeEntity dialogHome()
{
    PetHomeEntity home = FakePetCoordinator::hatched(50);
    home.pet.name = QStringLiteral("小墨");
    // The server time is derived from hatchedAt, so the distance between the two stays the same
    // whatever moment the fake chose for hatching.
    home.serverTime = home.pet.hatchedAt + 86400000LL;
    home.assetVersion = QStringLiteral("quillo-v02");
    return home;
}

// Frames of virtual time, each only once the workers (picture decoding, the pet's art)
// have finished: on a busy machine those take real seconds, and virtual time running on
// meanwhile would reach the transition's time-out before the scene is ready.
bool petDialogFramesAfterWorkers(testenv::VirtualTime &vt, const std::function<bool()> &done, int frames = 2000)
{
    // The condition is tested before each step, so a state that already holds costs no virtual
    // time. The default of 2000 frames at 16 ms allows 32 seconds of it. A condition that stays
    // false turns the function into a plain pump of exactly the given number of frames.
    for (int i = 0; i < frames; ++i) {
        // Blocks in real time until the global pool is idle. The results the workers posted are
        // then delivered by the two calls below, before the condition is looked at.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (done()) return true;
        vt.advance(16);
    }
    // The last advance in the loop may have been the one that fulfilled the condition, so it is
    // asked once more.
    return done();
}

} // namespace

// No account is restored here, so show() has to end by itself with the login dialog in place of
// the courtyard, and awaiting it directly does not hang.
TEST_F(PetDialogTest, LoggedOutAsksForALogin)
{
    testenv::await(PetDialog::show());
    testenv::pumpFrames(*vt, {}, 300);
    EXPECT_TRUE(DialogLayer::find(QStringLiteral("account-login")).isOpen());
    EXPECT_FALSE(DialogLayer::find(QStringLiteral("pet.root")).isOpen());
    EXPECT_EQ(toastNow(), QString::fromUtf8(PetDialog::kLoginFirst)) << "the guest is told why";
}

// A guest's login dialog with the line that says why it opened, in both appearances.
TEST_F(PetDialogTest, GuestLoginScreens)
{
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    for (const bool dark : {false, true}) {
        // Toggles only when the current theme differs from the wanted one: the light pass normally
        // changes nothing and the dark pass switches once. TearDown puts light back.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        testenv::await(PetDialog::show());
        EXPECT_EQ(toastNow(), QString::fromUtf8(PetDialog::kLoginFirst));
        // The dialog and the toast fully shown.
        testenv::pumpFrames(*vt, {}, 40);
        window->grab().save(dir + QStringLiteral("/pet_dialog_guest_login") + (dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png")));
        testenv::await(DialogLayer::dismissAll(false));
        // Gives the first pass's dialog and toast time to leave. Both passes expect the same text,
        // and toastNow() accepts whatever toast it meets first.
        testenv::pumpFrames(*vt, {}, 300);
    }
}

// Covers the whole life of one opening: a second request during it is dropped, opening() stays
// true until the courtyard has closed, and the first show() finishes only then.
TEST_F(PetDialogTest, TwoQuickOpensOpenOnceAndTheBackKeyCloses)
{
    testenv::restoreAccount(7, QStringLiteral("token-7"));
    bool firstDone = false;
    // The flag is passed as a parameter because a coroutine copies its parameters into its own
    // frame. A capture would live in the lambda object, which has to outlast the suspended
    // coroutine.
    auto open = [](bool *done) -> QCoro::Task<> {
        QCoro::Task<> showing = PetDialog::show();
        co_await std::move(showing);
        *done = true;
    };
    // The accepted show() stays pending while the courtyard is open, so it must be detached.
    // Awaiting it here would wait for a close that comes later in the same test.
    core::spawnDetached(open(&firstDone), QStringLiteral("test"));
    testenv::await(PetDialog::show()); // returns at once
    testenv::pumpFrames(*vt, {}, 400);
    ASSERT_TRUE(DialogLayer::find(QStringLiteral("pet.root")).isOpen());
    // find() answers with a single handle and could not reveal a duplicate, so the roots are
    // counted over the full list of dialogs.
    int roots = 0;
    for (const DialogHandle &d : DialogLayer::dialogs())
        if (d.tag() == QLatin1String("pet.root")) ++roots;
    EXPECT_EQ(roots, 1);
    EXPECT_TRUE(PetDialogSession::current());
    // Still true with the courtyard fully open: the flag covers the entire show(), not just its
    // start, and that is what turns further requests away.
    EXPECT_TRUE(PetDialog::opening());

    // The back key in the own courtyard without panels closes it.
    EXPECT_TRUE(DialogLayer::backRequest());
    // Waits for the coroutine's own end rather than for the dialog to vanish, since show() has
    // closing steps that the checks on the session and on opening() depend on.
    testenv::pumpFrames(*vt, [&] { return firstDone; }, 3000);
    EXPECT_TRUE(firstDone);
    EXPECT_FALSE(DialogLayer::find(QStringLiteral("pet.root")).isOpen());
    EXPECT_FALSE(PetDialogSession::current());
    EXPECT_FALSE(PetDialog::opening());
}

// The pending saves are written before the courtyard opens. If one throws, nothing opens, the
// author sees a toast, and opening() must drop back to false or every later request would be
// refused.
TEST_F(PetDialogTest, AFailingSaveKeepsItClosedAndASecondOpenWorks)
{
    testenv::restoreAccount(7, QStringLiteral("token-7"));
    int owner = 0;
    // The unreachable co_return makes the lambda a coroutine. The exception is therefore stored in
    // the task and surfaces where the flush awaits it, instead of escaping from the call itself.
    // The address of owner is the key under which the save is registered.
    PendingSaveUtil::registerSave(&owner, []() -> QCoro::Task<> {
        throw std::runtime_error("disk full");
        co_return;
    });
    core::spawnDetached(PetDialog::show(), QStringLiteral("test"));
    EXPECT_EQ(toastNow(), QString::fromUtf8(PetDialog::kOpenFailed));
    EXPECT_FALSE(DialogLayer::find(QStringLiteral("pet.root")).isOpen());
    EXPECT_FALSE(PetDialog::opening());
    // Removed before the second attempt so that its flush succeeds, and before owner goes out of
    // scope, since the registration is keyed by its address.
    PendingSaveUtil::unregister(&owner);
    core::spawnDetached(PetDialog::show(), QStringLiteral("test"));
    testenv::pumpFrames(*vt, {}, 400);
    EXPECT_TRUE(DialogLayer::find(QStringLiteral("pet.root")).isOpen());
}

// Walks one courtyard per appearance through open, failed return home, retry and close. The second
// pass starts from a closed dialog, so each pass has to run to its end.
TEST_F(PetDialogTest, CourtyardAndTransitionCardScreens)
{
    testenv::restoreAccount(7, QStringLiteral("token-7"));
    fake.homeValue = dialogHome();
    useFakeScene();
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    for (const bool dark : {false, true}) {
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        const QString suffix = dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png");
        // Detached because show() ends only when the close button is tapped at the bottom of the
        // loop.
        core::spawnDetached(PetDialog::show(), QStringLiteral("test"));
        testenv::pumpFrames(*vt, {}, 600);
        const DialogHandle root = DialogLayer::find(QStringLiteral("pet.root"));
        ASSERT_TRUE(root.isOpen());
        auto *dialogHost = root.content()->findChild<PetDialogHost *>(QStringLiteral("petDialogHost"));
        ASSERT_NE(dialogHost, nullptr);
        EXPECT_EQ(dialogHost->size(), QSize(440, 720));
        EXPECT_EQ(PetDialogSession::current()->rect().size(), QSize(440, 720));
        // Rounded corners with the content clipped to them: the corner pixels lie outside.
        const QRegion clip = dialogHost->mask();
        // With a size of 440 by 720 the last pixel is (439, 719). The point (1, 1) is included so
        // that a mask that cuts off only the single corner pixel does not pass.
        for (const QPoint corner : {QPoint(0, 0), QPoint(439, 0), QPoint(0, 719), QPoint(439, 719), QPoint(1, 1)})
            EXPECT_FALSE(clip.contains(corner)) << corner.x() << "," << corner.y();
        // The middle of the top and left edges must remain, as must (8, 8) and its mirror image
        // (431, 711), which is 439 − 8 and 719 − 8. Together with the corner points this bounds
        // the rounding from both sides.
        for (const QPoint inside : {QPoint(220, 0), QPoint(0, 360), QPoint(8, 8), QPoint(431, 711)})
            EXPECT_TRUE(clip.contains(inside)) << inside.x() << "," << inside.y();
        window->grab().save(dir + QStringLiteral("/pet_dialog_courtyard") + suffix);

        // Going home with a refresh that fails: the card with its error and its buttons.
        fake.refreshResult = false;
        // Starts the transition home directly. The own courtyard is already showing, but the
        // transition still refreshes, and with the fake answering false it stops at the error card
        // and stays in the preparing state.
        dialogHost->_home();
        testenv::pumpFrames(*vt, {}, 300);
        EXPECT_TRUE(dialogHost->preparing());
        EXPECT_TRUE(dialogHost->transitionCard()->isVisible());
        EXPECT_EQ(dialogHost->transitionText()->text(), QStringLiteral("我的小院暂未更新，请重试"));
        EXPECT_TRUE(dialogHost->retryButton()->isVisible());
        EXPECT_EQ(dialogHost->leaveButton()->labelWidget()->text(), QStringLiteral("离开小院"));
        EXPECT_FALSE(dialogHost->journey()->moving());
        window->grab().save(dir + QStringLiteral("/pet_dialog_transition_failed") + suffix);

        // Retried, and this time the refresh works: the card moves, then the courtyard returns.
        fake.refreshResult = true;
        // Animation is allowed just for the picture of the moving card, and has to be on before
        // the tap because the transition starts there.
        MotionPreferences::overrideDisableAnimations(false);
        dialogHost->retryButton()->pressable()->tap();
        EXPECT_EQ(dialogHost->transitionText()->text(), QStringLiteral("正在返回我的小院…"));
        window->grab().save(dir + QStringLiteral("/pet_dialog_transition_moving") + suffix);
        // Switched off again before the frames run, so the rest of the transition does not depend
        // on animated steps.
        MotionPreferences::overrideDisableAnimations(true);
        // Uses the pump that waits for the workers, because the courtyard returns only once its
        // scene is ready and the transition has a time-out in virtual time.
        ASSERT_TRUE(petDialogFramesAfterWorkers(*vt, [&] { return !dialogHost->preparing(); }));
        EXPECT_FALSE(dialogHost->transitionCard()->isVisible());

        // The close button closes the courtyard.
        dialogHost->closeButton()->findChild<QWidget *>();
        static_cast<PetPressable *>(dialogHost->closeButton())->tap();
        testenv::pumpFrames(*vt, [] { return !PetDialogSession::current(); }, 3000);
        EXPECT_FALSE(DialogLayer::find(QStringLiteral("pet.root")).isOpen());
        testenv::pumpFrames(*vt, {}, 300);
    }
    PetAssets::release();
}

// One long scenario on a single pet. Each step starts from the position and mode the previous one
// left in the fake, so the order of the blocks matters and the pixel figures depend on it.
TEST_F(PetDialogTest, FloatingPetEdgeDragsAndSaves)
{
    testenv::restoreAccount(7, QStringLiteral("token-7"));
    fake.homeValue = dialogHome();
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    // The overlay wraps the page and takes the fake coordinator explicitly, so this test does not
    // need the scene factory. The window owns it as its parent.
    auto *scope = new PetOverlayScope(page, window.get(), &fake);
    scope->setGeometry(0, 0, 800, 600);
    scope->show();
    PetFloatingEntry *pet = scope->entry();
    // Both window predicates are fixed to true, so whether the pet shows does not depend on the
    // state of the real test window.
    pet->setWindowFacts({[] { return true; }, [] { return true; }});
    testenv::pumpFrames(*vt, {}, 100);
    ASSERT_TRUE(pet->shown());
    EXPECT_EQ(pet->geometry().size(), QSize(80, 80));
    EXPECT_TRUE(pet->polling());
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    QDir().mkpath(dir);
    window->grab().save(dir + QStringLiteral("/pet_dialog_pet_shown_light.png"));

    // A drag ending 10 px from the left edge: "edge", left side, x 0.
    pet->dragStart(QPointF(0, 0));
    EXPECT_TRUE(pet->dragging());
    // The scope is 800 wide, the pet 80, and the margin 8, so a pet at the far right starts at 800
    // − 80 − 8 = 712. Moving by −702 leaves it 10 px from the left side, close enough to be tucked
    // away.
    pet->dragMove(QPointF(-702, 0)); // base x 712 → 10
    window->grab().save(dir + QStringLiteral("/pet_dialog_pet_dragging_light.png"));
    pet->dragEnd();
    // The release starts the save as asynchronous work. Running what is pending lets it reach the
    // fake before its fields are read.
    vt->runPending();
    EXPECT_EQ(fake.mode, QStringLiteral("edge"));
    EXPECT_FALSE(fake.right);
    EXPECT_DOUBLE_EQ(fake.x, 0.0);
    EXPECT_TRUE(pet->edge());
    // Tucked away, the entry is narrower, 44 instead of 80, and touches the window edge without
    // the margin. The height is unchanged, and y is taken from the pet itself because only the
    // horizontal placement matters here.
    EXPECT_EQ(pet->geometry(), QRect(0, pet->geometry().y(), 44, 80));
    EXPECT_EQ(pet->accessibleName(), QStringLiteral("展开宠物"));
    window->grab().save(dir + QStringLiteral("/pet_dialog_pet_edge_light.png"));

    // A click brings it out at its stored place.
    pet->click();
    vt->runPending();
    EXPECT_EQ(fake.mode, QStringLiteral("shown"));
    // The stored ratio 0 now means the leftmost free position, which is the 8 px margin, not the
    // window edge it was tucked against.
    EXPECT_EQ(pet->geometry().topLeft(), QPoint(8, pet->geometry().y()));

    // A drag ending mid-window keeps its ratios after a resize.
    pet->dragStart(QPointF(0, 0));
    // From x 8 the pet goes to 308. Over the 704 px between 8 and 712 that is about 0.43, well
    // inside the range checked below and far from either edge.
    pet->dragMove(QPointF(300, -100));
    pet->dragEnd();
    vt->runPending();
    const double x = fake.x;
    const double y = fake.y;
    EXPECT_GT(x, 0.3);
    EXPECT_LT(x, 0.7);
    scope->resize(1000, 700);
    const PetOverlayBounds area = pet->area();
    // The place is stored as a ratio, so after the resize the pixel position differs while the
    // ratio stays. The tolerance absorbs rounding to whole pixels: one pixel of a range of about
    // 900 is near 0.001.
    EXPECT_NEAR(PetOverlayGeometry::xRatio(area, pet->geometry().x()), x, 0.01);
    EXPECT_NEAR(PetOverlayGeometry::ratio(area, pet->geometry().y()), y, 0.01);

    // A resize during a drag abandons it; nothing is saved.
    const int saves = fake.overlaySaves;
    pet->dragStart(QPointF(0, 0));
    pet->dragMove(QPointF(50, 50));
    scope->resize(900, 650);
    EXPECT_FALSE(pet->dragging());
    // The release still arrives after the drag was abandoned, as it would from a real pointer. It
    // must find no drag to finish and so store nothing.
    pet->dragEnd();
    vt->runPending();
    EXPECT_EQ(fake.overlaySaves, saves);

    // A failing save toasts once.
    fake.overlayFails = true;
    pet->dragStart(QPointF(0, 0));
    pet->dragMove(QPointF(-30, 0));
    pet->dragEnd();
    // The text says that the display has switched and only storing the preference failed.
    EXPECT_EQ(toastNow(), QStringLiteral("显示已切换，偏好保存失败"));
    fake.overlayFails = false;

    // A stroke while boarded sends nothing and plays "pet".
    PetHomeEntity boarded = dialogHome();
    boarded.boarding.active = true;
    fake.homeValue = boarded;
    // Changing homeValue alone is silent. The notification is what makes the floating pet look at
    // the coordinator again.
    fake.notify();
    testenv::await(pet->stroke());
    EXPECT_TRUE(fake.sent.isEmpty());
    EXPECT_EQ(pet->requestedAnimation(), QStringLiteral("pet"));

    // Hidden: gone.
    fake.mode = QStringLiteral("hidden");
    fake.notify();
    // The widget and its scope still exist here. Both the entry's own state and the actual widget
    // visibility are checked, since they could drift apart.
    EXPECT_FALSE(pet->shown());
    EXPECT_FALSE(pet->isVisible());
}

// Checks each reason that blocks the menu on its own, returning to the unblocked state between
// them so that one reason cannot hide another. The second half compares the menu rows for a living
// and a dead pet.
TEST_F(PetDialogTest, MenuBlockedRuleAndQuickActions)
{
    testenv::restoreAccount(7, QStringLiteral("token-7"));
    // No route tracked: blocked.
    petRouteObserver().detach();
    EXPECT_TRUE(PetFloatingEntry::menuBlockedNow());
    const PetRoute page = PetRouteObserver::makeRoute(QStringLiteral("/"));
    // The observer is told about the route by hand, without a router. Each didPush here needs its
    // didPop, because the observer is shared by the whole process.
    petRouteObserver().didPush(page);
    testenv::pumpFrames(*vt, {}, 50);
    EXPECT_FALSE(PetFloatingEntry::menuBlockedNow());
    // A popup route on top, a courtyard open, a dialog shown: blocked.
    const PetRoute popup = PetRouteObserver::makeRoute(QStringLiteral("menu"), false);
    petRouteObserver().didPush(popup);
    EXPECT_TRUE(PetFloatingEntry::menuBlockedNow());
    petRouteObserver().didPop(popup);
    EXPECT_FALSE(PetFloatingEntry::menuBlockedNow());
    // Only the session is set and no dialog is shown, which proves that an open session blocks the
    // menu by itself.
    PetDialogSession::setCurrent(PetDialogSession::create());
    EXPECT_TRUE(PetFloatingEntry::menuBlockedNow());
    PetDialogSession::setCurrent(nullptr);
    DialogOptions options;
    options.tag = QStringLiteral("other");
    options.builder = [](const DialogHandle &) { return new QLabel(QStringLiteral("别的对话框")); };
    DialogLayer::show(options);
    testenv::pumpFrames(*vt, {}, 300);
    EXPECT_TRUE(PetFloatingEntry::menuBlockedNow());
    core::spawnDetached(DialogLayer::dismiss(QStringLiteral("other")), QStringLiteral("test"));
    testenv::pumpFrames(*vt, {}, 400);
    EXPECT_FALSE(PetFloatingEntry::menuBlockedNow());

    // The quick actions: a dead pet is not stroked.
    fake.homeValue = dialogHome();
    auto *anchor = new QWidget(host);
    anchor->setGeometry(400, 300, 80, 80);
    anchor->show();
    // Detached because the task lasts as long as the menu is open, and the rows have to be read
    // meanwhile.
    core::spawnDetached(showPetQuickActions(anchor, {}, []() -> QCoro::Task<> { co_return; }, &fake), QStringLiteral("test"));
    testenv::pumpFrames(*vt, {}, 300);
    QStringList labels;
    for (QWidget *row : host->findChildren<QWidget *>(QStringLiteral("petMenuRow"))) labels << row->accessibleName();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("摸摸它"), QStringLiteral("宠物小院"), QStringLiteral("完全隐藏")}));
    core::spawnDetached(DialogLayer::dismiss(QStringLiteral("pet.quick-actions")), QStringLiteral("test"));
    testenv::pumpFrames(*vt, {}, 600);
    PetHomeEntity dead = dialogHome();
    dead.status = QStringLiteral("dead");
    fake.homeValue = dead;
    core::spawnDetached(showPetQuickActions(anchor, {}, []() -> QCoro::Task<> { co_return; }, &fake), QStringLiteral("test"));
    testenv::pumpFrames(*vt, {}, 300);
    labels.clear();
    // Unlike the first reading, this one skips hidden rows, so a row of the dismissed menu that
    // still exists under the host cannot slip into the list. For the dead pet "摸摸它" must be
    // missing and the other two keep their order.
    for (QWidget *row : host->findChildren<QWidget *>(QStringLiteral("petMenuRow")))
        if (row->isVisible()) labels << row->accessibleName();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("宠物小院"), QStringLiteral("完全隐藏")}));
    petRouteObserver().didPop(page);
}

// The courtyard's writing button sends the author to the first tab of the main page, but only if
// the main page is the current route. Over the editor it just closes the courtyard and no tab
// event may be sent.
TEST_F(PetDialogTest, WritingFromTheCourtyardSwitchesTheMainPageOnlyFromTheMainPage)
{
    testenv::restoreAccount(7, QStringLiteral("token-7"));
    useFakeScene();
    PetHomeEntity egg = dialogHome();
    egg.status = QStringLiteral("egg");
    egg.pet.hatchedAt = 0;
    egg.hatchWords = 1200; // the task card says "去码字"
    fake.homeValue = egg;
    auto *router = new core::Router(window.get());
    router->addRoute(QStringLiteral("/"), {[](const QVariant &) { return new QWidget; }, 0});
    router->addRoute(QStringLiteral("/bookEditor"), {[](const QVariant &) { return new QWidget; }, 0});
    petRouteObserver().attach(router);
    // Declared before the subscription so that it is destroyed after it, since the handler writes
    // to this list by reference.
    QList<int> switched;
    EventSubscription subscription = eventBus.on<MainPageTabSwitchEvent>(
        [&](const MainPageTabSwitchEvent &e) { switched << e.index; });

    // The same router is used for both passes, and the list is cleared at the start so that the
    // event of the first pass cannot be counted in the second.
    for (const char *route : {"/", "/bookEditor"}) {
        SCOPED_TRACE(route);
        switched.clear();
        router->setInitialRoute(QString::fromLatin1(route));
        testenv::pumpFrames(*vt, {}, 100);
        bool closed = false;
        auto open = [](bool *done) -> QCoro::Task<> {
            QCoro::Task<> showing = PetDialog::show();
            co_await std::move(showing);
            *done = true;
        };
        core::spawnDetached(open(&closed), QStringLiteral("test"));
        PetDialogHost *dialogHost = nullptr;
        ASSERT_TRUE(petDialogFramesAfterWorkers(*vt, [&] {
            const DialogHandle root = DialogLayer::find(QStringLiteral("pet.root"));
            // The condition runs from the first frame on, before the root or its content may
            // exist, so both are checked before the content is searched.
            if (root.isClosed() || !root.content()) return false;
            for (QWidget *w : root.content()->findChildren<QWidget *>())
                if (auto *h = dynamic_cast<PetDialogHost *>(w)) dialogHost = h;
            // All three parts are needed: the host appears first, its courtyard is built later,
            // and the button is only usable once the transition card has finished.
            return dialogHost && dialogHost->courtyard() && !dialogHost->preparing();
        }));
        PetGameButton *write = dialogHost->courtyard()->task()->button();
        ASSERT_EQ(write->labelWidget()->text(), QStringLiteral("去码字"));
        write->pressable()->tap();
        ASSERT_TRUE(petDialogFramesAfterWorkers(*vt, [&] { return closed; }, 300));
        // Further frames after the close give a late tab event the chance to arrive. Without them
        // the empty list expected for the editor would prove little.
        testenv::pumpFrames(*vt, {}, 100);
        EXPECT_FALSE(DialogLayer::find(QStringLiteral("pet.root")).isOpen());
        if (QLatin1String(route) == QLatin1String("/")) {
            // Comparing the whole list checks both the index and that the event was sent exactly
            // once.
            EXPECT_EQ(switched, QList<int>{0});
        } else {
            EXPECT_TRUE(switched.isEmpty());
        }
    }
    petRouteObserver().detach();
}

// A menu that is already open has to notice a later block. The entry finds out by polling, so the
// test allows exactly one poll interval and then only the time the menu needs to fade.
TEST_F(PetDialogTest, AnOpenMenuClosesWithinOnePollOnceItIsBlocked)
{
    testenv::restoreAccount(7, QStringLiteral("token-7"));
    fake.homeValue = dialogHome();
    auto *router = new core::Router(window.get());
    router->addRoute(QStringLiteral("/"), {[](const QVariant &) { return new QWidget; }, 0});
    petRouteObserver().attach(router);
    router->setInitialRoute(QStringLiteral("/"));
    auto *scope = new PetOverlayScope(new QWidget, window.get(), &fake);
    scope->setGeometry(0, 0, 800, 600);
    scope->show();
    PetFloatingEntry *pet = scope->entry();
    pet->setWindowFacts({[] { return true; }, [] { return true; }});
    testenv::pumpFrames(*vt, {}, 300);
    ASSERT_FALSE(pet->menuBlocked());
    pet->secondaryClick();
    testenv::pumpFrames(*vt, {}, 300);
    ASSERT_TRUE(DialogLayer::find(QStringLiteral("pet.quick-actions")).isOpen());

    // Something that blocks the menu starts (a popup route on top, as a lock's overlay
    // is): the next poll closes the menu.
    const PetRoute popup = PetRouteObserver::makeRoute(QStringLiteral("lock"), false);
    petRouteObserver().didPush(popup);
    // Advancing by the constant itself keeps the test right if the interval changes, and fails if
    // closing takes more than one poll.
    vt->advance(PetFloatingEntry::kPollMs);
    EXPECT_TRUE(pet->menuBlocked());
    testenv::pumpFrames(*vt, {}, 300); // the menu's fade
    EXPECT_FALSE(DialogLayer::find(QStringLiteral("pet.quick-actions")).isOpen());
    EXPECT_TRUE(pet->menuBlocked());
    // The popup was pushed into the observer by hand and is unknown to the router, so it has to be
    // popped by hand as well before the observer lets go of the router.
    petRouteObserver().didPop(popup);
    petRouteObserver().detach();
}

// The route is compared across the flush: if the author has moved on by the time the saves are
// written, show() gives up quietly. That differs from a failing save, which is answered with a
// toast.
TEST_F(PetDialogTest, ARouteChangeDuringTheFlushOpensNothingAndSaysNothing)
{
    testenv::restoreAccount(7, QStringLiteral("token-7"));
    auto *router = new core::Router(window.get());
    router->addRoute(QStringLiteral("/"), {[](const QVariant &) { return new QWidget; }, 0});
    router->addRoute(QStringLiteral("/plans"), {[](const QVariant &) { return new QWidget; }, 0});
    petRouteObserver().attach(router);
    router->setInitialRoute(QStringLiteral("/"));
    testenv::pumpFrames(*vt, {}, 100);
    int owner = 0;
    // The author moves to another page while the pending saves are written.
    PendingSaveUtil::registerSave(&owner, [router]() -> QCoro::Task<> {
        // The navigation is started without waiting for its result, so this save finishes at once
        // and the route has changed by the time the flush returns to show().
        core::spawnDetached(router->push(QStringLiteral("/plans")), QStringLiteral("test"));
        co_return;
    });
    bool done = false;
    auto open = [](bool *finished) -> QCoro::Task<> {
        QCoro::Task<> showing = PetDialog::show();
        co_await std::move(showing);
        *finished = true;
    };
    core::spawnDetached(open(&done), QStringLiteral("test"));
    testenv::pumpFrames(*vt, [&] { return done; }, 1000);
    EXPECT_TRUE(done);
    // Confirms that the page really changed, otherwise a courtyard that stayed closed for another
    // reason would pass as well.
    EXPECT_EQ(router->currentRoute(), QStringLiteral("/plans"));
    EXPECT_FALSE(DialogLayer::find(QStringLiteral("pet.root")).isOpen());
    EXPECT_FALSE(PetDialog::opening());
    QString toast;
    // Runs all 500 frames and records a message in any of them, so a toast that appeared briefly
    // and went away again is also caught.
    testenv::pumpFrames(*vt, {}, 500, [&] {
        if (auto *shown = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content())) toast = shown->message();
    });
    EXPECT_TRUE(toast.isEmpty()) << toast.toStdString();
    PendingSaveUtil::unregister(&owner);
    petRouteObserver().detach();
}

namespace {

// A friend's courtyard as the visit feature will provide it: its refresh gives a snapshot
// or not as the test says.
class StubPetVisit final : public PetVisitScene {
public:
    // Copied nowhere: the test flips it between retries, and the host sees the new value when it
    // asks hasSnapshot() after the next refresh.
    bool snapshot = false;
    QString error;
    // Counts refreshes per visit object, which also shows whether a retry reused the object, as a
    // new one would start at zero again.
    int refreshes = 0;
    bool disposed = false;
    // Empty until the host states a visibility, so "not told yet" can be told apart from "told to
    // hide".
    std::optional<bool> visible;
    QCoro::Task<> refresh() override
    {
        // Ends at once and does not throw, even for a failed load. Failure shows only in
        // hasSnapshot() staying false, with errorText() as an optional explanation.
        ++refreshes;
        co_return;
    }
    bool hasSnapshot() const override { return snapshot; }
    QString errorText() const override { return error; }
    PetSceneVisual visual() const override { return {QStringLiteral("idle"), {}, {}, QStringLiteral("paper-nest")}; }
    void setActivity(bool, std::optional<bool> v) override
    {
        // A call without a value leaves the last stated visibility as it was, so a change of
        // activity alone does not erase it.
        if (v) visible = v;
    }
    void setCovered(bool) override {}
    bool active() const override { return false; }
    void dispose() override { disposed = true; }
    QWidget *buildCourtyard(std::function<void()> onBack) override
    {
        // Keeps the callback that leads home, so a test could leave the visit as the view's own
        // back control would. The label is created without a parent and no pointer to it is kept,
        // so the caller has to take it over.
        back = std::move(onBack);
        auto *view = new QLabel(QStringLiteral("好友的小院"));
        view->setObjectName(QStringLiteral("stubVisitCourtyard"));
        return view;
    }
    PetChangeNotifier::Subscription listen(std::function<void()> listener) override
    {
        return notifier.listen(std::move(listener));
    }
    std::function<void()> back;
    PetChangeNotifier notifier;
};

} // namespace

// Follows one visit through failure, failure with its own text, success and the way home by the
// back key, then a second visit left from the error card. The dialog must stay open throughout,
// and only the last back request closes it.
TEST_F(PetDialogTest, VisitingAFriendFailsRetriesAndComesHome)
{
    testenv::restoreAccount(7, QStringLiteral("token-7"));
    fake.homeValue = dialogHome();
    useFakeScene();
    std::shared_ptr<StubPetVisit> visit;
    QList<qint64> visited;
    // Captures locals by reference, which is valid only while the test runs. TearDown puts the
    // saved factory back.
    PetDialogHost::visitFactory() = [&](qint64 userId) {
        visited << userId;
        // Each call makes a new stub and visit points to the latest one. A new stub has no
        // snapshot, so every visit begins by failing until the test says otherwise.
        visit = std::make_shared<StubPetVisit>();
        return visit;
    };
    core::spawnDetached(PetDialog::show(), QStringLiteral("test"));
    PetDialogHost *dialogHost = nullptr;
    ASSERT_TRUE(petDialogFramesAfterWorkers(*vt, [&] {
        const DialogHandle root = DialogLayer::find(QStringLiteral("pet.root"));
        if (root.isClosed() || !root.content()) return false;
        dialogHost = root.content()->findChild<PetDialogHost *>(QStringLiteral("petDialogHost"));
        return dialogHost && dialogHost->courtyard() && !dialogHost->preparing();
    }));

    // The friend's courtyard cannot be loaded: the card with the error and both ways out.
    dialogHost->_visit(9);
    EXPECT_TRUE(dialogHost->preparing());
    // The condition includes load() because the transition must exist as well as the button. The
    // limit of 600 frames is 9.6 seconds of virtual time.
    ASSERT_TRUE(petDialogFramesAfterWorkers(*vt, [&] { return dialogHost->load() && dialogHost->retryButton()->isVisible(); }, 600));
    EXPECT_EQ(visited, QList<qint64>{9});
    EXPECT_FALSE(dialogHost->goingHome());
    EXPECT_EQ(dialogHost->transitionText()->text(), QStringLiteral("好友小院暂未更新，请重试"));
    EXPECT_EQ(dialogHost->leaveButton()->labelWidget()->text(), QStringLiteral("返回我的小院"));
    // The visit's own error text is shown instead when it has one.
    visit->error = QStringLiteral("对方暂未开放小院");
    // The retry goes to the same visit object, whose error text was set just above, so the general
    // message gives way to the visit's own one.
    dialogHost->retryButton()->pressable()->tap();
    ASSERT_TRUE(petDialogFramesAfterWorkers(*vt, [&] { return dialogHost->retryButton()->isVisible(); }, 600));
    EXPECT_EQ(dialogHost->transitionText()->text(), QStringLiteral("对方暂未开放小院"));

    // Retried with a snapshot: the friend's courtyard, visible, the own one hidden.
    visit->snapshot = true;
    dialogHost->retryButton()->pressable()->tap();
    ASSERT_TRUE(petDialogFramesAfterWorkers(*vt, [&] { return !dialogHost->preparing(); }));
    // Three refreshes on one object: the first attempt, the retry that brought the error text, and
    // the retry with a snapshot. The visit is therefore kept across retries and not rebuilt.
    EXPECT_EQ(visit->refreshes, 3);
    EXPECT_EQ(visit->visible, std::optional<bool>(true));
    EXPECT_FALSE(dialogHost->transitionCard()->isVisible());
    EXPECT_EQ(dialogHost->visit(), visit.get());
    EXPECT_FALSE(dialogHost->courtyard()->isVisible());

    // The back key in the friend's courtyard without panels goes home, the dialog stays.
    const std::shared_ptr<StubPetVisit> first = visit;
    // The same key closes the dialog in the own courtyard. During a visit it only leads one step
    // back.
    EXPECT_TRUE(DialogLayer::backRequest());
    ASSERT_TRUE(petDialogFramesAfterWorkers(*vt, [&] { return !dialogHost->preparing() && !dialogHost->visit(); }));
    EXPECT_TRUE(DialogLayer::find(QStringLiteral("pet.root")).isOpen());
    // Read through the extra shared pointer taken before leaving, which keeps the stub alive after
    // the host has dropped it. The variable visit would not do later, as the next visit overwrites
    // it.
    EXPECT_TRUE(first->disposed);
    EXPECT_TRUE(dialogHost->courtyard()->isVisible());

    // Once more, failing, and "返回我的小院" leads home through a transition.
    dialogHost->_visit(10);
    // No setup is needed for this failure, because the stub made for user 10 starts without a
    // snapshot.
    ASSERT_TRUE(petDialogFramesAfterWorkers(*vt, [&] { return dialogHost->retryButton()->isVisible(); }, 600));
    dialogHost->leaveButton()->pressable()->tap();
    // Checked before any frame runs: the tap itself has to turn the transition around. The leave
    // button of a failed visit leads home, while on a failed way home it is labelled to leave the
    // courtyard.
    EXPECT_TRUE(dialogHost->goingHome());
    ASSERT_TRUE(petDialogFramesAfterWorkers(*vt, [&] { return !dialogHost->preparing(); }));
    EXPECT_EQ(dialogHost->visit(), nullptr);
    EXPECT_TRUE(visit->disposed);
    EXPECT_TRUE(DialogLayer::find(QStringLiteral("pet.root")).isOpen());
    // Now the back key in the own courtyard closes it.
    EXPECT_TRUE(DialogLayer::backRequest());
    testenv::pumpFrames(*vt, [] { return !PetDialogSession::current(); }, 3000);
    EXPECT_FALSE(DialogLayer::find(QStringLiteral("pet.root")).isOpen());
}

// Takes pictures of the pet at rest, while dragged and at the edge. Each appearance gets a new
// overlay, because the first pass ends with the pet tucked away.
TEST_F(PetDialogTest, FloatingPetScreensInBothAppearances)
{
    testenv::restoreAccount(7, QStringLiteral("token-7"));
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        const QString suffix = dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png");
        fake.homeValue = dialogHome();
        fake.mode = QStringLiteral("shown");
        // Puts the pet at the far right and slightly below the middle. The fields must be set
        // again in each pass, since the drag to the edge stored a left side and an x of 0 in the
        // same fake.
        fake.right = true;
        fake.x = 1.0;
        fake.y = 0.55;
        auto *page = new QWidget;
        page->setAutoFillBackground(true);
        QPalette background = page->palette();
        // The page colour is read after the theme switch and filled in by hand, so the picture
        // shows the pet on the right background for its appearance.
        background.setColor(QPalette::Window, ThemeUtil::pageBgColor());
        page->setPalette(background);
        auto *scope = new PetOverlayScope(page, window.get(), &fake);
        scope->setGeometry(0, 0, 800, 600);
        scope->show();
        PetFloatingEntry *pet = scope->entry();
        pet->setWindowFacts({[] { return true; }, [] { return true; }});
        ASSERT_TRUE(petDialogFramesAfterWorkers(*vt, [&] { return pet->shown() && pet->isVisible(); }, 100));
        // The condition cannot hold, so this is a fixed run of 10 frames, 160 ms, in which the
        // artwork can be painted before the picture is taken.
        petDialogFramesAfterWorkers(*vt, [] { return false; }, 10);
        EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/pet_dialog_pet_shown") + suffix));
        pet->dragStart(QPointF(0, 0));
        pet->dragMove(QPointF(-300, -120));
        petDialogFramesAfterWorkers(*vt, [] { return false; }, 4);
        EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/pet_dialog_pet_dragging") + suffix));
        pet->dragMove(QPointF(-702, 0));
        pet->dragEnd();
        vt->runPending();
        ASSERT_TRUE(pet->edge());
        petDialogFramesAfterWorkers(*vt, [] { return false; }, 4);
        EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/pet_dialog_pet_edge") + suffix));
        // Removed before the next pass, otherwise two pets over the same window would appear in
        // the dark pictures.
        delete scope;
        vt->runPending();
    }
}

// A stroke remembers the account it was started under. Its error message is shown if that account
// is still there when the answer comes, and dropped if the author has logged out meanwhile.
TEST_F(PetDialogTest, AStrokeThatFailsAfterAnAccountSwitchSaysNothing)
{
    const std::shared_ptr<Account> account = testenv::restoreAccount(7, QStringLiteral("token-7"));
    fake.homeValue = dialogHome();
    auto *scope = new PetOverlayScope(new QWidget, window.get(), &fake);
    scope->setGeometry(0, 0, 800, 600);
    scope->show();
    PetFloatingEntry *pet = scope->entry();
    pet->setWindowFacts({[] { return true; }, [] { return true; }});
    testenv::pumpFrames(*vt, {}, 100);
    ASSERT_TRUE(pet->shown());
    // The scripted answer throws, and the message of the exception is the very text expected as
    // the toast in the first row.
    fake.answer = [](const QString &) -> std::optional<PetActionFeedbackEntity> { throw StateError(QStringLiteral("今天已经摸过啦")); };
    struct Row {
        const char *name;
        bool switchAccount;
        const char *toast; // empty: none
    };
    // The order of the rows matters: the second one logs the account out and nothing restores it
    // afterwards, so it has to come last.
    for (const Row row : {Row{"same account", false, "今天已经摸过啦"}, Row{"another account meanwhile", true, ""}}) {
        SCOPED_TRACE(row.name);
        // An earlier toast has gone.
        ASSERT_TRUE(testenv::pumpFrames(*vt, [] { return !DialogLayer::currentToast().content(); }, 5000));
        // The gate holds the coordinator's answer back, which makes it possible to change the
        // account between the request and its failure.
        fake.gate = core::Completer<void>();
        bool done = false;
        auto stroking = [](PetFloatingEntry *p, bool *finished) -> QCoro::Task<> {
            QCoro::Task<> s = p->stroke();
            co_await std::move(s);
            *finished = true;
        };
        core::spawnDetached(stroking(pet, &done), QStringLiteral("test"));
        // Exactly one request is out and waiting before anything else happens. It is checked
        // without running a frame, as the stroke sends as soon as it starts.
        ASSERT_EQ(fake.sent.size(), 1);
        if (row.switchAccount) testenv::await(account->clear());
        fake.gate->complete();
        // Emptied after completion so that the next row begins without an old gate and sets its
        // own.
        fake.gate.reset();
        testenv::pumpFrames(*vt, [&] { return done; }, 100);
        ASSERT_TRUE(done);
        QString toast;
        testenv::pumpFrames(*vt, {}, 60, [&] {
            if (auto *shown = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content())) toast = shown->message();
        });
        // Where no toast is expected the recorded text is still a null QString, which compares
        // equal to an empty one.
        EXPECT_EQ(toast, QString::fromUtf8(row.toast));
        // The next row again expects exactly one request, so the record starts empty.
        fake.sent.clear();
    }
}

// Sends real mouse events to the widget instead of calling dragStart() and dragEnd(), because the
// rule concerns the gesture: once a drag is abandoned, the rest of that press must neither drag
// again, nor save, nor count as a click.
TEST_F(PetDialogTest, AnAbandonedDragEndsItsGestureSoTheNextMoveAndTheReleaseDoNothing)
{
    const std::shared_ptr<Account> account = testenv::restoreAccount(7, QStringLiteral("token-7"));
    fake.homeValue = dialogHome();
    auto *router = new core::Router(window.get());
    router->addRoute(QStringLiteral("/"), {[](const QVariant &) { return new QWidget; }, 0});
    router->addRoute(QStringLiteral("/plans"), {[](const QVariant &) { return new QWidget; }, 0});
    petRouteObserver().attach(router);
    router->setInitialRoute(QStringLiteral("/"));
    auto *scope = new PetOverlayScope(new QWidget, window.get(), &fake);
    scope->setGeometry(0, 0, 800, 600);
    scope->show();
    PetFloatingEntry *pet = scope->entry();
    pet->setWindowFacts({[] { return true; }, [] { return true; }});
    testenv::pumpFrames(*vt, {}, 100);
    ASSERT_TRUE(pet->shown());

    // The pointer as the author moves it: a press, moves with the button held, a release.
    const QPointF inside(40, 40);
    QPointF origin;
    auto mouse = [&](QEvent::Type type, QPointF offset) {
        // Follows Qt's convention: a move names no button of its own but reports the left one as
        // held, while a release names the left button and reports none held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        // The local position stays the same and only the global one moves with the offset, as for
        // a pointer that keeps its place on a widget travelling with it.
        QMouseEvent event(type, inside, origin + offset, button, held, Qt::NoModifier);
        // sendEvent delivers synchronously, so the event can live on the stack and its effect can
        // be checked in the next statement.
        QCoreApplication::sendEvent(pet, &event);
    };
    struct Row {
        const char *name;
        std::function<void()> abandon;
    };
    // Three unrelated reasons to abandon a drag, applied to the same pet one after another. Each
    // must leave it shown, because the next row presses on it again.
    const Row rows[] = {
        {"resize", [scope] { scope->resize(760, 580); }},
        {"route change",
         [this, router] {
             core::spawnDetached(router->push(QStringLiteral("/plans")), QStringLiteral("test"));
             testenv::pumpFrames(*vt, {}, 10);
         }},
        {"account switch",
         [this, account] {
             // Logs out and restores the same user id and token, so the pet is shown again
             // afterwards and only the session is a different one.
             testenv::await(account->clear());
             testenv::restoreAccount(7, QStringLiteral("token-7"));
             fake.notify();
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(pet->shown());
        // Taken anew in each row, since the resize and the earlier drags may have moved the pet
        // and an old global position would no longer lie on it.
        origin = pet->mapToGlobal(inside);
        const int saves = fake.overlaySaves;
        mouse(QEvent::MouseButtonPress, {});
        mouse(QEvent::MouseMove, {-20, -10});
        ASSERT_TRUE(pet->dragging());
        row.abandon();
        EXPECT_FALSE(pet->dragging());
        // The button is still held here, so a move that only checked the button would start a
        // second drag.
        mouse(QEvent::MouseMove, {-60, -30});
        EXPECT_FALSE(pet->dragging());
        mouse(QEvent::MouseButtonRelease, {-60, -30});
        vt->runPending();
        EXPECT_EQ(fake.overlaySaves, saves);
        // A release without a drag could be taken for a click, and the menu must not open from it
        // either.
        EXPECT_FALSE(DialogLayer::find(QStringLiteral("pet.quick-actions")).isOpen());
    }
    // A new press drags again.
    origin = pet->mapToGlobal(inside);
    const int saves = fake.overlaySaves;
    mouse(QEvent::MouseButtonPress, {});
    mouse(QEvent::MouseMove, {-20, -10});
    EXPECT_TRUE(pet->dragging());
    mouse(QEvent::MouseButtonRelease, {-20, -10});
    vt->runPending();
    // Exactly one more save: the abandoned gestures leave nothing behind that blocks a new press
    // or stores its result twice.
    EXPECT_EQ(fake.overlaySaves, saves + 1);
    petRouteObserver().detach();
}

// The stroke is still waiting for its answer when its widget is deleted. It has to run to its end
// without using the pet, and its error has nobody left to be shown to.
TEST_F(PetDialogTest, AStrokeWhoseFloatingPetIsGoneSaysNothing)
{
    testenv::restoreAccount(7, QStringLiteral("token-7"));
    fake.homeValue = dialogHome();
    auto *scope = new PetOverlayScope(new QWidget, window.get(), &fake);
    scope->setGeometry(0, 0, 800, 600);
    scope->show();
    PetFloatingEntry *pet = scope->entry();
    pet->setWindowFacts({[] { return true; }, [] { return true; }});
    testenv::pumpFrames(*vt, {}, 100);
    ASSERT_TRUE(pet->shown());
    fake.answer = [](const QString &) -> std::optional<PetActionFeedbackEntity> { throw StateError(QStringLiteral("今天已经摸过啦")); };
    fake.gate = core::Completer<void>();
    bool done = false;
    auto stroking = [](PetFloatingEntry *p, bool *finished) -> QCoro::Task<> {
        QCoro::Task<> s = p->stroke();
        co_await std::move(s);
        *finished = true;
    };
    core::spawnDetached(stroking(pet, &done), QStringLiteral("test"));
    // Makes sure the stroke is suspended at the gate before the overlay is deleted, as otherwise
    // the case under test would not occur.
    ASSERT_EQ(fake.sent.size(), 1);
    // The entry goes with its overlay, so pet is a dangling pointer from here on and must not be
    // used below.
    delete scope; // the main window's page went away meanwhile
    // Resumes the waiting stroke into its exception. The coordinator is a member of the fixture
    // and still alive, only the widget is gone.
    fake.gate->complete();
    fake.gate.reset();
    testenv::pumpFrames(*vt, [&] { return done; }, 100);
    ASSERT_TRUE(done);
    QString toast;
    testenv::pumpFrames(*vt, {}, 60, [&] {
        if (auto *shown = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content())) toast = shown->message();
    });
    EXPECT_TRUE(toast.isEmpty()) << toast.toStdString();
}

// The clock ticks more often than the artwork has frames. Repainting on each tick would be wasted
// work, so paints are counted over about one second and bounded from both sides.
TEST_F(PetDialogTest, TheFloatingPetRepaintsAtItsArtsFrameRateOnly)
{
    testenv::restoreAccount(7, QStringLiteral("token-7"));
    // The fixture turns animations off, and a still pet would neither progress nor repaint.
    MotionPreferences::overrideDisableAnimations(false);
    fake.homeValue = dialogHome();
    auto *scope = new PetOverlayScope(new QWidget, window.get(), &fake);
    scope->setGeometry(0, 0, 800, 600);
    scope->show();
    PetFloatingEntry *pet = scope->entry();
    pet->setWindowFacts({[] { return true; }, [] { return true; }});
    ASSERT_TRUE(petDialogFramesAfterWorkers(*vt, [&] { return pet->art() && pet->art()->hasComposition(); }, 200));
    // The first frames after loading may paint for reasons other than playback, so they pass
    // before counting begins.
    petDialogFramesAfterWorkers(*vt, [] { return false; }, 20);
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint) ++count;
            // Returning false lets the event go on to the artwork, so counting does not change
            // what is painted.
            return false;
        }
    } paints;
    pet->art()->installEventFilter(&paints);
    // One second of 16-ms ticks: the art changes 24 times a second.
    const double before = pet->art()->progress();
    // 62 ticks of 16 ms are 992 ms, in which artwork at 24 frames a second changes about 24 times.
    // Painting on every tick would give about 62, far above the upper bound of 26, and a stalled
    // pet would stay below 18.
    petDialogFramesAfterWorkers(*vt, [] { return false; }, 62);
    EXPECT_NE(pet->art()->progress(), before) << "the pet is playing";
    EXPECT_GE(paints.count, 18);
    EXPECT_LE(paints.count, 26);
    pet->art()->removeEventFilter(&paints);
    MotionPreferences::overrideDisableAnimations(true);
}
