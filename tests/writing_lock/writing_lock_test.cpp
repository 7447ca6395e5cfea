// The writing lock: entering and leaving kiosk mode, counting words and writing time,
// finishing with the unlock sound, releasing and pausing.

#include "writing_lock_support.h"

#include "await.h"

#include "core/locator.h"
#include "pages/book/statistics/editor_bottom_bar_logic.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "platform/hot_key_service.h"
#include "platform/hot_key_util.h"

using namespace writinglock;

namespace {

// Drives the top bar logic through whole writing locks against a scripted kiosk, registered hot
// keys and virtual time. A test starts a lock, feeds it word counts or typed fragments, moves the
// clock, then compares state, label, kiosk calls, sounds and log lines. Entering and leaving wait
// for the kiosk's answer, so their results are read after settle(), advance() or an awaited
// release. Failure counts and held answers have to be set on the kiosk before the step that makes
// it answer. The last test feeds the lock through the bottom bar's statistics instead of calling
// it directly.
class WritingLockLogicTest : public WritingLockTest {
protected:
    void SetUp() override
    {
        // The base goes first because the logic runs against the kiosk and clock it prepares.
        // TearDown goes the other way round, so the logic is dropped while both still exist.
        WritingLockTest::SetUp();
        top = std::make_shared<EditorTopBarLogic>();
    }
    void TearDown() override
    {
        top.reset();
        WritingLockTest::TearDown();
    }

    // startLock() only begins the entry; settle() then lets the kiosk answer. On return the lock
    // is active, unless the test scripted a failure or a held answer.
    void lock(LockAppType type, int target)
    {
        top->startLock({type, target});
        settle();
    }
    // True only while kiosk mode is active and its first hot key is registered. An expected false
    // is therefore met as soon as one of the two is gone.
    bool kioskKeyHeld() const
    {
        return HotKeyUtil::instance().kioskActive() && HotKeyUtil::instance().isRegistered(HotKeyUtil::instance().kioskHotKeys().first());
    }

    std::shared_ptr<EditorTopBarLogic> top;
};

} // namespace

TEST_F(WritingLockLogicTest, AWordLockCountsTypedWordsDownAndOpensWithOneSound)
{
    EXPECT_EQ(top->lockAppTitle(), QStringLiteral("小黑屋"));
    lock(LockAppType::wordCount, 100);
    EXPECT_EQ(top->lockState(), WritingLockState::active);
    EXPECT_TRUE(kiosk->locked);
    EXPECT_TRUE(kioskKeyHeld());
    EXPECT_EQ(top->lockAppTitle(), QStringLiteral("100字"));
    EXPECT_TRUE(logs->contains(QStringLiteral("小黑屋开始进入 platform=linux, type=wordCount, target=100")));
    EXPECT_TRUE(logs->contains(QStringLiteral("小黑屋进入成功")));

    struct Step {
        QString fragment;
        int words;
        QString label;
    };
    // The label falls by the word count handed in, not by the fragment's length: five characters
    // with a count of 4 give 100 - 4 = 96. The length decides only whether the input is a paste,
    // with 40 units still typing and 41 not. So the last step gives 96 - 40 = 56.
    const Step steps[] = {
        {QStringLiteral("他推开门。"), 4, QStringLiteral("96字")},
        {QString(300, QChar(u'字')), 300, QStringLiteral("96字")}, // a paste never counts
        {QString(41, QChar(u'字')), 41, QStringLiteral("96字")},   // 41 units is a paste too
        {QString(), 0, QStringLiteral("96字")},                      // a deletion keeps time running only
        {QString(40, QChar(u'字')), 40, QStringLiteral("56字")},
    };
    for (const Step &s : steps) {
        top->handleInputFragment(s.fragment, s.words);
        EXPECT_EQ(top->lockAppTitle(), s.label) << s.fragment.size();
    }
    EXPECT_TRUE(sounds.isEmpty());

    // One input passes the target: the lock opens, the label never goes below zero.
    top->handleStatisticChange(80);
    settle();
    EXPECT_EQ(top->lockState(), WritingLockState::inactive);
    EXPECT_FALSE(kiosk->locked);
    EXPECT_FALSE(kioskKeyHeld());
    EXPECT_EQ(top->lockAppTitle(), QStringLiteral("小黑屋"));
    EXPECT_EQ(sounds, QStringList{QStringLiteral("sounds/unlock.wav")});
    // The logged total is not cut at the target: 4 + 40 typed words plus the final 80 make 124.
    // Seconds stay 0 because the clock was never advanced.
    EXPECT_TRUE(logs->contains(QStringLiteral("小黑屋开始退出 words=124, seconds=0")));
    EXPECT_TRUE(logs->contains(QStringLiteral("小黑屋退出成功")));
    EXPECT_FALSE(top->lockModel().has_value());
}

