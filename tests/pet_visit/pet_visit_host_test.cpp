// A visit inside the courtyard dialog: a friend pressed in the friends panel opens the
// friend's courtyard behind the transition card, the day's visit is recorded once it
// shows, and "回到我的小院" goes back home and ends the visit.

#include "await.h"
#include "fake_pet_coordinator.h"
#include "restored_account.h"
#include "virtual_time.h"

#include "data/account/account.h"
#include "pages/pet/pet_dialog.h"
#include "pages/pet/kit/pet_scene_dialogs.h"
#include "pages/pet/visit/pet_visit_scene.h"
#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/art/pet_assets.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "pages/pet/visit/pet_visit_courtyard.h"
#include "utils/hive_util.h"
#include "utils/motion_preferences.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QCoreApplication>
#include <QLabel>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// Runs the event loop on virtual time until done() holds. Each round drains the thread pool first
// and then delivers events, so what a worker posted is handled before the check. The check comes
// before the clock moves, so a condition that already holds costs no time. With the default 2000
// rounds of 16 ms it gives up after 32 virtual seconds and returns a last check, which the caller
// has to assert.
bool petVisitHostFrames(testenv::VirtualTime &vt, const std::function<bool()> &done, int frames = 2000)
{
    for (int i = 0; i < frames; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (done()) return true;
        vt.advance(16);
    }
    return done();
}

// Builds a real window, dialog layer and account, and swaps the dialog's scene, visit and friends
// panel factories for ones tied to this fixture. The fixture has to outlive whatever those
// factories made, which is why TearDown closes the session before it takes anything else apart.
class PetVisitHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        MotionPreferences::overrideDisableAnimations(true);
        window = std::make_unique<QWidget>();
        window->resize(900, 800);
        // The window is the Qt parent and deletes the host, so this pointer must not be used after
        // window.reset().
        layer = new DialogLayerHost(window.get());
        layer->setGeometry(0, 0, 900, 800);
        window->show();
        HUDUtil::init();
        testenv::restoreAccount(7, QStringLiteral("token-7"));
        fake.homeValue = FakePetCoordinator::hatched(50);
        fake.homeValue->assetVersion = QStringLiteral("quillo-v02");
        // The factories are handed out by reference and outlive the fixture. They are kept before
        // being replaced so that TearDown can put them back for other tests.
        savedVisit = PetDialogHost::visitFactory();
        savedFriends = PetDialogHost::friendsPanelFactory();
        PetDialogHost::sceneFactory() = [this](std::shared_ptr<PetDialogSession> session) {
            PetSceneLogic::Services s;
            s.coordinator = &fake;
            s.sessionGeneration = [] { return Account::instance().sessionGeneration(); };
            // The same id as the account restored above, so the scene and the session agree on who
            // is at home.
            s.userId = [] { return std::optional<qint64>(7); };
            s.closeSession = [] {};
            return PetSceneLogic::create(std::move(session), s);
        };
        // The app's visit, with the scripted coordinator and snapshot.
        PetDialogHost::visitFactory() = [this](qint64 userId) -> std::shared_ptr<PetVisitScene> {
            PetVisitLogic::Services s = PetVisitSceneHost::sceneServices();
            s.coordinator = &fake;
            s.fetch = [this](qint64 id, std::shared_ptr<CancelToken>) -> QCoro::Task<PetVisitEntity> {
                PetVisitEntity v;
                v.friendEntity.userId = id;
                v.friendEntity.nick = QStringLiteral("远山");
                v.friendEntity.status = QStringLiteral("healthy");
                v.serverTime = 1767574800000;
                // Read at the time of each fetch: false until the fake has answered
                // "social_visit", true in later snapshots. A second record in the test below would
                // therefore come from the host or the logic and not from a stale snapshot.
                v.visitDone = visited;
                v.canGift = true;
                co_return v;
            };
            return PetVisitSceneHost::create(userId, s);
        };
        // The friends panel as a stand-in that hands out its press.
        PetDialogHost::friendsPanelFactory() = [this](std::function<void(qint64)> onVisit) -> QWidget * {
            // Keeping the callback lets the test press a friend without any real list row. It
            // stays empty until the host builds the panel, so testing it also proves that the
            // panel was asked for.
            pressFriend = std::move(onVisit);
            return new QWidget;
        };
        // Every action succeeds with feedback that merely echoes its name. The flag is set before
        // the answer goes out, so a reload that follows the answer already sees the visit as done.
        fake.answer = [this](const QString &action) {
            if (action == QLatin1String("social_visit")) visited = true;
            PetActionFeedbackEntity f;
            f.action = action;
            return std::optional<PetActionFeedbackEntity>(f);
        };
    }
    void TearDown() override
    {
        // Closing is asynchronous and needs frames to finish, while the window and the fake
        // coordinator are still there for it to use.
        if (const auto s = PetDialogSession::current()) {
            core::spawnDetached(s->close(), QStringLiteral("test"));
            testenv::pumpFrames(*vt, {}, 600);
        }
        // The replaced factories captured this fixture, so none of them may stay installed once it
        // is destroyed.
        PetDialogHost::sceneFactory() = nullptr;
        PetDialogHost::visitFactory() = savedVisit;
        PetDialogHost::friendsPanelFactory() = savedFriends;
        window.reset();
        vt->runPending();
        MotionPreferences::overrideDisableAnimations(std::nullopt);
        PetAssets::release();
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *layer = nullptr;
    FakePetCoordinator fake;
    bool visited = false;
    std::function<void(qint64)> pressFriend;
    std::function<std::shared_ptr<PetVisitScene>(qint64)> savedVisit;
    std::function<QWidget *(std::function<void(qint64)>)> savedFriends;
};

} // namespace

