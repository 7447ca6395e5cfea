// Creating and changing rooms: the checks in their order, the request bodies, the drafts
// that survive mode switches, the invitation toasts, and the dialogs against the fake
// service (a refusal keeps what was typed; an unreadable reply brings the room back
// through the active-room read); the friend picker's selection, paging and search; the
// way in from the rooms tab and the room dialog.

#include "spelling/spelling_room_fixture.h"

#include "fake_service/fake_room_forms.h"
#include "log_capture.h"

#include "pages/spelling/forms/spelling_create_room_dialog.h"
#include "pages/spelling/invitations/spelling_friend_picker_dialog.h"
#include "pages/spelling/forms/spelling_update_room_dialog.h"
#include "pages/spelling/invitations/spelling_friend_picker_logic.h"
#include "pages/spelling/forms/spelling_room_form.h"
#include "pages/spelling/spelling_page.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/dialog/dropdown_field.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>

namespace spellingtest {
namespace {

// Checks the creating and changing of rooms at two levels: the form types alone, then the dialogs
// against a fake service. The form tests start from valid values, change a little and compare the
// toast or the JSON body. The screen tests open a dialog, find its view by object name, drive it,
// and read what was sent from forms->creates, updates, previews and friendQueries. There advance()
// moves the clock for delays and fades, until() waits for replies, and toasts collects the
// messages shown. Both levels take their invited friends from this helper, which names friend 5
// "好友5" when no nick is given.
CircleAuthorEntity roomFormFriend(qint64 id, const QString &nick = {})
{
    CircleAuthorEntity user;
    user.id = id;
    user.nick = nick.isEmpty() ? QStringLiteral("好友%1").arg(id) : nick;
    return user;
}

// A form that passes every check: mode 1, 5000 words, four members.
SpellingCreateRoomForm goodCreateForm()
{
    SpellingCreateRoomForm form;
    // textControllerForMode hands out a reference, so the assignment writes into the draft itself.
    // The mode is left at the form's default, and password and automatic start stay empty, which
    // validate() accepts.
    form.draft.textControllerForMode(1) = QStringLiteral("5000");
    form.maxUserCount = QStringLiteral("4");
    form.name = QStringLiteral("青山的房间");
    form.remark = QStringLiteral("妙笔生花");
    return form;
}

// Each row gets a new valid form and spoils it, so rows cannot affect one another. The row that
// empties both target and name pins the order: the target's toast must win.
TEST(SpellingRoomFormTest, CreateChecksRunInTheirOrder)
{
    struct Row {
        const char *what;
        std::function<void(SpellingCreateRoomForm &)> change;
        QString toast;
    };
    // The numeric rows lie one step outside a limit: 999 under 1000, 1441 over 1440, 1 and 101
    // around 2-100, 4 and 61 around 5-60, and five digits where six are needed.
    const std::vector<Row> rows{
        {"empty target", [](auto &f) { f.draft.textControllerForMode(1) = QStringLiteral(" "); }, QStringLiteral("请输入拼字目标")},
        {"empty target and name", [](auto &f) { f.draft.textControllerForMode(1).clear(); f.name.clear(); }, QStringLiteral("请输入拼字目标")},
        {"empty member limit", [](auto &f) { f.maxUserCount.clear(); }, QStringLiteral("请输入最大人数")},
        {"empty name", [](auto &f) { f.name = QStringLiteral("  "); }, QStringLiteral("房间名称不能为空")},
        {"words too few", [](auto &f) { f.draft.textControllerForMode(1) = QStringLiteral("999"); }, QStringLiteral("拼字目标1000-20000字")},
        {"minutes too many", [](auto &f) { f.mode = 2; f.draft.textControllerForMode(2) = QStringLiteral("1441"); }, QStringLiteral("拼字目标30-1440分钟")},
        {"not a challenge target", [](auto &f) { f.mode = 3; f.draft.challengeTarget = 2500; },
         QStringLiteral("闯关模式目标可选500、1000、2000、3000、5000、8000、10000字")},
        {"one member of several", [](auto &f) { f.maxUserCount = QStringLiteral("1"); }, QStringLiteral("最大人数2-100人")},
        {"101 members", [](auto &f) { f.maxUserCount = QStringLiteral("101"); }, QStringLiteral("最大人数2-100人")},
        {"too many invited", [](auto &f) {
             // The creator takes one of the 3 places, which leaves 2 for friends, so the third
             // invitation is one too many.
             f.maxUserCount = QStringLiteral("3");
             f.invited = {roomFormFriend(1), roomFormFriend(2), roomFormFriend(3)};
         }, QStringLiteral("当前人数上限最多可邀请2位好友")},
        {"auto start 4", [](auto &f) { f.autoStart = QStringLiteral("4"); }, QStringLiteral("自动开始5-60分钟")},
        {"auto start 61", [](auto &f) { f.autoStart = QStringLiteral("61"); }, QStringLiteral("自动开始5-60分钟")},
        {"five-digit password", [](auto &f) { f.password = QStringLiteral("12345"); }, QStringLiteral("房间密码为6位数字")},
    };
    // The unspoiled form must pass first; otherwise a toast in the loop might come from the
    // starting values and not from the row's change.
    EXPECT_EQ(goodCreateForm().validate(), std::nullopt);
    for (const Row &row : rows) {
        SpellingCreateRoomForm form = goodCreateForm();
        row.change(form);
        EXPECT_EQ(form.validate(), std::optional<QString>(row.toast)) << row.what;
    }
    // A single room is always for one, whatever was typed before.
    SpellingCreateRoomForm single = goodCreateForm();
    single.invited = {roomFormFriend(1)};
    // The change of type rewrites the limit from "4" to "1" and drops the invited friend. The
    // 2-100 rule then no longer applies: the same "1" is refused in the table above, where the
    // room is for several.
    single.changeRoomType(1);
    EXPECT_EQ(single.maxUserCount, QStringLiteral("1"));
    EXPECT_TRUE(single.invited.isEmpty());
    EXPECT_EQ(single.validate(), std::nullopt);
}

TEST(SpellingRoomFormTest, CreateBodies)
{
    using Json = nlohmann::ordered_json;
    SpellingCreateRoomForm words = goodCreateForm();
    words.allowMidJoin = true;
    // The middle entry has no id and must be left out of the body, so three invited friends give
    // the two ids 21 and 22.
    words.invited = {roomFormFriend(21), CircleAuthorEntity{}, roomFormFriend(22)};
    // ordered_json keeps its keys in the order of insertion and compares them in that order, so
    // this pins the sequence of the keys as well as their values.
    EXPECT_EQ(words.body(QStringLiteral("dev-A")),
              Json({{"name", "青山的房间"}, {"remark", "妙笔生花"}, {"maxUserCount", 4}, {"mode", 1}, {"target", 5000},
                    {"allowMidJoin", true}, {"deviceUuid", "dev-A"}, {"inviteUserIds", {21, 22}}}));

    // A challenge: never mid-join, with its difficulty; password and automatic start when given.
    SpellingCreateRoomForm challenge = words;
    // The copy still carries allowMidJoin = true and the text target 5000. The body must override
    // the first with false and take the target from challengeTarget, 8000, not from the text.
    challenge.mode = 3;
    challenge.draft.challengeTarget = 8000;
    challenge.difficulty = 4;
    challenge.invited.clear();
    challenge.password = QStringLiteral("123456");
    challenge.autoStart = QStringLiteral("15");
    const Json body = challenge.body(QStringLiteral("dev-A"));
    EXPECT_EQ(body["allowMidJoin"], false);
    EXPECT_EQ(body["challengeDifficulty"], 4);
    EXPECT_EQ(body["target"], 8000);
    EXPECT_EQ(body["password"], "123456");
    EXPECT_EQ(body["autoStart"], 15);
    // A const JSON object must not be read with [] at a key it lacks, so absence is asked with
    // contains().
    EXPECT_FALSE(body.contains("inviteUserIds"));

    // A single room: one member, nobody invited; no password or automatic start keys.
    SpellingCreateRoomForm single = words;
    // The copied form has a limit of 4 and a list of friends; changing the type has to clear both
    // before the body is built.
    single.changeRoomType(1);
    const Json one = single.body(QStringLiteral("dev-A"));
    EXPECT_EQ(one["maxUserCount"], 1);
    EXPECT_FALSE(one.contains("inviteUserIds"));
    EXPECT_FALSE(one.contains("password"));
    EXPECT_FALSE(one.contains("autoStart"));
    EXPECT_FALSE(one.contains("challengeDifficulty"));

    // The draft keeps each mode's target; a text target is an argument error in mode 3.
    SpellingRoomTargetDraft draft;
    draft.textControllerForMode(1) = QStringLiteral("5000");
    draft.textControllerForMode(2) = QStringLiteral("90");
    EXPECT_EQ(draft.targetForMode(1), 5000);
    EXPECT_EQ(draft.targetForMode(2), 90);
    // Mode 3 was never touched, so this is the draft's starting choice. It is kept apart from the
    // texts of the other two modes.
    EXPECT_EQ(draft.targetForMode(3), 3000);
    // The failure line is reached only if nothing is thrown. An exception of another type passes
    // the handler by and fails the test as well.
    try {
        draft.textControllerForMode(3);
        ADD_FAILURE() << "mode 3 has no text";
    } catch (const std::invalid_argument &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("mode: 仅字数模式和时长模式使用文本输入"));
    }

