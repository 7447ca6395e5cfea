// The room dialog over the controller and the fake service: the action bar and the member
// grid for the room's state, one request per double click, the device check of the
// first frame, the exit with its fresh read, the room information and the invitation.

#include "spelling/spelling_room_fixture.h"

#include "pages/spelling/chat/spelling_chat_composer.h"
#include "pages/spelling/room/spelling_room_member_grid.h"
#include "widget/desktop_dialog_action_button.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

namespace spellingtest {
namespace {

// The empty subclass gives these tests a suite name of their own; the fake service, the controller
// and the helpers that open the dialog come from the fixture.
class SpellingRoomDialogTest : public SpellingRoomFixture {};

QString rowValue(const QList<QPair<QString, QString>> &rows, const QString &label)
{
    for (const auto &[name, value] : rows)
        if (name == label) return value;
    return QStringLiteral("<none>");
}

TEST_F(SpellingRoomDialogTest, TheActionBarFollowsReadinessOwnershipAndRoomSize)
{
    // `mine` is the user's own member status and `others` pairs a user id with a status. By the
    // expected texts, "2" counts as ready and "1" as not ready. `prepareText` is compared only in
    // cases where the prepare button shows.
    struct Case {
        const char *name;
        qint64 max;
        qint64 owner;
        QString mine;
        QList<QPair<qint64, QString>> others;
        QString status;
        bool urge, prepare, start, startEnabled;
        QString prepareText;
    };
    // In "two ready and one not" the user and 8 are "2" and 9 is "1", so the text counts one
    // person. The first two cases differ only in room size: one member fills a room of one and may
    // start, while the same member in a room of five has too few people around and the start
    // button is shown but disabled.
    const QList<Case> cases{
        {"a single room with one ready member", 1, kUserId, "2", {}, "所有人均已准备，等待房主开启拼字", false, false, true, true, ""},
        {"the owner alone", 5, kUserId, "2", {}, "当前房间人数不足", false, false, true, false, ""},
        {"two ready and one not", 5, 8, "2", {{8, "2"}, {9, "1"}}, "有1人未准备", false, true, false, false, "取消"},
        {"all ready, a member", 5, 8, "2", {{8, "2"}, {9, "2"}}, "所有人均已准备，等待房主开启拼字", true, true, false, false, "取消"},
        {"all ready, the owner", 5, kUserId, "2", {{8, "2"}, {9, "2"}}, "所有人均已准备，等待房主开启拼字", false, false, true, true, ""},
        {"not ready myself", 5, 8, "1", {{8, "2"}}, "有1人未准备", false, true, false, false, "准备"},
    };
    qint64 roomId = 300;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The id is raised before use, so the cases run in rooms 301 to 306 and no case finds the
        // members of an earlier one.
        joinWaitingRoom(++roomId, c.max, c.owner, c.mine, c.others);
        SpellingRoomView *view = openDialog();
        ASSERT_NE(view, nullptr);
        // isVisibleTo asks whether the widget would show if `view` were shown, so the answer
        // doesn't depend on the state of the window around it.
        EXPECT_TRUE(view->actionBar()->isVisibleTo(view));
        EXPECT_EQ(view->statusLabel()->text(), c.status);
        EXPECT_EQ(view->urgeButton()->isVisibleTo(view), c.urge);
        EXPECT_EQ(view->prepareButton()->isVisibleTo(view), c.prepare);
        if (c.prepare) EXPECT_EQ(view->prepareButton()->params().label, c.prepareText);
        EXPECT_EQ(view->startButton()->isVisibleTo(view), c.start);
        EXPECT_EQ(view->startButton()->isEnabled(), c.startEnabled);
        EXPECT_EQ(rowValue(SpellingRoomDialogLogic::roomInfoRows(*logic->roomInfo()), QStringLiteral("房间类型")),
                  c.max == 1 ? QStringLiteral("单人房间") : QStringLiteral("多人房间"));
        SpellingRoomDialog::dismiss();
        // The dialog needs time on the clock to finish closing. The next case opens a dialog under
        // the same tag, so one that is still open ends the test here instead of confusing the
        // cases that follow.
        advance(400);
        ASSERT_FALSE(isOpen(SpellingRoomDialog::kTag));
    }
    // While the room runs the bar is gone.
    rooms->addRoom(399, Json{{"status", "2"}});
    // The member carries the fixture's device id because a room held by another device makes the
    // dialog close itself, as a later test shows.
    rooms->addMember(399, kUserId, Json{{"status", "3"}, {"deviceUuid", kDevice}});
    takeRoom(399);
    SpellingRoomView *view = openDialog();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->actionBar()->isVisibleTo(view));
}

