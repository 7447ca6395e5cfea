// The writing-room controller: the room state and its queries, the active-room
// synchronisation after a login of the channel (shared, asked again once when the room
// changed meanwhile), rooms on another device and the switch, and the room packets.

#include "spelling_fixture.h"

#include "data/socket/codec.h"
#include "data/socket/packet.h"

namespace spellingtest {
namespace {

using Result = SpellingLogic::ActiveRoomSyncResult;

// User ids are handed out in list order from 7, so the first pair is always the fixture's own user
// and the rest are other people. For example {{"2", kDevice}, {"1", "x"}} gives user 7 with status
// "2" on "dev-A" and user 8 with status "1" on "x". The room id 5 differs from the 17 the fake
// service's rooms use here, which lets a test tell a locally set room from a fetched one.
RoomEntity roomWith(std::initializer_list<std::pair<const char *, const char *>> members, qint64 max = 4)
{
    RoomEntity room;
    room.id = 5;
    room.maxUserCount = max;
    room.status = QStringLiteral("1");
    qint64 userId = 7;
    for (const auto &[status, device] : members) {
        RoomUserEntity user;
        user.userId = userId++;
        user.status = QString::fromLatin1(status);
        user.deviceUuid = QString::fromLatin1(device);
        room.roomUserList << user;
    }
    return room;
}

// Feeds rooms straight into the controller, with no channel or request involved, so the results
// depend on the member list and maxUserCount alone.
TEST_F(SpellingFixture, TheQueriesCountMembersAndNeedTwoReadyExceptInASingleRoom)
{
    struct Case {
        const char *name;
        RoomEntity room;
        int required;
        bool preparedAll;
        bool preparedSelf;
    };
    // A room for one needs one ready member; a room for four needs two, even while only one person
    // is in it. That is why the lone ready user is prepared himself while the room as a whole is
    // not: 1 ready is below the required 2.
    const std::vector<Case> cases = {
        {"single room, self ready", roomWith({{"2", kDevice}}, 1), 1, true, true},
        {"two ready", roomWith({{"2", kDevice}, {"2", "x"}}), 2, true, true},
        {"one ready of two", roomWith({{"2", kDevice}, {"1", "x"}}), 2, false, true},
        {"alone in a room for four", roomWith({{"2", kDevice}}), 2, false, true},
        {"abstained do not count", roomWith({{"1", kDevice}, {"2", "x"}, {"6", "y"}}), 2, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        logic->updateRoomInfo(c.room);
        EXPECT_EQ(logic->requiredStartUserCount(), c.required);
        EXPECT_EQ(logic->isPreparedAll(), c.preparedAll);
        EXPECT_EQ(logic->isPreparedSelf(), c.preparedSelf);
        // Ties the waiting total to its two parts for each row, so a status counted as waiting has
        // to be either ready or not ready. An abstained "6" belongs to neither.
        EXPECT_EQ(logic->waitingStartUserCount(), logic->readyUserCount() + logic->unReadyCount());
    }
    // Four members with four different outcomes to count: the two with "3" are running, the one
    // with "6" has abstained, and "4" adds to neither number.
    logic->updateRoomInfo(roomWith({{"3", kDevice}, {"3", "x"}, {"6", "y"}, {"4", "z"}}));
    EXPECT_EQ(logic->runningUserCount(), 2);
    EXPECT_EQ(logic->abstainUserCount(), 1);
    EXPECT_TRUE(logic->isJoinedCurrentDeviceActiveRoom());
    // With no room at all the queries must still answer: the required count falls back to 2,
    // nobody is ready and nothing is running.
    logic->clearRoomInfo();
    EXPECT_EQ(logic->requiredStartUserCount(), 2);
    EXPECT_EQ(logic->readyUserCount(), 0);
    EXPECT_FALSE(logic->isRunning());
}

// The test itself makes no request for the active room; the login of the channel does. The room
// therefore has to exist at the service before connectChannel.
TEST_F(SpellingFixture, TheLoginOfTheChannelRestoresTheJoinedRoomSilently)
{
    addJoinedRoom(17);
    connectChannel();
    ASSERT_TRUE(until([&] { return logic->roomInfo().has_value(); }));
    EXPECT_EQ(logic->roomInfo()->id, 17);
    EXPECT_EQ(logic->notOverRoomInfo()->id, 17);
    EXPECT_FALSE(logic->isRoomDialogOpen()); // silent: no room dialog
    EXPECT_EQ(roomDialogs, 0);
    EXPECT_TRUE(logic->isRunning());
    EXPECT_TRUE(logic->wantsGlobalEntry());
    // The entry is wanted while a room is running and its dialog is closed. Opening the dialog
    // alone turns it off, with the room unchanged.
    logic->setRoomDialogOpen(true);
    EXPECT_FALSE(logic->wantsGlobalEntry());
}

// Two views of the room are kept apart: roomInfo is the room joined on this device,
// notOverRoomInfo is what the service reports for the account. A room held by another device fills
// only the second, yet the result is still active.
TEST_F(SpellingFixture, ARoomOnAnotherDeviceStaysOnlyTheServicesActiveRoomAndTheSwitchNamesTheDevice)
{
    addJoinedRoom(17, QStringLiteral("2"), "other-device");
    EXPECT_EQ(finish(logic->getNotOverRoom()), Result::active);
    EXPECT_FALSE(logic->roomInfo());
    ASSERT_TRUE(logic->notOverRoomInfo());
    EXPECT_EQ(logic->notOverRoomInfo()->id, 17);

    // The task ends as soon as the question has been shown; the switch starts only when onConfirm
    // runs. The counter in the callback is what tells the test that the switch has completed.
    int activated = 0;
    finishVoid(logic->activateJoinedRoomOnCurrentDevice(false, [&] { ++activated; }));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, QStringLiteral("切换设备"));
    EXPECT_EQ(alerts[0].content,
              QStringLiteral("当前拼字房间正在「书房的电脑」在线。切换后将使用当前设备继续拼字，是否确认切换？"));
    EXPECT_EQ(alerts[0].confirmText, QStringLiteral("切换"));
    // The alert hook merely records, so the test plays the user's click by calling the stored
    // callback.
    alerts[0].onConfirm();
    ASSERT_TRUE(until([&] { return activated == 1; }));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("已切换至当前设备")});
    EXPECT_TRUE(logic->isJoinedCurrentDeviceRoom());
    EXPECT_EQ(rooms->joins().size(), 1);