    // The friend picker's rows: only "AVAILABLE" with an id may be chosen; a value it
    // does not know reads as online but cannot be chosen.
    struct Availability {
        const char *value;
        QString text;
        bool selectable;
    };
    // The last row shows that text and choice are decided separately: BUSY reads like AVAILABLE
    // but cannot be chosen, so the text must not be used to tell whether a friend may be invited.
    for (const Availability &a : {Availability{"AVAILABLE", QStringLiteral("在线，可邀请"), true},
                                  Availability{"IN_ROOM", QStringLiteral("正在其他拼字房间"), false},
                                  Availability{"OFFLINE", QStringLiteral("当前不在线"), false},
                                  Availability{"BUSY", QStringLiteral("在线，可邀请"), false}}) {
        const SpellingFriendPickerLogic::Row row{roomFormFriend(5), QString::fromLatin1(a.value)};
        EXPECT_EQ(row.availabilityText(), a.text) << a.value;
        EXPECT_EQ(row.selectable(), a.selectable) << a.value;
    }
    EXPECT_FALSE((SpellingFriendPickerLogic::Row{CircleAuthorEntity{}, QStringLiteral("AVAILABLE")}.selectable())) << "no id";
}

TEST(SpellingRoomFormTest, UpdateChecksBoundAndBody)
{
    using Json = nlohmann::ordered_json;
    RoomEntity room;
    room.id = 600;
    room.mode = QStringLiteral("1");
    room.target = 5000;
    room.name = QStringLiteral("晨写");
    room.remark = QStringLiteral("妙笔生花");
    // The empty password and the 0 stand for "not set". The form turns the 0 into an empty field,
    // and neither may appear in the body unless something is typed.
    room.password = QStringLiteral("");
    room.autoStart = 0;
    // Made ten minutes before now, in local time as the service's texts are read.
    const qint64 now = 1767574800000;
    room.createdAt = QDateTime::fromMSecsSinceEpoch(now - 10 * 60'000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    SpellingUpdateRoomForm form = SpellingUpdateRoomForm::fromRoom(room);
    EXPECT_TRUE(form.autoStart.isEmpty());
    // Ten of the 60 minutes are gone, so 60 - 10 = 50 remain. The hint, the check and its toast
    // all take their upper end from this bound, which is why 55 is refused below although 5-60
    // would allow it.
    form.bound = SpellingUpdateRoomForm::boundFor(room.createdAt, now);
    EXPECT_EQ(form.bound, 50);
    EXPECT_EQ(form.autoStartHint(), QStringLiteral("5-50分钟后(可选)"));
    form.autoStart = QStringLiteral("55");
    EXPECT_EQ(form.validate(), std::optional<QString>(QStringLiteral("自动开始5-50分钟")));
    form.autoStart = QStringLiteral("50");
    EXPECT_EQ(form.validate(), std::nullopt);
    // The empty password has no key here, and the mode is not sent, while the automatic start is
    // included as a number because its field was filled.
    EXPECT_EQ(form.body(QStringLiteral("dev-A")),
              Json({{"roomId", 600}, {"name", "晨写"}, {"remark", "妙笔生花"}, {"target", 5000}, {"deviceUuid", "dev-A"},
                    {"autoStart", 50}}));

    // A bound below 5 refuses every automatic start; an empty one sends nothing.
    form.bound = 3;
    form.autoStart = QStringLiteral("5");
    // The lower end stays 5 whatever the bound is, so the toast prints the empty range 5-3 and
    // even the smallest allowed value is refused.
    EXPECT_EQ(form.validate(), std::optional<QString>(QStringLiteral("自动开始5-3分钟")));
    form.autoStart.clear();
    EXPECT_EQ(form.validate(), std::nullopt);
    EXPECT_FALSE(form.body(QStringLiteral("dev-A")).contains("autoStart"));
    // A creation time ahead of this clock keeps the bound at 60.
    EXPECT_EQ(SpellingUpdateRoomForm::boundFor(QDateTime::fromMSecsSinceEpoch(now + 3'600'000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), now), 60);
    EXPECT_EQ(SpellingUpdateRoomForm::boundFor(std::nullopt, now), 60);

    // A challenge room with a stored target outside the list: the select shows 3000,
    // saving is refused until one is chosen; the body never names the mode.
    room.mode = QStringLiteral("3");
    room.target = 2500;
    room.challengeDifficulty = 3;
    SpellingUpdateRoomForm challenge = SpellingUpdateRoomForm::fromRoom(room);
    // What the select shows and what the form holds differ here: the form still has 2500, and
    // validate() judges that. Only the explicit assignment below makes 3000 the value to be saved.
    EXPECT_EQ(challenge.selectedChallengeTarget(), 3000);
    EXPECT_EQ(challenge.validate(), std::optional<QString>(QStringLiteral("闯关模式目标可选500、1000、2000、3000、5000、8000、10000字")));
    challenge.target = QStringLiteral("3000");
    const Json body = challenge.body(QStringLiteral("dev-A"));
    EXPECT_EQ(body["challengeDifficulty"], 3);
    for (const char *key : {"mode", "maxUserCount", "allowMidJoin", "inviteUserIds"}) EXPECT_FALSE(body.contains(key)) << key;
}

TEST(SpellingRoomFormTest, InvitationToastsAndThePreviewText)
{
    using Json = nlohmann::ordered_json;
    EXPECT_EQ(spelling_room_form::invitationToast(Json{{"invitationResult", {{"requestedCount", 3}, {"invitedCount", 3}}}}),
              std::optional<QString>(QStringLiteral("已向3位好友发送邀请")));
    // The second number is the difference of the two counts: 3 requested - 1 invited = 2 not
    // invited. When all were invited, the shorter sentence is used.
    EXPECT_EQ(spelling_room_form::invitationToast(Json{{"invitationResult", {{"requestedCount", 3}, {"invitedCount", 1}}}}),
              std::optional<QString>(QStringLiteral("已发送1个邀请，2位好友当前不可邀请")));
    EXPECT_EQ(spelling_room_form::invitationToast(Json{{"room", Json::object()}}), std::nullopt);
    // Zero requested counts like a missing result: there is nothing to tell, so no toast, even
    // though invitedCount is absent.
    EXPECT_EQ(spelling_room_form::invitationToast(Json{{"invitationResult", {{"requestedCount", 0}}}}), std::nullopt);

    Json stages = Json::array();
    for (int i = 1; i <= 10; ++i) stages.push_back({{"stageNo", i}, {"targetWords", 300}, {"limitMinutes", 8}});
    const Json data{{"stageCount", 10}, {"target", 3000}, {"totalMinutes", 80}, {"stages", stages}};
    // Ten stages are given but only eight are listed, so the text has 1 + 8 = 9 lines and the last
    // one is stage 8. The flag changes the separators of the summary, dots or commas.
    const QStringList dotted = spelling_room_form::challengePreviewText(data, true).split(QLatin1Char('\n'));
    ASSERT_EQ(dotted.size(), 9) << "the summary and the first 8 stages";
    EXPECT_EQ(dotted[0], QStringLiteral("共10关 · 3000字 · 限时80分钟"));
    EXPECT_EQ(dotted[8], QStringLiteral("第8关：300字 / 8分钟"));
    EXPECT_EQ(spelling_room_form::challengePreviewText(data, false).split(QLatin1Char('\n'))[0],
              QStringLiteral("共10关，3000字，限时80分钟"));
}

// Adds the fake form endpoints to the room fixture. They are built on its service, accounts and
// rooms, so a room created through a form is also found by the controller's own reads.
class SpellingRoomFormsScreenTest : public SpellingRoomFixture {
protected:
    void SetUp() override
    {
        // The base must run first, because the next line dereferences the service, accounts and
        // rooms it sets up.
        SpellingRoomFixture::SetUp();
        forms = std::make_unique<fake::RoomFormService>(*service, *accounts, *rooms);
    }
    void TearDown() override
    {
        // Released before the base tears down, since the form service was built on objects that
        // belong to the base.
        forms.reset();
        SpellingRoomFixture::TearDown();
    }
    // Finds the view anew on each call, by the dialog's tag and then by object name. It returns
    // null while the dialog is not open, so it can be polled inside until().
    SpellingCreateRoomView *createView()
    {
        QWidget *content = DialogLayer::find(QString::fromLatin1(SpellingCreateRoomDialog::kTag)).content();
        return content ? dynamic_cast<SpellingCreateRoomView *>(content->findChild<QWidget *>(QStringLiteral("spellingCreateRoomView"))) : nullptr;
    }
    // Replaces the text by editing, so the field's own handling of input runs. An empty text just
    // clears the field.
    static void type(QLineEdit *field, const QString &text)
    {
        field->selectAll();
        field->del();
        field->insert(text);
    }

    std::unique_ptr<fake::RoomFormService> forms;
};

TEST_F(SpellingRoomFormsScreenTest, CreatingARoomHandsItOverAndTellsTheInvitations)
{
    forms->addFriend(21, QStringLiteral("远山"), QStringLiteral("AVAILABLE"));
    forms->addFriend(22, QStringLiteral("近水"), QStringLiteral("OFFLINE"));
    std::optional<RoomEntity> created;
    SpellingCreateRoomDialog dialog;
    dialog.onCreated = [&](const RoomEntity &room) { created = room; };
    // show() is started and not waited for; closed tells later whether the dialog has finished.
    // Advancing by 0 lets the pending work run so that the view exists when it is looked up.
    auto closed = startVoid(dialog.show());
    advance(0);
    SpellingCreateRoomView *view = createView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->nameField()->text(), Account::instance().user()->nick.value_or(QString()) + QStringLiteral("的房间"));
    EXPECT_FALSE(view->remarkField()->text().isEmpty());

    // The drafts survive mode switches.
    type(view->targetField(), QStringLiteral("5000"));
    view->changeMode(2);
    // One field serves both text modes. It empties here because mode 2 has no draft yet, and fills
    // with 5000 again on the way back.
    EXPECT_TRUE(view->targetField()->text().isEmpty());
    type(view->targetField(), QStringLiteral("9０a0"));
    // The full-width zero and the letter are both dropped, so "9０a0" leaves "90".
    EXPECT_EQ(view->targetField()->text(), QStringLiteral("90")) << "digits only";
    view->changeMode(1);
    EXPECT_EQ(view->targetField()->text(), QStringLiteral("5000"));

    // No member limit yet: no picker.
    int pickers = 0;
    // Stands in for the picker dialog. The limit is 4 members less the creator, 3. It calls done
    // at once, so the two friends are already in the form when selectInviteFriends() returns.
    SpellingCreateRoomView::friendPickerForTesting() = [&](QList<CircleAuthorEntity> selected, int limit, auto done) {
        ++pickers;
        EXPECT_EQ(limit, 3);
        EXPECT_TRUE(selected.isEmpty());
        done(QList<CircleAuthorEntity>{roomFormFriend(21), roomFormFriend(22)});
    };
    view->selectInviteFriends();
    EXPECT_EQ(pickers, 0);
    EXPECT_EQ(toasts.value(0), QStringLiteral("请先设置多人房间的最大人数"));
    type(view->memberField(), QStringLiteral("4"));
    view->selectInviteFriends();
    EXPECT_EQ(view->form().invited.size(), 2);

    // A refusal keeps every field as typed.
    forms->refuse[QStringLiteral("/app/room/create")] = 400;
    view->createRoom();
    // The busy state must be there as soon as the call returns, before any reply; until() then
    // waits for it to end, which a refusal must bring about too.
    EXPECT_TRUE(view->isCreating());
    EXPECT_EQ(view->createButton()->text(), QStringLiteral("创建中"));
    ASSERT_TRUE(until([&] { return !view->isCreating(); }));
    EXPECT_EQ(toasts.last(), QStringLiteral("服务繁忙，请稍后再试"));
    EXPECT_EQ(view->targetField()->text(), QStringLiteral("5000"));
    EXPECT_EQ(view->memberField()->text(), QStringLiteral("4"));
    ASSERT_TRUE(isOpen(SpellingCreateRoomDialog::kTag));

    forms->refuse.clear();
    // Emptied so that the checks below see only what the second try shows.
    toasts.clear();
    view->createRoom();
    ASSERT_TRUE(until([&] { return created.has_value(); }));
    EXPECT_TRUE(closed.done());
    EXPECT_EQ(created->id, 900);
    // Both ids are sent although 22 is offline: the form leaves that decision to the service. Its
    // reply counts one of two as invited, which gives the toast below.
    EXPECT_EQ(forms->creates.last()["inviteUserIds"], Json({21, 22}));
    EXPECT_EQ(forms->creates.last()["maxUserCount"], 4);
    EXPECT_TRUE(toasts.isEmpty()) << "the invitation toast waits 220 ms";
    advance(220);
    EXPECT_EQ(toasts, QStringList({QStringLiteral("已发送1个邀请，1位好友当前不可邀请")}));
}

TEST_F(SpellingRoomFormsScreenTest, AnUnreadableCreateReplyBringsTheRoomBackThroughTheActiveRoom)
{
    // The reply carries a text where the room object belongs, so the request succeeds but no room
    // can be read from it.
    forms->replaceData = Json{{"room", "不是房间"}};
    SpellingCreateRoomDialog dialog;
    bool called = false;
    dialog.onCreated = [&](const RoomEntity &) { called = true; };
    auto closed = startVoid(dialog.show());
    advance(0);
    SpellingCreateRoomView *view = createView();
    ASSERT_NE(view, nullptr);
    type(view->targetField(), QStringLiteral("3000"));
    view->changeRoomType(1);
    view->createRoom();
    // The room may come back as the current one or as the unfinished one; either shows that the
    // active-room read found 900.
    const auto backInView = [&] {
        return (logic->roomInfo() && logic->roomInfo()->id == 900) || (logic->notOverRoomInfo() && logic->notOverRoomInfo()->id == 900);
    };
    ASSERT_TRUE(until([&] { return closed.done() && backInView(); }));
    // Without a readable room there is nothing to hand over, so the callback stays silent although
    // the dialog closes.
    EXPECT_FALSE(called);
    EXPECT_TRUE(toasts.contains(QString::fromUtf8(SpellingLogic::kRoomFormBroken)));
    EXPECT_EQ(forms->creates.last()["maxUserCount"], 1);
    EXPECT_FALSE(forms->creates.last().contains("inviteUserIds"));
}

TEST_F(SpellingRoomFormsScreenTest, UpdatingARoomSendsOnlyWhatMayChange)
{
    joinWaitingRoom(600, 4, kUserId, QStringLiteral("1"), {{8, QStringLiteral("1")}},
                    Json{{"target", 5000}, {"password", "654321"}, {"autoStart", 10}});
    std::optional<RoomEntity> updated;
    // The dialog object is a temporary and is gone after this statement. What the callback writes
    // to, updated, belongs to the test and lives until its end.
    SpellingUpdateRoomDialog{.room = *logic->roomInfo(), .onUpdated = [&](const RoomEntity &r) { updated = r; }}.show();
    advance(20);
    auto *view = dynamic_cast<SpellingUpdateRoomView *>(
        DialogLayer::dialogs().last().content()->findChild<QWidget *>(QStringLiteral("spellingUpdateRoomView")));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->targetField()->text(), QStringLiteral("5000"));
    EXPECT_EQ(view->passwordField()->text(), QStringLiteral("654321"));
    EXPECT_EQ(view->autoStartField()->text(), QStringLiteral("10"));
    // The room has a password, so clearing the field is a real change. Further down the body must
    // then have no password key at all, not an empty text.
    type(view->passwordField(), QString());
    type(view->nameField(), QStringLiteral("夜"));
    QTest::keyClick(view->nameField(), Qt::Key_Space);
    view->nameField()->insert(QStringLiteral("写"));
    EXPECT_EQ(view->nameField()->text(), QStringLiteral("夜写")) << "spaces are dropped as typed";
    // An unreadable reply: the fields stay as typed for another try.
    forms->replaceData = Json{{"room", "不是房间"}};
    view->updateRoom();
    ASSERT_TRUE(until([&] { return !view->isSaving(); }));
    EXPECT_EQ(toasts.last(), QString::fromUtf8(SpellingLogic::kRoomFormBroken));
    EXPECT_EQ(view->nameField()->text(), QStringLiteral("夜写"));
    EXPECT_FALSE(updated.has_value());
    forms->replaceData.reset();
    view->updateRoom();
    EXPECT_EQ(view->updateButton()->text(), QStringLiteral("更新中"));
    // The dialog fades out before the room is handed over.
    ASSERT_TRUE(until([&] {
        // The condition moves the clock itself, 20 ms at each try, so that the fade can come to
        // its end while the test waits.
        advance(20);
        return updated.has_value();
    }));
    const Json body = forms->updates.last();
    EXPECT_EQ(body["name"], "夜写");
    EXPECT_FALSE(body.contains("password"));
    EXPECT_FALSE(body.contains("mode"));
    EXPECT_EQ(updated->name, QStringLiteral("夜写"));
}

