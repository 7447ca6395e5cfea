// The floating sync card: scripted sync state events under virtual time, the storage
// notice it opens, the critical alert, account changes, and the local-data variant.

#include "sync_ui_support.h"

#include "data/local/local_data_progress.h"
#include "widget/sync/sync_feedback_host.h"
#include "widget/sync/sync_progress_floating_widget.h"
#include "widget/sync/sync_storage_dialog.h"
#include "utils/motion_preferences.h"

#include <QAbstractButton>

using syncui::SyncUiTest;

namespace {

using Card = SyncProgressFloatingWidget;

// An empty total stands for a run that has not counted its work: the tests expect the card to stay
// hidden for it, while a total shows the card at once, at 0 of that total.
SyncStateUpdateEvent started(std::optional<qint64> total = {}, SyncTriggerSource trigger = SyncTriggerSource::manual)
{
    SyncStateUpdateDetails more;
    more.syncProgressTotal = total;
    more.triggerSource = trigger;
    return SyncStateUpdateEvent(QStringLiteral("开始同步"), SyncStatus::started, more);
}

// Only the length of the id list carries the count. The ids start again at id-0 in each event, so
// three pushed and then two pulled items share id-0 and id-1; the tests still expect 5, which
// means the card adds up list lengths and does not merge equal ids.
SyncStateUpdateEvent syncing(int items, std::optional<SyncDataDirection> direction,
                             std::optional<QString> stage = {}, QString message = {})
{
    SyncStateUpdateDetails more;
    QStringList ids;
    for (int i = 0; i < items; ++i) ids << QStringLiteral("id-%1").arg(i);
    more.syncDataIdList = ids;
    more.syncDataDirection = direction;
    more.syncProgressStage = std::move(stage);
    return SyncStateUpdateEvent(std::move(message), SyncStatus::syncing, more);
}

SyncStateUpdateEvent finished()
{
    return SyncStateUpdateEvent(QStringLiteral("同步结束"), SyncStatus::finished);
}

// The result is only an event. Passing it to fire() puts it on the bus but does not record it in
// the engine; a test that needs the engine to know the failure calls _noteFiredEvent as well.
SyncStateUpdateEvent failed(SyncErrorKind kind, QString message, bool interaction = false,
                            SyncTriggerSource trigger = SyncTriggerSource::manual)
{
    SyncStateUpdateDetails more;
    more.errorKind = kind;
    more.requiresInteraction = interaction;
    more.triggerSource = trigger;
    return SyncStateUpdateEvent(std::move(message), SyncStatus::error, more);
}

class ProgressCard : public SyncUiTest {
protected:
    // The base set-up comes first because it provides the host, the page and the engine's
    // neighbours used here. The account is logged in before the feedback host is built, so its
    // card starts in a logged-in session.
    void SetUp() override
    {
        SyncUiTest::SetUp();
        login(1);
        syncHost = new SyncFeedbackHost(new QWidget);
        // The new page goes in before the old one is deleted, and `page` is then pointed at the
        // new one, so neither the host nor the fixture is left with a deleted widget.
        host->setPage(syncHost);
        delete page;
        page = syncHost;
        advance(0);
    }
    Card *card() const { return syncHost->card(); }
    // Fully shown or fully gone, after the fade.
    void settleFade() { advance(Card::kSlideMs + 20); }

    SyncFeedbackHost *syncHost = nullptr;
};

const QString kStorageTag = QString::fromLatin1(SyncStorageDialog::kTag);
const QString kCriticalTag = QString::fromLatin1(Card::kCriticalErrorTag);

} // namespace

// One card goes through all the steps in order, so the counts carry over: 3, then 3 + 2 = 5, then
// 5 + 0 = 5. The last step adds a sixth item, but an event with a stage and a message shows those
// two in place of the direction's title and the count.
TEST_F(ProgressCard, ARunWithoutATotalStaysHiddenUntilItsFirstItems)
{
    struct Step {
        const char *name;
        SyncStateUpdateEvent event;
        bool visible;
        QString title;
        QString detail;
    };
    const Step steps[] = {
        {"started without a total", started(), false, QStringLiteral("云同步中"), QStringLiteral("正在准备数据")},
        {"three pushed", syncing(3, SyncDataDirection::push), true, QStringLiteral("上传本地数据"),
         QStringLiteral("已同步 3 条")},
        {"two pulled", syncing(2, SyncDataDirection::pull), true, QStringLiteral("加载云端数据"),
         QStringLiteral("已同步 5 条")},
        {"no direction", syncing(0, std::nullopt), true, QStringLiteral("云同步中"), QStringLiteral("已同步 5 条")},
        {"a stage with its message", syncing(1, SyncDataDirection::push, QStringLiteral("整理章节"), QStringLiteral("正在上传第 6 条")),
         true, QStringLiteral("整理章节"), QStringLiteral("正在上传第 6 条")},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        fire(s.event);
        settleFade();
        EXPECT_EQ(card()->hasContent(), s.visible);
        EXPECT_EQ(card()->isVisible(), s.visible);
        EXPECT_EQ(card()->titleText(), s.title);
        EXPECT_EQ(card()->detailText(), s.detail);
        // An empty optional means "no share known", which is different from 0.0, the value of a
        // counted run that has done nothing yet.
        EXPECT_FALSE(card()->progressValue().has_value()) << "no total: the ring turns";
    }
    // Read after the last step: the accessible name is the title and the detail joined by a
    // Chinese comma.
    EXPECT_EQ(card()->accessibleName(), QStringLiteral("整理章节，正在上传第 6 条"));
}