    // Without a device name the text says "其他设备".
    rooms->member(17, kUserId)["deviceUuid"] = "third";
    // Moving the member to "third" at the service leaves the controller believing the room is
    // still here. The next activation has to find that out for itself, drop its local room and ask
    // again.
    rooms->member(17, kUserId)["deviceName"] = "";
    finishVoid(logic->activateJoinedRoomOnCurrentDevice(false));
    EXPECT_FALSE(logic->roomInfo()); // it moved away: left here
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_TRUE(alerts[1].content.contains(QStringLiteral("「其他设备」")));
}

TEST_F(SpellingFixture, TwoQuickSynchronisationsShareOneRequest)
{
    addJoinedRoom(17);
    // Holding the reply keeps the first request open, so the second call surely arrives while it
    // is in flight.
    rooms->options.holdActiveRoom = true;
    auto a = start(logic->getNotOverRoom());
    auto b = start(logic->getNotOverRoom());
    ASSERT_TRUE(until([&] { return rooms->held(QStringLiteral("/app/room/activeRoom/v2")).size() == 1; }));
    // Gives a second request the chance to go out before the requests are counted.
    advance(0);
    EXPECT_EQ(rooms->requestCount(QStringLiteral("/app/room/activeRoom/v2")), 1);
    // Holding ends before the release, so a further request would be answered at once and show up
    // in the last count instead of hanging.
    rooms->options.holdActiveRoom = false;
    rooms->held(QStringLiteral("/app/room/activeRoom/v2"))[0]->release(fake::Reply::envelope(
        200, "ok", Json{{"hasActiveRoom", true}, {"activeRoom", rooms->replyForm(17)}}));
    ASSERT_TRUE(until([&] { return a.done() && b.done(); }));
    EXPECT_EQ(a.value(), Result::active);
    EXPECT_EQ(b.value(), Result::active);
    EXPECT_EQ(rooms->requestCount(QStringLiteral("/app/room/activeRoom/v2")), 1);
}