TEST_F(SpellingRoomFormsScreenTest, ThePickerKeepsWhatItMayAndAsksOnceAfterTyping)
{
    // The ids run from 101 to 125; 102 is in another room and 103 is offline. At 20 friends a page
    // this makes two pages.
    for (int i = 1; i <= 25; ++i)
        forms->addFriend(100 + i, QStringLiteral("朋友%1").arg(i), i == 2 ? QStringLiteral("IN_ROOM")
                                                                  : i == 3 ? QStringLiteral("OFFLINE")
                                                                           : QStringLiteral("AVAILABLE"));
    // The outer optional tells whether the callback ran at all, the inner one whether it brought a
    // choice. Closing without "完成" must give a value that holds nothing.
    std::optional<std::optional<QList<CircleAuthorEntity>>> result;
    // 102 is listed as in another room; 999 is not listed at all.
    SpellingFriendPickerDialog::show({roomFormFriend(102), roomFormFriend(999)}, 2,
                                     [&](std::optional<QList<CircleAuthorEntity>> chosen) { result = chosen; });
    advance(0);
    auto *view = dynamic_cast<SpellingFriendPickerView *>(DialogLayer::find(QString::fromLatin1(SpellingFriendPickerDialog::kTag))
                                                              .content()
                                                              ->findChild<QWidget *>(QStringLiteral("spellingFriendPickerView")));
    ASSERT_NE(view, nullptr);
    SpellingFriendPickerLogic &picker = view->logic();
    ASSERT_TRUE(until([&] { return !picker.isLoading() && picker.rows().size() == 20; }));
    EXPECT_EQ(picker.totalPages(), 2);
    // Of the two friends passed in, 102 is dropped because the list reports it as unavailable. 999
    // is kept, as the loaded page says nothing against it.
    ASSERT_EQ(picker.selection().size(), 1);
    EXPECT_EQ(picker.selection()[0].id, 999);
    EXPECT_EQ(picker.rows()[1].availabilityText(), QStringLiteral("正在其他拼字房间"));
    EXPECT_EQ(picker.rows()[2].availabilityText(), QStringLiteral("当前不在线"));

    // Rows that cannot be chosen do nothing; the limit is a toast.
    view->clickRow(1);
    // With 999 already chosen, friend 101 fills the limit of 2. Row 3 is then refused with a
    // toast; removing 101 makes room, and the last click on row 3 takes the free place.
    view->clickRow(0);
    EXPECT_EQ(view->footer()->text(), QStringLiteral("已选 2/2"));
    view->clickRow(3);
    EXPECT_EQ(toasts.last(), QStringLiteral("最多可邀请2位好友"));
    view->clickRow(0);
    EXPECT_EQ(picker.selection().size(), 1) << "a chosen one is still removed";
    view->clickRow(3);

    // Typing quickly asks once, 320 ms after the last key.
    const int before = int(forms->friendQueries.size());
    // setText does not emit textEdited, so the signal a real key press would send is emitted by
    // hand.
    for (const QString &text : {QStringLiteral("朋"), QStringLiteral("朋友"), QStringLiteral("朋友2")}) {
        view->searchField()->setText(text);
        emit view->searchField()->textEdited(text);
        advance(100);
    }
    EXPECT_EQ(forms->friendQueries.size(), before);
    // The keys came at 0, 100 and 200 ms and the clock stands at 300. Another 220 reaches 520,
    // which is 200 + 320. If earlier keys kept their own timers, more than one query would be
    // counted.
    advance(220);
    ASSERT_TRUE(until([&] { return forms->friendQueries.size() == before + 1 && !picker.isLoading(); }));
    EXPECT_EQ(picker.rows().size(), 7) << "朋友2 and 朋友20 to 朋友25";
    EXPECT_EQ(picker.totalPages(), 1);
    // One page: scrolling to its end asks nothing more.
    picker.loadMoreIfNeeded(0);
    advance(0);
    EXPECT_EQ(forms->friendQueries.size(), before + 1);
    const auto query = forms->friendQueries.last();
    EXPECT_TRUE(query.contains(qMakePair(QStringLiteral("keyword"), QStringLiteral("朋友2"))));
    EXPECT_TRUE(query.contains(qMakePair(QStringLiteral("pageSize"), QStringLiteral("20"))));

    // Closing otherwise than by "完成" hands back nothing.
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(SpellingFriendPickerDialog::kTag)), QStringLiteral("test"));
    advance(400);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
}