TEST_F(WritingLockLogicTest, TimeCountsOnlyWithinAMinuteOfTheLastInput)
{
    lock(LockAppType::time, 1);
    EXPECT_EQ(top->lockAppTitle(), QStringLiteral("1分"));
    advance(5000);
    EXPECT_EQ(top->lockSeconds(), 0) << "nothing typed yet";

    // The minute is measured from this first input, not from the start of the lock, so the five
    // seconds before it are lost to the count.
    top->handleStatisticChange(1);
    advance(1000);
    EXPECT_EQ(top->lockAppTitle(), QStringLiteral("59秒"));
    advance(29000);
    top->handleStatisticChange(0); // a deletion keeps the count running
    // 1 + 29 + 29 seconds make 59, one short of the target. The change of 0 at second 30 renews
    // the idle limit, which would otherwise run out right where the target is reached.
    advance(29000);
    EXPECT_EQ(top->lockSeconds(), 59);
    EXPECT_TRUE(sounds.isEmpty());
    advance(1000);
    settle();
    EXPECT_EQ(top->lockState(), WritingLockState::inactive);
    EXPECT_EQ(top->lockAppTitle(), QStringLiteral("小黑屋"));
    EXPECT_EQ(sounds.size(), 1);
}

TEST_F(WritingLockLogicTest, SixtyOneIdleSecondsStopTheCountAndTheLockStays)
{
    lock(LockAppType::time, 5);
    top->handleStatisticChange(2);
    advance(61000);
    const int counted = top->lockSeconds();
    // Accepts a count that stops on either side of the one-minute limit. The later checks build on
    // the value actually counted, so they hold for both.
    EXPECT_GE(counted, 59);
    EXPECT_LE(counted, 60);
    EXPECT_FALSE(top->isCountingSeconds());
    advance(120000);
    EXPECT_EQ(top->lockSeconds(), counted);
    EXPECT_EQ(top->lockState(), WritingLockState::active);
    // Of 300 seconds, 241 or 240 are left, and both show as 4 minutes.
    EXPECT_EQ(top->lockAppTitle(), QStringLiteral("4分"));

    // The next input starts it again.
    top->handleStatisticChange(1);
    advance(10000);
    // Only the ten new seconds are added; the two idle minutes are not made up afterwards.
    EXPECT_EQ(top->lockSeconds(), counted + 10);
}

TEST_F(WritingLockLogicTest, APauseHoldsTheSecondsAndAnOldReleaseDoesNothing)
{
    lock(LockAppType::time, 10);
    top->handleStatisticChange(1);
    advance(3000);
    // The pause hands back a callable that ends it. Calling it a second time must not lower the
    // count again, or one caller could end a pause that another still holds.
    auto resume = top->pauseWritingTime();
    EXPECT_EQ(top->pauseCount(), 1);
    top->handleStatisticChange(3); // words still count, seconds do not start
    advance(10000);
    EXPECT_EQ(top->lockSeconds(), 3);
    EXPECT_EQ(top->lockWords(), 4);
    resume();
    resume(); // once only
    EXPECT_EQ(top->pauseCount(), 0);
    // Typing again after the resume sets the seconds going: 3 from before the pause and 2 now make
    // 5. The ten paused seconds are left out.
    top->handleStatisticChange(1);
    advance(2000);
    EXPECT_EQ(top->lockSeconds(), 5);

    // A pause taken under one lock does not touch the next one's count.
    auto stale = top->pauseWritingTime();
    top->handleStatisticChange(10000); // ends this time lock? no: words do not count for time
    auto session = top->lockState();
    EXPECT_EQ(session, WritingLockState::active);
    // Releasing the lock clears the count although one pause was never resumed. The late call to
    // stale() then has to leave it at 0 and not take it to -1.
    testenv::await(top->releaseLock(QStringLiteral("guest_login")));
    EXPECT_EQ(top->pauseCount(), 0);
    stale();
    EXPECT_EQ(top->pauseCount(), 0);
}

