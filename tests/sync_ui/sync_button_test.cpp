// The sync button: its word, dot and animation for each state of the sync engine and
// the account, and what a tap does. Real engine, real widgets, virtual time; the cloud's
// sequence number comes from the fake service.

#include "sync_ui_support.h"

#include "data/local/mapper/tb_sync.h"
#include "widget/lottie_composition.h"
#include "widget/sync/conflict_chapter_list_dialog.h"
#include "widget/sync/sync_feedback_actions.h"
#include "widget/sync/sync_handle_widget.h"
#include "widget/ui_style.h"

#include <QHBoxLayout>

using syncui::SyncUiTest;

namespace {

// The button reports a transparent colour when it shows no dot, so "no dot" can be compared like
// any other colour.
const QColor kNoDot = QColor(Qt::transparent);
const QColor kBlueDot = QColor::fromRgba(SyncHandleWidget::kDirtyDotColor);

class SyncButton : public SyncUiTest {
protected:
    // Each button made here appends to the same `heard` list, so a test with two of them would
    // find every sync event twice.
    SyncHandleWidget *place(bool openFailureOnTap, int style = SyncHandleWidget::kDesktopStyle)
    {
        auto *button = new SyncHandleWidget(
            {.style = style,
             .openFailureOnTap = openFailureOnTap,
             .onSyncEvent = [this](const SyncStateUpdateEvent &e) { heard << e.status; }},
            page);
        // The new button is already a child of the page when the children are counted, so each one
        // lands 50 px below the last: on an empty page the first is at y = 90 and the second at y
        // = 140.
        button->move(40, 40 + 50 * int(page->children().size()));
        button->resize(button->sizeHint());
        button->show();
        advance(0);
        return button;
    }
    void fail(SyncErrorKind kind)
    {
        SyncStateUpdateDetails more;
        more.errorKind = kind;
        more.canRetry = true;
        const SyncStateUpdateEvent event(QStringLiteral("网络暂时不稳定，云同步未完成，请稍后重试"), SyncStatus::error, more);
        // The engine learns of the failure before the bus delivers it, so a button that asks the
        // engine while handling the event, or at a later tap, finds the same failure there.
        engine()._noteFiredEvent(event);
        fire(event);
    }
    // Sets the answer for the checks that follow. A test may call it again, and the later number
    // then takes the place of the earlier one.
    void serverUsn(qint64 usn)
    {
        service->route("GET", QStringLiteral("/app/sync/state"), fake::Reply::envelope(200, QStringLiteral("ok"), usn));
    }

    QList<SyncStatus> heard;
};

} // namespace

// Each row changes only one thing and keeps the rest. The dirty flag set while logged out turns
// into a blue dot at the login, the conflict is added on top of the failure and wins, and the
// final logout covers both.
TEST_F(SyncButton, WordAndDotFollowTheEngineAndTheAccount)
{
    // With the cloud at 0 it cannot be ahead, so a blue dot in the rows below can only come from
    // the dirty flag.
    serverUsn(0);
    SyncHandleWidget *button = place(true);
    struct Row {
        const char *name;
        std::function<void()> arrange;
        QString word;
        bool attention;
        QColor dot;
    };
    const Row rows[] = {
        {"logged out", [] {}, QStringLiteral("云同步"), false, kNoDot},
        {"logged out with dirty data", [this] { engine().setIsExistsDirty(true); }, QStringLiteral("云同步"), false, kNoDot},
        {"logged in, dirty", [this] { login(1); }, QStringLiteral("云同步"), false, kBlueDot},
        {"in sync", [this] { engine().setIsExistsDirty(false); }, QStringLiteral("云同步"), false, kNoDot},
        {"failed", [this] { fail(SyncErrorKind::network); }, QStringLiteral("同步失败"), true, UiStyle::redAccentColor()},
        {"conflict beats failure", [this] { engine().setIsExistsConflict(true); }, QStringLiteral("同步冲突"), true,
         UiStyle::redAccentColor()},
        {"logged out again", [this] { logout(); }, QStringLiteral("云同步"), false, kNoDot},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        r.arrange();
        advance(0);
        EXPECT_EQ(button->statusText(), r.word);
        EXPECT_EQ(button->hasAttention(), r.attention);
        EXPECT_EQ(button->indicatorColor(), r.dot);
        EXPECT_EQ(button->accessibleName(), r.word);
    }
}

TEST_F(SyncButton, ATapAsksToLogInOpensTheConflictsShowsTheFailureOrSyncs)
{
    serverUsn(0);
    SyncHandleWidget *shelf = place(true);
    SyncHandleWidget *dialogButton = place(false);

    // Logged out: the engine's own prompt ("单机模式").
    engine().setRunStarter({});
    click(shelf);
    ASSERT_NE(frame(), nullptr);
    EXPECT_EQ(titleOf(frame()), QStringLiteral("单机模式"));
    closeAll();

    // Conflicts open the list, logged in or not.
    engine().setIsExistsConflict(true);
    click(shelf);
    EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(ConflictChapterListDialog::kTag)));
    closeAll();
    // A conflict takes precedence at a tap, so it is cleared before the recorder is put back;
    // otherwise the next tap would open the list again and no run would be recorded.
    engine().setIsExistsConflict(false);
    engine().setRunStarter([this](SyncTriggerSource trigger) { runs << trigger; });

    login(1);
    click(shelf);
    EXPECT_EQ(runs, QList<SyncTriggerSource>{SyncTriggerSource::manual});

    // After a failure the shelf shows it, the dialog's button retries.
    runs.clear();
    // Both buttons see this failure. Only openFailureOnTap differs: true opens the failure dialog
    // and starts nothing, false asks for a run with the retry trigger.
    fail(SyncErrorKind::network);
    click(shelf);
    EXPECT_TRUE(runs.isEmpty());
    ASSERT_NE(frame(QString::fromLatin1(SyncFeedbackActions::kFailureTag)), nullptr);
    closeAll();
    click(dialogButton);
    EXPECT_EQ(runs, QList<SyncTriggerSource>{SyncTriggerSource::retry});
}