TEST_F(SpellingRoomFormsScreenTest, ThePickerSpinsWhileAPageLoadsAndAResetStartsTheRowsOver)
{
    // 45 friends make pages of 20, 20 and 5, so a further page exists after the first and again
    // after the second.
    for (int i = 1; i <= 45; ++i) forms->addFriend(100 + i, QStringLiteral("朋友%1").arg(i), QStringLiteral("AVAILABLE"));
    SpellingFriendPickerDialog::show({}, 3, {});
    advance(0);
    auto *view = dynamic_cast<SpellingFriendPickerView *>(DialogLayer::find(QString::fromLatin1(SpellingFriendPickerDialog::kTag))
                                                              .content()
                                                              ->findChild<QWidget *>(QStringLiteral("spellingFriendPickerView")));
    ASSERT_NE(view, nullptr);
    SpellingFriendPickerLogic &picker = view->logic();
    QAbstractItemModel *model = view->list()->model();
    // The first page on its way: a spinner where the list will be, no text.
    ASSERT_TRUE(picker.isLoading());
    EXPECT_TRUE(view->waitingIndicator()->isVisibleTo(view));
    EXPECT_FALSE(view->list()->isVisibleTo(view));
    ASSERT_TRUE(until([&] { return !picker.isLoading(); }));
    EXPECT_FALSE(view->waitingIndicator()->isVisibleTo(view));
    EXPECT_FALSE(view->showsLoadingRow());
    EXPECT_EQ(model->rowCount(), 20);

    // A further page: the friends stay, followed by the spinner row until it arrives.
    picker.loadMoreIfNeeded(0);
    ASSERT_TRUE(picker.isLoading());
    EXPECT_TRUE(view->showsLoadingRow());
    // The model counts the spinner as a row: 20 friends + 1 = 21, with the spinner at index 20.
    // Code that turns a model row into a friend must allow for it.
    EXPECT_EQ(model->rowCount(), 21);
    EXPECT_EQ(model->index(20, 0).data(Qt::SizeHintRole).toSize().height(), SpellingFriendPickerDialog::kLoadingRowHeight);
    EXPECT_FALSE(view->waitingIndicator()->isVisibleTo(view));
    ASSERT_TRUE(until([&] { return !picker.isLoading(); }));
    EXPECT_FALSE(view->showsLoadingRow());
    EXPECT_EQ(model->rowCount(), 40);
    // Only the rows in view (and a few around them) are built; scrolling builds the rest.
    EXPECT_LE(view->rowWidgetCount(), 16);
    // Row 39 exists in the model but has no widget until it is scrolled into view. After the
    // scroll row 0 has lost its widget in turn, so the number of widgets stays bounded however
    // long the list is.
    EXPECT_FALSE(view->list()->indexWidget(model->index(39, 0)));
    view->list()->verticalScrollBar()->setValue(view->list()->verticalScrollBar()->maximum());
    advance(0);
    EXPECT_TRUE(view->list()->indexWidget(model->index(39, 0)));
    EXPECT_FALSE(view->list()->indexWidget(model->index(0, 0)));
    EXPECT_LE(view->rowWidgetCount(), 30);
    view->list()->verticalScrollBar()->setValue(0);
    advance(0);

    // A search replaces the rows: the old ones stay until its reply, then only the found.
    view->clickRow(0);
    view->searchField()->setText(QStringLiteral("朋友1"));
    emit view->searchField()->textEdited(QStringLiteral("朋友1"));
    // Return starts the search at once and does not wait for the typing delay, so the spinner row
    // is there in the next line: 40 old rows + 1 = 41.
    emit view->searchField()->returnPressed();
    EXPECT_EQ(model->rowCount(), 41) << "the old rows stay while the search runs";
    ASSERT_TRUE(until([&] { return !picker.isLoading(); }));
    ASSERT_EQ(picker.rows().size(), 11) << "朋友1 and 朋友10 to 朋友19";
    EXPECT_EQ(model->rowCount(), 11);
    EXPECT_FALSE(view->showsLoadingRow());
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(SpellingFriendPickerDialog::kTag)), QStringLiteral("test"));
    advance(400);
}

