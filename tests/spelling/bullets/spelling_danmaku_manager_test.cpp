// Bullet comments over the window: which chat lines make bubbles, the entry notices one
// at a time, and everything going at once when the window loses the focus, is
// minimised, the setting is turned off or the room is left; with the room dialog open
// only entry notices play. All under virtual time with a window state set by hand.

#include "spelling/spelling_room_fixture.h"

#include "fake_window_state_source.h"

#include "pages/book/statistics/editor_dialog_blocker.h"
#include "pages/spelling/bullets/spelling_danmaku_canvas.h"
#include "pages/spelling/bullets/spelling_danmaku_manager.h"
#include "pages/spelling/bullets/spelling_display_setting_util.h"
#include "pages/spelling/bullets/spelling_danmaku_item.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace spellingtest {
namespace {

// Drives the one shared bubble manager the way the app does and reads back which items it shows.
// The fixture connects the room logic's hooks to the manager, starts it and takes room 600, so
// chat lines go in through the logic while entry notices are handed to the manager directly. Each
// step is followed by an advance of the virtual clock before anything is checked. Chat bubbles and
// entry notices share one tag counter, but lanes are counted for chat alone, so the expected tags
// and positions depend on all that came earlier in the same test.
SpellingDanmakuManager &danmaku()
{
    return SpellingDanmakuManager::instance();
}

class SpellingDanmakuManagerTest : public SpellingRoomFixture {
protected:
    void SetUp() override
    {
        SpellingRoomFixture::SetUp();
        // The hooks are set and the manager started before the room is taken, so that the room's
        // changes already reach it.
        SpellingLogic::Hooks &hooks = SpellingLogic::hooks();
        hooks.refreshBulletComments = [] { danmaku().syncRoomState(); };
        hooks.handleEntryNotice = [](const RoomEntryNoticeEntity &notice) { danmaku().handleEntryNotice(notice); };
        hooks.clearBulletComments = [] { danmaku().clear(); };
        danmaku().start();
        // User 7 writes in room 600 on this device; 8 writes there too, 9 gave up, 10 waits.
        addJoinedRoom(600);
        rooms->addMember(600, 9, Json{{"status", "6"}});
        rooms->addMember(600, 10, Json{{"status", "1"}});
        takeRoom(600);
        advance(0);
    }

    // Type "1" is an ordinary chat line; the first test passes "3" for a line of the room itself.
    // The sender carries no decoration, so a styled bubble must get its style from elsewhere.
    void say(qint64 from, const QString &content, const QString &type = QStringLiteral("1"))
    {
        RoomMessageEntity message;
        message.content = content;
        message.type = type;
        // Each line gets its own second, 09:00:01, 09:00:02 and so on, so no two lines of a test
        // share a time. Two digits are enough for fewer than 60 lines.
        message.time = QStringLiteral("2026-01-05 09:00:%1").arg(++m_said, 2, 10, QLatin1Char('0'));
        UserEntity sender;
        sender.userId = from;
        sender.nick = from == kUserId ? QStringLiteral("青山") : QStringLiteral("作者%1").arg(from);
        message.fromUser = sender;
        logic->addRoomMessage(message);
        advance(0);
    }

    // Only builds the notice, so a test can spoil a field before handing it over. It happens at
    // the current virtual time, and `vip` decides whether the sender counts as a member.
    RoomEntryNoticeEntity notice(const QString &eventId, qint64 from, bool vip = true)
    {
        RoomEntryNoticeEntity n;
        n.eventId = eventId;
        n.roomId = 600;
        n.occurredAtEpochMillis = vt->nowMs();
        UserEntity sender;
        sender.userId = from;
        sender.nick = QStringLiteral("作者%1").arg(from);
        sender.vipActive = vip;
        n.fromUser = sender;
        return n;
    }
    void enter(const QString &eventId, qint64 from)
    {
        danmaku().handleEntryNotice(notice(eventId, from));
        advance(0);
    }

    // Waiting notices count too: one left in the queue would play later, although nothing is on
    // the screen now.
    bool nothingShown() const
    {
        return danmaku().visibleChatTags().isEmpty() && !danmaku().visibleEntryTag() && danmaku().itemTags().isEmpty()
            && danmaku().entryQueue().pendingCount() == 0;
    }

