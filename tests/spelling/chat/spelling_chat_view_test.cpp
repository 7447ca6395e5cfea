// The room dialog's chat over the controller's message list: following the newest
// message, staying put while the author reads older ones, the way back, the three kinds
// of lines, and the composer that clears only what was sent.

#include "spelling/spelling_room_fixture.h"

#include "pages/spelling/chat/room_chat_scroll.h"
#include "pages/spelling/chat/spelling_chat_composer.h"
#include "pages/spelling/chat/spelling_chat_message_list.h"
#include "pages/spelling/chat/spelling_chat_message_tile.h"
#include "widget/desktop_dialog_action_button.h"

#include <QListView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

namespace spellingtest {
namespace {

// Drives the chat of an open room dialog, and one message list on its own, through real widgets.
// Messages enter by logic->addRoomMessage and reach the view through the controller, so frames()
// has to run before a scroll value or row count is read. The scroll tests compare the bar's value
// with its maximum and watch the follow state, the bar leading back and the correction counter.
// The tile and height tests build SpellingChatMessageTile directly and use it as the measure for
// what the list shows.
class SpellingChatViewTest : public SpellingRoomFixture {
protected:
    // The room is joined and taken before the dialog opens, because the dialog shows the room the
    // controller holds. Callers check the result for null before using it.
    SpellingRoomView *openRunningRoom()
    {
        addJoinedRoom(500);
        takeRoom(500);
        return openDialog();
    }
    // Adds one message through the controller, as a received one would arrive. The default sender
    // 8 is someone other than kUserId; passing nullopt leaves the message without a sender.
    void say(int n, const QString &type = QStringLiteral("1"), std::optional<qint64> from = 8)
    {
        RoomMessageEntity m;
        m.content = QStringLiteral("第%1句：今晚的进度还差一点，冲一冲就到了。").arg(n);
        m.type = type;
        // The number also gives the second, padded to two digits: 7 becomes 09:00:07. It wraps at
        // 60, so times rise with n only below that, which the 45 messages here respect.
        m.time = QStringLiteral("2026-12-18 09:00:%1").arg(n % 60, 2, 10, QLatin1Char('0'));
        if (from) {
            UserEntity user;
            user.userId = *from;
            user.nick = *from == kUserId ? QStringLiteral("青山") : QStringLiteral("远山");
            m.fromUser = user;
        }
        logic->addRoomMessage(m);
    }
    // A few frames: the list lays out on the event loop, corrections follow a frame later.
    void frames()
    {
        // Events run before the clock moves in each round, so a correction that one round's layout
        // asks for can happen in a later round. The clock moves 60 ms in all.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            advance(20);
        }
    }
    static QScrollBar *bar(SpellingRoomView *view) { return view->chat()->view()->verticalScrollBar(); }
};

TEST_F(SpellingChatViewTest, FollowsTheNewestUntilTheAuthorScrollsAwayAndTheBarLeadsBack)
{
    SpellingRoomView *view = openRunningRoom();
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < 40; ++i) say(i);
    frames();
    EXPECT_EQ(view->chat()->rowCount(), 40);
    // The steps of 60 and 200 px below need room. On a shorter list setValue would stop at 0 and
    // the distance from the end would not be the one meant.
    ASSERT_GT(bar(view)->maximum(), 300);
    EXPECT_EQ(bar(view)->value(), bar(view)->maximum()) << "new messages keep the end in view";
    EXPECT_FALSE(view->chat()->latestBar()->isVisibleTo(view));

    // 60 px up: still close enough, following goes on and the list returns to its end.
    bar(view)->setValue(bar(view)->maximum() - 60);
    say(40);
    frames();
    EXPECT_EQ(bar(view)->value(), bar(view)->maximum());

    // 200 px up: the list stays, the bar shows.
    bar(view)->setValue(bar(view)->maximum() - 200);
    frames();
    // Taken after the frames have run, so it is the settled position and not one that a late
    // correction still moves.
    const int reading = bar(view)->value();
    EXPECT_FALSE(view->chat()->scrollController().scrollState().isFollowingLatest());
    EXPECT_TRUE(view->chat()->latestBar()->isVisibleTo(view));
    // An unchanged value could also come from a move away and back. The counter shows that no
    // correction was made at all while the four messages below arrived.
    const int corrections = view->chat()->scrollController().correctionCount();
    for (int i = 41; i < 45; ++i) say(i);
    frames();
    EXPECT_EQ(bar(view)->value(), reading);
    EXPECT_EQ(view->chat()->scrollController().correctionCount(), corrections);

