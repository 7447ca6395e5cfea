// Joining a room: the preview checks of the join confirmation against the fake service,
// the mid-join confirmation and its retry on 40901, the preview controller's values, and
// the controller's join (shared, refused while another runs, abandoned when the account
// changes, an unreadable reply).

#include "spelling/spelling_fixture.h"

#include "pages/spelling/join/room_join_confirmation.h"
#include "pages/spelling/join/room_join_preview_controller.h"

#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"

namespace spellingtest {
namespace {

// Checks the join step from three sides: the confirmation that previews a room before joining, the
// controller behind its countdown, and the full join through the spelling controller. Tests
// describe a room in `rooms`, bend the service's answers through `rooms->options`, run the join
// under virtual time and compare the reply, the dialogs shown and the requests that arrived. The
// first fixture plays both the user and the join request, so the confirmation runs without any
// widget. `rooms->options` keeps its values until they are set again, so a test with several runs
// has to set or reset it before the next one.
class JoinConfirmationTest : public SpellingFixture {
protected:
    // An empty `reply` means the confirmation was abandoned. An empty `joins` means it ended
    // before a join was sent, which is how a local refusal differs from one by the service.
    struct Outcome {
        std::optional<ResponseEntity> reply;
        int dialogs = 0;
        QList<bool> joins; // midJoinConfirmed of each join request
    };

    // Runs one confirmation to its end. `answers` are used from the front, one for each dialog;
    // once they run out a dialog is answered no, so an unexpected extra dialog ends the run and
    // shows up in `dialogs`.
    Outcome runJoin(qint64 roomId, std::deque<bool> answers = {true})
    {
        // Shared with the callbacks, which count into it while the task runs; the caller gets a
        // copy taken at the end.
        auto outcome = std::make_shared<Outcome>();
        auto remaining = std::make_shared<std::deque<bool>>(std::move(answers));
        RoomJoinConfirmation confirmation(
            {},
            [outcome, remaining](RoomJoinPreviewEntity, RoomJoinPreviewReload) -> QCoro::Task<bool> {
                ++outcome->dialogs;
                const bool answer = remaining->empty() ? false : remaining->front();
                if (!remaining->empty()) remaining->pop_front();
                co_return answer;
            },
            [] { return true; });
        // The captures of a coroutine lambda live in the closure and not in the coroutine frame,
        // so the closure stays in a local until the task has finished.
        RoomJoinConfirmation::JoinStep join = [this, outcome, roomId](bool confirmed) -> QCoro::Task<ResponseEntity> {
            outcome->joins << confirmed;
            // The session is captured anew for each attempt, so a retry goes out under the login
            // that holds at that moment.
            HttpRequest request{WriterSession::capture()};
            // The flag comes from the confirmation unchanged, which lets the tests tell a plain
            // join from a confirmed mid-join.
            request.data = Json{{"roomId", roomId}, {"password", ""}, {"deviceUuid", kDevice}, {"midJoinConfirmed", confirmed}};
            QCoro::Task<ResponseEntity> sending = Http::instance().request(API::joinRoom(), std::move(request));
            ResponseEntity reply = co_await std::move(sending);
            co_return reply;
        };
        auto started = start(confirmation.run(roomId, join));
        // A run that never finishes also leaves `reply` empty, just like a declined one; this
        // check is what tells the two apart.
        EXPECT_TRUE(until([&] { return started.done(); }));
        outcome->reply = started.done() ? started.value() : std::nullopt;
        return *outcome;
    }

