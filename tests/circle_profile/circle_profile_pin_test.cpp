// The pinned post of a profile: which post shows as pinned and where, the pin request's
// three outcomes on the fake service, and the replacement question on screen in both
// appearances (build/shots/circle_profile_pin_confirm_{light,dark}.png).

#include "circle_profile_fixture.h"

#include "pages/circle/profile/circle_profile_pin_dialog.h"
#include "pages/circle/profile/circle_profile_pin.h"
#include "utils/theme_util.h"
#include "widget/mouse_hover.h"

#include <QDir>
#include <QTest>

namespace circletest {
namespace {

// Status defaults to "2", the value the cases table below lists as published, so a post made from
// an id alone is able to show as pinned. The id is part of the title, so two posts never share one
// by accident.
std::shared_ptr<CirclePostEntity> pinTestPost(qint64 id, const QString &status = QStringLiteral("2"))
{
    auto post = std::make_shared<CirclePostEntity>();
    post->id = id;
    post->status = status;
    post->title = QStringLiteral("帖子%1").arg(id);
    return post;
}

// Keeps the order and any duplicates of the list, so one comparison checks both where a post
// stands and that it appears once. A post without an id reads as 0.
QList<qint64> pinTestIds(const QList<std::shared_ptr<CirclePostEntity>> &posts)
{
    QList<qint64> ids;
    for (const auto &p : posts) ids << p->id.value_or(0);
    return ids;
}

// Runs each kind of post twice, once with the pinned post among the loaded ones and once known
// only from the profile. The status must be "2" and both flags must be off for the post to show.
TEST(CircleProfilePinPosts, OnlyAPublishedOrdinaryPostShowsAsPinnedAndNeverTwice)
{
    struct Case {
        const char *name;
        QString status;
        bool announcement;
        bool activity;
        bool shown;
    };
    const QList<Case> cases{
        {"published", QStringLiteral("2"), false, false, true},
        {"pending", QStringLiteral("1"), false, false, false},
        {"rejected", QStringLiteral("3"), false, false, false},
        {"hidden", QStringLiteral("4"), false, false, false},
        {"deleted", QStringLiteral("5"), false, false, false},
        {"announcement", QStringLiteral("2"), true, false, false},
        {"activity", QStringLiteral("2"), false, true, false},
    };
    for (const Case &c : cases) {
        // Loaded means the pinned post is number 2 of the list; not loaded means it is number 9,
        // which the list does not hold.
        for (const bool loaded : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (loaded ? " loaded" : " not loaded"));
            QList<std::shared_ptr<CirclePostEntity>> posts{pinTestPost(1), pinTestPost(2), pinTestPost(3)};
            CirclePostEntity pinned = *pinTestPost(loaded ? 2 : 9, c.status);
            pinned.announcement = c.announcement;
            pinned.activity = c.activity;
            // The list's own copy decides when there is one, so it has to carry the same status
            // and flags. Left as a plain published post, it would show as pinned in the cases that
            // expect a refusal.
            if (loaded) *posts[1] = pinned;
            // A loaded pin moves to the front (1, 2, 3 becomes 2, 1, 3) and an unloaded one is
            // added there (9, 1, 2, 3). A post that may not show as pinned leaves the list as it
            // was: a loaded one keeps its ordinary place and an unloaded one does not appear.
            const QList<qint64> expected = !c.shown  ? QList<qint64>{1, 2, 3}
                                           : loaded ? QList<qint64>{2, 1, 3}
                                                    : QList<qint64>{9, 1, 2, 3};
            EXPECT_EQ(pinTestIds(circleProfilePosts(posts, pinned)), expected);
            EXPECT_EQ(bool(resolveCircleProfilePinnedPost(posts, pinned)), c.shown);
        }
    }
}

TEST(CircleProfilePinPosts, TheLoadedCopyWinsAnEmptyListGivesOneEntryAndAPinWithoutIdChangesNothing)
{
    QList<std::shared_ptr<CirclePostEntity>> posts{pinTestPost(1), pinTestPost(2)};
    // Same id as the second post of the list but a separate object, given another title below so
    // that the two copies can be told apart.
    CirclePostEntity profileCopy = *pinTestPost(2);
    profileCopy.title = QStringLiteral("主页里的副本");
    const auto resolved = resolveCircleProfilePinnedPost(posts, profileCopy);
    ASSERT_TRUE(resolved);
    // Compares addresses, not ids: both copies have id 2, so only the pointer shows which one was
    // returned.
    EXPECT_EQ(resolved.get(), posts[1].get()) << "the list's own copy";
    // A pinned copy that says otherwise about the status still goes by the loaded one.
    posts[1]->status = QStringLiteral("4");
    EXPECT_FALSE(resolveCircleProfilePinnedPost(posts, profileCopy));

    // With nothing loaded there is no copy to prefer, so the single entry is built from the
    // profile's post and has its title.
    const auto alone = circleProfilePosts({}, profileCopy);
    ASSERT_EQ(alone.size(), 1);
    EXPECT_EQ(alone.first()->title, QStringLiteral("主页里的副本"));

    CircleUserProfileEntity profile;
    profile.profilePinnedPost = profileCopy;
    QList<std::shared_ptr<CirclePostEntity>> merged{pinTestPost(1), pinTestPost(2), pinTestPost(3)};
    // Unlike circleProfilePosts, the merge does not reorder: it brings the profile's content into
    // the entry with the same id and leaves that entry in second place.
    mergeCircleProfilePinnedPost(merged, profile);
    EXPECT_EQ(pinTestIds(merged), (QList<qint64>{1, 2, 3})) << "in its place, nothing added";
    EXPECT_EQ(merged[1]->title, QStringLiteral("主页里的副本"));

    // Without an id the pinned post cannot be matched to an entry, so both functions must leave
    // the list alone.
    profile.profilePinnedPost->id.reset();
    QList<std::shared_ptr<CirclePostEntity>> untouched{pinTestPost(1), pinTestPost(2)};
    // The copy holds the same shared pointers, so the equality checks below ask for the very same
    // objects in the same order.
    const auto before = untouched;
    mergeCircleProfilePinnedPost(untouched, profile);
    EXPECT_EQ(untouched, before);
    EXPECT_EQ(circleProfilePosts(untouched, profile.profilePinnedPost), before);
    // A default profile names no pinned post, and the merge has to accept that as well.
    mergeCircleProfilePinnedPost(untouched, CircleUserProfileEntity{});
    EXPECT_EQ(untouched, before);
}

// Runs the pin request without any dialog. In these tests post 101 belongs to user 7, for whom the
// pin is asked, and post 201 to somebody else.
class CircleProfilePinRequestTest : public CircleProfileFixture {
protected:
    void SetUp() override
    {
        CircleProfileFixture::SetUp();
        addPostsOf(7, 2, 101);
        addPostsOf(9, 1, 201);
    }
    // Runs one request to its end for user 7. An empty result stands for a refusal, an unusable
    // reply or a caller that no longer wants the answer; the toast tells these apart.
    std::optional<CircleUserProfileEntity> pin(bool active, qint64 postId, std::function<bool()> isCurrent = [] {
        return true;
    })
    {
        return finish(setCircleProfilePin(active, std::move(isCurrent), postId, 7));
    }
};

TEST_F(CircleProfilePinRequestTest, PinUnpinAndARepliedForeignProfileEachEndInTheirToast)
{
    struct Case {
        const char *name;
        bool active;
        std::optional<qint64> answersUser;
        bool withoutSelf;
        bool succeeds;
        QString toast;
    };
    const QList<Case> cases{
        {"pin", true, std::nullopt, false, true, QStringLiteral("已置顶到个人主页")},
        {"unpin", false, std::nullopt, false, true, QStringLiteral("已取消主页置顶")},
        {"another user's profile", true, 9, false, false, QStringLiteral("主页状态更新失败，请刷新后重试")},
        {"without self", true, std::nullopt, true, false, QStringLiteral("主页状态更新失败，请刷新后重试")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        advance(3000); // the previous toast is gone
        // Both settings are written for each case, so an odd reply asked for by one case does not
        // carry over into the next.
        profiles->pinAnswersUser = c.answersUser;
        profiles->pinAnswersWithoutSelf = c.withoutSelf;
        const auto profile = pin(c.active, 101);
        EXPECT_EQ(profile.has_value(), c.succeeds);
        EXPECT_EQ(toast(), c.toast);
        if (profile) {
            EXPECT_EQ(profile->user->id, 7);
            // The returned profile has a pinned post after pinning and none after unpinning.
            EXPECT_EQ(profile->profilePinnedPost.has_value(), c.active);
        }
        // Checked for the failing cases too: their request does go out with the right body, so it
        // is the reply that makes them fail.
        EXPECT_EQ(profiles->pinBodies.last(), (nlohmann::ordered_json{{"postId", 101}, {"active", c.active}}));
    }
    advance(3000);
    // Back to ordinary replies, so the refusal below can only come from the author of post 201.
    profiles->pinAnswersUser.reset();
    profiles->pinAnswersWithoutSelf = false;
    EXPECT_FALSE(pin(true, 201)) << "another author's post";
    EXPECT_EQ(toast(), QStringLiteral("只能置顶自己的帖子"));
}

// The isCurrent callback matters at two points, before sending and after the reply, and each is
// tried on its own.
TEST_F(CircleProfilePinRequestTest, ACallerThatStoppedCaringGetsNothingAndNoToast)
{
    EXPECT_FALSE(pin(true, 101, [] { return false; }));
    EXPECT_TRUE(profiles->pinBodies.isEmpty()) << "nothing sent";

    bool wanted = true;
    profiles->holdPin = true;
    // The lambda captures by reference, so the running request sees the change of wanted made
    // further down.
    auto started = start(setCircleProfilePin(true, [&] { return wanted; }, 101, 7));
    // Waits until the service holds the request. Clearing wanted any earlier could stop it before
    // sending, which is the case already covered above.
    ASSERT_TRUE(until([&] { return pendingHeld() == 1; }));
    wanted = false;
    releaseAll();
    ASSERT_TRUE(until([&] { return started.done(); }));
    EXPECT_FALSE(started.value());
    EXPECT_EQ(toast(), QString());
}

class CircleProfilePinDialogTest : public CircleProfileFixture {
protected:
    // Qt gives keyboard focus only inside the active window, so the window is activated as well as
    // shown.
    void showWindow()
    {
        window->show();
        QApplication::setActiveWindow(window.get());
        advance(0);
    }
    // The tag ends in 7, the user id passed to confirmReplacement. Returns null once the dialog
    // has closed, which the tests use as the sign of closing.
    CircleProfilePinCard *card() const
    {
        const DialogHandle handle = DialogLayer::find(QStringLiteral("circle_profile_pin_confirm_7"));
        return handle.isOpen() ? dynamic_cast<CircleProfilePinCard *>(handle.content()) : nullptr;
    }
    static void setDark(bool dark)
    {
        // switchThemeMode toggles, so it is called only when the current mode differs from the
        // wanted one.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    }
};

TEST_F(CircleProfilePinDialogTest, ReplaceRunsTheAnswerOnceCancelEscapeAndTheMaskRunNothing)
{
    showWindow();
    int confirmed = 0;
    struct Case {
        const char *name;
        std::function<void(CircleProfilePinCard *)> act;
        int confirms;
    };
    const QList<Case> cases{
        {"replace", [this](auto *c) { QTest::mouseClick(c->confirmButton(), Qt::LeftButton); advance(0); }, 1},
        {"enter",
         [this](auto *c) {
             // The second Return arrives before any time has passed for closing, yet the answer
             // must run once: confirms is 1, not 2.
             QTest::keyClick(c, Qt::Key_Return);
             QTest::keyClick(c, Qt::Key_Return);
             advance(0);
         },
         1},
        {"cancel", [this](auto *c) { QTest::mouseClick(c->cancelButton(), Qt::LeftButton); advance(0); }, 0},
        {"escape", [this](auto *c) { QTest::keyClick(c, Qt::Key_Escape); advance(0); }, 0},
        {"mask",
         [this](auto *) {
             // The point (5, 5) lies in the window's corner, away from the card, so the child
             // found there is the mask.
             QWidget *mask = window->childAt(5, 5);
             // A failed assertion here leaves only the lambda; the loop still makes its own checks
             // afterwards.
             ASSERT_TRUE(mask);
             // mouseClick expects a position in the target's own coordinates, hence the mapping
             // from the window.
             QTest::mouseClick(mask, Qt::LeftButton, {}, mask->mapFrom(window.get(), QPoint(5, 5)));
             advance(0);
         },
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        confirmed = 0;
        CircleProfilePinDialog::confirmReplacement([&] { ++confirmed; }, 7);
        // Gives the dialog time to open before the card is looked up; the longer wait after the
        // action lets it close.
        advance(300);
        CircleProfilePinCard *shown = card();
        ASSERT_TRUE(shown);
        EXPECT_LE(shown->width(), CircleProfilePinDialog::kMaxWidth);
        shown->setFocus();
        c.act(shown);
        advance(500);
        EXPECT_EQ(confirmed, c.confirms);
        EXPECT_FALSE(card()) << "closed";
    }
}

TEST_F(CircleProfilePinDialogTest, TheQuestionInBothAppearances)
{
    showWindow();
    for (const bool dark : {false, true}) {
        setDark(dark);
        CircleProfilePinDialog::confirmReplacement([] {}, 7);
        advance(400);
        ASSERT_TRUE(card());
        // Puts the pointer on the cancel button so that the picture is taken with the button
        // hovered.
        QTest::mouseMove(card()->cancelButton());
        advance(50);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        window->grab().toImage().save(dir + QStringLiteral("/circle_profile_pin_confirm_%1.png")
                                                .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        // The next pass opens its question under the same tag, so this one has to be gone first.
        testenv::await(DialogLayer::dismissAll(false));
        advance(300);
    }
    // The theme is shared by the whole process, so later tests get the light one back.
    setDark(false);
}

} // namespace
} // namespace circletest