TEST_F(WritingLockLogicTest, LabelsFollowEnteringAndLeaving)
{
    // Holding the answer keeps the lock in its entering state for as long as the test needs to
    // look at it. Without the hold, settle() would carry it straight on to active.
    kiosk->holdEnable = core::Completer<void>();
    top->startLock({LockAppType::wordCount, 100});
    settle();
    EXPECT_EQ(top->lockState(), WritingLockState::entering);
    EXPECT_EQ(top->lockAppTitle(), QStringLiteral("开启中"));
    EXPECT_TRUE(top->isInKioskMode());
    // A second start while entering is ignored.
    top->startLock({LockAppType::time, 5});
    kiosk->holdEnable->complete();
    settle();
    // A single enable call and the 100-word label show together that the second start neither
    // reached the kiosk nor replaced the first target.
    EXPECT_EQ(kiosk->calls, QStringList{QStringLiteral("enable")});
    EXPECT_EQ(top->lockAppTitle(), QStringLiteral("100字"));
    EXPECT_TRUE(top->canSwitchBook());

    // Has to be in place before the input below, because reaching the target is what calls
    // disable.
    kiosk->holdDisable = core::Completer<void>();
    top->handleStatisticChange(100);
    settle();
    EXPECT_EQ(top->lockAppTitle(), QStringLiteral("解锁中"));
    EXPECT_FALSE(top->canSwitchBook());
    kiosk->holdDisable->complete();
    settle();
    EXPECT_EQ(top->lockAppTitle(), QStringLiteral("小黑屋"));
}

TEST_F(WritingLockLogicTest, AFailingFinishIsRetriedEveryThreeSecondsAndSoundsOnce)
{
    lock(LockAppType::wordCount, 10);
    // Two failures make three attempts: at once, after 3000 ms and after 6000 ms. The sound
    // belongs to the one that succeeds.
    kiosk->disableFailures = 2;
    top->handleStatisticChange(12);
    settle();
    // A failed finish puts the lock back to active, so the editor stays locked until a retry gets
    // through.
    EXPECT_EQ(top->lockState(), WritingLockState::active);
    EXPECT_TRUE(top->isFinishRetryPending());
    EXPECT_TRUE(logs->contains(QStringLiteral("小黑屋退出失败，稍后重试: ")));
    top->handleStatisticChange(5); // no second finish while the retry waits
    settle();
    EXPECT_EQ(kiosk->calls.count(QStringLiteral("disable")), 1);

    // Stopping one millisecond early, then adding it, pins the delay to exactly 3000 ms.
    advance(2999);
    EXPECT_EQ(kiosk->calls.count(QStringLiteral("disable")), 1);
    advance(1);
    EXPECT_EQ(kiosk->calls.count(QStringLiteral("disable")), 2);
    EXPECT_TRUE(sounds.isEmpty());
    advance(3000);
    EXPECT_EQ(kiosk->calls.count(QStringLiteral("disable")), 3);
    EXPECT_EQ(top->lockState(), WritingLockState::inactive);
    EXPECT_EQ(sounds, QStringList{QStringLiteral("sounds/unlock.wav")});
    // Long enough for three more retries, so a timer left running after the success would show up
    // as a fourth call.
    advance(10000);
    EXPECT_EQ(kiosk->calls.count(QStringLiteral("disable")), 3);
}

