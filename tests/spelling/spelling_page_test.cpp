// The rooms tab against the fake service: loading and its tips, the join flow and its
// refusals, the password and room-number dialogs, random match, create, what the content
// area shows, and the list reader's tolerance of a room it cannot read.

#include "spelling_fixture.h"

#include "pages/spelling/spelling_page_logic.h"
#include "pages/spelling/spelling_page.h"
#include "pages/spelling/list/room_grid_layout.h"
#include "pages/spelling/list/spelling_room_card.h"
#include "widget/app_jump_util.h"
#include "widget/avatar_with_frame.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

namespace spellingtest {
namespace {

// Drives the logic of the rooms tab, and where a test needs widgets its page, against a fake room
// service. A test seeds rooms in the service, builds a logic with startLogic or a page with
// openPage, runs a flow, and compares the requests the service saw with the recorded toasts,
// loadings and dialogs. Both ways take their callbacks from recording, so one set of counters
// serves the logic and the page alike. A local named logic hides the inherited logic, which tracks
// the joined room, so a test that needs both calls the tab's one tab or pageLogic.
class SpellingPageTest : public SpellingFixture {
protected:
    // The base fixture comes first and the widgets are built on top of it. The window is passed to
    // the host as its parent, so the host goes when the window goes and has no delete of its own.
    void SetUp() override
    {
        SpellingFixture::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(1150, 800);
        host = new DialogLayerHost(window.get());
        host->setGeometry(0, 0, 1150, 800);
        window->show();
        HUDUtil::init();
    }
    // Undoes SetUp in reverse: the logic is closed first, then the window is destroyed together
    // with the host, and the base fixture goes last, so what it provides outlives both. pageLogic
    // is null in a test that opened just a page, hence the check.
    void TearDown() override
    {
        if (pageLogic) pageLogic->close();
        pageLogic.reset();
        window.reset();
        SpellingFixture::TearDown();
    }