TEST_F(SpellingRoomFormsScreenTest, OnlyThePickersNewestRequestCounts)
{
    for (int i = 1; i <= 45; ++i) forms->addFriend(100 + i, QStringLiteral("朋友%1").arg(i), QStringLiteral("AVAILABLE"));
    // Replies for this path are kept back until the test releases them, which lets it choose the
    // order in which they arrive.
    forms->hold.insert(QStringLiteral("/app/room/invitation/friends"));
    SpellingFriendPickerDialog::show({}, 3, {});
    advance(0);
    auto *view = dynamic_cast<SpellingFriendPickerView *>(DialogLayer::find(QString::fromLatin1(SpellingFriendPickerDialog::kTag))
                                                              .content()
                                                              ->findChild<QWidget *>(QStringLiteral("spellingFriendPickerView")));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    // A search while the first page is on its way: its answer is the one that counts,
    // whichever arrives last.
    view->searchField()->setText(QStringLiteral("朋友1"));
    emit view->searchField()->textEdited(QStringLiteral("朋友1"));
    emit view->searchField()->returnPressed();
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 2; }));
    // The held replies stand in the order of the requests: 0 is the first page, 1 the search.
    // Releasing 1 before 0 makes the outdated answer the last to arrive.
    const auto held = service->heldReplies();
    held[1]->release(forms->replyFor(held[1]->request()));
    ASSERT_TRUE(until([&] { return !view->logic().isLoading(); }));
    EXPECT_EQ(view->logic().rows().size(), 11);
    // Capturing begins only after the search's reply was handled, so the line waited for below
    // must belong to the older one.
    testenv::LogCapture log;
    held[0]->release(forms->replyFor(held[0]->request()));
    // The older reply has reached the client once its reply line is logged.
    ASSERT_TRUE(until([&] {
        return !log.matching(QStringLiteral("HTTP响应")).filter(QStringLiteral("invitation/friends")).isEmpty();
    }));
    advance(0);
    advance(0);
    // If the older page were taken, its 20 friends would be here. The wait above matters: checked
    // before that reply had arrived, 11 rows would prove nothing.
    EXPECT_EQ(view->logic().rows().size(), 11) << "the older page is dropped";
    EXPECT_EQ(view->logic().rows()[0].user.nick, QStringLiteral("朋友1"));
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(SpellingFriendPickerDialog::kTag)), QStringLiteral("test"));
    advance(400);
}

