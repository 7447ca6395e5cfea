// Pictures of the room dialog and the floating entry in both appearances, written to
// build/shots/ for a person to look at: a waiting and a running room with their chat, the
// room information, the entry docked left and right, and its two dialogs.

#include "spelling/spelling_room_fixture.h"

#include "pages/spelling/floating_entry/spelling_quick_dialogs.h"
#include "pages/spelling/room/spelling_room_info_dialog.h"
#include "pages/spelling/settings/spelling_setting_dialog.h"

#include <QPlainTextEdit>

namespace spellingtest {
namespace {

// Adds the sample conversation to the fixture. The tests open things and take pictures, and their
// few checks make sure that the right thing is on screen or gone.
class SpellingRoomScreensTest : public SpellingRoomFixture {
protected:
    void chat()
    {
        // The conversation holds one message of type "3", one of type "2" and three of type "1",
        // so that each of these looks appears in the picture. The last three carry a sender.
        RoomMessageEntity notice;
        notice.type = QStringLiteral("3");
        notice.content = QStringLiteral("远山加入了房间");
        logic->addRoomMessage(notice);
        RoomMessageEntity room;
        room.type = QStringLiteral("2");
        room.content = QStringLiteral("拼字将在10秒倒计时结束后开始，请各位做好准备！");
        logic->addRoomMessage(room);
        for (int i = 0; i < 3; ++i) {
            RoomMessageEntity m;
            m.type = QStringLiteral("1");
            // The index fills the last digit of the minute, giving 09:00, 09:01 and 09:02, which
            // works for up to ten messages.
            m.time = QStringLiteral("2026-12-18 09:0%1:00").arg(i);
            m.fromUser = UserEntity{};
            // The middle message is the user's own and the two around it come from user 8, so both
            // sides of the chat are seen.
            m.fromUser->userId = i == 1 ? kUserId : 8;
            m.fromUser->nick = i == 1 ? QStringLiteral("青山") : QStringLiteral("远山");
            if (i == 2) {
                // One sender has an active membership, to show how such a name looks next to a
                // plain one.
                m.fromUser->vipActive = true;
                m.content = QStringLiteral("今晚目标三千字，写不完不睡觉！");
            } else {
                m.content = i == 1 ? QStringLiteral("我先开个头，大家加油") : QStringLiteral("来了来了");
            }
            logic->addRoomMessage(m);
        }
    }
};

TEST_F(SpellingRoomScreensTest, WaitingAndRunningRoomsWithTheirChatAndInformation)
{
    // Three of eight places are taken, so the grid shows members and invitation slots, and the
    // additional fields fill rows of the room information.
    joinWaitingRoom(701, 8, 8, "2", {{8, "2"}, {9, "1"}},
                    Json{{"name", "早八晨写局"}, {"remark", "一起冲三千字"}, {"password", "123456"}, {"autoStart", 10},
                         {"ownerOrganizerLevel", 3}, {"ownerOrganizerLevelName", "资深主理"}});
    chat();
    // The challenge is JSON text inside a string, and its two stages of 20 and 30 minutes add up
    // to the 50 given as the total.
    rooms->addRoom(702, Json{{"status", "2"}, {"mode", "3"}, {"name", "闯关挑战"}, {"allowMidJoin", false},
                             {"challengeDifficulty", 3}, {"startedAt", "2026-12-18 09:00:00"},
                             {"challengeConfig", R"({"stageCount":2,"totalMinutes":50,"stages":[{"stageNo":1,"targetWords":500,"limitMinutes":20},{"stageNo":2,"targetWords":800,"limitMinutes":30}]})"}});
    rooms->addMember(702, kUserId, Json{{"status", "3"}, {"deviceUuid", kDevice}, {"userNick", "青山"}});
    // Six others and the user make seven members, more than the five of one row, so expanding the
    // grid below has something to show. The last of them has a different status from the rest.
    for (int i = 0; i < 6; ++i)
        rooms->addMember(702, 20 + i, Json{{"status", i == 5 ? "6" : "3"}, {"userNick", "作者" + std::to_string(20 + i)}});
    for (const bool dark : {false, true}) {
        setDark(dark);
        // The room is taken anew in each round, because the round before ended in room 702.
        takeRoom(701);
        ASSERT_NE(openDialog(), nullptr);
        shoot(QStringLiteral("room_waiting"));
        SpellingRoomInfoDialog::show(*logic->roomInfo());
        shoot(QStringLiteral("room_info"));
        // Closes the information and the room dialog under it together, and the time that follows
        // lets both finish before the other room is taken.
        core::spawnDetached(DialogLayer::dismissAll(false), QStringLiteral("test"));
        advance(400);

        takeRoom(702);
        SpellingRoomView *view = openDialog();
        ASSERT_NE(view, nullptr);
        view->logic().toggleExpanded();
        shoot(QStringLiteral("room_running"));
        SpellingRoomInfoDialog::show(*logic->roomInfo());
        shoot(QStringLiteral("room_info_challenge"));
        core::spawnDetached(DialogLayer::dismissAll(false), QStringLiteral("test"));
        advance(400);
    }
}

TEST_F(SpellingRoomScreensTest, TheEntryDockedAndItsDialogs)
{
    addJoinedRoom(710, QStringLiteral("2"), kDevice, QStringLiteral("3"));
    for (const bool dark : {false, true}) {
        setDark(dark);
        takeRoom(710);
        advance(0);
        // The entry must be up before it is dragged or photographed.
        ASSERT_TRUE(SpellingGlobalEntry::instance().isShown());
        shoot(QStringLiteral("entry_left"));
        SpellingGlobalEntry &entry = SpellingGlobalEntry::instance();
        entry.dragStart({0, 0});
        // The drag goes far beyond the window, so the entry ends at the right edge whatever the
        // window's width.
        entry.dragUpdate({2000, 0});
        entry.dragEnd();
        shoot(QStringLiteral("entry_right"));
        // The object is a temporary and gone after this statement, so the dialog is closed through
        // the static dismiss().
        SpellingGlobalActionDialog(logic).show();
        shoot(QStringLiteral("entry_actions"));
        SpellingGlobalActionDialog::dismiss();
        advance(400);
        SpellingQuickMessageDialog().show();
        advance(20);
        // The field is found by its object name, and a null result means the dialog was not built
        // as expected.
        auto *field = DialogLayer::find(QString::fromLatin1(SpellingQuickMessageDialog::kTag))
                          .content()
                          ->findChild<QPlainTextEdit *>(QStringLiteral("spellingQuickMessageField"));
        ASSERT_NE(field, nullptr);
        shoot(QStringLiteral("entry_quick_message"));
        // Escape closes it.
        EXPECT_TRUE(DialogLayer::backRequest());
        advance(400);
        EXPECT_FALSE(isOpen(SpellingQuickMessageDialog::kTag));
        // Back to the left for the next appearance.
        entry.dragStart({0, 0});
        // The entry is a single shared instance. Without this drag back, the next round's
        // "entry_left" would be taken with the entry still on the right.
        entry.dragUpdate({-2000, 0});
        entry.dragEnd();
        advance(600);
    }
}

TEST_F(SpellingRoomScreensTest, RoomSettings)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        SpellingSettingDialog::show();
        shoot(QStringLiteral("settings"));
        // Escape closes it.
        EXPECT_TRUE(DialogLayer::backRequest());
        // The settings must be fully closed before the next round opens them in the other
        // appearance.
        advance(400);
        EXPECT_FALSE(isOpen(SpellingSettingDialog::kTag));
    }
}

} // namespace
} // namespace spellingtest