    // What the flows open, recorded; the password and number dialogs answer at once
    // when an answer is queued.
    SpellingPageLogic::Screens recording()
    {
        SpellingPageLogic::Screens s;
        s.showToast = [this](const QString &m) { pageToasts << m; };
        s.showLoading = [this](const QString &m) { loadings << m; };
        s.dismissLoading = [] {};
        s.showLogin = [this] { ++pageLogins; };
        s.askPassword = [this](std::function<void(const QString &)> entered) {
            ++passwordAsks;
            // An empty passwordAnswer plays a dialog left without an entry: the ask is counted,
            // but entered is not called, so the join goes no further.
            if (!passwordAnswer.isEmpty()) entered(passwordAnswer);
        };
        // Here the answer is handed over even when it is empty, and before the call returns, so
        // the flow continues inside searchRoom itself.
        s.askRoomNumber = [this](std::function<void(const QString &)> entered) { entered(roomNumberAnswer); };
        s.askRandomMode = [this](std::function<void(int)> picked) { picked(randomPick); };
        s.openOrganizerInfo = [this](const Json &info) { organizerInfos.push_back(info); };
        s.openRoomDialog = [this] { ++pageRoomDialogs; };
        // openCreateRoom is left unset; the test that needs a create dialog adds its own before it
        // creates the logic.
        return s;
    }
    // Replaces pageLogic with a new, attached one. The former logic is not closed here, so a test
    // that calls this in a loop closes its logic at the end of each round.
    std::shared_ptr<SpellingPageLogic> startLogic()
    {
        pageLogic = SpellingPageLogic::create(recording());
        pageLogic->attach();
        return pageLogic;
    }
    // Sizes the window and the host before the page is built, so the page is laid out at the asked
    // width from the start. The page brings its own logic, reached through page->logic(), and
    // pageLogic is not touched.
    SpellingPage *openPage(int width = 1150)
    {
        window->resize(width, 800);
        host->setGeometry(0, 0, width, 800);
        page = new SpellingPage(recording());
        host->setPage(page);
        page->show();
        advance(0);
        return page;
    }
    // Gives the rooms consecutive ids and one member apiece: a count of 3 makes rooms 100, 101 and
    // 102 with the members 20, 21 and 22. Member ids start at 20 again on each call, so a second
    // batch needs a firstId beyond the first batch to consist of new rooms.
    void addWaitingRooms(int count, qint64 firstId = 100)
    {
        for (int i = 0; i < count; ++i) {
            rooms->addRoom(firstId + i, Json{{"name", "晨写" + std::to_string(i)}, {"status", "1"}});
            rooms->addMember(firstId + i, 20 + i, Json{{"status", "1"}});
        }
    }
    // The count keeps growing through a test, so a step is checked against a number taken just
    // before it.
    int listRequests() const { return rooms->requestCount(QStringLiteral("/app/room/list")); }

    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    // Set by openPage and not cleared when the page goes; a test that deletes the page must null
    // it too.
    SpellingPage *page = nullptr;
    std::shared_ptr<SpellingPageLogic> pageLogic;
    // Holds just what the tab's own callbacks show. The inherited toasts is a separate list, where
    // for instance the refusal of a full room turns up.
    QStringList pageToasts;
    QStringList loadings;
    int pageLogins = 0;
    int passwordAsks = 0;
    QString passwordAnswer;
    QString roomNumberAnswer;
    // A position in the list of choices, not a mode code: 1 leads to a request for mode "2".
    int randomPick = 0;
    int pageRoomDialogs = 0;
    std::vector<Json> organizerInfos;
};

// The tips depend on whether a page came back full, at 20 rooms a page. With 7 rooms the first
// page is short, so the tip says there is no more although the 7 are shown. With 20 the first page
// is full and the second empty. With 45 both are full, so both tips report success.
TEST_F(SpellingPageTest, RefreshTipsFollowHowManyRoomsCameBack)
{
    struct Case {
        int rooms;
        const char *refreshTip;
        const char *moreTip;
    };
    // The service's rooms grow from case to case: 7, then 20, then 45.
    int added = 0;
    for (const Case c : {Case{7, "没有更多数据了", "没有更多数据了"}, Case{20, "刷新房间列表成功", "没有更多数据了"},
                         Case{45, "刷新房间列表成功", "加载更多房间列表成功"}}) {
        SCOPED_TRACE(c.rooms);
        // Adds just the difference: 7 rooms from id 100, then 13 from 107, then 25 from 120, so
        // the ids do not collide.
        addWaitingRooms(c.rooms - added, 100 + added);
        added = c.rooms;
        pageToasts.clear();
        auto logic = startLogic();
        finishVoid(logic->refreshWithTip());
        EXPECT_EQ(pageToasts, QStringList{QString::fromUtf8(c.refreshTip)});
        EXPECT_EQ(logic->rooms().size(), std::min(c.rooms, 20));
        EXPECT_EQ(loadings.last(), QStringLiteral("刷新房间列表"));
        finishVoid(logic->loadMoreWithTip());
        EXPECT_EQ(pageToasts.last(), QString::fromUtf8(c.moreTip));
        EXPECT_EQ(logic->pageNumber(), 2) << "a short page does not roll the page number back";
        // The second page is appended to the first: 45 rooms give 20 + 20 = 40, and the last 5
        // stay unfetched.
        EXPECT_EQ(logic->rooms().size(), std::min(c.rooms, 40));
        const Json body = rooms->listBodies.last();
        // Compares the whole body, so an extra or missing field fails as much as a wrong page
        // number.
        EXPECT_EQ(body, (Json{{"page", 2}, {"pageSize", 20}, {"descField", "created_at"}, {"ascField", "status"}}));
        logic->close();
    }
}

// A refused refresh must not empty the list, and the toast carries the service's own message
// instead of a fixed tip. The first refresh succeeds so that there are three rooms to lose.
TEST_F(SpellingPageTest, AFailedPageKeepsTheRoomsAndSaysWhy)
{
    addWaitingRooms(3);
    auto logic = startLogic();
    finishVoid(logic->refresh());
    ASSERT_EQ(logic->rooms().size(), 3);
    rooms->options.listStatus = 500;
    rooms->options.refusalMessage = QStringLiteral("房间列表暂时不可用");
    finishVoid(logic->refreshWithTip());
    EXPECT_EQ(logic->rooms().size(), 3);
    EXPECT_EQ(pageToasts, QStringList{QStringLiteral("房间列表暂时不可用")});
}

// A list reply without its page (no data, an empty one, or no object at all) is a
// malformed reply: the page says so and offers a reload, never "暂无拼字房".
TEST_F(SpellingPageTest, AListReplyWithoutItsPageSaysSoAndReloads)
{
    addWaitingRooms(2);
    // The four shapes must end alike, though two of them are not objects and one is an object
    // without the list in it. Two rooms exist on the service throughout, so an "empty" display
    // would be wrong.
    for (const Json &data : {Json(nullptr), Json::object(), Json(""), Json::array()}) {
        SCOPED_TRACE(data.dump());
        pageToasts.clear();
        rooms->options.listData = data;
        openPage();
        ASSERT_TRUE(until([&] { return page->shownContent() == SpellingPageLogic::Content::failed; }));
        EXPECT_EQ(page->placeholderText(), QString::fromUtf8(SpellingPageLogic::kListBrokenText));
        EXPECT_EQ(page->statusLabel()->text(), QString::fromUtf8(SpellingPageLogic::kListFailedStatus));
        EXPECT_TRUE(page->reloadButton()->isVisibleTo(page));
        // The text stands in the placeholder as well, but it is toasted exactly once.
        EXPECT_EQ(pageToasts, QStringList{QString::fromUtf8(SpellingPageLogic::kListBrokenText)});

        // The service answers properly again: "重新加载" brings the rooms.
        rooms->options.listData.reset();
        QTest::mouseClick(page->reloadButton(), Qt::LeftButton);
        ASSERT_TRUE(until([&] { return page->cards().size() == 2; }));
        EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("2 个房间"));
        // The page is taken out of the host before it is deleted, so the host is not left showing
        // a dead widget when the next round opens another page.
        host->setPage(nullptr);
        delete page;
        page = nullptr;
    }
}

// The bad entry, whose room is a string where an object belongs, stands between two good ones, so
// the test shows that reading goes on after it. The log counts entries from 0, so the second is
// "第1项". The status line counts the 2 rooms shown, not the 3 of totalCount.
TEST_F(SpellingPageTest, APageHoldingAnUnreadableRoomShowsTheOthers)
{
    testenv::LogCapture log;
    addWaitingRooms(2);
    Json list = Json::array();
    list.push_back(rooms->replyForm(100));
    list.push_back(Json{{"room", "不是房间"}, {"roomUserList", Json::array()}});
    list.push_back(rooms->replyForm(101));
    rooms->options.listData = Json{{"currentPage", 1}, {"pageSize", 20}, {"totalPage", 1}, {"totalCount", 3}, {"list", list}};
    openPage();
    ASSERT_TRUE(until([&] { return page->cards().size() == 2; }));
    EXPECT_EQ(page->cards()[0]->room().id, 100);
    EXPECT_EQ(page->cards()[1]->room().id, 101);
    EXPECT_TRUE(log.contains(QStringLiteral("拼字房间列表第1项无法读取")));
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("2 个房间"));
}