TEST_F(SpellingRoomFormsScreenTest, ThePickerOfTheCreateDialogHandsBackOnlyOnDone)
{
    forms->addFriend(21, QStringLiteral("远山"), QStringLiteral("AVAILABLE"));
    forms->addFriend(22, QStringLiteral("近水"), QStringLiteral("AVAILABLE"));
    SpellingCreateRoomDialog dialog;
    auto closed = startVoid(dialog.show());
    advance(0);
    SpellingCreateRoomView *view = createView();
    ASSERT_NE(view, nullptr);
    type(view->memberField(), QStringLiteral("4"));
    const auto picker = [] {
        QWidget *content = DialogLayer::find(QString::fromLatin1(SpellingFriendPickerDialog::kTag)).content();
        return content ? dynamic_cast<SpellingFriendPickerView *>(content->findChild<QWidget *>(QStringLiteral("spellingFriendPickerView")))
                       : nullptr;
    };
    // Gives null when the two friends do not appear in time. ASSERT macros work only in functions
    // returning void, so the caller asserts on the result.
    const auto openPicker = [&]() -> SpellingFriendPickerView * {
        view->selectInviteFriends();
        if (!until([&] { return picker() && !picker()->logic().isLoading() && picker()->logic().rows().size() == 2; })) return nullptr;
        return picker();
    };

    // "完成" hands the chosen back.
    SpellingFriendPickerView *first = openPicker();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->logic().limit(), 3);
    first->clickRow(0);
    DesktopDialogActionButton *done = nullptr;
    // The button has no accessor here and is found by its label; the assertion after the loop
    // catches a changed label before click() would use a null pointer.
    for (auto *button : first->findChildren<DesktopDialogActionButton *>())
        if (button->text() == QStringLiteral("完成")) done = button;
    ASSERT_NE(done, nullptr);
    done->click();
    advance(400);
    EXPECT_FALSE(isOpen(SpellingFriendPickerDialog::kTag));
    ASSERT_EQ(view->form().invited.size(), 1);
    EXPECT_EQ(view->form().invited[0].id, 21);

    // Opened again with that choice; another chosen, then the dialog closed otherwise:
    // the create dialog keeps what it had.
    SpellingFriendPickerView *second = openPicker();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->footer()->text(), QStringLiteral("已选 1/3"));
    // The second choice lives only in the picker's selection. The form still holds friend 21
    // alone, and going back must leave it so.
    second->clickRow(1);
    EXPECT_EQ(second->logic().selection().size(), 2);
    // The back request reaches the picker on top and must not go through to the create dialog,
    // which is still open at the end.
    EXPECT_TRUE(DialogLayer::backRequest());
    advance(400);
    EXPECT_FALSE(isOpen(SpellingFriendPickerDialog::kTag));
    ASSERT_EQ(view->form().invited.size(), 1);
    EXPECT_EQ(view->form().invited[0].id, 21);
    EXPECT_TRUE(isOpen(SpellingCreateRoomDialog::kTag));
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(SpellingCreateRoomDialog::kTag)), QStringLiteral("test"));
    advance(400);
    EXPECT_TRUE(closed.done());
}