TEST_F(SpellingRoomDialogTest, TheMemberGridTakesOneRowCollapsedAndAtMostThreeAndAHalfExpanded)
{
    struct Case {
        int count;
        double height;
        bool expanded;
        double gridHeight;
        bool toggle;
    };
    // Five cells share the 400 - 20 = 380 of width, which makes each 76 wide, and 76 / 0.8 gives a
    // row height of 95.
    const double r = (400.0 - 20) / 5 / 0.8; // 95
    // Eight slots need two rows, so expanding gives 190. Twenty need four, and the cap cuts them
    // to 3.5 rows, 332.5. In a height of 400 the share 0.55 * 400 - 41 = 179 is smaller still and
    // wins. In a height of 200 the same sum gives 69, less than one row, so the grid and its
    // toggle both go. Five slots fit one row and need no toggle.
    for (const Case &c : {Case{8, 800, false, r, true}, Case{8, 800, true, 2 * r, true}, Case{5, 800, true, r, false},
                          Case{20, 1000, true, 3.5 * r, true}, Case{20, 1000, false, r, true},
                          Case{20, 400, true, 0.55 * 400 - 41, true}, Case{8, 200, false, 0, false},
                          Case{8, 200, true, 0, false}}) {
        const auto g = SpellingRoomDialogLogic::gridGeometry(c.count, 400, c.height, c.expanded);
        // The expected heights are themselves computed in floating point, so the comparison has to
        // allow for a difference in the last bits.
        EXPECT_DOUBLE_EQ(g.height, c.gridHeight) << c.count << " slots in " << c.height;
        EXPECT_EQ(g.showToggle, c.toggle) << c.count << " slots in " << c.height;
    }

    // Eight places and three members: five invitation slots, two rows behind the toggle.
    joinWaitingRoom(310, 8, 8, "1", {{8, "2"}, {9, "1"}});
    SpellingRoomView *view = openDialog();
    ASSERT_NE(view, nullptr);
    const QList<SpellingRoomMemberCell *> cells = view->grid()->cells();
    ASSERT_EQ(cells.size(), 8);
    // The user, 8 and 9 take three of the eight places, which leaves five slots.
    EXPECT_EQ(std::count_if(cells.begin(), cells.end(), [](auto *c) { return c->isInviteSlot(); }), 5);
    EXPECT_EQ(cells[0]->tagText(), QString()) << "a member who is not ready wears no tag";
    // User 8 is both ready and the owner, and the owner's tag is the one the cell shows.
    EXPECT_EQ(cells[1]->tagText(), QStringLiteral("房主"));
    EXPECT_TRUE(view->toggle()->isVisibleTo(view));
    EXPECT_EQ(view->toggle()->accessibleName(), QStringLiteral("下拉"));
    // The height before the click is kept for comparison, because the row height here depends on
    // the width of the real view and not on the 400 of the table above.
    const int oneRow = view->gridHeight();
    EXPECT_GT(oneRow, 0);
    QTest::mouseClick(view->toggle(), Qt::LeftButton);
    EXPECT_EQ(view->toggle()->accessibleName(), QStringLiteral("收起"));
    EXPECT_GT(view->gridHeight(), oneRow);
    // Only the start of the text is compared; the time that follows "最晚" is left open.
    EXPECT_TRUE(view->summaryLabel()->text().startsWith(QStringLiteral("3/8人·3000字·最晚")));

    // A window too low for one row: no grid, no toggle, the summary stays.
    resizeWindow(1150, 300);
    advance(0);
    // 225 is three quarters of the window's 300.
    EXPECT_EQ(view->height(), 225);
    EXPECT_EQ(view->gridHeight(), 0);
    EXPECT_FALSE(view->toggle()->isVisibleTo(view));
    EXPECT_TRUE(view->summaryLabel()->isVisibleTo(view));
}