// A join first fetches the room afresh. Holding that reply keeps the first join under way while
// the second tap arrives, and the second must be dropped, not queued: after the release there is
// still one join.
TEST_F(SpellingPageTest, ADoubleJoinTapStartsOneJoin)
{
    addWaitingRooms(1);
    rooms->options.holdInfo = true;
    auto logic = startLogic();
    RoomEntity room;
    room.id = 100;
    // Detached, because waiting for the join here would wait for a reply that this test itself
    // holds back.
    core::spawnDetached(logic->tryJoinRoom(room), QStringLiteral("test"));
    core::spawnDetached(logic->tryJoinRoom(room), QStringLiteral("test"));
    ASSERT_TRUE(until([&] { return rooms->requestCount(QStringLiteral("/app/room/info")) == 1; }));
    EXPECT_TRUE(logic->isJoining());
    // Gives a second request time to appear, so one that was merely delayed would be caught by the
    // next check.
    advance(1000);
    EXPECT_EQ(rooms->requestCount(QStringLiteral("/app/room/info")), 1);
    rooms->options.holdInfo = false;
    for (const auto &held : rooms->held(QStringLiteral("/app/room/info")))
        held->release(fake::Reply::envelope(200, QStringLiteral("ok"), rooms->replyForm(100)));
    ASSERT_TRUE(until([&] { return !logic->isJoining(); }));
    EXPECT_EQ(rooms->joins().size(), 1);
    EXPECT_EQ(rooms->joins().first().value("roomId", Json()), Json(100));
}