// A reply is only applied if the room has not changed since its request went out. One change costs
// a repeat of the request; a second change during the repeat ends the call as failed.
TEST_F(SpellingFixture, AChangeDuringTheRequestAsksAgainAndASecondChangeFails)
{
    addJoinedRoom(17);
    rooms->options.holdActiveRoom = true;
    // Answers whichever request is first in the held list at that moment, so the same lambda
    // serves the first request and the repeat.
    const auto release = [&] {
        rooms->held(QStringLiteral("/app/room/activeRoom/v2"))[0]->release(fake::Reply::envelope(
            200, "ok", Json{{"hasActiveRoom", true}, {"activeRoom", rooms->replyForm(17)}}));
    };
    auto once = start(logic->getNotOverRoom());
    ASSERT_TRUE(until([&] { return rooms->held(QStringLiteral("/app/room/activeRoom/v2")).size() == 1; }));
    logic->updateRoomInfo(roomWith({{"1", kDevice}})); // the room changes meanwhile
    release();
    // Waits for the repeat to be held in its turn. The count of 2 shows that it is a new request
    // and not the first one still lying there.
    ASSERT_TRUE(until([&] { return rooms->held(QStringLiteral("/app/room/activeRoom/v2")).size() == 1; }));
    EXPECT_EQ(rooms->requestCount(QStringLiteral("/app/room/activeRoom/v2")), 2);
    release();
    ASSERT_TRUE(until([&] { return once.done(); }));
    EXPECT_EQ(once.value(), Result::active);
    EXPECT_EQ(logic->roomInfo()->id, 17);

    // Starts from room 17 and changes the room before each of the two replies. Holding is still
    // on, so a third request would leave the task unfinished and the wait below would time out.
    auto twice = start(logic->getNotOverRoom());
    ASSERT_TRUE(until([&] { return rooms->held(QStringLiteral("/app/room/activeRoom/v2")).size() == 1; }));
    logic->updateRoomInfo(roomWith({{"1", kDevice}}));
    release();
    ASSERT_TRUE(until([&] { return rooms->held(QStringLiteral("/app/room/activeRoom/v2")).size() == 1; }));
    logic->updateRoomInfo(roomWith({{"2", kDevice}}));
    release();
    ASSERT_TRUE(until([&] { return twice.done(); }));
    EXPECT_EQ(twice.value(), Result::failed);
    EXPECT_EQ(logic->roomInfo()->id, 5); // kept as it was
}