TEST_F(PetVisitHostTest, AFriendPressedInTheFriendsPanelOpensTheirCourtyardAndBackHome)
{
    core::spawnDetached(PetDialog::show(), QStringLiteral("test"));
    testenv::pumpFrames(*vt, {}, 600);
    const DialogHandle root = DialogLayer::find(QStringLiteral("pet.root"));
    ASSERT_TRUE(root.isOpen());
    auto *host = root.content()->findChild<PetDialogHost *>(QStringLiteral("petDialogHost"));
    ASSERT_NE(host, nullptr);

    host->_friends();
    testenv::pumpFrames(*vt, {}, 300);
    ASSERT_TRUE(pressFriend);
    pressFriend(11);
    // No frame has run since the press, so the transition card has to be up by the time the
    // callback returns.
    EXPECT_TRUE(host->preparing());
    EXPECT_EQ(host->transitionText()->text(), QStringLiteral("正在前往好友小院…"));
    ASSERT_TRUE(petVisitHostFrames(*vt, [&] { return !host->preparing(); }));
    ASSERT_NE(host->visit(), nullptr);
    EXPECT_FALSE(PetSceneDialogs::exists(QString::fromLatin1(PetSceneDialogs::kFriendsTag)));
    auto *page = dynamic_cast<PetVisitCourtyard *>(host->findChild<QWidget *>(QStringLiteral("petVisitCourtyard")));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->title()->text(), QStringLiteral("远山的小院"));
    // The home courtyard is hidden and not destroyed; the same scroll area has to be visible again
    // after the way back.
    EXPECT_FALSE(host->courtyardScroll()->isVisible());
    // Shown: the day's visit is recorded, once.
    testenv::pumpFrames(*vt, {}, 300);
    // Counted after further frames, which gives a repeated record the time to show itself.
    int visits = 0;
    for (const auto &sent : fake.sent)
        if (sent.first == QLatin1String("social_visit")) ++visits;
    EXPECT_EQ(visits, 1);
    ASSERT_FALSE(fake.sent.isEmpty());
    EXPECT_EQ(fake.sent.first().second["targetUserId"], 11);

    page->backAction()->pressable()->tap();
    EXPECT_TRUE(host->goingHome());
    // The way back uses the same transition, so preparing() ends it too.
    ASSERT_TRUE(petVisitHostFrames(*vt, [&] { return !host->preparing(); }));
    EXPECT_EQ(host->visit(), nullptr);
    EXPECT_TRUE(host->courtyardScroll()->isVisible());
    // findChild also finds hidden widgets, so a null result means that the visit's page is gone
    // and not just out of sight.
    EXPECT_EQ(host->findChild<QWidget *>(QStringLiteral("petVisitCourtyard")), nullptr);
}