// The card is taken while the room still waits, then the service's copy changes behind it. The
// fetched copy decides: status "3" is over even with allowMidJoin true, and "2" without it is
// closed to latecomers. Neither case may send a join.
TEST_F(SpellingPageTest, TheFreshRoomDecidesBeforeTheCardDoes)
{
    struct Case {
        const char *status;
        bool midJoin;
        const char *toast;
    };
    for (const Case c : {Case{"3", true, "已结束拼字"}, Case{"2", false, "正在拼字中"}}) {
        SCOPED_TRACE(c.status);
        rooms->addRoom(300, Json{{"status", "1"}});
        auto logic = startLogic();
        finishVoid(logic->refresh());
        ASSERT_EQ(logic->rooms().size(), 1);
        // A copy, so it keeps the old status "1" whatever happens to the logic's list.
        const RoomEntity shown = logic->rooms().first();
        rooms->room(300).room["status"] = c.status;
        rooms->room(300).room["allowMidJoin"] = c.midJoin;
        pageToasts.clear();
        const int before = listRequests();
        finishVoid(logic->tryJoinRoom(shown));
        EXPECT_EQ(pageToasts, QStringList{QString::fromUtf8(c.toast)});
        EXPECT_TRUE(rooms->joins().isEmpty());
        // The reload may still be on its way when tryJoinRoom returns, hence the wait. Exactly one
        // more request is expected.
        EXPECT_TRUE(until([&] { return listRequests() == before + 1; })) << "the list reloads";
        EXPECT_FALSE(logic->isJoining());
        logic->close();
    }
}

TEST_F(SpellingPageTest, APasswordRoomAsksForItEvenWhenItTakesLatecomers)
{
    rooms->addRoom(400, Json{{"status", "2"}, {"allowMidJoin", true}, {"password", "123456"}});
    rooms->addMember(400, 8, Json{{"status", "3"}});
    // The room started a minute ago (60,000 ms) and runs for another hour (3,600,000 ms), so it is
    // well inside its race.
    rooms->room(400).startedAtEpochMillis = vt->nowMs() - 60'000;
    rooms->room(400).endsAtEpochMillis = vt->nowMs() + 3'600'000;
    auto logic = startLogic();
    RoomEntity room;
    room.id = 400;
    // passwordAnswer is still empty here, so the dialog is asked for and left.
    finishVoid(logic->tryJoinRoom(room));
    EXPECT_EQ(passwordAsks, 1);
    EXPECT_TRUE(rooms->joins().isEmpty()) << "nothing is joined before the password";
    // Without this the next tryJoinRoom would be dropped like a second tap.
    EXPECT_FALSE(logic->isJoining());

    // The entered password goes with the join (the mid-join preview is confirmed).
    passwordAnswer = QStringLiteral("123456");
    midJoinAnswers = {true};
    finishVoid(logic->tryJoinRoom(room));
    // The join goes on from the password callback, so tryJoinRoom may finish before the request is
    // out.
    ASSERT_TRUE(until([&] { return !rooms->joins().isEmpty(); }));
    EXPECT_EQ(rooms->joins().last().value("password", Json()), Json("123456"));
}