// The two ways a reply can end without a room must stay distinct. An unreadable reply is failed
// and keeps the joined room, while a readable one that says the room is over, or that there is
// none, is none and leaves it with a roomExit event.
TEST_F(SpellingFixture, TheActiveRoomReplyIsReadStrictlyAndAnEndedRoomIsLeft)
{
    struct Case {
        const char *name;
        Json data;
        Result result;
        const char *log;
    };
    addJoinedRoom(17);
    // Each variant is a valid reply with one field spoiled, so only that field can explain the
    // outcome. In the ended one the member still has status "3"; the room's own status decides.
    Json ended = rooms->replyForm(17);
    ended["room"]["status"] = "3";
    Json noId = rooms->replyForm(17);
    noId["room"].erase("id");
    Json brokenList = rooms->replyForm(17);
    brokenList["roomUserList"] = "x";
    const std::vector<Case> cases = {
        {"not an object", Json::array(), Result::failed, "当前拼字房间V2响应格式异常: array"},
        {"flag as text", Json{{"hasActiveRoom", "true"}}, Result::failed, "当前拼字房间V2响应格式异常"},
        {"room not an object", Json{{"hasActiveRoom", true}, {"activeRoom", 3}}, Result::failed, "当前拼字房间V2响应格式异常"},
        {"unreadable room", Json{{"hasActiveRoom", true}, {"activeRoom", brokenList}}, Result::failed,
         "解析当前拼字房间V2响应失败"},
        {"room without id", Json{{"hasActiveRoom", true}, {"activeRoom", noId}}, Result::failed, "当前拼字房间V2响应缺少房间ID"},
        {"ended", Json{{"hasActiveRoom", true}, {"activeRoom", ended}}, Result::none, "当前拼字房间已失效, roomId=17, roomStatus=3, roomUserStatus=3"},
        {"none", Json{{"hasActiveRoom", false}}, Result::none, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without an override the fake answers with its real room 17, so each row begins with a
        // joined room. After a row that left the room, the next one would otherwise have nothing
        // to keep or to leave.
        rooms->options.activeRoomData.reset();
        ASSERT_EQ(finish(logic->getNotOverRoom()), Result::active);
        ASSERT_TRUE(logic->roomInfo());
        // Drops the events of the preparation and of earlier rows, so a roomExit found below comes
        // from this reply.
        events.clear();
        testenv::LogCapture log;
        rooms->options.activeRoomData = c.data;
        EXPECT_EQ(finish(logic->getNotOverRoom()), c.result);
        // An empty text in the table means that no log line is checked, as in the last row.
        if (*c.log) EXPECT_TRUE(log.contains(QString::fromUtf8(c.log)));
        EXPECT_EQ(logic->roomInfo().has_value(), c.result == Result::failed);
        EXPECT_EQ(events.contains(RoomEventType::roomExit), c.result == Result::none);
    }
}

TEST_F(SpellingFixture, RoomPacketsUpdateOnlyTheJoinedRoom)
{
    addJoinedRoom(17);
    rooms->addRoom(18, Json{{"status", "2"}});
    // The user is a running member of room 18 on this very device too, so the differing room id is
    // the only reason to ignore its packets.
    rooms->addMember(18, kUserId, Json{{"status", "3"}, {"deviceUuid", kDevice}});
    connectChannel();
    ASSERT_TRUE(until([&] { return logic->roomInfo().has_value(); }));
    // Taken after the restore, this is the base for counting how many packets are really applied.
    const qint64 version = logic->roomInfoVersion();

    // An update of another room (sent to this user all the same) changes nothing.
    rooms->room(18).room["name"] = "别的房间";
    channels->push(kUserId, 2000, rooms->replyForm(18));
    // Nor does one whose room id is written as a fraction: "17.9" is not room 17.
    Json fraction = rooms->replyForm(17);
    fraction["room"]["id"] = "17.9";
    fraction["room"]["name"] = "不是这个房间";
    channels->push(kUserId, 2000, fraction);
    std::optional<RoomEntryNoticeEntity> notice;
    SpellingLogic::hooks().handleEntryNotice = [&](const RoomEntryNoticeEntity &n) { notice = n; };
    // The two refused packets went out earlier on the same channel. Once the new name shows they
    // have had their turn, and a version raised by exactly 1 proves that neither was applied.
    rooms->room(17).room["name"] = "改名了";
    rooms->pushRoomChanged(17, QStringLiteral("远山加入了房间"), Json{{"eventId", "e1"}, {"fromUser", {{"nick", "远山"}}}});
    ASSERT_TRUE(until([&] { return logic->roomInfo()->name == QStringLiteral("改名了"); }));
    EXPECT_EQ(logic->roomInfoVersion(), version + 1);
    // The members the decoder read from the packet are the room form's.
    const RoomEntity sent = RoomEntity::fromResponseData(rooms->replyForm(17));
    ASSERT_FALSE(sent.roomUserList.isEmpty());
    EXPECT_EQ(logic->roomInfo()->roomUserList, sent.roomUserList);
    ASSERT_FALSE(logic->roomMessageList().isEmpty());
    EXPECT_EQ(logic->roomMessageList().last().content, QStringLiteral("远山加入了房间"));
    EXPECT_EQ(logic->roomMessageList().last().type, QStringLiteral("3"));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->content(), QStringLiteral("尊贵的远山进入了拼字房间"));

    // An unreadable update is dropped; no room joined: nothing either.
    Json broken = rooms->replyForm(17);
    broken.erase("roomUserList");
    channels->push(kUserId, 2000, broken);
    // The reminder serves as a marker behind the broken update: when its toast appears the broken
    // packet has already been handled, and the version can be compared without an arbitrary wait.
    channels->push(kUserId, 2001, Json::object());
    ASSERT_TRUE(until([&] { return toasts.contains(QStringLiteral("有人提醒您开始拼字")); }));
    EXPECT_EQ(logic->roomInfoVersion(), version + 1);
    // With no room joined, an update of room 17 must not bring it back. The alert of the 2004
    // packet marks the point at which that update has been dealt with.
    logic->clearJoinedRoomAll();
    channels->push(kUserId, 2000, rooms->replyForm(17));
    channels->push(kUserId, 2004, Json::object());
    ASSERT_TRUE(until([&] { return !alerts.empty(); }));
    EXPECT_FALSE(logic->roomInfo());
    EXPECT_EQ(alerts.back().content, QStringLiteral("您已成为房主"));
    EXPECT_TRUE(alerts.back().hideCancel);
}