TEST_F(SpellingRoomDialogTest, DoubleClicksSendOneRequestEach)
{
    // The user begins as not ready, so the first click asks to become ready.
    joinWaitingRoom(320, 5, 8, "1", {{8, "2"}});
    SpellingRoomView *view = openDialog();
    ASSERT_NE(view, nullptr);
    const QString prepare = QStringLiteral("/app/room/prepare");
    // Holding the reply keeps the first request open while the second click lands. If the reply
    // came in between, the second click would meet a button that already reads "取消" and would be a
    // new request in its own right.
    rooms->options.holdActions.insert(prepare);
    QTest::mouseClick(view->prepareButton(), Qt::LeftButton);
    QTest::mouseClick(view->prepareButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return rooms->requestCount(prepare) == 1 && rooms->held(prepare).size() == 1; }));
    EXPECT_TRUE(view->logic().isPreparing());
    // Later requests are answered at once again. The reply already held stays in the list and is
    // released by hand below.
    rooms->options.holdActions.clear();
    // The held reply is written by hand, so the test also changes the member's status itself. It
    // does so before the release, so that a read made after the reply finds the user ready.
    rooms->member(320, kUserId)["status"] = "2";
    rooms->held(prepare).first()->release(fake::Reply::envelope(200, QStringLiteral("ok"), Json(true)));
    ASSERT_TRUE(until([&] { return !view->logic().isPreparing() && logic->isPreparedSelf(); }));
    EXPECT_EQ(rooms->requestCount(prepare), 1);
    EXPECT_EQ(rooms->actionBodies[prepare].first()["isPrepared"], Json(true));
    EXPECT_EQ(view->prepareButton()->params().label, QStringLiteral("取消"));

    // "退出房间", then "确定" twice: one fresh read, one exit.
    const QString exit = QStringLiteral("/app/room/exit");
    rooms->options.holdActions.insert(exit);
    // Joining and opening may already have read the room, so the count is taken here and compared
    // as a difference.
    const int reads = rooms->requestCount(QStringLiteral("/app/room/info"));
    // Both calls start before the test waits for anything, so the second one meets the first with
    // its read still open.
    core::spawnDetached(view->logic().showExitRoomDialog(), QStringLiteral("test"));
    core::spawnDetached(view->logic().showExitRoomDialog(), QStringLiteral("test"));
    ASSERT_TRUE(until([&] { return !alerts.empty(); }));
    EXPECT_EQ(rooms->requestCount(QStringLiteral("/app/room/info")), reads + 1);
    // The alert is copied so that both confirmations run the same callback, whatever happens to
    // the list after the first.
    const SpellingAlert alert = alerts.back();
    EXPECT_EQ(alert.title, QStringLiteral("退出房间"));
    EXPECT_EQ(alert.tag, QStringLiteral("spelling-exit-320"));
    alert.onConfirm();
    alert.onConfirm();
    ASSERT_TRUE(until([&] { return rooms->held(exit).size() == 1; }));
    // The wait above ends as soon as one request is held. The extra time gives a second one the
    // chance to appear before the count is checked.
    advance(1000);
    EXPECT_EQ(rooms->requestCount(exit), 1);
    rooms->held(exit).first()->release(fake::Reply::envelope(200, QStringLiteral("ok"), Json(true)));
    // The room leaves the controller first, and the dialog then needs its closing time before it
    // counts as closed.
    ASSERT_TRUE(until([&] { return !logic->roomInfo(); }));
    advance(400);
    EXPECT_FALSE(isOpen(SpellingRoomDialog::kTag));
}