TEST_F(SpellingPageTest, SearchAndRandomMatchLeadIntoTheJoinFlow)
{
    rooms->addRoom(512, Json{{"status", "1"}, {"mode", "2"}, {"target", 60}});
    auto tab = startLogic();
    roomNumberAnswer = QStringLiteral("512");
    tab->searchRoom();
    ASSERT_TRUE(until([&] { return rooms->joins().size() == 1; }));
    EXPECT_EQ(rooms->joins().last().value("roomId", Json()), Json(512));
    // The service sees the join before the flow has ended; going on at once would meet a tab that
    // is still joining.
    ASSERT_TRUE(until([&] { return !tab->isJoining(); }));

    // Now in a room: search, random match and create all refuse.
    pageToasts.clear();
    ASSERT_TRUE(until([&] { return tab->isInRoom(); }));
    tab->searchRoom();
    tab->randomMatch();
    finishVoid(tab->createRoom());
    // One refusal from each of the three ways in, and nothing else.
    EXPECT_EQ(pageToasts, QStringList(3, QStringLiteral("您已在拼字房间内")));

    // Out of it again, a random match for "时长模式" asks the service for mode "2".
    rooms->removeMember(512, kUserId);
    logic->clearJoinedRoomAll();
    randomPick = 1;
    tab->randomMatch();
    ASSERT_TRUE(until([&] { return rooms->joins().size() == 2; }));
    EXPECT_EQ(rooms->randomBodies.last(), (Json{{"mode", "2"}, {"includeMidJoin", true}}));

    // No room of that mode: the service's message.
    rooms->removeMember(512, kUserId);
    logic->clearJoinedRoomAll();
    ASSERT_TRUE(until([&] { return !tab->isJoining(); }));
    pageToasts.clear();
    finishVoid(tab->randomSearchRoom(3));
    EXPECT_EQ(pageToasts, QStringList{QStringLiteral("暂无可匹配的房间")});
}

// The test holds both ends of the dialog: created keeps the callback that reports the new room,
// and the coroutine waits on closed. It can therefore fire events while the dialog is open, report
// a room, and let the dialog go afterwards.
TEST_F(SpellingPageTest, NothingReloadsWhileTheCreateDialogIsOpen)
{
    core::Completer<void> closed;
    std::function<void(const RoomEntity &)> created;
    SpellingPageLogic::Screens screens = recording();
    screens.openCreateRoom = [&](std::function<void(const RoomEntity &)> onCreated) -> QCoro::Task<> {
        created = std::move(onCreated);
        co_await closed;
    };
    pageLogic = SpellingPageLogic::create(screens);
    pageLogic->attach();
    finishVoid(pageLogic->refresh());
    const int before = listRequests();
    core::spawnDetached(pageLogic->createRoom(), QStringLiteral("test"));
    ASSERT_TRUE(until([&] { return pageLogic->isCreating(); }));
    eventBus.fire(RoomListNeedUpdateEvent());
    advance(0);
    // Time passes after the event, so a reload that was put off for a moment would be counted too.
    advance(100);
    EXPECT_EQ(listRequests(), before);

    // The new room: the room dialog opens and the list reloads.
    rooms->addRoom(600, Json{{"status", "1"}});
    rooms->addMember(600, kUserId, Json{{"status", "1"}, {"deviceUuid", kDevice}});
    RoomEntity room = RoomEntity::fromResponseData(rooms->replyForm(600));
    // The room is reported while closed is still pending, so the room dialog must open without
    // waiting for the create dialog to end.
    created(room);
    EXPECT_EQ(pageRoomDialogs, 1);
    EXPECT_TRUE(logic->isRoomDialogOpen());
    EXPECT_EQ(logic->roomInfo()->id, 600);
    closed.complete();
    ASSERT_TRUE(until([&] { return !pageLogic->isCreating(); }));
    const int afterCreate = listRequests();
    rooms->removeMember(600, kUserId);
    logic->clearJoinedRoomAll();
    // The same event now has to reload, which shows that the earlier silence came from the open
    // dialog.
    eventBus.fire(RoomListNeedUpdateEvent());
    EXPECT_TRUE(until([&] { return listRequests() > afterCreate; }));
}