TEST_F(ProgressCard, AKnownTotalFillsTheRingAndTheCardHidesASecondAfterTheFinish)
{
    fire(started(4));
    settleFade();
    ASSERT_TRUE(card()->isVisible());
    EXPECT_EQ(card()->detailText(), QStringLiteral("当前进度：0/4"));
    // Comparing the optional with 0.0 also proves that it holds a value, since an empty optional
    // does not equal any number.
    EXPECT_EQ(card()->progressValue(), 0.0);

    fire(syncing(2, SyncDataDirection::push));
    EXPECT_EQ(card()->detailText(), QStringLiteral("当前进度：2/4"));
    EXPECT_EQ(card()->progressValue(), 0.5);

    // More items than announced raise the total rather than overflow the ring.
    fire(syncing(3, SyncDataDirection::pull));
    // 2 + 3 = 5 items are more than the 4 announced, so the total becomes 5 as well and the detail
    // reads 5/5, not 5/4.
    EXPECT_EQ(card()->detailText(), QStringLiteral("当前进度：5/5"));

    fire(finished());
    EXPECT_EQ(card()->titleText(), QStringLiteral("云同步完成"));
    EXPECT_EQ(card()->detailText(), QStringLiteral("当前进度：5/5"));
    EXPECT_TRUE(card()->showsFinished());
    // fire() advances the clock by 0 ms, so the hide delay is counted from the finish itself. The
    // card must still have content one millisecond before the end of the delay and lose it exactly
    // on the next one.
    advance(Card::kFinishedHideMs - 1);
    EXPECT_TRUE(card()->hasContent());
    advance(1);
    // hasContent() changes as soon as the card decides to go, while isVisible() follows only when
    // the fade is over. This is why the test checks the first here and the second after
    // settleFade().
    EXPECT_FALSE(card()->hasContent());
    EXPECT_TRUE(card()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the pointer passes while it fades";
    settleFade();
    EXPECT_FALSE(card()->isVisible());
    EXPECT_EQ(card()->titleText(), QStringLiteral("云同步完成")) << "hiding keeps the texts";

    // The next run without a total (and without an estimate) starts hidden again.
    fire(started());
    EXPECT_FALSE(card()->hasContent());
}

// With no total and no items the card has never appeared, so the finish has nothing to announce:
// it schedules no hide and leaves the preparing text as it was, without the "完成" title.
TEST_F(ProgressCard, AFinishOfARunThatShowedNothingKeepsTheCardHidden)
{
    fire(started());
    fire(finished());
    settleFade();
    EXPECT_FALSE(card()->isVisible());
    EXPECT_FALSE(card()->isHideScheduled());
    EXPECT_EQ(card()->detailText(), QStringLiteral("正在准备数据"));
}

// The notice depends on a flag that lasts from run to run, so the order matters: the first
// automatic failure opens it and sets the flag, the second finds it set, and the manual start
// clears it for the third.
TEST_F(ProgressCard, StorageFailuresOpenOneNoticeUntilAManualStart)
{
    const QString message = QStringLiteral("云同步空间不足，本机内容已保存");
    fire(started(2, SyncTriggerSource::automatic));
    fire(failed(SyncErrorKind::storage, message, false, SyncTriggerSource::automatic));
    // These 300 ms let the dialog open. They also count towards the card's own hide delay, which
    // started with the failure.
    advance(300);
    EXPECT_EQ(card()->titleText(), QStringLiteral("云同步空间不足"));
    EXPECT_EQ(card()->detailText(), message);
    ASSERT_NE(card()->errorAction(), nullptr);
    EXPECT_EQ(card()->errorAction()->text(), QStringLiteral("处理"));
    EXPECT_EQ(card()->errorAction()->accessibleName(), QStringLiteral("处理云空间不足"));
    EXPECT_FALSE(card()->progressValue().has_value());
    ASSERT_NE(frame(kStorageTag), nullptr);
    EXPECT_EQ(titleOf(frame(kStorageTag)), QStringLiteral("云同步空间不足"));
    // The dialog has to be gone before the next run; otherwise the empty dialog list expected
    // below could not show that the second failure opened nothing.
    closeAll();

    // A second automatic run that fails the same way only updates the card.
    fire(started(2, SyncTriggerSource::automatic));
    fire(failed(SyncErrorKind::storage, message, false, SyncTriggerSource::automatic));
    advance(300);
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
    EXPECT_TRUE(card()->storageNoticeShown());
    // 300 ms of the delay have passed already, so this stops at kErrorHideMs - 1: 300 +
    // (kErrorHideMs - 301). The single millisecond after it reaches the end.
    advance(Card::kErrorHideMs - 300 - 1);
    EXPECT_TRUE(card()->hasContent());
    advance(1);
    EXPECT_FALSE(card()->hasContent());

    // A run the author started opens it again.
    fire(started(2, SyncTriggerSource::manual));
    const SyncStateUpdateEvent manualFailure = failed(SyncErrorKind::storage, message);
    // The engine is given the same event that the card hears from the bus, so both hold the same
    // failure by the time the card's action is clicked below.
    engine()._noteFiredEvent(manualFailure);
    fire(manualFailure);
    advance(300);
    EXPECT_NE(frame(kStorageTag), nullptr);
    closeAll();

    // "处理" shows the failure again: for a full storage, the notice.
    ASSERT_NE(card()->errorAction(), nullptr);
    click(card()->errorAction());
    EXPECT_NE(frame(kStorageTag), nullptr);
}

// Each case first brings up a counted run with 1 of 3 items done. The expired login therefore has
// to take away a card that is showing, and each new start has to clear the error of the case
// before it.
TEST_F(ProgressCard, FailuresShowTheirTextAndActionOrHideForAnExpiredLogin)
{
    struct Case {
        const char *name;
        SyncErrorKind kind;
        QString message;
        bool visible;
        QString title;
        QString detail;
        QString action;
    };
    const Case cases[] = {
        {"network", SyncErrorKind::network, QStringLiteral("网络暂时不稳定"), true, QStringLiteral("云同步失败"),
         QStringLiteral("网络暂时不稳定"), QStringLiteral("详情")},
        {"empty message", SyncErrorKind::server, QStringLiteral("  "), true, QStringLiteral("云同步失败"),
         QStringLiteral("云同步未完成，请稍后重试"), QStringLiteral("详情")},
        {"expired login", SyncErrorKind::authentication, QStringLiteral("登录已失效"), false, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fire(started(3));
        fire(syncing(1, SyncDataDirection::push));
        fire(failed(c.kind, c.message));
        settleFade();
        EXPECT_EQ(card()->isVisible(), c.visible);
        EXPECT_EQ(card()->showsError(), c.visible);
        if (!c.visible) {
            // The card is hidden directly by the failure, so no timer may be left that would act
            // on a later run.
            EXPECT_FALSE(card()->isHideScheduled());
            continue;
        }
        EXPECT_EQ(card()->titleText(), c.title);
        EXPECT_EQ(card()->detailText(), c.detail);
        ASSERT_NE(card()->errorAction(), nullptr);
        EXPECT_EQ(card()->errorAction()->text(), c.action);
        EXPECT_EQ(card()->errorAction()->accessibleName(), QStringLiteral("查看同步失败原因"));
    }
}

// The failure comes without a started run before it, which shows that an error is enough to give
// the card content. Because it requires interaction, it also opens an alert with a confirm button
// and no cancel button.
TEST_F(ProgressCard, AnAlertThatNeedsTheAuthorClosesWhenTheAccountChanges)
{
    fire(failed(SyncErrorKind::device, QStringLiteral("设备已被停用，请联系客服"), true));
    advance(300);
    StandardDialogFrame *alert = frame(kCriticalTag);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(titleOf(alert), QStringLiteral("云同步提示"));
    EXPECT_EQ(button(alert, "alertCancel"), nullptr);
    EXPECT_EQ(button(alert, "alertConfirm")->text(), QStringLiteral("确定"));
    EXPECT_TRUE(card()->hasContent());

    // The alert and the error belong to account 1. The switch must close the one, clear the other
    // and drop the pending hide, so that nothing of it reaches account 2.
    login(2);
    advance(300);
    EXPECT_EQ(frame(kCriticalTag), nullptr);
    EXPECT_FALSE(card()->hasContent());
    EXPECT_FALSE(card()->showsError());
    EXPECT_FALSE(card()->isHideScheduled());
}

// The figures come straight from the progress object: 30 of 120 gives 0.25. A total of 0 gives no
// value instead of a division, and empty texts fall back to the card's usual title and preparing
// text.
TEST_F(ProgressCard, ALocalDataProgressShowsItsOwnFiguresAndFollowsNoSync)
{
    struct Case {
        const char *name;
        LocalDataProgress::Ptr progress;
        QString title;
        QString detail;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"counted", LocalDataProgress::make(QStringLiteral("正在合并游客数据"), QStringLiteral("正在写入章节"), 30, 120),
         QStringLiteral("正在合并游客数据"), QStringLiteral("正在写入章节"), 0.25},
        {"no total", LocalDataProgress::make(QStringLiteral("正在准备数据库诊断包"), QStringLiteral("保存本机数据"), 0, 0),
         QStringLiteral("正在准备数据库诊断包"), QStringLiteral("保存本机数据"), std::nullopt},
        {"untitled", LocalDataProgress::make(QString(), QString(), 0, 0), QStringLiteral("云同步中"),
         QStringLiteral("正在准备数据"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *overlay = SyncFeedbackHost::overLocalDataProgress(c.progress, window.get());
        // The overlay is given its size by hand to cover the whole window, as nothing else here
        // lays it out.
        overlay->setGeometry(window->rect());
        overlay->show();
        advance(Card::kSlideMs);
        Card *local = overlay->card();
        EXPECT_TRUE(local->isVisible());
        EXPECT_EQ(local->titleText(), c.title);
        EXPECT_EQ(local->detailText(), c.detail);
        EXPECT_EQ(local->progressValue(), c.value);
        // This failure goes over the same bus that the fixture's own card listens to; the
        // overlay's card must keep its title and show no error.
        fire(failed(SyncErrorKind::network, QStringLiteral("网络暂时不稳定")));
        EXPECT_FALSE(local->showsError()) << "it follows no sync";
        EXPECT_EQ(local->titleText(), c.title);
        delete overlay;
    }
}

TEST_F(ProgressCard, WithMotionReducedTheCardComesAndGoesAtOnceAndItsRingStandsStill)
{
    // The override is global to the process. A destructor clears it even when one of the ASSERT
    // lines below leaves the test early, so later tests do not inherit it.
    struct Restore {
        ~Restore() { MotionPreferences::overrideDisableAnimations(std::nullopt); }
    } restore;
    // Turned on half-way through the fade-in: the card lands shown.
    fire(started());
    fire(syncing(1, SyncDataDirection::push));
    // Half the fade gives an opacity strictly between 0 and 1, which the two ASSERT lines confirm;
    // without that, the jump to 1.0 would prove nothing.
    advance(Card::kFadeMs / 2);
    ASSERT_GT(card()->shownOpacity(), 0.0);
    ASSERT_LT(card()->shownOpacity(), 1.0);
    EXPECT_TRUE(card()->isRingTurning());
    MotionPreferences::overrideDisableAnimations(true);
    // No time is advanced after the override, so the card must react to the change itself and not
    // to the next tick of its animation.
    EXPECT_EQ(card()->shownOpacity(), 1.0);
    EXPECT_FALSE(card()->isRingTurning());

    // The steps build on each other, starting from the card left showing above. `wait` is the hide
    // delay where the card should go by itself and 0 where the outcome must be immediate; no step
    // adds time for a fade.
    const struct {
        const char *name;
        SyncStateUpdateEvent event;
        qint64 wait;
        bool shown;
    } steps[] = {
        {"finished", finished(), Card::kFinishedHideMs, false},
        {"a counted run", started(4), 0, true},
        {"failed", failed(SyncErrorKind::network, QStringLiteral("网络暂时不稳定")), Card::kErrorHideMs, false},
        {"an uncounted run", started(), 0, false},
        {"its first items", syncing(2, SyncDataDirection::pull), 0, true},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        fire(s.event);
        advance(s.wait);
        EXPECT_EQ(card()->isVisible(), s.shown) << "no fade to wait for";
        EXPECT_EQ(card()->shownOpacity(), s.shown ? 1.0 : 0.0);
        EXPECT_FALSE(card()->isRingTurning());
    }
    // Motion allowed again: the ring of the uncounted run turns again.
    MotionPreferences::overrideDisableAnimations(false);
    // The last step left an uncounted run on show, the kind whose ring turns. With a known total
    // this check would not hold, so that step has to stay last.
    EXPECT_TRUE(card()->isRingTurning());
}