// The fresh read before the exit question answers slowly: the busy indicator is up at
// once, a second "退出房间" asks nothing more, and the question follows the reply.
TEST_F(SpellingRoomDialogTest, ASlowReadBeforeTheExitQuestionShowsBusyAtOnce)
{
    joinWaitingRoom(335, 5, 8, "1", {{8, "2"}});
    SpellingRoomView *view = openDialog();
    ASSERT_NE(view, nullptr);
    const QString info = QStringLiteral("/app/room/info");
    const int reads = rooms->requestCount(info);
    // The hold begins after the dialog has opened, so it catches the read made for the exit
    // question and not those made for opening.
    rooms->options.holdInfo = true;
    core::spawnDetached(view->logic().showExitRoomDialog(), QStringLiteral("test"));
    // No time passes here, so an indicator that appeared only after a delay would fail the next
    // check.
    advance(0);
    EXPECT_TRUE(DialogLayer::loading().isOpen());
    EXPECT_TRUE(view->logic().isLoadingExitInfo());
    core::spawnDetached(view->logic().showExitRoomDialog(), QStringLiteral("test"));
    ASSERT_TRUE(until([&] { return rooms->held(info).size() == 1; }));
    // A long wait shows that neither the indicator nor the loading flag gives up by itself, and
    // that no question is asked on the old room data.
    advance(5'000);
    EXPECT_TRUE(DialogLayer::loading().isOpen()) << "still busy while the reply is out";
    EXPECT_TRUE(alerts.empty());
    rooms->options.holdInfo = false;
    // The reply has to be a whole room form, since a body that isn't a room ends in the failure
    // toast and no question, as the next test shows.
    rooms->held(info).first()->release(fake::Reply::envelope(200, QStringLiteral("ok"), rooms->replyForm(335)));
    ASSERT_TRUE(until([&] { return !alerts.empty(); }));
    // Two calls were made, and they share one question as well as one read.
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(rooms->requestCount(info), reads + 1);
    advance(400);
    EXPECT_FALSE(DialogLayer::loading().isOpen());
    EXPECT_FALSE(view->logic().isLoadingExitInfo());
}

// Two failures are tried in turn, first the read before the question and then the exit itself.
// After both, the controller still holds the room.
TEST_F(SpellingRoomDialogTest, ARefusedOrUnconfirmedExitLeavesTheRoom)
{
    joinWaitingRoom(330, 5, 8, "2", {{8, "2"}});
    SpellingRoomView *view = openDialog();
    ASSERT_NE(view, nullptr);
    // The fresh read fails: no question is asked.
    rooms->options.infoData = Json("不是房间");
    // The read is answered, but with a plain string where the room form belongs, so it fails on
    // its content and not on the connection.
    core::spawnDetached(view->logic().showExitRoomDialog(), QStringLiteral("test"));
    // The toast marks the end of the failed attempt; before it, an empty alert list would prove
    // nothing.
    ASSERT_TRUE(until([&] { return toasts.contains(QString::fromUtf8(SpellingRoomDialogLogic::kExitFailedToast)); }));
    EXPECT_TRUE(alerts.empty());
    // The flag has to drop after a failure too, because a further exit call is ignored while a
    // read is marked as running.
    EXPECT_FALSE(view->logic().isLoadingExitInfo());
    // The exit is refused: the room stays, and so does the dialog.
    rooms->options.infoData.reset();
    // Only the exit action is refused. The fresh read works again, so this time the question does
    // appear.
    rooms->options.actionStatus.insert(QStringLiteral("/app/room/exit"), 400);
    core::spawnDetached(view->logic().showExitRoomDialog(), QStringLiteral("test"));
    ASSERT_TRUE(until([&] { return !alerts.empty(); }));
    alerts.back().onConfirm();
    ASSERT_TRUE(until([&] { return toasts.contains(rooms->options.refusalMessage); }));
    advance(400);
    EXPECT_TRUE(logic->roomInfo().has_value());
    EXPECT_TRUE(isOpen(SpellingRoomDialog::kTag));
    EXPECT_FALSE(view->logic().isExiting());
}

TEST_F(SpellingRoomDialogTest, UrgingAndStartingReachTheServiceAndTheRoomStarts)
{
    // Everyone is ready and the user isn't the owner, which is the one combination in the action
    // bar table that shows the urge button.
    joinWaitingRoom(340, 5, 8, "2", {{8, "2"}});
    SpellingRoomView *view = openDialog();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->urgeButton()->isVisibleTo(view));
    QTest::mouseClick(view->urgeButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return toasts.contains(QString::fromUtf8(SpellingRoomDialogLogic::kUrgedToast)); }));
    EXPECT_EQ(rooms->requestCount(QStringLiteral("/app/room/urging")), 1);
    SpellingRoomDialog::dismiss();
    advance(400);

    // The owner starts; the start itself arrives over the room channel.
    rooms->removeMember(340, kUserId);
    joinWaitingRoom(341, 5, kUserId, "2", {{8, "2"}});
    // The channel must be connected before the click, because the running state comes from its
    // message and not from the reply to the start request.
    connectChannel();
    // The earlier view belonged to the dialog that was closed above, so the pointer is taken anew.
    view = openDialog();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->startButton()->isEnabled());
    QTest::mouseClick(view->startButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return logic->isRunning(); }));
    advance(0);
    EXPECT_FALSE(view->actionBar()->isVisibleTo(view));
    EXPECT_FALSE(view->summaryLabel()->text().contains(QStringLiteral("最晚")));
}