TEST_F(SpellingRoomFormsScreenTest, TheRoomsTabCreatesAndTheRoomDialogChangesTheRoom)
{
    // "创建房间" in the rooms tab: the create dialog; the created room opens the room dialog.
    auto *tab = new SpellingPage({.showToast = [this](const QString &t) { toasts << t; }});
    host->setPage(tab);
    tab->show();
    advance(0);
    QAbstractButton *create = tab->actionButton(QStringLiteral("创建房间"));
    ASSERT_NE(create, nullptr);
    create->click();
    ASSERT_TRUE(until([&] { return createView() != nullptr; }));
    SpellingCreateRoomView *view = createView();
    type(view->targetField(), QStringLiteral("3000"));
    type(view->memberField(), QStringLiteral("4"));
    type(view->passwordField(), QStringLiteral("864209"));
    const int dialogsBefore = roomDialogs;
    // The capture starts before the request. The check that the request was logged proves that
    // lines are being caught; without it the search for the password would pass on an empty log.
    testenv::LogCapture log;
    view->createRoom();
    ASSERT_TRUE(until([&] { return roomDialogs > dialogsBefore && roomView() != nullptr; }));
    ASSERT_TRUE(logic->roomInfo());
    EXPECT_EQ(logic->roomInfo()->id, 900);
    // The password travels only in the signed body: no log line carries it.
    EXPECT_EQ(forms->creates.last()["password"], "864209");
    EXPECT_FALSE(log.matching(QStringLiteral("/app/room/create")).isEmpty()) << "the request is logged";
    bool leaked = false;
    for (const QString &line : log.rawLines()) leaked = leaked || line.contains(QStringLiteral("864209"));
    EXPECT_FALSE(leaked);

    // "修改房间" in its more menu: the update dialog, filled from a fresh read of the room.
    SpellingRoomView *room = roomView();
    bool listed = false;
    for (const auto &item : room->logic().moreItems()) listed = listed || item.title == QStringLiteral("修改房间");
    EXPECT_TRUE(listed);
    // The name is changed in the fake service only, so the controller's copy is out of date. The
    // field can show the new name only if the dialog read the room again.
    rooms->room(900).room["name"] = "刚改过的名字";
    core::spawnDetached(room->logic().showUpdateRoomDialog(), QStringLiteral("test"));
    SpellingUpdateRoomView *update = nullptr;
    ASSERT_TRUE(until([&] {
        // The room dialog is open as well, so every open dialog is searched for the update view
        // instead of relying on its place in the stack.
        for (const DialogHandle &d : DialogLayer::dialogs())
            if (QWidget *content = d.content())
                if (auto *found = dynamic_cast<SpellingUpdateRoomView *>(content->findChild<QWidget *>(QStringLiteral("spellingUpdateRoomView"))))
                    update = found;
        return update != nullptr;
    }));
    EXPECT_EQ(update->nameField()->text(), QStringLiteral("刚改过的名字"));
    EXPECT_EQ(update->targetField()->text(), QStringLiteral("3000"));
    type(update->targetField(), QStringLiteral("4000"));
    update->updateRoom();
    ASSERT_TRUE(until([&] {
        advance(20);
        return logic->roomInfo() && logic->roomInfo()->target == 4000;
    }));
    EXPECT_FALSE(forms->updates.last().contains("mode"));
    // The host gets another page before the tab is deleted, so the tab is no longer the current
    // page when it goes.
    host->setPage(new QWidget);
    delete tab;
    advance(0);
}