    // The list's own bar is the kit's thin thumb: no arrow buttons, 4 px wide.
    QScrollBar *scrollBar = bar(view);
    ASSERT_TRUE(scrollBar->isVisible());
    EXPECT_EQ(scrollBar->width(), 4);
    QStyleOptionSlider option;
    // initFrom copies only what every widget has, such as rectangle, state and palette. The range,
    // position and page step must be set by hand, or the style would lay out a slider with default
    // values.
    option.initFrom(scrollBar);
    option.orientation = Qt::Vertical;
    option.minimum = scrollBar->minimum();
    option.maximum = scrollBar->maximum();
    option.sliderPosition = option.sliderValue = scrollBar->value();
    option.pageStep = scrollBar->pageStep();
    for (const QStyle::SubControl arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
        EXPECT_EQ(scrollBar->style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, scrollBar).height(), 0);

    // The bar jumps back and goes.
    QTest::mouseClick(view->chat()->latestBar(), Qt::LeftButton);
    frames();
    EXPECT_EQ(bar(view)->value(), bar(view)->maximum());
    EXPECT_FALSE(view->chat()->latestBar()->isVisibleTo(view));
    // Standing at the end is not enough: the state must say that following is on again, or the
    // next message would leave the view behind.
    EXPECT_TRUE(view->chat()->scrollController().scrollState().isFollowingLatest());
}

TEST_F(SpellingChatViewTest, AShortListNeitherJumpsNorOffersTheBar)
{
    SpellingRoomView *view = openRunningRoom();
    ASSERT_NE(view, nullptr);
    say(1);
    frames();
    // One line fits, so start and end are the same position. No correction may be counted, not
    // even for the first message.
    EXPECT_EQ(bar(view)->maximum(), 0);
    EXPECT_EQ(view->chat()->scrollController().correctionCount(), 0);
    EXPECT_FALSE(view->chat()->latestBar()->isVisibleTo(view));
    // A replaced list (another room's history) is read anew.
    logic->replaceRoomMessages({});
    frames();
    EXPECT_EQ(view->chat()->rowCount(), 0);
}

TEST_F(SpellingChatViewTest, TheThreeKindsOfLines)
{
    RoomMessageEntity room;
    room.type = QStringLiteral("2");
    room.content = QStringLiteral("10");
    RoomMessageEntity notice;
    notice.type = QStringLiteral("3");
    notice.content = QStringLiteral("远山加入了房间");
    RoomMessageEntity own;
    own.type = QStringLiteral("1");
    own.content = QStringLiteral("我先写了");
    // The optional needs a value before its fields are written through the arrow. The copy made
    // for the other member then differs only in id and nick, so the change of side comes from
    // comparing the id with kUserId.
    own.fromUser = UserEntity{};
    own.fromUser->userId = kUserId;
    own.fromUser->nick = QStringLiteral("青山");
    RoomMessageEntity other = own;
    other.fromUser->userId = 8;
    other.fromUser->nick = QStringLiteral("远山");
    const QRect row(0, 0, 380, 60);
    struct Case {
        const RoomMessageEntity *message;
        SpellingChatMessageTile::Kind kind;
        QString nick;
        bool own, avatar, bubbleRight;
    };
    for (const Case &c : {Case{&room, SpellingChatMessageTile::Kind::room, "房间管理员", false, true, false},
                          Case{&notice, SpellingChatMessageTile::Kind::notice, "", false, false, false},
                          Case{&own, SpellingChatMessageTile::Kind::chat, "青山", true, true, true},
                          Case{&other, SpellingChatMessageTile::Kind::chat, "远山", false, true, false}}) {
        const SpellingChatMessageTile tile(*c.message, kUserId);
        EXPECT_EQ(tile.kind(), c.kind);
        EXPECT_EQ(tile.nickname(), c.nick);
        EXPECT_EQ(tile.isOwn(), c.own);
        EXPECT_EQ(!tile.avatarRect(row).isEmpty(), c.avatar);
        // A notice belongs to no side, so its bubble is not compared. For the others the centre of
        // the 380 px row, x = 189, divides left from right.
        if (c.kind != SpellingChatMessageTile::Kind::notice)
            EXPECT_EQ(tile.bubbleRect(row).center().x() > row.center().x(), c.bubbleRight) << c.nick.toStdString();
        EXPECT_GT(tile.heightFor(380), 0);
    }
    // In the list, only members' lines get avatar widgets.
    SpellingRoomView *view = openRunningRoom();
    ASSERT_NE(view, nullptr);
    logic->addRoomMessage(room);
    logic->addRoomMessage(notice);
    logic->addRoomMessage(own);
    logic->addRoomMessage(other);
    frames();
    // Four messages give two widgets. The room's line has an avatar rectangle in its tile, as
    // checked above, but is not counted among the widgets.
    EXPECT_EQ(view->chat()->visibleAvatars().size(), 2);
}