TEST_F(SpellingPageTest, AFullWaitingRoomStillOffersToJoin)
{
    rooms->addRoom(700, Json{{"status", "1"}, {"maxUserCount", 2}});
    rooms->addMember(700, 20, Json{{"status", "2"}});
    rooms->addMember(700, 21, Json{{"status", "1"}});
    rooms->addRoom(701, Json{{"status", "2"}, {"allowMidJoin", false}});
    rooms->addMember(701, 22, Json{{"status", "3"}});
    openPage();
    ASSERT_TRUE(until([&] { return page->cards().size() == 2; }));
    SpellingRoomCard *full = page->cards()[0];
    ASSERT_EQ(full->room().id, 700);
    ASSERT_NE(full->button(), nullptr);
    EXPECT_EQ(full->button()->text(), QStringLiteral("加入"));
    EXPECT_EQ(full->footerText(), QStringLiteral("2位作家正在等待 (2/2)"));
    EXPECT_EQ(full->avatars().size(), 2);
    EXPECT_EQ(page->cards()[1]->button(), nullptr) << "a running room without mid-join offers nothing";

    // A tap on the full room's button asks the service, which decides.
    QTest::mouseClick(full->button(), Qt::LeftButton);
    EXPECT_TRUE(until([&] { return rooms->requestCount(QStringLiteral("/app/room/join-preview")) == 1; }));
    // The refusal comes through the inherited toasts, not pageToasts; the joined list is printed
    // if the wait fails.
    EXPECT_TRUE(until([&] { return toasts.contains(QStringLiteral("房间人数已满")); })) << toasts.join(u'|').toStdString();
}

// A room the user has not finished replaces the whole list: three waiting rooms exist, yet cards()
// is empty and activeCard() stands alone. The device recorded for the member decides between
// "切换至当前设备" and "进入房间".
TEST_F(SpellingPageTest, TheUnfinishedRoomOnAnotherDeviceShowsAlone)
{
    addWaitingRooms(3);
    addJoinedRoom(800, QStringLiteral("2"), "laptop-B");
    rooms->member(800, kUserId)["deviceName"] = "书房的电脑";
    openPage();
    ASSERT_TRUE(until([&] { return page->shownContent() == SpellingPageLogic::Content::activeRoom; }));
    SpellingRoomCard *card = page->activeCard();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->showsJoinedFooter());
    EXPECT_EQ(card->footerText(), QStringLiteral("在线: 书房的电脑"));
    ASSERT_NE(card->button(), nullptr);
    EXPECT_EQ(card->button()->text(), QStringLiteral("切换至当前设备"));
    EXPECT_LE(card->width(), SpellingRoomCard::kMaxJoinedWidth);
    EXPECT_TRUE(page->cards().isEmpty());
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("当前已加入房间"));

    // On this device the same card offers the way back in.
    rooms->member(800, kUserId)["deviceUuid"] = kDevice;
    finishVoid(page->logic().refresh());
    // The card is fetched again, since the refresh may have replaced the one held above.
    ASSERT_NE(page->activeCard(), nullptr);
    EXPECT_EQ(page->activeCard()->footerText(), QStringLiteral("在线: 本机"));
    EXPECT_EQ(page->activeCard()->button()->text(), QStringLiteral("进入房间"));
}