TEST_F(SpellingFixture, LeavingTheRoomEndsItHereWithTheRightNotice)
{
    addJoinedRoom(17);
    connectChannel();
    ASSERT_TRUE(until([&] { return logic->roomInfo().has_value(); }));
    // With this reason the exit shows a toast at once and opens the result of room 17 later.
    channels->push(kUserId, 2003, Json{{"reason", "房间拼字结束"}});
    ASSERT_TRUE(until([&] { return !logic->roomInfo(); }));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("拼字房拼字结束")});
    EXPECT_TRUE(events.contains(RoomEventType::roomExit));
    // Waiting with until does not move the virtual clock, so the 250 ms timer is still pending
    // here and fires only with the advance below.
    EXPECT_TRUE(results.isEmpty());
    advance(250);
    EXPECT_EQ(results, QList<qint64>{17});
    EXPECT_FALSE(logic->notOverRoomInfo());

    // The service still lists the user as a member, so asking again joins room 17 a second time
    // for the other kind of exit.
    ASSERT_EQ(finish(logic->getNotOverRoom()), Result::active);
    channels->push(kUserId, 2003, Json::object());
    ASSERT_TRUE(until([&] { return !logic->roomInfo(); }));
    // Stopping at 249 and then adding 1 pins the delay to exactly 250 ms. Without a reason the
    // exit ends in an alert with a default text.
    advance(249);
    EXPECT_TRUE(alerts.empty());
    advance(1);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, QStringLiteral("已离开拼字房间"));
    EXPECT_EQ(alerts[0].content, QStringLiteral("退出房间"));
}