TEST_F(SpellingRoomDialogTest, ARoomOnAnotherDeviceClosesTheDialogAndOffersTheSwitch)
{
    addJoinedRoom(350, QStringLiteral("2"), "laptop-B");
    takeRoom(350);
    // The dialog is shown directly and not through openDialog(), since it closes itself at once
    // and leaves no view to return.
    SpellingRoomDialog::show();
    advance(0);
    EXPECT_FALSE(isOpen(SpellingRoomDialog::kTag));
    ASSERT_TRUE(until([&] { return !alerts.empty(); }));
    EXPECT_EQ(alerts.back().title, QStringLiteral("切换设备"));
    EXPECT_FALSE(logic->isRoomDialogOpen());
}

TEST_F(SpellingRoomDialogTest, TheControllerKnowsTheDialogAndRoomExitClosesIt)
{
    joinWaitingRoom(360, 5, 8, "1", {{8, "2"}});
    // The floating entry is wanted while the dialog is closed and gives way while it is open.
    EXPECT_TRUE(logic->wantsGlobalEntry());
    SpellingRoomView *view = openDialog();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(logic->isRoomDialogOpen());
    EXPECT_FALSE(logic->wantsGlobalEntry());
    // The event is fired on the bus without an exit request, so the dialog has to close on the
    // event alone.
    eventBus.fire(RoomEvent(RoomEventType::roomExit));
    advance(400);
    EXPECT_FALSE(isOpen(SpellingRoomDialog::kTag));
    EXPECT_FALSE(logic->isRoomDialogOpen());
    // Escape closes it too.
    openDialog();
    // The result tells whether something took the back request, here the open dialog.
    EXPECT_TRUE(DialogLayer::backRequest());
    advance(400);
    EXPECT_FALSE(isOpen(SpellingRoomDialog::kTag));
}