// Seven calls need the account, from searchRoom to tryJoinRoom, and each asks for the login once
// without a toast. The refresh is not among them: it sends no list request and leaves the tab in
// its logged-out content.
TEST_F(SpellingPageTest, LoggedOutTheTabAsksForTheAccount)
{
    finishVoid(account->clear());
    auto logic = startLogic();
    finishVoid(logic->refresh());
    EXPECT_EQ(logic->content(), SpellingPageLogic::Content::loggedOut);
    EXPECT_EQ(logic->statusLine(), QStringLiteral("单机模式"));
    logic->searchRoom();
    logic->randomMatch();
    logic->openRecords();
    logic->openSettings();
    finishVoid(logic->createRoom());
    finishVoid(logic->openOrganizerLevel());
    RoomEntity room;
    room.id = 1;
    finishVoid(logic->tryJoinRoom(room));
    EXPECT_EQ(pageLogins, 7);
    EXPECT_TRUE(pageToasts.isEmpty());
    EXPECT_EQ(listRequests(), 0);
}

TEST_F(SpellingPageTest, RulesOpenTheWebPageUnderTheServiceAddress)
{
    QStringList opened;
    AppJumpUtil::setUrlOpener([&](const QUrl &url) {
        opened << url.toString();
        // True means the address was taken; false leads to the toast checked in the next test.
        return true;
    });
    openPage();
    QTest::mouseClick(page->actionButton(QStringLiteral("规则")), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{service->baseUrl() + QStringLiteral("/spelling-rule.html")});
    // "设置" opens the room settings.
    QTest::mouseClick(page->actionButton(QStringLiteral("设置")), Qt::LeftButton);
    EXPECT_TRUE(pageToasts.isEmpty());
    EXPECT_TRUE(DialogLayer::isShowing(QStringLiteral("spelling-settings")));
    // The opener outlives the test unless it is removed, and it refers to the local opened, so it
    // must go before the test returns.
    AppJumpUtil::setUrlOpener({});
}

TEST_F(SpellingPageTest, RulesWithoutABrowserSaySo)
{
    int asked = 0;
    AppJumpUtil::setUrlOpener([&](const QUrl &) {
        ++asked;
        return false;
    });
    openPage();
    QTest::mouseClick(page->actionButton(QStringLiteral("规则")), Qt::LeftButton);
    // One attempt and one message: a refused address is not tried again.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(pageToasts, QStringList{QStringLiteral("无法打开浏览器")});
    AppJumpUtil::setUrlOpener({});
}

// Three replies to one logic: data is passed on unchanged, a null becomes an empty object so the
// dialog still gets something to read, and a refusal opens nothing and shows the service's
// message.
TEST_F(SpellingPageTest, TheOrganizerLevelOpensWithTheReplyOrSaysWhy)
{
    auto logic = startLogic();
    rooms->organizerInfo = Json{{"level", 3}, {"levelName", "资深主理"}};
    finishVoid(logic->openOrganizerLevel());
    ASSERT_EQ(organizerInfos.size(), 1u);
    EXPECT_EQ(organizerInfos[0], rooms->organizerInfo);
    // A reply without data opens the empty dialog.
    rooms->options.organizerData = Json(nullptr);
    finishVoid(logic->openOrganizerLevel());
    ASSERT_EQ(organizerInfos.size(), 2u);
    EXPECT_EQ(organizerInfos[1], Json::object());
    rooms->options.organizerStatus = 500;
    rooms->options.refusalMessage = QStringLiteral("等级信息暂不可用");
    finishVoid(logic->openOrganizerLevel());
    // Still 2 from the calls before, so the refused call added no dialog.
    EXPECT_EQ(organizerInfos.size(), 2u);
    EXPECT_EQ(pageToasts, QStringList{QStringLiteral("等级信息暂不可用")});
}

} // namespace
} // namespace spellingtest