TEST_F(WritingLockLogicTest, AFailedEnterIsUndoneOrLeftThroughTheFinish)
{
    struct Case {
        const char *name;
        int enableFailures;
        int disableFailures;
        QStringList calls;
        bool lockedLog;
    };
    const Case cases[] = {
        // Undone: kiosk mode off again, the editor unlocked and usable.
        {"undo works", 1, 0, {"enable", "disable"}, false},
        // Undoing fails too: treated as locked and left through the finish, without sound.
        {"undo fails", 1, 1, {"enable", "disable", "disable"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new logic, but the kiosk, sounds and logs are shared. Calls and toasts
        // are cleared by hand, while sounds must stay empty across both cases.
        top = std::make_shared<EditorTopBarLogic>();
        kiosk->calls.clear();
        toasts.clear();
        kiosk->enableFailures = c.enableFailures;
        kiosk->disableFailures = c.disableFailures;
        lock(LockAppType::wordCount, 100);
        // Shorter than the three-second retry delay, so the second disable in the "undo fails"
        // case shows that the finish follows the failed undo without that wait.
        advance(2500); // the toast's time on screen
        EXPECT_EQ(kiosk->calls, c.calls);
        EXPECT_EQ(top->lockState(), WritingLockState::inactive);
        EXPECT_EQ(top->lockAppTitle(), QStringLiteral("小黑屋"));
        EXPECT_FALSE(top->lockModel().has_value());
        EXPECT_EQ(toasts, QStringList{QStringLiteral("小黑屋开启失败，请重试")});
        EXPECT_TRUE(sounds.isEmpty());
        EXPECT_TRUE(logs->contains(QStringLiteral("小黑屋进入失败 locked=") + (c.lockedLog ? "true" : "false")));
        EXPECT_FALSE(kioskKeyHeld());
        // The dialog can start a lock again.
        lock(LockAppType::wordCount, 5);
        EXPECT_EQ(top->lockState(), WritingLockState::active);
        testenv::await(top->releaseLock(QStringLiteral("guest_login")));
    }
    EXPECT_TRUE(logs->contains(QStringLiteral("小黑屋开启失败: ")));
    EXPECT_TRUE(logs->contains(QStringLiteral("；恢复失败: ")));
}

TEST_F(WritingLockLogicTest, ClosingTheEditorReleasesWithoutSoundAndForGood)
{
    lock(LockAppType::wordCount, 100);
    // One word short of the target, so the unlock below can come only from closing the editor.
    top->handleStatisticChange(99);
    top->onClose();
    settle();
    EXPECT_FALSE(kiosk->locked);
    EXPECT_FALSE(kioskKeyHeld());
    EXPECT_TRUE(sounds.isEmpty());
    EXPECT_TRUE(logs->contains(QStringLiteral("小黑屋清理开始 reason=editor_closed")));
    EXPECT_TRUE(logs->contains(QStringLiteral("小黑屋清理完成 reason=editor_closed")));
    top->handleStatisticChange(10);
    // The release has cleared the 99 words, and input arriving after it is not counted.
    EXPECT_EQ(top->lockWords(), 0);

    // A released lock never starts again.
    auto fresh = std::make_shared<EditorTopBarLogic>();
    fresh->startLock({LockAppType::wordCount, 5});
    settle();
    testenv::await(fresh->releaseLock(QStringLiteral("app_exit")));
    // Taken after the release, so an unchanged size means the second start did not even ask the
    // kiosk to enable.
    const int calls = int(kiosk->calls.size());
    fresh->startLock({LockAppType::wordCount, 5});
    settle();
    EXPECT_EQ(kiosk->calls.size(), calls);
    EXPECT_EQ(fresh->lockState(), WritingLockState::inactive);
    EXPECT_TRUE(logs->contains(QStringLiteral("小黑屋清理完成 reason=app_exit")));
}

TEST_F(WritingLockLogicTest, AFailingReleaseReachesTheCallerAndALaterCloseTriesAgain)
{
    lock(LockAppType::wordCount, 100);
    kiosk->disableFailures = 1;
    // The platform error passes through the awaited task to the caller, and the lock stays active.
    // Since no time passes before the next call, it is that call which unlocks.
    EXPECT_THROW(testenv::await(top->releaseLock(QStringLiteral("app_exit"))), core::PlatformException);
    EXPECT_TRUE(kiosk->locked);
    EXPECT_EQ(top->lockState(), WritingLockState::active);
    testenv::await(top->releaseLock(QStringLiteral("app_exit")));
    EXPECT_FALSE(kiosk->locked);
    EXPECT_EQ(top->lockState(), WritingLockState::inactive);
}

TEST_F(WritingLockLogicTest, TheEditorsTypingReachesTheLockThroughTheWritingStatistics)
{
    // As in the editor: the statistics and the top bar in the locator, input from a pane.
    Get::put(top);
    auto bar = Get::put(std::make_shared<EditorBottomBarLogic>());
    // Always answers yes, so eligibility cannot be the reason why a fragment leaves the label
    // unchanged.
    bar->setSessionEligibilityCheck([] { return true; });
    lock(LockAppType::wordCount, 100);
    struct Step {
        QString fragment;
        QString label;
    };
    const Step steps[] = {
        {QStringLiteral("他推开门。"), QStringLiteral("95字")}, // the full stop counts too,
        {QString(41, QChar(u'字')), QStringLiteral("95字")}, // a paste never counts
        {QStringLiteral("  \n"), QStringLiteral("95字")},     // blanks count nothing
        {QString(40, QChar(u'字')), QStringLiteral("55字")},
    };
    for (const Step &s : steps) {
        // Here the bar works out the word count itself: the five characters count as 5, leaving
        // 95, where the first test passed in 4. The 40 typed characters then leave 55.
        bar->recordInput(s.fragment, true);
        EXPECT_EQ(top->lockAppTitle(), s.label) << s.fragment.size();
    }
    // The locator is reached through static calls and outlives the test, so both entries are taken
    // out before TearDown drops the logic.
    Get::remove<EditorBottomBarLogic>();
    Get::remove<EditorTopBarLogic>();
    settle();
}