TEST_F(SyncButton, ANewerCloudShowsTheBlueDotAfterLoginAndAfterAFinishedSync)
{
    SyncHandleWidget *button = place(true);
    login(1);
    // Stores 5 as the local sequence number. This has to follow the login, because the write goes
    // to the database of the current session. A cloud at 9 is then ahead, and one at 5 is level.
    testenv::await(TBSync(WriterSession::capture()).updateSyncUsn(5));

    // After the login the cloud is ahead.
    serverUsn(9);
    const int before = int(service->requests().size());
    // login() announces only the session change; this event is the one that makes the button ask
    // the service. The reply comes over a real socket, so the test waits in real time instead of
    // advancing the clock.
    fire(LoginSuccessEvent());
    waitFor([&] { return button->isServerAhead(); }, "the server check after login");
    EXPECT_EQ(button->indicatorColor(), kBlueDot);
    EXPECT_GT(service->requests().size(), before);

    // A finished sync that caught up takes the dot away; the handler heard it first.
    serverUsn(5);
    fire(SyncStateUpdateEvent(QStringLiteral("同步结束"), SyncStatus::finished));
    waitFor([&] { return !button->isServerAhead(); }, "the server check after the sync");
    EXPECT_EQ(button->indicatorColor(), kNoDot);
    // Exactly one entry: the login event is not a sync event and does not reach the handler.
    EXPECT_EQ(heard, QList<SyncStatus>{SyncStatus::finished});

    // A failed check (the service is down) counts as not ahead.
    serverUsn(9);
    fire(LoginSuccessEvent());
    waitFor([&] { return button->isServerAhead(); }, "ahead again");
    service->route("GET", QStringLiteral("/app/sync/state"), fake::Reply::envelope(500, QStringLiteral("服务器繁忙")));
    fire(SyncStateUpdateEvent(QStringLiteral("同步结束"), SyncStatus::finished));
    waitFor([&] { return !button->isServerAhead(); }, "a failed check");
}

TEST_F(SyncButton, ASyncRunningAtCreationTurnsOnceTheAnimationHasLoaded)
{
    // The flag is set before the button exists and no event is fired, so the button can know of
    // the run only by asking the engine when it is built.
    engine()._setSyncing(true);
    auto *button = new SyncHandleWidget({.style = SyncHandleWidget::kEditorStyle}, page);
    EXPECT_TRUE(button->isSyncing());
    EXPECT_FALSE(button->animation().isLoaded()) << "the file arrives later";
    EXPECT_FALSE(button->animation().isRunning());
    button->show();
    advance(0);
    ASSERT_TRUE(button->animation().isLoaded());
    EXPECT_GT(button->animation().durationMs(), 0);
    EXPECT_TRUE(button->animation().isRunning());
    EXPECT_EQ(button->sizeHint(), SyncHandleWidget::kEditorTileSize);

    // It draws only when the frame changes: a quarter of a pass moves it on.
    const int drawn = button->animation().renderCount();
    advance(button->animation().durationMs() / 4);
    EXPECT_GT(button->animation().currentFrame(), 0);
    // The number of draws is bounded by the frames passed, not by the timer ticks: an animation of
    // 60 frames may draw at most 60 / 4 + 1 = 16 times in a quarter of a pass.
    EXPECT_LE(button->animation().renderCount() - drawn, button->animation().totalFrames() / 4 + 1);

    // The engine's flag is lowered before the event, so that both agree when the button hears the
    // finish. It must then stop and go back to frame 0, not rest on the frame it had reached.
    engine()._setSyncing(false);
    fire(SyncStateUpdateEvent(QStringLiteral("同步结束"), SyncStatus::finished));
    EXPECT_FALSE(button->isSyncing());
    EXPECT_FALSE(button->animation().isRunning());
    EXPECT_EQ(button->animation().currentFrame(), 0);

    // A later run starts and stops it through its events.
    fire(SyncStateUpdateEvent(QStringLiteral("开始同步"), SyncStatus::started));
    EXPECT_TRUE(button->animation().isRunning());
    fire(SyncStateUpdateEvent(QStringLiteral("失败"), SyncStatus::error));
    EXPECT_FALSE(button->animation().isRunning());
    EXPECT_EQ(button->animation().currentFrame(), 0);
}

// The button is built after each switch, so this checks the choice made at creation: the white
// file at 0.8 opacity in dark mode, the other file at full opacity in light mode.
TEST_F(SyncButton, TheAnimationFollowsTheAppearance)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        useDarkMode(dark);
        SyncHandleWidget *button = place(true);
        advance(0);
        EXPECT_EQ(button->animation().params().assetPath,
                  dark ? QStringLiteral("assets/anim/sync_white.json") : QStringLiteral("assets/anim/sync.json"));
        EXPECT_DOUBLE_EQ(button->animation().params().opacity, dark ? 0.8 : 1.0);
        EXPECT_FALSE(button->animation().image().isNull());
        EXPECT_EQ(button->animation().logicalSize().width(), SyncHandleWidget::kAnimationWidth);
        delete button;
    }
}