    // Makes a room that started 600 s ago and ends in 1,200 s, together the 30 minutes given as
    // its target. The times hang on the virtual clock, so the room is still running whenever the
    // test gets to it.
    void runningRoom(qint64 roomId, const char *mode = "2")
    {
        rooms->addRoom(roomId, Json{{"status", "2"}, {"mode", mode}, {"target", 30}});
        rooms->room(roomId).startedAtEpochMillis = vt->nowMs() - 600'000;
        rooms->room(roomId).endsAtEpochMillis = vt->nowMs() + 1'200'000;
    }
};

TEST_F(JoinConfirmationTest, PreviewsDecideWhetherTheUserConfirmsAndWhatIsRefused)
{
    struct Case {
        const char *name;
        // Run only when its row is reached, and capturing by reference, so it sees the room id of
        // that row and not the one at the time the table was built.
        std::function<void()> setUp;
        int dialogs;
        QList<bool> joins;
        // -1 marks a refusal made before any join request. That includes a preview the service
        // answered with 400 or 500: its status is not passed on, though its message is if it has
        // one.
        int status;
        QString message;
    };
    // Incremented before each row, so the first row uses 18 and "another room id", the seventh,
    // uses 24. That row patches the preview to 18, so it must not become the first row, where the
    // ids would match.
    qint64 room = 17;
    const std::vector<Case> cases = {
        {"already joined", [&] { runningRoom(room); rooms->addMember(room, kUserId, Json{{"status", "3"}}); }, 0, {false}, 200, {}},
        {"waiting", [&] { rooms->addRoom(room, Json{{"status", "1"}}); }, 0, {false}, 200, {}},
        {"running, confirmed", [&] { runningRoom(room); }, 1, {true}, 200, {}},
        {"challenge room", [&] {
             runningRoom(room, "3");
             // The preview claims that joining is possible, so the refusal has to come from the
             // confirmation's own check of the mode.
             rooms->options.previewPatch = Json{{"canJoin", true}, {"unavailableReason", nullptr}};
         }, 0, {}, -1, QString::fromUtf8(RoomJoinConfirmation::kCannotConfirm)},
        {"end equals start", [&] {
             runningRoom(room);
             // A race of zero length: an end that is present but not after the start is refused
             // like missing notices, before a dialog opens.
             rooms->room(room).endsAtEpochMillis = rooms->room(room).startedAtEpochMillis;
         }, 0, {}, -1, QString::fromUtf8(RoomJoinConfirmation::kCannotConfirm)},
        {"no notices", [&] { runningRoom(room); rooms->room(room).notices.clear(); }, 0, {}, -1,
         QString::fromUtf8(RoomJoinConfirmation::kCannotConfirm)},
        {"another room id", [&] { runningRoom(room); rooms->options.previewPatch = Json{{"roomId", 18}}; }, 0, {}, -1,
         QString::fromUtf8(RoomJoinConfirmation::kIncomplete)},
        {"status unknown", [&] { runningRoom(room); rooms->options.previewPatch = Json{{"status", "9"}}; }, 0, {}, -1,
         QString::fromUtf8(RoomJoinConfirmation::kIncomplete)},
        {"no server time", [&] { runningRoom(room); rooms->options.previewPatch = Json{{"serverTimeEpochMillis", nullptr}}; },
         0, {}, -1, QString::fromUtf8(RoomJoinConfirmation::kIncomplete)},
        {"refused preview", [&] { runningRoom(room); rooms->options.previewStatus = 400; rooms->options.previewMessage = "房间不存在"; },
         0, {}, -1, QStringLiteral("房间不存在")},
        {"refused without message", [&] { runningRoom(room); rooms->options.previewStatus = 500; }, 0, {}, -1,
         QString::fromUtf8(RoomJoinConfirmation::kLoadFailed)},
        {"preview not an object", [&] { runningRoom(room); rooms->options.previewData = Json::array({1}); },
         0, {}, -1, QString::fromUtf8(RoomJoinConfirmation::kReadFailed)},
        {"full room", [&] { rooms->addRoom(room, Json{{"status", "1"}, {"maxUserCount", 1}}); rooms->addMember(room, 8, {}); },
         0, {}, -1, QStringLiteral("房间人数已满")},
        {"cannot join without reason", [&] {
             rooms->addRoom(room, Json{{"status", "1"}});
             // Without a reason from the service the general text is used, whereas the full room
             // above shows a specific one.
             rooms->options.previewPatch = Json{{"canJoin", false}, {"unavailableReason", nullptr}};
         }, 0, {}, -1, QString::fromUtf8(RoomJoinConfirmation::kCannotJoin)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++room; // a room of its own for each case
        // Clears the patches of the previous row; it must come before `setUp`, which writes the
        // new ones.
        rooms->options = {};
        c.setUp();
        const Outcome outcome = runJoin(room);
        // The reply is dereferenced below, so an abandoned run has to stop the test here.
        ASSERT_TRUE(outcome.reply);
        EXPECT_EQ(outcome.dialogs, c.dialogs);
        EXPECT_EQ(outcome.joins, c.joins);
        EXPECT_EQ(outcome.reply->status, c.status);
        if (c.status != 200) EXPECT_EQ(outcome.reply->message, c.message);
    }
}

// One conflict leads to a second round of preview, dialog and join; a second conflict is handed
// back as the result.
TEST_F(JoinConfirmationTest, ARoomThatChangedIsPreviewedAndConfirmedOnceMoreThenTheAnswerIsFinal)
{
    runningRoom(17);
    rooms->options.joinConflicts = 1;
    const Outcome once = runJoin(17, {true, true});
    EXPECT_EQ(once.dialogs, 2);
    // The user is asked again and the second join carries a fresh confirmation, rather than the
    // first request being repeated silently.
    EXPECT_EQ(once.joins, (QList<bool>{true, true}));
    EXPECT_EQ(once.reply->status, 200);
    // Counted before the next room runs, because its previews go to the same path.
    EXPECT_EQ(rooms->requestCount(QStringLiteral("/app/room/join-preview")), 2);

    runningRoom(18);
    rooms->options.joinConflicts = 2;
    // A third yes is on offer but stays unused: after two dialogs the conflict status itself is
    // the reply.
    const Outcome twice = runJoin(18, {true, true, true});
    EXPECT_EQ(twice.dialogs, 2);
    EXPECT_EQ(twice.reply->status, RoomJoinConfirmation::kRoomChangedStatus);

    runningRoom(19);
    const Outcome declined = runJoin(19, {false});
    EXPECT_FALSE(declined.reply); // abandoned: nothing to show
    EXPECT_TRUE(declined.joins.isEmpty());
}

// Partial seconds are cut or rounded up as asked, and negative times count as zero. Once there are
// hours, zero minutes and seconds are still written. For example 7,384,000 ms is 7,200 s + 180 s +
// 4 s, or 2 hours, 3 minutes and 4 seconds, and rounding up leaves it alone because it is a whole
// number of seconds.
TEST(RoomJoinPreviewDuration, FormatsWholeSeconds)
{
    struct Case {
        qint64 ms;
        bool roundUp;
        const char *text;
    };
    const std::vector<Case> cases = {
        {0, false, "0 秒"},          {0, true, "0 秒"},          {61'000, false, "1 分 1 秒"},
        {3'600'000, false, "1 小时 0 分 0 秒"}, {1'001, false, "1 秒"}, {1'001, true, "2 秒"},
        {999, true, "1 秒"},        {-5'000, true, "0 秒"},     {59'999, false, "59 秒"},
        {7'384'000, true, "2 小时 3 分 4 秒"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(RoomJoinPreviewController::formatDuration(c.ms, c.roundUp), QString::fromUtf8(c.text));
    }
}

TEST_F(JoinConfirmationTest, ThePreviewFollowsTheServiceClockAndRefreshesEveryTenSeconds)
{
    RoomJoinPreviewEntity preview;
    preview.roomId = 17;
    preview.status = QStringLiteral("2");
    preview.canJoin = true;
    // By these times the room has run for 600,000 ms and has 3,500 ms left.
    preview.serverTimeEpochMillis = 1'000'000;
    preview.startedAtEpochMillis = 400'000;
    preview.endsAtEpochMillis = 1'003'500;
    int reloads = 0;
    // Read when the reload's delay is over, so setting it before `refresh()` makes that reload
    // fail.
    std::optional<QString> reloadFailure;
    bool relevant = true;
    int invalidations = 0;
    // Each reload takes 100 ms of the service's time.
    auto controller = RoomJoinPreviewController::create(
        preview,
        [&]() -> QCoro::Task<RoomJoinPreviewEntity> {
            // Counted before the delay, so a reload still under way can already be seen.
            ++reloads;
            QCoro::Task<> waiting = core::Scheduler::instance().delay(100);
            co_await std::move(waiting);
            if (reloadFailure) throw RoomJoinPreviewException(*reloadFailure);
            RoomJoinPreviewEntity fresh = preview;
            // Ten seconds of ticks plus the 100 ms of the reload itself, so the countdown goes on
            // without a jump; 9,900 ms remain to the new end.
            fresh.serverTimeEpochMillis = 1'000'000 + 10'100;
            fresh.endsAtEpochMillis = 1'000'000 + 20'000;
            co_return fresh;
        },
        [&] { return relevant; }, [&] { ++invalidations; });
    int changes = 0;
    controller->addListener([&] { ++changes; });
    EXPECT_EQ(controller->elapsedText(), QStringLiteral("10 分 0 秒"));
    EXPECT_EQ(controller->remainingText(), QStringLiteral("4 秒")); // 3.5 s taken up
    EXPECT_TRUE(controller->canConfirm());

    advance(3'000);
    // One notification for each whole second.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(controller->remainingMillis(), 500);
    advance(1'000); // the end passes: confirming stops
    // The clock stands at 1,004,000, 500 ms past the end, and the remainder stops at zero instead
    // of going negative.
    EXPECT_EQ(controller->remainingMillis(), 0);
    EXPECT_EQ(controller->unavailableReason(), QString::fromUtf8(RoomJoinPreviewController::kEndedReason));
    EXPECT_FALSE(controller->canConfirm());

    advance(6'000); // the tenth tick reloads
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(controller->isRefreshing());
    EXPECT_FALSE(controller->canConfirm());
    controller->refresh(); // "刷新" while the reload runs: nothing more
    EXPECT_EQ(reloads, 1);
    advance(100);
    EXPECT_FALSE(controller->isRefreshing());
    EXPECT_EQ(controller->nowMillis(), 1'010'100); // the stopwatch starts again at the fresh server time
    // The fresh preview moved the end into the future, which lifts the ended state without a new
    // controller.
    EXPECT_TRUE(controller->canConfirm());

    // A failed reload keeps the preview and says why.
    reloadFailure = QStringLiteral("房间信息不完整，请刷新后重试");
    controller->refresh();
    advance(100);
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(controller->error(), reloadFailure);
    EXPECT_EQ(controller->unavailableReason(), reloadFailure);
    // The end of the last good preview still stands, with nearly ten seconds to go, so it is the
    // error alone that stops confirming.
    EXPECT_EQ(controller->preview().endsAtEpochMillis, 1'020'000);
    EXPECT_FALSE(controller->canConfirm());

    // The next tick notices the change and reports it once; five more seconds add no second
    // report.
    relevant = false;
    advance(1'000);
    EXPECT_EQ(invalidations, 1);
    EXPECT_FALSE(controller->canConfirm());
    advance(5'000);
    EXPECT_EQ(invalidations, 1);
    // The callbacks refer to locals of this test, so the controller is stopped before they go out
    // of scope.
    controller->dispose();
}

class ControllerJoinTest : public SpellingFixture {};

TEST_F(ControllerJoinTest, AJoinSetsTheRoomConnectsAndLoadsItsChat)
{
    rooms->addRoom(17, Json{{"status", "1"}, {"name", "晨写"}});
    // Placed in the room before joining, so its arrival in the list shows that the join loaded the
    // chat.
    rooms->room(17).messages.push_back(Json{{"content", "早"}, {"type", "1"}, {"time", "2026-01-05 08:59:00"},
                                            {"fromUser", {{"id", 8}}}});
    EXPECT_TRUE(finish(logic->joinRoom(17)));
    ASSERT_TRUE(logic->roomInfo());
    EXPECT_EQ(logic->roomInfo()->id, 17);
    EXPECT_TRUE(logic->isRoomDialogOpen());
    EXPECT_EQ(roomDialogs, 1);
    EXPECT_TRUE(logic->isJoinedCurrentDeviceRoom());
    ASSERT_EQ(rooms->joins().size(), 1);
    EXPECT_EQ(rooms->joins()[0]["deviceUuid"], kDevice);
    EXPECT_EQ(rooms->joins()[0]["midJoinConfirmed"], false);
    // The chat and the socket are waited for, since they may still be on their way when `joinRoom`
    // returns.
    ASSERT_TRUE(until([&] { return logic->roomMessageList().size() == 1; }));
    ASSERT_TRUE(until([&] { return Socket::instance().isReady(); }));
    EXPECT_FALSE(logic->isJoining());
}

TEST_F(ControllerJoinTest, JoiningBWhileAJoinsAnswersFalseWithoutARequest)
{
    rooms->addRoom(17, Json{{"status", "1"}});
    rooms->addRoom(18, Json{{"status", "1"}});
    // Keeps the first join unanswered, so the later calls meet a join in progress.
    rooms->options.holdJoin = true;
    auto first = start(logic->joinRoom(17));
    ASSERT_TRUE(until([&] { return rooms->joins().size() == 1; }));
    EXPECT_TRUE(logic->isJoining());
    EXPECT_FALSE(logic->wantsGlobalEntry());
    // Finishes while the first reply is still held: the refusal for another room does not wait for
    // the running join.
    EXPECT_FALSE(finish(logic->joinRoom(18)));
    auto same = start(logic->joinRoom(17)); // the same room shares the running join
    advance(0);
    // One preview in all, so neither the refused room nor the second call for 17 asked the service
    // anything.
    EXPECT_EQ(rooms->requestCount(QStringLiteral("/app/room/join-preview")), 1);
    rooms->options.holdJoin = false;
    rooms->held(QStringLiteral("/app/room/join"))[0]->release(fake::Reply::envelope(200, "ok", rooms->replyForm(17)));
    ASSERT_TRUE(until([&] { return first.done() && same.done(); }));
    EXPECT_TRUE(first.value());
    EXPECT_TRUE(same.value());
    EXPECT_EQ(rooms->joins().size(), 1);
}

TEST_F(ControllerJoinTest, AnAccountSwitchDuringTheJoinAppliesNothing)
{
    rooms->addRoom(17, Json{{"status", "1"}});
    rooms->options.holdJoin = true;
    auto joining = start(logic->joinRoom(17));
    ASSERT_TRUE(until([&] { return rooms->joins().size() == 1; }));
    // Another user logs in on this computer meanwhile.
    finish(account->saveToken(accounts->issueToken(8), account->beginLoginAttempt()));
    // The service's side of the join succeeds, with the member recorded and a 200 reply, so the
    // false result can only come from the change of account.
    rooms->addMember(17, kUserId, Json{{"deviceUuid", kDevice}});
    rooms->held(QStringLiteral("/app/room/join"))[0]->release(fake::Reply::envelope(200, "ok", rooms->replyForm(17)));
    ASSERT_TRUE(until([&] { return joining.done(); }));
    EXPECT_FALSE(joining.value());
    EXPECT_FALSE(logic->roomInfo());
    EXPECT_EQ(roomDialogs, 0);
}

TEST_F(ControllerJoinTest, AnUnreadableReplyAfterAJoinSaysSoAndChecksTheActiveRoom)
{
    rooms->addRoom(17, Json{{"status", "1"}});
    rooms->options.joinData = Json{{"room", {{"id", 17}}}}; // no member list
    // Taken before the join, because the count may already be above zero.
    const int before = rooms->requestCount(QStringLiteral("/app/room/activeRoom/v2"));
    EXPECT_FALSE(finish(logic->joinRoom(17)));
    EXPECT_EQ(toasts, QStringList{QString::fromUtf8(SpellingLogic::kRoomFormBroken)});
    EXPECT_FALSE(logic->roomInfo());
    // The check of the active room may follow after `joinRoom` has returned, hence the wait.
    EXPECT_TRUE(until([&] { return rooms->requestCount(QStringLiteral("/app/room/activeRoom/v2")) > before; }));
}

TEST_F(ControllerJoinTest, RefusalsAreToastedAndLoggedOutJoinsOpenTheLogin)
{
    rooms->addRoom(17, Json{{"status", "1"}, {"password", "1234"}});
    SpellingLogic::JoinOptions wrong;
    wrong.password = QStringLiteral("0000");
    EXPECT_FALSE(finish(logic->joinRoom(17, wrong)));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("房间密码错误")});
    SpellingLogic::JoinOptions right;
    right.password = QStringLiteral("1234");
    // Joining from elsewhere than the join page takes the room but leaves its dialog closed.
    right.isJoinPage = false;
    EXPECT_TRUE(finish(logic->joinRoom(17, right)));
    EXPECT_FALSE(logic->isRoomDialogOpen());
    EXPECT_EQ(roomDialogs, 0);

    // After logging out a join answers false and opens the login, without needing a reply about
    // the room.
    testenv::await(account->clear());
    EXPECT_FALSE(finish(logic->joinRoom(17)));
    EXPECT_EQ(logins, 1);
}

} // namespace
} // namespace spellingtest