TEST_F(SpellingFixture, TheStartCountdownCountsTenAndStopsWhenTheRoomChanges)
{
    addJoinedRoom(17, QStringLiteral("1"), kDevice, QStringLiteral("2"));
    connectChannel();
    ASSERT_TRUE(until([&] { return logic->roomInfo().has_value(); }));
    // The service's room is set to running before the start is pushed, so that it already agrees
    // with what the packet announces.
    rooms->room(17).room["status"] = "2";
    rooms->pushRoomStarted(17);
    ASSERT_TRUE(until([&] { return events.contains(RoomEventType::roomStartPkCountdownStart); }));
    // Countdown lines are the chat messages of type "2"; other messages in the list are left out.
    const auto countdown = [&] {
        QStringList lines;
        for (const auto &m : logic->roomMessageList())
            if (m.type == QStringLiteral("2")) lines << *m.content;
        return lines;
    };
    EXPECT_EQ(countdown(), QStringList{QStringLiteral("拼字将在10秒倒计时结束后开始，请各位做好准备！")});
    // After a lead-in of 250 ms one number follows each second, so "10", "9" and "8" are out at
    // 2250 ms. The mid(1) skips the announcement.
    advance(250);
    advance(2'000);
    EXPECT_EQ(countdown().mid(1), (QStringList{QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("8")}));

    // Another room is joined between two ticks: nothing more is counted into its chat.
    RoomEntity other = roomWith({{"1", kDevice}});
    other.id = 99;
    // A room with another id replaces the counting one while seven numbers are still to come. The
    // chat is emptied next, so any late line would stand out.
    logic->updateRoomInfo(other);
    logic->replaceRoomMessages({});
    // Far longer than the rest of the countdown needs, so a tick that survived the change would
    // have shown itself, as would the end event.
    advance(20'000);
    EXPECT_TRUE(countdown().isEmpty());
    EXPECT_FALSE(events.contains(RoomEventType::roomStartPkCountdownEnd));
}

TEST_F(SpellingFixture, AFullCountdownEndsWithItsEvent)
{
    addJoinedRoom(17);
    connectChannel();
    ASSERT_TRUE(until([&] { return logic->roomInfo().has_value(); }));
    rooms->pushRoomStarted(17);
    ASSERT_TRUE(until([&] { return events.contains(RoomEventType::roomStartPkCountdownStart); }));
    advance(250);
    // Ten seconds after the lead-in the countdown is over: numbers 10 to 1, then the end event.
    for (int i = 0; i < 10; ++i) advance(1'000);
    EXPECT_TRUE(events.contains(RoomEventType::roomStartPkCountdownEnd));
    int lines = 0;
    for (const auto &m : logic->roomMessageList()) lines += m.type == QStringLiteral("2");
    // Eleven is the announcement plus the ten numbers.
    EXPECT_EQ(lines, 11);
}

TEST_F(SpellingFixture, TheRoomStateChangedPacketRechecksTheActiveRoomAndTheList)
{
    connectChannel();
    // This first request comes from the login of the channel and finds no room. It is the base for
    // the count below.
    ASSERT_TRUE(until([&] { return rooms->requestCount(QStringLiteral("/app/room/activeRoom/v2")) == 1; }));
    channels->push(kUserId, 2006, Json::object());
    ASSERT_TRUE(until([&] { return listUpdateCount == 1; }));
    EXPECT_EQ(rooms->requestCount(QStringLiteral("/app/room/activeRoom/v2")), 1); // no room: no request
    addJoinedRoom(17);
    ASSERT_EQ(finish(logic->getNotOverRoom()), Result::active);
    // Only the service's record changes. The 2006 packet carries no data, so the controller can
    // learn of it only by asking for the active room again.
    rooms->member(17, kUserId)["status"] = "6"; // abstained on another device
    channels->push(kUserId, 2006, Json::object());
    ASSERT_TRUE(until([&] { return !logic->roomInfo(); }));
    EXPECT_EQ(listUpdateCount, 3); // the packet twice, the exit once
}

TEST_F(SpellingFixture, AnAccountChangeLeavesTheRoomOfTheEndingAccount)
{
    addJoinedRoom(17);
    ASSERT_EQ(finish(logic->getNotOverRoom()), Result::active);
    // Clearing the account alone must make the controller leave; no packet and no request from the
    // test helps it.
    testenv::await(account->clear());
    ASSERT_TRUE(until([&] { return !logic->roomInfo(); }));
    EXPECT_FALSE(logic->notOverRoomInfo());
    // Logged out, the query reports failed rather than none, since nothing is known about a room.
    // Of the two calls only the activation sends the user to the login, hence the single count.
    EXPECT_EQ(finish(logic->getNotOverRoom()), Result::failed); // logged out
    finishVoid(logic->activateJoinedRoomOnCurrentDevice());
    EXPECT_EQ(logins, 1);
}

} // namespace
} // namespace spellingtest
