/*
 * Sets up one profile's state on the fake service and lets a test play the part of the dialogs
 * around it. SetUp prepares the worlds, the window and the recorder, and `open` then creates the
 * state and starts it. The recorder keeps the callbacks the state hands out, and a test calls them
 * to report a changed post, a chosen topic or a confirmed pin. Replies arrive later, so a test
 * calls `settle_` after a load and `quiet` before checking that nothing happened.
 */
#pragma once

// A community profile's state on the fake service: user 7 signed in, user 9 another
// author, a window with a dialog layer (toasts, the pin question), a host widget for
// the state's account binding, and a recording double of the dialogs it opens.

#include "../circle/circle_fixture.h"

#include "fake_service/fake_circle_profiles.h"

#include "pages/circle/circle_community_dialog_openers.h"
#include "pages/circle/profile/circle_user_profile_logic.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"
#include "widget/dialog_layer/app_hud.h"

#include <QApplication>
#include <QStringList>
#include <QWidget>

namespace circletest {

// Shows nothing on screen. Each override here adds an entry to `opened`, such as "detail:102", and
// those that take callbacks overwrite the ones kept from the call before.
class ProfileRecordingDialogs : public CircleCommunityDialogOpeners {
public:
    QStringList opened;
    PostChanged detailChanged;
    std::function<void()> detailRefresh;
    TopicCallback detailTopic;
    bool detailScrollToComments = false;
    PostChanged menuChanged;
    // Empty when the menu came without a pin entry, which is different from an entry whose
    // `pinned` is false.
    std::optional<CircleProfilePinMenuEntry> menuPin;
    // Calling it answers yes to the pin question. Leaving it alone keeps the question open.
    std::function<void()> confirm;

    void openLogin() override { opened << QStringLiteral("login"); }
    void openPostDetail(qint64 postId, const CirclePostEntity &, PostChanged onChanged, std::function<void()> onRefresh,
                        TopicCallback onTopic, bool scrollToComments) override
    {
        opened << QStringLiteral("detail:%1").arg(postId);
        detailChanged = std::move(onChanged);
        detailRefresh = std::move(onRefresh);
        detailTopic = std::move(onTopic);
        detailScrollToComments = scrollToComments;
    }
    void openProfilePostMoreMenu(const CirclePostEntity &post, QWidget *, std::optional<QPoint>, PostChanged onChanged,
                                 std::function<void()>, std::optional<CircleProfilePinMenuEntry> profilePin) override
    {
        opened << QStringLiteral("menu:%1").arg(post.id.value_or(0));
        menuChanged = std::move(onChanged);
        menuPin = std::move(profilePin);
    }
    void confirmProfilePinReplacement(std::function<void()> onConfirm, qint64 userId) override
    {
        opened << QStringLiteral("pinConfirm:%1").arg(userId);
        confirm = std::move(onConfirm);
    }
};

class CircleProfileFixture : public CircleFixture {
protected:
    void SetUp() override
    {
        CircleFixture::SetUp();
        profiles = std::make_unique<fake::CircleProfileWorld>(*service, *accounts, *world);
        profiles->addUser(7, QStringLiteral("青山"));
        profiles->addUser(9, QStringLiteral("远山"));
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        layer = new DialogLayerHost(window.get());
        host = new QWidget;
        layer->setPage(host);
        HUDUtil::init();
        dialogs = std::make_shared<ProfileRecordingDialogs>();
    }
    void TearDown() override
    {
        // The state goes before the window that holds its host widget, and the profile world
        // before the service it was built on. The check covers a test that never called `open`.
        if (logic) logic->dispose();
        logic.reset();
        window.reset();
        profiles.reset();
        CircleFixture::TearDown();
    }

    // `count` published posts of `authorId` with ids from `firstId` on, in feed order.
    void addPostsOf(qint64 authorId, int count, qint64 firstId)
    {
        for (int i = 0; i < count; ++i) world->addPost(fake::CircleWorld::post(firstId + i, {}, authorId));
    }

    // Makes and starts the state for `userId`; waits for the first replies when `settle`.
    void open(qint64 userId, bool settle = true, bool withTopics = false)
    {
        // Stays empty unless asked for, so tests can check that no topic callback is passed on.
        CircleUserProfileLogic::TopicCallback onTopic;
        if (withTopics) onTopic = [this](const CircleTopicEntity &topic) { handedTopics << topic.id.value_or(0); };
        logic = CircleUserProfileLogic::create(host, userId, [this] { ++changedCalls; }, onTopic, dialogs);
        // Set before the start, so redraws during the first load are counted too.
        logic->onRebuild = [this] { ++rebuilds; };
        logic->initState();
        advance(0);
        if (settle) settle_();
    }
    void settle_()
    {
        // Waits for the profile, the first page, later pages and the loader itself, since each can
        // finish at a different time. A timeout fails the test but doesn't end it.
        EXPECT_TRUE(until([&] {
            return !logic->profileLoading() && !logic->listLoading() && !logic->loadingMore()
                   && !logic->listLoader().loading();
        }));
        quiet();
    }
    // Lets replies already on their way arrive.
    void quiet()
    {
        // The condition is never true, so each round lasts its full 20: five rounds of waiting,
        // each followed by a turn of the clock.
        for (int i = 0; i < 5; ++i) testenv::waitUntil([] { return false; }, 20), advance(0);
    }
    QList<qint64> postIds() const
    {
        QList<qint64> ids;
        for (const auto &p : logic->posts()) ids << p->id.value_or(0);
        return ids;
    }
    // The order on screen, with the pinned post first: posts 101, 102, 103 with 102 pinned give
    // 102, 101, 103.
    QList<qint64> shownIds() const
    {
        QList<qint64> ids;
        for (const auto &p : logic->shownPosts()) ids << p->id.value_or(0);
        return ids;
    }
    // Gives the state's own post, not a copy, so a write through it changes what the state works
    // with. Null when the post isn't loaded.
    CircleUserProfileLogic::PostPtr loaded(qint64 id) const
    {
        for (const auto &p : logic->posts())
            if (p->id == id) return p;
        return nullptr;
    }
    // The small step lets a toast just asked for appear. Empty when none is showing.
    QString toast()
    {
        advance(1);
        auto *shown = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return shown ? shown->message() : QString();
    }
    int pendingHeld() const
    {
        int n = 0;
        for (const auto &held : service->heldReplies()) n += held->isPending() ? 1 : 0;
        return n;
    }
    // Releases every held reply with what the worlds answer now.
    void releaseAll()
    {
        for (const auto &held : service->heldReplies()) {
            if (!held->isPending()) continue;
            // Profile and pin paths are answered by the profile world, others by the circle world:
            // a held like on post 102 goes to the latter.
            const bool profilePath = held->request().path.startsWith(QLatin1String("/app/circle/user/"))
                                     || held->request().path.endsWith(QLatin1String("/profile-pin"));
            held->release(profilePath ? profiles->answerNow(held->request()) : world->answerNow(held->request()));
        }
    }

    std::unique_ptr<fake::CircleProfileWorld> profiles;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *layer = nullptr;
    QWidget *host = nullptr;
    std::shared_ptr<ProfileRecordingDialogs> dialogs;
    std::shared_ptr<CircleUserProfileLogic> logic;
    QList<qint64> handedTopics;
    int changedCalls = 0;
    int rebuilds = 0;
};

} // namespace circletest