TEST_F(SpellingRoomDialogTest, RoomInformationReadsOddValuesSafely)
{
    // `fields` are laid over the fake service's default room, so a case names just the values it
    // is about.
    struct Case {
        Json fields;
        QString label;
        QString value;
    };
    // challengeConfig is JSON text inside a string. An array, broken text or an empty object all
    // end in the "no configuration" row, while the difficulty can still come from
    // challengeDifficulty, where 3 reads "困难". The "x" between the two stages is not an object and
    // is skipped. An empty value may show a placeholder, as the blank name gives "-", or drop its
    // row, as level 0 and a blank start time do.
    const QList<Case> cases{
        {Json{{"password", "   "}}, "房间密码", "未设置"},
        {Json{{"password", "123456"}}, "房间密码", "已设置"},
        {Json{{"autoStart", 0}}, "自动开始", "未设置"},
        {Json{{"autoStart", 5}}, "自动开始", "5分钟后"},
        {Json{{"mode", "3"}, {"challengeDifficulty", 3}, {"challengeConfig", "[1,2]"}}, "关卡配置", "暂无关卡配置"},
        {Json{{"mode", "3"}, {"challengeDifficulty", 3}, {"challengeConfig", "不是JSON"}}, "闯关难度", "困难"},
        {Json{{"mode", "3"}, {"challengeDifficulty", 1}, {"challengeConfig", "{}"}}, "关卡配置", "暂无关卡配置"},
        {Json{{"mode", "3"},
              {"challengeConfig", R"({"difficultyName":"地狱","stageCount":2,"totalMinutes":50,
                 "stages":[{"stageNo":1,"targetWords":500,"limitMinutes":20},"x",{"stageNo":2,"targetWords":800,"limitMinutes":30}]})"}},
         "关卡配置", "共2关 · 限时50分钟\n第1关：500字 / 20分钟\n第2关：800字 / 30分钟"},
        {Json{{"mode", "3"}, {"challengeConfig", R"({"difficultyName":"地狱"})"}}, "闯关难度", "地狱"},
        {Json{{"mode", "3"}}, "中途加入", "不支持"},
        {Json{{"allowMidJoin", false}}, "中途加入", "不允许"},
        {Json{{"name", "  "}}, "房间名称", "-"},
        {Json{{"ownerOrganizerLevel", 3}, {"ownerOrganizerLevelName", "资深主理"}}, "房主等级", "Lv.3 资深主理"},
        {Json{{"ownerOrganizerLevel", 0}}, "房主等级", "<none>"},
        {Json{{"mode", "2"}, {"target", 60}}, "拼字目标", "60分钟"},
        {Json{{"startedAt", "2026-12-18 09:00:00"}}, "开赛时间", "2026-12-18 09:00:00"},
        {Json{{"startedAt", " "}}, "开赛时间", "<none>"},
    };
    qint64 id = 370;
    for (const Case &c : cases) {
        rooms->addRoom(++id, c.fields);
        // The room goes through the service's reply form and the entity's own parser, so the odd
        // values are tested on their way in as well as in the rows.
        const RoomEntity room = RoomEntity::fromResponseData(rooms->replyForm(id));
        EXPECT_EQ(rowValue(SpellingRoomDialogLogic::roomInfoRows(room), c.label), c.value) << c.fields.dump();
    }
}

TEST_F(SpellingRoomDialogTest, TheInvitationLinkGoesToTheClipboard)
{
    joinWaitingRoom(390, 5, 8, "1", {{8, "2"}});
    SpellingRoomView *view = openDialog();
    ASSERT_NE(view, nullptr);
    // An empty slot copies the invitation.
    auto cells = view->grid()->cells();
    // Two of the five places are taken, so the last cell must be a free slot.
    ASSERT_TRUE(cells.last()->isInviteSlot());
    QTest::mouseClick(cells.last(), Qt::LeftButton);
    // Trailing slashes are cut off first, so that the "/s/390" added below follows the base with
    // exactly one slash.
    QString base = service->baseUrl();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    const QString nick = Account::instance().user()->nick.value_or(QString());
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("【") + nick + QStringLiteral("】邀请您来【Sorvantine】拼字，参与【字数赛】，目标【3000字】，房间号【390】 ") + base
                  + QStringLiteral("/s/390"));
    EXPECT_TRUE(toasts.contains(QString::fromUtf8(SpellingRoomDialogLogic::kCopiedToast)));
    // The more menu: the owner-only item is absent for a member.
    QStringList titles;
    // The titles are collected in menu order, so the comparison fixes the order as well as the
    // choice of items.
    for (const auto &item : view->logic().moreItems()) titles << item.title;
    EXPECT_EQ(titles, (QStringList{"房间信息", "邀请好友", "举报房间", "退出房间"}));
}

} // namespace
} // namespace spellingtest
