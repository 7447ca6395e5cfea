// The community home page on the fake service: the notice rows, the subtitle and heat
// rules, the side panel's topics, the unread badge, the compact top bar, leaving a topic
// while its detail loads, service texts shown as typed, paging by scrolling, logout and
// login, a feed that cannot load and its retry; and its screens in both appearances:
// build/shots/circle_home_{guest,loggedin,loading,empty,error,topic,keyword,simple,compact}_{light,dark}.png.

#include "circle_page_fixture.h"

#include "fake_service/fake_reminders.h"

#include "data/reminder/personal_reminder_controller.h"
#include "pages/circle/circle_page.h"
#include "pages/circle/feed/circle_feed_preferences.h"
#include "pages/circle/kit/circle_action_button.h"
#include "pages/circle/feed/circle_post_list_item.h"
#include "utils/theme_util.h"
#include "widget/count_badge.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/empty_data_placeholder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

namespace circletest {
namespace {

using fake::CircleWorld;
using PostPtr = CirclePage::PostPtr;

// Makes the least a notice row needs. Without the flag, announcement stays unset and is not set to
// false.
PostPtr pinned(qint64 id, bool announcement = false)
{
    auto post = std::make_shared<CirclePostEntity>();
    post->id = id;
    post->title = QStringLiteral("P%1").arg(id);
    if (announcement) post->announcement = true;
    return post;
}

QList<qint64> idsOf(const QList<PostPtr> &posts)
{
    QList<qint64> ids;
    for (const auto &p : posts) ids << p->id.value_or(0);
    return ids;
}

// Each list is cut to its limit first, and only then are repeats dropped. The first five tops are
// 11, 1, 13, 14 and 15; 1 is already shown as an announcement, so 3 + 4 = 7 rows remain and 16
// stays out.
TEST(CirclePageRulesTest, NoticeRowsTakeThreeAnnouncementsThenFiveTopsOnce)
{
    const QList<PostPtr> announcements = {pinned(1, true), pinned(2, true), pinned(3, true), pinned(4, true)};
    QList<PostPtr> tops = {pinned(11), pinned(1), pinned(13), pinned(14), pinned(15), pinned(16)};
    EXPECT_EQ(idsOf(CirclePage::pinnedPosts(announcements, tops)), (QList<qint64>{1, 2, 3, 11, 13, 14, 15}))
        << "T2 = A1 skipped, T6 does not move up";
    // Announcement 4 fell to the limit of three, so top 4 repeats nothing and the result has 3 + 5
    // = 8 rows.
    tops[1] = pinned(4);
    EXPECT_EQ(idsOf(CirclePage::pinnedPosts(announcements, tops)), (QList<qint64>{1, 2, 3, 11, 4, 13, 14, 15}))
        << "A4 was not taken, so T2 = A4 shows";
    EXPECT_TRUE(CirclePage::pinnedPosts({}, {}).isEmpty());
    auto keyless = std::make_shared<CirclePostEntity>();
    // Even the very same object in both lists gives two rows, since repeats are told by id alone.
    EXPECT_EQ(CirclePage::pinnedPosts({keyless}, {keyless}).size(), 2) << "posts without id are never skipped";
}

// The subtitle picks the first that applies: an active topic, a keyword, the guest's note, then
// the post count with its sort. The cases go down this order, and the first has both a topic and a
// keyword to show that the topic wins.
TEST(CirclePageRulesTest, SubtitleAndHeatTexts)
{
    CircleTopicEntity topic;
    topic.name = QStringLiteral("开书");
    struct Case {
        std::optional<CircleTopicEntity> topic;
        QString keyword;
        bool loggedIn;
        QString sort;
        QString expected;
    };
    // The second case has a topic without a name: it still counts as active and leaves a bare "#".
    // The last has a sort without a label of its own, which is shown as the default.
    const std::vector<Case> cases = {
        {topic, QStringLiteral("k"), true, {}, QStringLiteral("正在查看话题 #开书")},
        {CircleTopicEntity(), {}, true, {}, QStringLiteral("正在查看话题 #")},
        {std::nullopt, QStringLiteral("修仙"), false, {}, QStringLiteral("搜索：修仙")},
        {std::nullopt, {}, false, QStringLiteral("replyTime"), QStringLiteral("未登录也可浏览公开内容")},
        {std::nullopt, {}, true, QStringLiteral("replyTime"), QStringLiteral("12 条帖子 · 回复时间")},
        {std::nullopt, {}, true, QStringLiteral("publishTime"), QStringLiteral("12 条帖子 · 发布时间")},
        {std::nullopt, {}, true, QStringLiteral("hottest"), QStringLiteral("12 条帖子 · 默认排序")},
    };
    for (const Case &c : cases) EXPECT_EQ(CirclePage::subtitleText(c.topic, c.keyword, c.loggedIn, 12, c.sort), c.expected);

    // Both heats are set to different values, so the text tells which one was used: 500 is printed
    // as it is, and 90000 / 10000 gives 9.0万.
    CircleTopicEntity heat;
    heat.heatValue = 500;
    heat.rankHeatValue = 90000;
    EXPECT_EQ(CirclePage::rowHeatText(heat), QStringLiteral("500")) << "a row prefers the heat value";
    EXPECT_EQ(CirclePage::bannerHeatText(heat), QStringLiteral("9.0万")) << "the banner the ranking heat";
    EXPECT_EQ(CirclePage::rowHeatText(CircleTopicEntity()), QStringLiteral("0"));
}

// Shows a real CirclePage inside a dialog layer in a window of its own. The page makes its own
// logic, so the base's `logic` stays null here: feedIds(), post() and settleFeed() would read
// through a null pointer, and tests use circle->logic() and settlePage() instead. feedRequests()
// still works, as it asks the fake service.
class CirclePageTest : public CirclePageFixture {
protected:
    void SetUp() override
    {
        CirclePageFixture::SetUp();
        // Needs the base's service and accounts, so it is made after the base's SetUp and released
        // before its TearDown.
        reminders = std::make_unique<fake::ReminderService>(*service, *accounts);
        window = std::make_unique<QWidget>();
        window->resize(1400, 900);
        layer = new DialogLayerHost(window.get());
    }
    void TearDown() override
    {
        circle = nullptr;
        window.reset();
        reminders.reset();
        CirclePageFixture::TearDown();
    }
    // Makes a new page on each call. A test that opens more than one takes the old page out of the
    // layer and deletes it first.
    void openPage(bool settle = true)
    {
        circle = new CirclePage(dialogs);
        layer->setPage(circle);
        window->show();
        QApplication::setActiveWindow(window.get());
        advance(0);
        if (settle) settlePage();
    }
    void settlePage()
    {
        // The same three flags as in settleFeed, read from the page's own logic, followed by the
        // same five rounds of waiting.
        EXPECT_TRUE(until([&] {
            auto &l = circle->logic();
            return !l.refreshing() && !l.loadingMore() && !l.listLoader().loading();
        }));
        for (int i = 0; i < 5; ++i) testenv::waitUntil([] { return false; }, 20), advance(0);
    }
    void shoot(const QString &name)
    {
        advance(400);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        window->grab().toImage().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    static void setDark(bool dark)
    {
        // switchThemeMode only toggles, so it may run just when the mode differs; applyTheme runs
        // in both cases.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    }
    // The text must match exactly. Visibility is judged relative to the window, so a button under
    // a hidden parent is left out.
    QList<QAbstractButton *> buttonsIn(QWidget *root, const QString &text) const
    {
        QList<QAbstractButton *> found;
        for (auto *b : root->findChildren<QAbstractButton *>())
            if (b->text() == text && b->isVisibleTo(window.get())) found << b;
        return found;
    }
    int topicRows() const
    {
        int rows = 0;
        // Topic rows are told by the leading "#" of their text, so another button starting with
        // that sign would be counted too.
        for (auto *b : circle->sidePanel()->findChildren<QAbstractButton *>())
            if (b->text().startsWith(QLatin1Char('#'))) ++rows;
        return rows;
    }

    std::unique_ptr<fake::ReminderService> reminders;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *layer = nullptr;
    CirclePage *circle = nullptr;
};

// Drives paging through the real scroll bar, then takes the page through a logout and a login. The
// guest's reload settles before the login starts, so the two account changes do not overlap.
TEST_F(CirclePageTest, TheFeedLoadsPagesByScrollingAndFollowsTheAccount)
{
    addPosts(30);
    openPage();
    EXPECT_EQ(circle->listedPosts().size(), 12);
    EXPECT_EQ(circle->noticeCard(), nullptr) << "no pins: no notice card";
    QScrollBar *bar = circle->postList()->verticalScrollBar();
    // Without an overflowing list the bar could not move, and the scroll below would ask for
    // nothing.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    settlePage();
    EXPECT_EQ(circle->listedPosts().size(), 24);
    EXPECT_EQ(world->listRequests.last().page, 2);

    const qsizetype before = feedRequests();
    logout();
    advance(100);
    EXPECT_TRUE(circle->listedPosts().isEmpty()) << "logout empties the feed";
    EXPECT_EQ(buttonsIn(circle->sidePanel(), QStringLiteral("立即登录")).size(), 1);
    settlePage();
    loginAgain();
    advance(100);
    settlePage();
    EXPECT_EQ(circle->listedPosts().size(), 12);
    EXPECT_LE(feedRequests() - before, 3) << "guest reload, then one reload for the login";
    EXPECT_EQ(buttonsIn(circle->sidePanel(), QStringLiteral("立即签到")).size(), 1);
}

// Checks three parts that follow the state: the topic rows, the unread badge and the width of the
// top bar. The badge adds the two counts, 100 + 50 = 150, and shows anything of that size as
// "99+".
TEST_F(CirclePageTest, SidePanelBadgeAndTopBarFollowTheState)
{
    addPosts(3);
    for (int i = 1; i <= 12; ++i) world->topics << CircleWorld::topic(i, QStringLiteral("话题%1").arg(i));
    reminders->setCounts(7, {{"user", 100}, {"system", 50}});
    openPage();
    EXPECT_EQ(topicRows(), 8) << "the first 8 topics";
    ASSERT_TRUE(until([&] { return circle->logic().messageUnreadCount() == 150; }));
    // The count is already in the logic at this point; the page still needs a turn to draw it.
    advance(0);
    EXPECT_TRUE(circle->messageBadge()->isVisible());
    EXPECT_EQ(CountBadge::textFor(circle->messageBadge()->badgeCount()), QStringLiteral("99+"));
    const QRect button = circle->toolbarButton(QStringLiteral("互动"))->geometry();
    // Both rectangles are relative to their parents, so the comparison relies on the badge and the
    // button sharing one origin.
    EXPECT_EQ(circle->messageBadge()->geometry().right(), button.right() + 5) << "5 px beyond the corner";
    EXPECT_EQ(circle->messageBadge()->geometry().top(), button.top() - 5);
    reminders->setCounts(7, {{"user", 0}, {"system", 0}});
    // Fetches the zeros at once, as changing the service's counts alone tells the page nothing.
    testenv::await(PersonalReminderController::instance().refreshMessages(true));
    advance(0);
    EXPECT_FALSE(circle->messageBadge()->isVisible());

    // The top bar's content 979 wide is compact, 980 is not.
    for (const auto &[content, compact] : std::vector<std::pair<int, bool>>{{979, true}, {980, false}}) {
        // The window is 44 + 40 = 84 wider than the bar's content: 1063 gives 979 and 1064 gives
        // 980, one pixel to each side of the limit.
        window->resize(content + 44 + 40, 900);
        advance(0);
        QApplication::processEvents();
        EXPECT_EQ(circle->isCompact(), compact) << content;
        EXPECT_EQ(circle->searchField()->width(), compact ? 210 : 270);
        EXPECT_EQ(circle->toolbarButton(QStringLiteral("签到"))->compact(), compact);
    }
}

// Compares pixels of the drawn window with the theme's page colour, because a viewport that paints
// a background of its own would show in no property read here.
TEST_F(CirclePageTest, BelowItsCardsTheSidePanelShowsThePageInBothAppearances)
{
    for (int i = 1; i <= 3; ++i) world->topics << CircleWorld::topic(i, QStringLiteral("话题%1").arg(i));
    // Tall enough that a panel with just three topics ends above the points looked at.
    window->resize(1400, 1300);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        openPage();
        advance(400);
        QWidget *viewport = circle->sidePanel()->parentWidget();
        ASSERT_TRUE(viewport);
        const QImage picture = window->grab().toImage();
        const QColor page = ThemeUtil::pageBgColor();
        for (const int below : {8, 200}) {
            // Takes the middle of the viewport, 8 and 200 px above its lower edge, in window
            // coordinates. In a viewport 1000 high these are y = 992 and y = 800.
            const QPoint at = viewport->mapTo(window.get(), QPoint(viewport->width() / 2, viewport->height() - below));
            const QColor seen = picture.pixelColor(at);
            // rgb() leaves transparency out, so only the three colour parts are compared.
            EXPECT_EQ(seen.rgb(), page.rgb()) << below << " px above the bottom: " << seen.name().toStdString();
        }
        // The page leaves the layer before it is deleted, so the layer does not keep a pointer to
        // it, and the next openPage starts from nothing.
        layer->setPage(nullptr);
        delete circle;
        circle = nullptr;
    }
    // The appearance is shared by the whole process, so it is set back for the tests that follow.
    setDark(false);
}

// The user leaves a topic while the answer about it is held back. The banner must go at the click,
// and the answer released later must not restore the topic.
TEST_F(CirclePageTest, LeavingATopicWhileItsDetailLoadsKeepsItLeft)
{
    addPosts(6);
    // A name with markup tells plain from rich text: a rich label would show a bold x and hide the
    // tags.
    world->topics = {CircleWorld::topic(5, QStringLiteral("<b>x</b>"))};
    openPage();
    world->holdTopicDetail = true;
    CircleTopicEntity topic;
    topic.id = 5;
    topic.name = QStringLiteral("<b>x</b>");
    circle->logic().selectTopic(topic);
    ASSERT_TRUE(until([&] { return circle->topicBanner() != nullptr && circle->logic().topicDetailLoading(); }));
    advance(0);
    // text() returns the tags even when a label renders them, so the format has to be checked as
    // well as the text.
    EXPECT_EQ(circle->subtitleLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(circle->subtitleLabel()->text().contains(QStringLiteral("<b>x</b>"))) << "a service text shows as typed";
    for (auto *chip : circle->tabChips()) EXPECT_FALSE(chip->isChecked()) << "no chip while a topic is active";
    const auto leave = buttonsIn(circle->topicBanner(), QStringLiteral("退出话题"));
    ASSERT_EQ(leave.size(), 1);
    QTest::mouseClick(leave.first(), Qt::LeftButton);
    advance(0);
    EXPECT_EQ(circle->topicBanner(), nullptr) << "the banner goes at once";
    // The banner may go before the detail request has reached the service, so the test waits for
    // the held reply before it takes the last one.
    ASSERT_TRUE(until([&] { return !service->heldReplies().isEmpty(); }));
    const auto held = service->heldReplies().last();
    held->release(world->answerNow(held->request()));
    settlePage();
    EXPECT_EQ(circle->topicBanner(), nullptr) << "the late answer does not bring it back";
    EXPECT_FALSE(circle->logic().activeTopic());
    EXPECT_TRUE(circle->tabChips().first()->isChecked());
}

// Fails the first load and checks that the list shows the reason and a retry, and neither the end
// note nor the empty placeholder. Then the route is repaired and the button must bring the feed
// back and remove the error.
TEST_F(CirclePageTest, AFeedThatCannotLoadSaysWhyAndOffersToTryAgain)
{
    addPosts(5);
    const QString feed = QStringLiteral("/app/circle/post/list");
    // Replaced before the page opens, so that its very first load is the one that fails.
    service->route("POST", feed, fake::Reply::resetConnection()); // the network is gone
    openPage();
    ASSERT_FALSE(circle->logic().loadError().isEmpty());
    QWidget *error = circle->loadErrorState();
    ASSERT_NE(error, nullptr);
    QStringList texts;
    // Looks only inside the list and only at visible labels, as a hidden label would make the
    // checks below meaningless.
    for (auto *label : circle->postList()->findChildren<QLabel *>())
        if (label->isVisibleTo(window.get())) texts << label->text();
    EXPECT_TRUE(texts.contains(QString::fromUtf8(CirclePage::kLoadErrorTitle)));
    EXPECT_TRUE(texts.contains(circle->logic().loadError())) << "the reason is shown";
    EXPECT_FALSE(texts.contains(QStringLiteral("没有更多了"))) << "no end-of-list note under an error";
    // (The placeholder has no meta-object of its own: found by its C++ type.)
    int placeholders = 0;
    for (QWidget *child : circle->postList()->findChildren<QWidget *>())
        placeholders += dynamic_cast<EmptyDataPlaceholder *>(child) ? 1 : 0;
    EXPECT_EQ(placeholders, 0) << "not an empty community";
    EXPECT_TRUE(error->isAncestorOf(error->findChild<QAbstractButton *>(QStringLiteral("CircleFeedRetry"))));
    // The error is part of the list's header, so it scrolls with the list and does not lie over
    // it.
    EXPECT_TRUE(circle->postList()->header()->isAncestorOf(error));

    // The service answers again before the click; nothing but the retry button asks for the page.
    service->route("POST", feed, [this](const fake::Request &request) { return world->listReply(request); });
    auto *retry = error->findChild<QAbstractButton *>(QStringLiteral("CircleFeedRetry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), QString::fromUtf8(CirclePage::kRetryLabel));
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    settlePage();
    EXPECT_EQ(circle->listedPosts().size(), 5);
    EXPECT_TRUE(circle->logic().loadError().isEmpty());
    EXPECT_EQ(circle->loadErrorState(), nullptr);
}

// Tells three outcomes apart: a load that failed, a reply that is broken and a reply that is truly
// empty. The topics go through failure, success and emptiness, while the feed gets a reply without
// a page and must report an error, not 0 posts.
TEST_F(CirclePageTest, OfflineTheTopicsSayTheyFailedAndAnEmptyReplyIsNoEmptyFeed)
{
    addPosts(3);
    world->topics << CircleWorld::topic(1, QStringLiteral("话题1")) << CircleWorld::topic(2, QStringLiteral("话题2"));
    const QString rank = QStringLiteral("/app/circle/topic/rank");
    const QString feed = QStringLiteral("/app/circle/post/list");
    service->route("GET", rank, fake::Reply::resetConnection());
    // The feed route answers 200 with an empty object where its page belongs.
    service->route("POST", feed, fake::Reply::envelope(200, QStringLiteral("ok"), nlohmann::ordered_json::object()));
    openPage();
    // Collects the labels anew on each call, so it sees the panel as it is now and can be polled.
    const auto sideTexts = [&] {
        QStringList texts;
        for (auto *label : circle->sidePanel()->findChildren<QLabel *>())
            if (label->isVisibleTo(window.get())) texts << label->text();
        return texts;
    };
    // The stack tries a reset read again a few times before it gives up.
    EXPECT_TRUE(until([&] { return sideTexts().contains(QStringLiteral("话题加载失败")); }));
    EXPECT_FALSE(sideTexts().contains(QStringLiteral("暂无话题"))) << "a failed load is no empty list";
    // The feed's empty object is a broken reply, not an empty community.
    EXPECT_EQ(circle->logic().loadError(), QString::fromUtf8(CircleListLoader::kInvalidPageMessage));
    EXPECT_NE(circle->loadErrorState(), nullptr);
    EXPECT_FALSE(circle->subtitleLabel()->text().contains(QStringLiteral("0 条帖子"))) << circle->subtitleLabel()->text().toStdString();

    // Only the topics' route is repaired. The feed stays broken, so the topics' retry has to work
    // on its own.
    service->route("GET", rank, [this](const fake::Request &request) { return world->answerNow(request); });
    auto *retry = circle->sidePanel()->findChild<QAbstractButton *>(QStringLiteral("CircleTopicRetry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), QString::fromUtf8(CirclePage::kRetryLabel));
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    settlePage();
    EXPECT_EQ(topicRows(), 2);
    EXPECT_FALSE(sideTexts().contains(QStringLiteral("话题加载失败")));

    // A reply that really is empty says so.
    service->route("GET", rank, fake::Reply::envelope(200, QStringLiteral("ok"), nlohmann::ordered_json::array()));
    circle->logic().loadTopicRank();
    settlePage();
    EXPECT_EQ(topicRows(), 0);
    EXPECT_TRUE(sideTexts().contains(QStringLiteral("暂无话题")));
}

// The service counts the like, but its answer is lost or has no data, so the page cannot know the
// outcome from the reply. It must not send again, as a second request would undo the first; it
// reads the post and takes over what the service holds.
TEST_F(CirclePageTest, AFeedLikeWhoseAnswerNeverCameOrCameEmptyReadsThePostAgain)
{
    struct Case {
        const char *name;
        fake::Reply reply; // after the service counted the like
        QString toast;
    };
    const std::vector<Case> cases = {
        {"the connection lost", fake::Reply::closeConnection(), QString::fromUtf8(CirclePageLogic::kLikeUnknown)},
        {"no data", fake::Reply::envelope(200, QStringLiteral("ok")), QString::fromUtf8(CirclePageLogic::kMalformedReply)},
    };
    QStringList toasts;
    DialogLayerDefaults defaults = DialogLayer::defaults();
    const auto toastBuilder = defaults.toastBuilder;
    defaults.toastBuilder = [&toasts, toastBuilder](const QString &message) {
        toasts << message;
        return toastBuilder(message);
    };
    DialogLayer::setDefaults(std::move(defaults));
    // The post as the service holds it, with the asking user's like.
    service->route("GET", QStringLiteral("/app/circle/post/1"), [this](const fake::Request &request) {
        CircleWorld::Json post = world->postById(1);
        const auto user = accounts->userOf(request);
        post["liked"] = user && world->likedPostIds(*user).contains(1);
        return fake::Reply::envelope(200, QStringLiteral("ok"), post);
    });
    addPosts(3);
    world->postById(1)["likeCount"] = 2;
    openPage();
    CirclePageLogic &logic = circle->logic();
    CirclePage::PostPtr p;
    for (const auto &candidate : logic.posts())
        if (candidate->id == 1) p = candidate;
    ASSERT_TRUE(p);
    // Flipped in each round, as both cases tap the same post: the first likes it and takes the
    // count from 2 to 3, the second unlikes it and brings it back to 2.
    bool expectLiked = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        int sent = 0;
        service->route("POST", QStringLiteral("/app/circle/post/1/like"), [&](const fake::Request &request) {
            ++sent;
            // Called for its effect alone: the like is counted in the fake world, its answer is
            // thrown away and the case's reply goes out instead.
            world->answerNow(request);
            return c.reply;
        });
        expectLiked = !expectLiked;
        logic.togglePostLike(p);
        // Waits for the request itself too, so that an empty pending list cannot pass before
        // anything was sent.
        ASSERT_TRUE(until([&] { return sent >= 1 && logic.pendingLikeIds().isEmpty(); }));
        settlePage();
        // Time moves on before the count is read, so that a delayed second send would show.
        advance(3000);
        EXPECT_EQ(sent, 1) << "one request for one tap";
        EXPECT_TRUE(toasts.contains(c.toast)) << toasts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(p->liked, expectLiked) << "the state the service holds";
        EXPECT_EQ(p->likeCount, expectLiked ? 3 : 2);
    }
}

// Clicks the real buttons and reads the recorder. Logged in, the publish and profile buttons open
// their dialogs in that order; as a guest, the same publish button leads to the login.
TEST_F(CirclePageTest, ToolbarButtonsOpenTheirDialogsAndAGuestIsAskedToLogIn)
{
    addPosts(2);
    openPage();
    QTest::mouseClick(circle->toolbarButton(QStringLiteral("发布帖子")), Qt::LeftButton);
    QTest::mouseClick(circle->toolbarButton(QStringLiteral("个人主页")), Qt::LeftButton);
    EXPECT_EQ(dialogs->opened, (QStringList{"editor", "profile:7"}));
    QTest::mouseClick(circle->searchField(), Qt::LeftButton);
    logout();
    advance(100);
    dialogs->opened.clear();
    QTest::mouseClick(circle->toolbarButton(QStringLiteral("发布帖子")), Qt::LeftButton);
    const auto login = buttonsIn(circle->sidePanel(), QStringLiteral("立即登录"));
    ASSERT_EQ(login.size(), 1);
    QTest::mouseClick(login.first(), Qt::LeftButton);
    // One entry comes from the publish button and one from the side panel's login button.
    EXPECT_EQ(dialogs->opened, (QStringList{"login", "login"}));
}

// Takes one page per appearance through its states and saves a picture of each; the pictures are
// not compared with anything. Each state is undone before the next, because the following picture
// and the second appearance start from what is left behind.
TEST_F(CirclePageTest, Screens)
{
    CircleWorld::Json announcement = CircleWorld::post(900, QStringLiteral("社区公约更新"));
    announcement["announcement"] = true;
    world->announcements = {announcement};
    world->tops = {CircleWorld::post(901, QStringLiteral("新人必读：发帖前先看这里"))};
    for (int i = 1; i <= 10; ++i) world->topics << CircleWorld::topic(i, QStringLiteral("话题%1").arg(i));
    addPosts(14);
    reminders->setCounts(7, {{"user", 3}, {"system", 0}});
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        setDark(dark);
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        window->resize(1400, 900);
        openPage();
        shoot(QStringLiteral("circle_home_loggedin") + suffix);

        // The simple mode is a saved preference and outlives the page, so it is switched off again
        // right after the picture.
        testenv::await(CircleFeedPreferences::saveSimpleMode(true));
        settlePage();
        shoot(QStringLiteral("circle_home_simple") + suffix);
        testenv::await(CircleFeedPreferences::saveSimpleMode(false));
        settlePage();

        CircleTopicEntity topic;
        topic.id = 3;
        topic.name = QStringLiteral("话题3");
        // Set before selectTopic, as the detail is requested from there on and its answer has to
        // carry these fields.
        world->topicDetailExtra = {{"description", "聊聊开书前的大纲与人设"}, {"rankTag", "本周上升"}, {"postCount", 128}};
        circle->logic().selectTopic(topic);
        settlePage();
        shoot(QStringLiteral("circle_home_topic") + suffix);
        // The keyword also ends the topic, so clearSearch is enough to return to the plain feed.
        circle->logic().applySearchKeyword(QStringLiteral("帖子1"));
        settlePage();
        shoot(QStringLiteral("circle_home_keyword") + suffix);
        circle->logic().clearSearch();
        settlePage();

        // Less the 84 beside the bar's content, 1000 leaves 916, well under the 980 where the
        // compact bar ends.
        window->resize(1000, 800); // the page's width beside the main window's left bar
        advance(0);
        EXPECT_TRUE(circle->isCompact());
        shoot(QStringLiteral("circle_home_compact") + suffix);
        window->resize(1400, 900);

        // The loading screen needs a running load over an empty list. The first load is held, the
        // invalidation then empties the list, and the second load runs with nothing left to show.
        world->holdPages = true;
        circle->logic().loadPostList(true);
        ASSERT_TRUE(until([&] { return !service->heldReplies().isEmpty(); }));
        circle->logic().onAccountInvalidated(); // an empty list while page 1 loads
        circle->logic().loadPostList(true);
        advance(0);
        shoot(QStringLiteral("circle_home_loading") + suffix);
        // Switched off before the releases, so that requests made from here on are answered at
        // once. The loop then lets go of all held replies, the older load's included.
        world->holdPages = false;
        for (const auto &held : service->heldReplies()) held->release(world->listReply(held->request()));
        settlePage();

        logout();
        advance(100);
        settlePage();
        shoot(QStringLiteral("circle_home_guest") + suffix);
        // The second appearance begins with the logged-in picture, so the account has to be back
        // before the page is deleted.
        loginAgain();
        settlePage();

        layer->setPage(nullptr);
        delete circle;
        circle = nullptr;
    }
    // An empty community.
    for (int i = 1; i <= 14; ++i) world->removePost(i);
    world->announcements.clear();
    world->tops.clear();
    for (const bool dark : {false, true}) {
        setDark(dark);
        openPage();
        shoot(QStringLiteral("circle_home_empty") + (dark ? QStringLiteral("_dark") : QStringLiteral("_light")));
        layer->setPage(nullptr);
        delete circle;
        circle = nullptr;
    }
    // No network.
    service->route("POST", QStringLiteral("/app/circle/post/list"), fake::Reply::resetConnection());
    for (const bool dark : {false, true}) {
        setDark(dark);
        openPage();
        shoot(QStringLiteral("circle_home_error") + (dark ? QStringLiteral("_dark") : QStringLiteral("_light")));
        layer->setPage(nullptr);
        delete circle;
        circle = nullptr;
    }
}

} // namespace
} // namespace circletest