TEST_F(SpellingChatViewTest, TheComposerClearsOnlyWhatWasSent)
{
    SpellingRoomView *view = openRunningRoom();
    ASSERT_NE(view, nullptr);
    SpellingChatComposerField *field = view->composer()->field();
    // Spaces only: nothing to send.
    field->insertPlainText(QStringLiteral("   "));
    EXPECT_FALSE(view->composer()->sendButton()->isEnabled());
    // The key goes straight to the field and does not pass the disabled button, so the field's own
    // way of sending must refuse blank text too, here without a toast.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("   "));
    EXPECT_TRUE(toasts.isEmpty());

    // Refused (the channel is not connected): the text stays.
    field->clear();
    field->insertPlainText(QStringLiteral("冲呀"));
    EXPECT_TRUE(view->composer()->sendButton()->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("冲呀"));
    EXPECT_TRUE(toasts.contains(QString::fromUtf8(SpellingLogic::kConnectingToast)));

    // Sent: the field empties and the message comes back into the list.
    connectChannel();
    for (int i = 0; i < 30; ++i) say(i);
    frames();
    // Reading at the very top, far outside the distance in which following goes on, shows that the
    // author's own message brings the end into view from anywhere.
    bar(view)->setValue(0);
    frames();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(field->toPlainText().isEmpty());
    // The field empties with the key press, while the message returns later over the channel. The
    // isEmpty test comes first because last() must not be called on an empty list.
    ASSERT_TRUE(until([&] {
        return !logic->roomMessageList().isEmpty() && logic->roomMessageList().last().content == QStringLiteral("冲呀");
    }));
    frames();
    EXPECT_EQ(bar(view)->value(), bar(view)->maximum());
}

// Rows nobody has seen are sized from an estimate; every row on screen has the height its
// layout measures, whatever its text, and a list read anew measures its new lines.
TEST_F(SpellingChatViewTest, RowsOnScreenHaveTheirMeasuredHeights)
{
    const QStringList texts{QStringLiteral("第1条：今天的字数终于过万了，大家加油！"),
                            QStringLiteral("AVAVAVAVAV WAWAWAWA To Ty Yo LTA fi ffi ffl AVAVAV WAWAWA To Ty Yo AVAVAV"),
                            QStringLiteral("第一行\n第二行\n\n第四行"),
                            QStringLiteral("e\u0301e\u0301e\u0301 combining marks and an emoji \U0001F600 here"),
                            QStringLiteral("مرحبا بالعالم، هذا نص عربي طويل قليلا حتى يلتف على سطرين أو أكثر"),
                            QStringLiteral("a   lot    of     spaces      between       words        wrapping         here"),
                            QString(),
                            QStringLiteral("好").repeated(90)};
    QList<RoomMessageEntity> messages;
    // Texts repeat every 8 rows, notices every 5 and own lines every 3. These share no factor, so
    // each combination occurs within 120 rows.
    for (int i = 0; i < 400; ++i) {
        RoomMessageEntity m;
        m.content = texts.at(i % texts.size());
        m.type = i % 5 == 4 ? QStringLiteral("3") : QStringLiteral("1");
        UserEntity user;
        user.userId = i % 3 == 0 ? kUserId : 8;
        user.nick = QStringLiteral("远山");
        m.fromUser = user;
        messages << m;
    }
    // The last step edits messages in place and only calls messagesChanged(), so the list is
    // expected to read the caller's list. Being declared earlier, messages outlives it.
    SpellingChatMessageList list(messages, kUserId);
    list.resize(400, 420);
    list.show();
    QListView *view = list.view();
    // Measuring a row can change its height and shift others into view, so painting and event
    // handling alternate a few times before heights are compared.
    const auto settle = [&] {
        for (int i = 0; i < 4; ++i) {
            view->viewport()->repaint();
            QCoreApplication::processEvents();
        }
    };
    const auto expectMeasured = [&](const char *where) {
        int checked = 0;
        for (int row = 0; row < int(messages.size()); ++row) {
            const QRect visual = view->visualRect(view->model()->index(row, 0));
            // QRect's bottom is the last pixel inside, so a row ending at -1 is out while one
            // ending at 0 still counts.
            if (visual.bottom() < 0 || visual.top() >= view->viewport()->height()) continue;
            const SpellingChatMessageTile tile(messages.at(row), kUserId);
            EXPECT_EQ(visual.height(), tile.heightFor(visual.width())) << where << " row " << row;
            ++checked;
        }
        // Without this, a view showing no rows would pass.
        EXPECT_GT(checked, 2) << where;
    };
    settle();
    expectMeasured("at the end");
    QScrollBar *bar = view->verticalScrollBar();
    // All three positions are worked out before the first scroll, so they come from the maximum at
    // that moment even if measuring changes it later.
    for (const int value : {0, bar->maximum() / 3, bar->maximum() / 2}) {
        bar->setValue(value);
        settle();
        expectMeasured("scrolled");
    }
    // The same number of lines read anew, each text another one.
    for (int i = 0; i < int(messages.size()); ++i) messages[i].content = texts.at((i + 3) % texts.size());
    // A shift by 3 among 8 texts gives no row its old text, while the count stays 400. Only this
    // call tells the list that its heights are out of date.
    list.messagesChanged();
    bar->setValue(0);
    settle();
    expectMeasured("read anew");
}

} // namespace
} // namespace spellingtest
