// Entry notices waiting to float over the window, and where bullet comments run.

#include "pages/spelling/bullets/room_entry_notice_queue.h"
#include "pages/spelling/bullets/spelling_danmaku_motion.h"

#include <gtest/gtest.h>

namespace {

// Checks which entry notices are queued and handed out, and the arithmetic that places and times
// moving bullet comments. The queue is given the time on every call, and this fixed instant serves
// as the clock, so freshness does not depend on when the test runs. One queue lives through the
// whole first test, so each step builds on the ids and waiting notices left by the steps before
// it. The motion functions are checked on their arguments alone.
constexpr qint64 kEntryNow = 1'800'000'000'000;

// The defaults describe a notice that is accepted: a member with id 8, in room 17, at this very
// moment. Each case changes just what it wants refused.
RoomEntryNoticeEntity entryNotice(const QString &id, qint64 sender = 8, qint64 ago = 0, qint64 room = 17, bool vip = true)
{
    RoomEntryNoticeEntity n;
    n.eventId = id;
    n.roomId = room;
    n.occurredAtEpochMillis = kEntryNow - ago;
    UserEntity user;
    user.userId = sender;
    user.nick = QStringLiteral("远山");
    user.vipActive = vip;
    n.fromUser = user;
    return n;
}

TEST(RoomEntryNoticeQueueTest, OnceEachFreshAndAtMostThreeWaiting)
{
    RoomEntryNoticeQueue queue;
    EXPECT_FALSE(queue.add(entryNotice(QStringLiteral("e0")), true, kEntryNow)) << "no room yet";
    // The arguments are the room and the local user. True means that the context changed, so the
    // same pair again returns false.
    EXPECT_TRUE(queue.updateContext(17, 7));
    EXPECT_FALSE(queue.updateContext(17, 7));

    struct Case {
        const char *name;
        RoomEntryNoticeEntity notice;
        bool canDisplay;
        bool queued;
    };
    RoomEntryNoticeEntity noSender = entryNotice(QStringLiteral("x1"));
    noSender.fromUser.reset();
    RoomEntryNoticeEntity noTime = entryNotice(QStringLiteral("x2"));
    noTime.occurredAtEpochMillis.reset();
    const QList<Case> cases{
        {"a member's notice", entryNotice(QStringLiteral("e1")), true, true},
        {"the same event again", entryNotice(QStringLiteral("e1")), true, false},
        {"another room", entryNotice(QStringLiteral("e2"), 8, 0, 18), true, false},
        {"the local user", entryNotice(QStringLiteral("e3"), 7), true, false},
        {"not a member", entryNotice(QStringLiteral("e4"), 9, 0, 17, false), true, false},
        {"no sender", noSender, true, false},
        {"no time", noTime, true, false},
        {"stale", entryNotice(QStringLiteral("e5"), 9, 10'001), true, false},
        {"just fresh", entryNotice(QStringLiteral("e6"), 9, 10'000), true, true},
        {"not displayable now", entryNotice(QStringLiteral("e7"), 10), false, false},
        {"not displayable, later again", entryNotice(QStringLiteral("e7"), 10), true, false},
        {"the third", entryNotice(QStringLiteral("e8"), 11), true, true},
        {"a fourth is dropped", entryNotice(QStringLiteral("e9"), 12), true, false},
    };
    // The order of the rows matters. e1, e6 and e8 fill the three places, which is why e9 is
    // refused. e7 is refused as not displayable, yet its id is remembered, so it is refused again
    // later.
    for (const Case &c : cases) EXPECT_EQ(queue.add(c.notice, c.canDisplay, kEntryNow), c.queued) << c.name;
    EXPECT_EQ(queue.pendingCount(), 3);
    // The oldest waits first; a notice that waited past 10 s is passed over.
    EXPECT_EQ(queue.takeNext(kEntryNow)->eventId, QStringLiteral("e1"));
    // e8 happened at kEntryNow and is now 10,001 ms old, one past the limit; e6 was already 10,000
    // ms old when queued. Both are dropped by this one call.
    EXPECT_EQ(queue.takeNext(kEntryNow + 10'001), std::nullopt) << "the rest expired while waiting";

    // A change of room keeps the ids seen; a change of user forgets them.
    EXPECT_TRUE(queue.updateContext(18, 7));
    // The notice names room 18, the current one, so only the remembered id can refuse it.
    EXPECT_FALSE(queue.add(entryNotice(QStringLiteral("e1"), 8, 0, 18), true, kEntryNow));
    EXPECT_TRUE(queue.updateContext(18, 70));
    EXPECT_TRUE(queue.add(entryNotice(QStringLiteral("e1"), 8, 0, 18), true, kEntryNow));
    // 512 ids are remembered, the oldest forgotten first.
    for (int i = 0; i < 600; ++i) queue.add(entryNotice(QStringLiteral("n%1").arg(i), 8, 0, 18), false, kEntryNow);
    // The notices in the loop were not displayable, but their ids count as seen all the same. With
    // 600 of them the memory is full and stays at its limit.
    EXPECT_EQ(queue.seenCount(), RoomEntryNoticeQueue::kMaxSeen);
}

TEST(SpellingDanmakuMotionTest, LanesTopsDurationsAndTheSlide)
{
    using namespace spelling_danmaku_motion;
    EXPECT_EQ(lanes(600, false), 4);
    // Lanes lie 40 px apart from 158 down, and the lane number wraps around the four available: 4
    // lands on lane 0 at 158, and -1 on lane 3 at 278.
    for (const auto &[lane, top] :
         std::initializer_list<std::pair<int, double>>{{0, 158.0}, {1, 198.0}, {2, 238.0}, {3, 278.0}, {4, 158.0}, {-1, 278.0}})
        EXPECT_DOUBLE_EQ(topOffset(lane, 600, false), top) << lane;
    EXPECT_EQ(lanes(100, false), 1);
    // At height 100 there is one lane, so lane 3 wraps to lane 0.
    EXPECT_DOUBLE_EQ(topOffset(3, 100, false), 158);
    EXPECT_DOUBLE_EQ(topOffset(0, 600, true), 86);
    EXPECT_EQ(durationMs(true, 3.0), 5000);
    EXPECT_EQ(durationMs(false, 1.0), 7600);
    // The base of 7600 ms is divided by the speed: 7600 / 3 gives 2533, and 7600 / 0.4 gives
    // 19000. With the first argument true, speed 3.0 still gives 5000.
    EXPECT_EQ(durationMs(false, 3.0), 2533);
    EXPECT_EQ(durationMs(false, 0.4), 19000);
    EXPECT_DOUBLE_EQ(leftOffset(1000, 0), 1000);
    EXPECT_DOUBLE_EQ(leftOffset(1000, 1), -460);
    EXPECT_DOUBLE_EQ(leftOffset(300, 1), -300);
    // The slide is linear: halfway between 1000 and -460 is 270. A start of 300 ends at -300
    // instead of -460.
    EXPECT_DOUBLE_EQ(leftOffset(1000, 0.5), 270);
}

} // namespace