TEST_F(SpellingRoomFormsScreenTest, AChallengeRoomWithAStrayTargetShowsAndPreviews3000)
{
    joinWaitingRoom(600, 4, kUserId, QStringLiteral("1"), {}, Json{{"mode", "3"}, {"target", 2500}, {"challengeDifficulty", 3}});
    SpellingUpdateRoomDialog{.room = *logic->roomInfo(), .onUpdated = {}}.show();
    advance(20);
    auto *view = dynamic_cast<SpellingUpdateRoomView *>(
        DialogLayer::dialogs().last().content()->findChild<QWidget *>(QStringLiteral("spellingUpdateRoomView")));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->challengeField(), nullptr);
    EXPECT_EQ(view->challengeField()->text(), QStringLiteral("3000字"));
    QLabel *previewLink = nullptr;
    for (auto *label : view->findChildren<QLabel *>())
        if (label->text() == QStringLiteral("查看关卡")) previewLink = label;
    ASSERT_NE(previewLink, nullptr);
    const qsizetype open = DialogLayer::dialogs().size();
    QTest::mouseClick(previewLink, Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !forms->previews.isEmpty(); }));
    // The preview asks for 3000, the value the select shows, and not for the stored 2500.
    EXPECT_EQ(forms->previews.last(), Json({{"target", 3000}, {"challengeDifficulty", 3}}));
    ASSERT_TRUE(until([&] { return DialogLayer::dialogs().size() == open + 1; })) << "the stages in an alert";
    // Dismissing without a tag takes the alert on top. The update dialog under it has to stay,
    // because view is used again right after.
    core::spawnDetached(DialogLayer::dismiss(), QStringLiteral("test"));
    advance(400);

    // Saving is refused until a target is chosen from the list.
    toasts.clear();
    view->updateRoom();
    // The form refuses before a request is made, so the toast is there as soon as the call
    // returns, and no update reaches the service afterwards.
    EXPECT_EQ(toasts, QStringList({QStringLiteral("闯关模式目标可选500、1000、2000、3000、5000、8000、10000字")}));
    advance(0);
    EXPECT_TRUE(forms->updates.isEmpty());
    core::spawnDetached(DialogLayer::dismiss(), QStringLiteral("test"));
    advance(400);
}

TEST_F(SpellingRoomFormsScreenTest, Screens)
{
    forms->addFriend(21, QStringLiteral("远山"), QStringLiteral("AVAILABLE"));
    forms->addFriend(22, QStringLiteral("近水"), QStringLiteral("IN_ROOM"));
    forms->addFriend(23, QStringLiteral("晚风"), QStringLiteral("OFFLINE"));
    // Counted back from the fixture's clock, 600,000 ms or ten minutes, so the bound for the
    // automatic start does not depend on the day the test runs.
    const std::string tenMinutesAgo =
        QDateTime::fromMSecsSinceEpoch(vt->nowMs() - 600'000).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    joinWaitingRoom(600, 4, kUserId, QStringLiteral("1"), {},
                    Json{{"mode", "3"}, {"target", 5000}, {"challengeDifficulty", 3}, {"createdAt", tenMinutesAgo}});
    // Each theme builds its dialogs afresh and closes each before opening the next, so every
    // picture shows one dialog and the lookup by tag finds the new one.
    for (const bool dark : {false, true}) {
        setDark(dark);
        SpellingCreateRoomDialog dialog;
        auto closed = startVoid(dialog.show());
        advance(0);
        SpellingCreateRoomView *view = createView();
        ASSERT_NE(view, nullptr);
        type(view->targetField(), QStringLiteral("5000"));
        type(view->memberField(), QStringLiteral("4"));
        shoot(QStringLiteral("create_words"));
        view->changeMode(2);
        shoot(QStringLiteral("create_minutes"));
        view->changeMode(3);
        shoot(QStringLiteral("create_challenge"));
        core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(SpellingCreateRoomDialog::kTag)), QStringLiteral("test"));
        advance(400);
        EXPECT_TRUE(closed.done());

        SpellingUpdateRoomDialog{.room = *logic->roomInfo(), .onUpdated = {}}.show();
        shoot(QStringLiteral("update_room"));
        core::spawnDetached(DialogLayer::dismiss(), QStringLiteral("test"));
        advance(400);

        SpellingFriendPickerDialog::show({}, 3, {});
        // Waits until all three friends are listed, one of each availability, so the picture shows
        // the rows and not the spinner.
        ASSERT_TRUE(until([&] {
            auto *content = DialogLayer::find(QString::fromLatin1(SpellingFriendPickerDialog::kTag)).content();
            auto *picker = content ? dynamic_cast<SpellingFriendPickerView *>(
                                         content->findChild<QWidget *>(QStringLiteral("spellingFriendPickerView")))
                                   : nullptr;
            return picker && picker->logic().rows().size() == 3;
        }));
        shoot(QStringLiteral("friend_picker"));
        core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(SpellingFriendPickerDialog::kTag)), QStringLiteral("test"));
        advance(400);
    }
}

} // namespace
} // namespace spellingtest