    // Constructed with the fixture, so it is there before SetUp starts the manager.
    FakeWindowStateSource windowState;
    int m_said = 0;
};

TEST_F(SpellingDanmakuManagerTest, ChatLinesOfTheRoomMakeBubblesOnTheOneCanvas)
{
    // A line of the room itself and an empty message make nothing.
    say(8, QStringLiteral("倒计时"), QStringLiteral("3"));
    say(8, QString());
    EXPECT_TRUE(danmaku().visibleChatTags().isEmpty());
    EXPECT_FALSE(DialogLayer::find(QString::fromLatin1(SpellingDanmakuManager::kCanvasTag)).isOpen());

    // The author's own line floats too, in the bubble the author equipped.
    accounts->setUserField(kUserId, "decorationMap",
                           Json{{"danmaku_bubble", Json{{"itemCode", "bubble_fast"}, {"itemName", "疾风"},
                                                        {"renderMode", "plain"}, {"configJson", R"({"speed":2})"}}}});
    // The refresh must finish before the author's line is said: that line brings no decoration of
    // its own, so the equipped bubble can only come from the account.
    EXPECT_EQ(finish(Account::instance().updateUserInfo()), std::nullopt);
    say(kUserId, QStringLiteral("我先写了"));
    say(8, QStringLiteral("加油"));
    ASSERT_EQ(danmaku().visibleChatTags(), QStringList({QStringLiteral("spellingDanmaku0"), QStringLiteral("spellingDanmaku1")}));
    const SpellingDanmakuItem *own = danmaku().item(QStringLiteral("spellingDanmaku0"));
    const SpellingDanmakuItem *other = danmaku().item(QStringLiteral("spellingDanmaku1"));
    ASSERT_TRUE(own && other);
    EXPECT_EQ(own->style.id, QStringLiteral("bubble_fast"));
    // Speed 2 halves the default slide: 7600 / 2 = 3800 ms.
    EXPECT_EQ(own->durationMs, 3800);
    EXPECT_EQ(other->style.id, QStringLiteral("default"));
    EXPECT_EQ(other->durationMs, 7600);
    EXPECT_EQ(own->bubble->shownText(), QStringLiteral("青山：我先写了"));
    // Two lanes from 158 px down, entering at the right edge.
    EXPECT_EQ(own->rect(QSizeF(1150, 800), own->startedAtMs).topLeft(), QPointF(1150, 158));
    // The lanes lie 40 px apart: 158 for the first, 158 + 40 = 198 for the second.
    EXPECT_EQ(other->rect(QSizeF(1150, 800), other->startedAtMs).topLeft(), QPointF(1150, 198));

    // One permanent click-through canvas, which blocks nothing.
    const DialogHandle canvas = DialogLayer::find(QString::fromLatin1(SpellingDanmakuManager::kCanvasTag));
    ASSERT_TRUE(canvas.isOpen());
    EXPECT_TRUE(canvas.isPermanent());
    ASSERT_NE(danmaku().canvas(), nullptr);
    EXPECT_TRUE(danmaku().canvas()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(danmaku().canvas()->size(), QSize(1150, 800));
    EXPECT_EQ(EditorDialogBlocker::blockingReason(), std::nullopt);
    // The canvas is open as a handle, yet does not count as a dialog being shown, so other code
    // that asks is not held up by passing bubbles.
    EXPECT_FALSE(DialogLayer::isShowing());

    // Half way the fast one is more than half across; each goes when its slide ends.
    advance(1900);
    // 1900 of 3800 ms is half the slide; the whole way is 1150 + 460 = 1610 px, so the left edge
    // is at 1150 - 805 = 345.
    EXPECT_NEAR(own->rect(QSizeF(1150, 800), vt->monotonicMs()).left(), 1150 - (1150 + 460) * 0.5, 1);
    // The clock is now at 3820 ms, 20 past the fast slide's end, while the other has run about
    // half of its 7600. `own` must not be used after this, as its item has left the list.
    advance(1920);
    EXPECT_EQ(danmaku().visibleChatTags(), QStringList({QStringLiteral("spellingDanmaku1")}));
    advance(3800);
    EXPECT_TRUE(danmaku().visibleChatTags().isEmpty());
    EXPECT_FALSE(DialogLayer::find(QString::fromLatin1(SpellingDanmakuManager::kCanvasTag)).isOpen())
        << "the canvas goes when nothing moves";

    // Lanes cycle: on 800 px there are six; lane number 8 runs in the third lane.
    for (int i = 0; i < 7; ++i) say(8, QStringLiteral("第%1句").arg(i));
    const SpellingDanmakuItem *seventh = danmaku().item(QStringLiteral("spellingDanmaku8"));
    ASSERT_NE(seventh, nullptr);
    EXPECT_EQ(seventh->laneNumber, 8);
    // 8 modulo 6 lanes is 2, the third lane: 158 + 2 * 40 = 238.
    EXPECT_EQ(seventh->rect(QSizeF(1150, 800), seventh->startedAtMs).top(), 238);
}

TEST_F(SpellingDanmakuManagerTest, BlurAndMinimiseClearEverythingAndFocusBringsNothingBack)
{
    // One way of leaving the window; `what` is printed with each failure to tell which of them it
    // was.
    struct Leave {
        const char *what;
        std::function<void(FakeWindowStateSource &)> leave;
    };
    const std::vector<Leave> leaves{
        {"blur", [](FakeWindowStateSource &w) { w.setForeground(false); }},
        {"minimise", [](FakeWindowStateSource &w) { w.setMinimized(true); }},
        {"application in the back", [](FakeWindowStateSource &w) { w.set(WindowState{false, true, false, true}); }},
    };
    // Goes into the event ids, since a repeated id is refused and the second round's notices would
    // not play.
    int round = 0;
    for (const Leave &l : leaves) {
        say(8, QStringLiteral("还在写"));
        enter(QStringLiteral("e%1a").arg(round), 8);
        enter(QStringLiteral("e%1b").arg(round), 10);
        ASSERT_EQ(danmaku().visibleChatTags().size(), 1) << l.what;
        ASSERT_TRUE(danmaku().visibleEntryTag()) << l.what;
        // The first notice plays and the second waits, so the clearing below has to empty the
        // queue as well as the screen.
        ASSERT_EQ(danmaku().entryQueue().pendingCount(), 1) << l.what;

        l.leave(windowState);
        advance(0);
        EXPECT_TRUE(nothingShown()) << l.what;
        // Nothing meanwhile is shown or kept for later.
        say(8, QStringLiteral("你还在吗"));
        enter(QStringLiteral("e%1c").arg(round), 10);
        EXPECT_TRUE(nothingShown()) << l.what;

        windowState.setForeground(true);
        advance(6000);
        EXPECT_TRUE(nothingShown()) << l.what;
        // The notice refused while away stays refused.
        enter(QStringLiteral("e%1c").arg(round), 10);
        EXPECT_FALSE(danmaku().visibleEntryTag()) << l.what;
        say(8, QStringLiteral("回来了"));
        EXPECT_EQ(danmaku().visibleChatTags().size(), 1) << l.what;
        // Longer than the 7600 ms of a chat slide, so the next round starts with no bubble and can
        // expect exactly one.
        advance(8000);
        ++round;
    }
}

TEST_F(SpellingDanmakuManagerTest, TurningThemOffOrLeavingTheRoomClearsAtOnce)
{
    say(8, QStringLiteral("一"));
    enter(QStringLiteral("x1"), 8);
    enter(QStringLiteral("x2"), 10);
    ASSERT_FALSE(danmaku().itemTags().isEmpty());

    testenv::await(SpellingDisplaySettingUtil::setDanmakuEnabled(false));
    advance(0);
    EXPECT_TRUE(nothingShown());
    say(8, QStringLiteral("二"));
    enter(QStringLiteral("x3"), 10);
    EXPECT_TRUE(nothingShown());

    // On again: only what arrives from now on.
    testenv::await(SpellingDisplaySettingUtil::setDanmakuEnabled(true));
    advance(0);
    EXPECT_TRUE(nothingShown());
    say(8, QStringLiteral("三"));
    enter(QStringLiteral("x4"), 10);
    // One bubble, not two: the line said while the setting was off is not made up for.
    EXPECT_EQ(danmaku().visibleChatTags().size(), 1);
    EXPECT_TRUE(danmaku().visibleEntryTag());

    // The room is left.
    logic->clearRoomInfo();
    advance(0);
    EXPECT_TRUE(nothingShown());
    // Clearing closes the canvas too, without waiting for the slides to end.
    EXPECT_FALSE(DialogLayer::find(QString::fromLatin1(SpellingDanmakuManager::kCanvasTag)).isOpen());

    // Back in the room, a dropped channel clears too.
    takeRoom(600);
    advance(0);
    say(8, QStringLiteral("四"));
    // Something has to be on the screen first, or the check after the disconnect would pass
    // without any clearing.
    ASSERT_EQ(danmaku().visibleChatTags().size(), 1);
    eventBus.fire(WebSocketDisconnectedEvent());
    advance(0);
    EXPECT_TRUE(nothingShown());
}

TEST_F(SpellingDanmakuManagerTest, WithTheRoomDialogOpenOnlyEntryNoticesPlay)
{
    logic->setRoomDialogOpen(true);
    advance(0);
    say(8, QStringLiteral("看不到我"));
    EXPECT_TRUE(danmaku().visibleChatTags().isEmpty());
    enter(QStringLiteral("d1"), 8);
    ASSERT_EQ(danmaku().visibleEntryTag(), QStringLiteral("spellingEntry0"));
    const SpellingDanmakuItem *entry = danmaku().item(QStringLiteral("spellingEntry0"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text, QStringLiteral("尊贵的作者8进入了拼字房间"));
    EXPECT_EQ(entry->durationMs, 5000);
    // Above the chat lanes, which begin at 158, so a notice and a chat line do not start on the
    // same height.
    EXPECT_EQ(entry->rect(QSizeF(1150, 800), entry->startedAtMs).top(), 86);

    // Closing the dialog lets chat through again.
    logic->setRoomDialogOpen(false);
    advance(0);
    say(8, QStringLiteral("现在能看到"));
    // Number 1, because the entry notice took 0 from the shared counter; the line held back while
    // the dialog was open used up none.
    EXPECT_EQ(danmaku().visibleChatTags(), QStringList({QStringLiteral("spellingDanmaku1")}));
    EXPECT_TRUE(danmaku().visibleEntryTag());
}

TEST_F(SpellingDanmakuManagerTest, EntryNoticesPlayOneAfterAnotherSkippingWhoeverLeft)
{
    enter(QStringLiteral("n1"), 8);
    // A repeated id, a sender who is not a member, one without a readable sender.
    enter(QStringLiteral("n1"), 8);
    danmaku().handleEntryNotice(notice(QStringLiteral("n-plain"), 10, false));
    RoomEntryNoticeEntity nobody = notice(QStringLiteral("n-nobody"), 10);
    nobody.fromUser.reset();
    danmaku().handleEntryNotice(nobody);
    // The first notice is already playing and so is not counted; zero means that all three of the
    // others were turned away on arrival, not put off.
    EXPECT_EQ(danmaku().entryQueue().pendingCount(), 0);

    enter(QStringLiteral("n2"), 9); // gave up: skipped when its turn comes
    enter(QStringLiteral("n3"), 10);
    ASSERT_EQ(danmaku().visibleEntryTag(), QStringLiteral("spellingEntry0"));
    EXPECT_EQ(danmaku().itemTags(), QStringList({QStringLiteral("spellingEntry0")})) << "never side by side";
    // User 9 is queued like anyone else: whether a sender still takes part is looked at when the
    // turn comes, not on arrival.
    EXPECT_EQ(danmaku().entryQueue().pendingCount(), 2);

    // A chat line in between takes the next tag, and the first lane.
    say(8, QStringLiteral("欢迎"));
    EXPECT_EQ(danmaku().visibleChatTags(), QStringList({QStringLiteral("spellingDanmaku1")}));
    // The entry notice took a tag but no lane, so this chat line is the first to count one.
    EXPECT_EQ(danmaku().laneCounter(), 1);

    // The first notice lasts its full 5000 ms; the further 20 ms give the next one time to start.
    advance(5000);
    advance(20);
    // Tag 0 was the first notice and 1 the chat line. The skipped user 9 took no tag, so user 10
    // gets 2.
    ASSERT_EQ(danmaku().visibleEntryTag(), QStringLiteral("spellingEntry2"));
    EXPECT_EQ(danmaku().item(QStringLiteral("spellingEntry2"))->sender->userId, 10);
    EXPECT_EQ(danmaku().entryQueue().pendingCount(), 0);
    advance(5100);
    EXPECT_FALSE(danmaku().visibleEntryTag());
}

// The bubble picture the fake serves: a gold band with round ends, in the declared
// source size, whose middle stretches.
QByteArray danmakuBubbleArt()
{
    QImage art(1386, 280, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; without the fill the corners outside the band would hold
    // whatever was in memory.
    art.fill(Qt::transparent);
    QPainter p(&art);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gold(0, 0, 0, 280);
    gold.setColorAt(0, QColor(0xFF, 0xE6, 0x9A));
    gold.setColorAt(1, QColor(0xE0, 0xA8, 0x3C));
    p.setBrush(gold);
    p.setPen(QPen(QColor(0xA0, 0x6A, 0x10), 10));
    p.drawRoundedRect(QRectF(8, 8, 1370, 264), 132, 132);
    p.setBrush(QColor(0xC8, 0x3A, 0x2E));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(120, 140), 70, 70);
    // The painter has to let go of the image before it is saved.
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    art.save(&buffer, "PNG");
    return png;
}

TEST_F(SpellingDanmakuManagerTest, ScreensOfAPlainANineSliceBubbleAndAnEntryNotice)
{
    // The route must exist before the golden line is added, because its bubble fetches the picture
    // from there.
    service->route("GET", QStringLiteral("/img/bubble.png"), fake::Reply::bytes(200, danmakuBubbleArt(), "image/png"));
    // Something of a page under them.
    auto *layout = new QVBoxLayout(page);
    auto *text = new QLabel(QStringLiteral("第十二章　夜雨\n\n　　雨从傍晚一直下到深夜，檐下的灯笼被风吹得摇摇晃晃。"));
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(text);
    // Without this a child widget does not paint its palette's window colour, and the theme's
    // background would be missing from the picture.
    page->setAutoFillBackground(true);

    for (const bool dark : {false, true}) {
        setDark(dark);
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, ThemeUtil::pageBgColor());
        palette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
        page->setPalette(palette);
        text->setPalette(palette);

        RoomMessageEntity plain;
        plain.type = QStringLiteral("1");
        plain.content = QStringLiteral("今天一定要把这一章写完");
        // The dark pass gets a time one second later, so its lines are not the same as those of
        // the light pass.
        plain.time = QStringLiteral("2026-01-05 09:10:0%1").arg(dark ? 1 : 0);
        UserEntity member;
        member.userId = 8;
        member.nick = QStringLiteral("远山");
        member.vipActive = true;
        plain.fromUser = member;

        // Type and time are kept from the plain line; content and sender are replaced below.
        RoomMessageEntity golden = plain;
        golden.content = QStringLiteral("冲刺一万字！");
        UserEntity decorated;
        decorated.userId = 11;
        decorated.nick = QStringLiteral("金色气泡");
        decorated.setDecoration(QStringLiteral("danmaku_bubble"),
                                Json{{"itemCode", "bubble_gold"},
                                     {"itemName", "鎏金"},
                                     {"renderMode", "image_9slice"},
                                     {"resourceUrl", (service->baseUrl() + QStringLiteral("/img/bubble.png")).toStdString()},
                                     {"configJson", R"({"textColor":"#5A3200","displayHeight":44})"}});
        golden.fromUser = decorated;

        logic->addRoomMessage(plain);
        logic->addRoomMessage(golden);
        advance(0);
        const QStringList tags = danmaku().visibleChatTags();
        ASSERT_EQ(tags.size(), 2);
        // Tags follow the order of adding: [0] is the plain line, [1] the golden one.
        const SpellingDanmakuItem *gold = danmaku().item(tags[1]);
        ASSERT_TRUE(gold && gold->bubble);
        EXPECT_TRUE(gold->style.hasNineSliceBubble());
        // The picture arrives over HTTP some time after the bubble is made, so the test has to
        // wait for it before it measures or grabs anything.
        ASSERT_TRUE(until([&] { return gold->bubble->showsPicture(); })) << "the picture came from the fake";
        // The height comes from displayHeight in the decoration's configJson, not from the 280 px
        // of the source picture.
        EXPECT_EQ(gold->bubble->size().height(), 44);
        EXPECT_FALSE(gold->bubble->usesMemberColor());
        EXPECT_TRUE(danmaku().item(tags[0])->bubble->usesMemberColor()) << "readable on the black box";

        // With the 2500 ms below, the chat lines are 3800 of 7600 ms along and the notice 2500 of
        // 5000, so all three are half way when the window is grabbed.
        advance(1300);
        enter(QStringLiteral("shot-%1").arg(dark), 8);
        ASSERT_TRUE(danmaku().visibleEntryTag());
        advance(2500); // every one half way
        QCoreApplication::processEvents();
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString name = QStringLiteral("/spelling_danmaku_%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        EXPECT_TRUE(window->grab().toImage().save(dir + name));
        // Lets everything slide out, since the dark pass expects exactly two chat tags of its own.
        advance(8000);
        EXPECT_TRUE(nothingShown());
    }
}

TEST_F(SpellingDanmakuManagerTest, StartingTwiceSubscribesOnce)
{
    // SetUp has already started the manager. A second subscription would handle the one line
    // twice, giving two bubbles and a tag counter of 2.
    danmaku().start();
    say(8, QStringLiteral("只一次"));
    EXPECT_EQ(danmaku().visibleChatTags().size(), 1);
    EXPECT_EQ(danmaku().tagCounter(), 1);
}

} // namespace
} // namespace spellingtest
