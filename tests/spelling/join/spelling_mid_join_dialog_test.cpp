// The mid-join dialog on the offscreen platform: both layouts in both appearances
// (build/shots/spelling_mid_join_*), the confirm button following the preview, and the
// answers of its buttons and of a join that stops being relevant.

#include "await.h"
#include "test_env.h"
#include "virtual_time.h"

#include "core/async.h"
#include "pages/spelling/join/spelling_mid_join_dialog.h"
#include "pages/spelling/join/room_join_preview_controller.h"
#include "utils/hive_util.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Shows the mid-join dialog in an offscreen window and works it like a user, with real clicks and
// keys. `show` starts the dialog's task detached and leaves its answer in a shared holder, so a
// test can move virtual time, look at the widgets and then see whether an answer has come. Widgets
// are found by object name in the window, which works as long as one such dialog is open at a
// time. Time moves only through `advance`, which also delivers the Qt events that redraws and
// closing depend on.
class MidJoinDialogTest : public ::testing::Test {
protected:
    // The virtual clock goes in first, so whatever is set up after it already runs on that clock.
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        window = std::make_unique<QWidget>();
        window->resize(1150, 800);
        PcScreenUtil::instance().setWindowSize(window->size());
        host = new DialogLayerHost(window.get());
        host->setPage(new QWidget);
        window->show();
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
    }

    void TearDown() override
    {
        // The window goes before the pending work is run, so what its destruction leaves behind is
        // finished within this test.
        window.reset();
        vt->runPending();
    }

    // Moving the clock fires timers but does not deliver the events they post. Without the two
    // calls after it, labels and geometry could be read in their old state.
    void advance(qint64 ms)
    {
        vt->advance(ms);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Closed dialogs leave the window now, not at the next turn of a loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A running room with 1,325 s behind it, shown as 22 minutes 5 seconds, and 2,275.5 s ahead,
    // rounded up to 37 minutes 56 seconds. Both texts stay the same during the 400 ms of the
    // opening fade, so the tests can compare them exactly.
    static RoomJoinPreviewEntity preview(const char *mode)
    {
        RoomJoinPreviewEntity p;
        p.roomId = 17;
        p.roomName = QStringLiteral("周末万字冲刺");
        p.mode = QString::fromLatin1(mode);
        p.status = QStringLiteral("2");
        // Words for mode "1", minutes for the other layout.
        p.target = QLatin1String(mode) == QLatin1String("1") ? 10000 : 60;
        p.currentUserCount = 6;
        p.maxUserCount = 10;
        p.leadingWordCount = 3250;
        p.serverTimeEpochMillis = 1'767'574'800'000;
        p.startedAtEpochMillis = p.serverTimeEpochMillis.value() - 1'325'000;
        p.endsAtEpochMillis = p.serverTimeEpochMillis.value() + 2'275'500;
        p.alreadyJoined = false;
        p.canJoin = true;
        p.notices = QStringList{QStringLiteral("中途加入后，字数从加入时开始计算，之前的进度不补记。"),
                                QStringLiteral("加入后请保持在线，离开超过 5 分钟视为弃权。"),
                                QStringLiteral("比赛结束后按字数排名，结果不可申诉。")};
        return p;
    }

    // The outer pointer is shared with the running task, which writes after `show` has returned.
    // An empty optional means the dialog has not answered yet.
    struct Shown {
        std::shared_ptr<std::optional<bool>> answer = std::make_shared<std::optional<bool>>();
    };
    Shown show(RoomJoinPreviewEntity p, std::function<bool()> relevant = [] { return true; })
    {
        Shown shown;
        // Captures nothing and takes its arguments by value, so they live in the coroutine frame
        // and the task can outlast this function.
        auto runner = [](QCoro::Task<bool> t, std::shared_ptr<std::optional<bool>> into) -> QCoro::Task<> {
            *into = co_await std::move(t);
        };
        // Hands back the opening preview with its opening server time. A test that stays open past
        // the ten-second reload would therefore see the countdown start over.
        RoomJoinPreviewReload reload = [p]() -> QCoro::Task<RoomJoinPreviewEntity> { co_return p; };
        core::spawnDetached(runner(SpellingMidJoinDialog::show(p, reload, relevant), shown.answer), QStringLiteral("test"));
        advance(400); // the fade
        return shown;
    }

    // Null once the dialog has left the window, so fetch it again after a close instead of keeping
    // the pointer.
    SpellingMidJoinView *view() const
    {
        return dynamic_cast<SpellingMidJoinView *>(window->findChild<QWidget *>(QStringLiteral("spellingMidJoinView")));
    }

    DesktopDialogActionButton *button(const char *name) const
    {
        return window->findChild<DesktopDialogActionButton *>(QString::fromLatin1(name));
    }

    // The appearance becomes part of the file name, so set the theme before shooting. A failed
    // assertion in here leaves this helper but not the calling test.
    void shoot(const QString &name)
    {
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        EXPECT_TRUE(window->grab().toImage().save(dir + QStringLiteral("/%1_%2.png").arg(name, suffix)));
    }

    // Switches when the appearance differs, and applies the theme in either case.
    void setDark(bool dark)
    {
        if (ThemeUtil::isDarkMode() != dark) {
            bool done = false;
            auto switching = [](bool *flag) -> QCoro::Task<> {
                co_await ThemeUtil::switchThemeMode();
                *flag = true;
            };
            core::spawnDetached(switching(&done), QStringLiteral("theme"));
            // The switch waits on virtual time, which stands still unless it is moved here, 50 ms
            // at a time.
            testenv::waitUntil([&] {
                advance(50);
                return done;
            });
        }
        ThemeUtil::applyTheme();
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<QWidget> window;
    // Lives in the window and goes with it in `TearDown`.
    DialogLayerHost *host = nullptr;
};

TEST_F(MidJoinDialogTest, BothLayoutsInBothAppearances)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        for (const char *mode : {"1", "2"}) {
            SCOPED_TRACE(std::string(mode) + (dark ? " dark" : " light"));
            Shown shown = show(preview(mode));
            ASSERT_TRUE(DialogLayer::isShowing(QString::fromLatin1(SpellingMidJoinDialog::kTag)));
            ASSERT_TRUE(view());
            auto *remaining = view()->remainingLabel();
            EXPECT_EQ(remaining->text(), QStringLiteral("37 分 56 秒"));
            EXPECT_TRUE(button("midJoinConfirm")->params().onPressed);
            // Gathers the text of all labels in the window, so the checks below do not depend on
            // where a text stands in the layout.
            const QStringList texts = [&] {
                QStringList all;
                for (auto *label : window->findChildren<QLabel *>()) all << label->text();
                return all;
            }();
            if (QLatin1String(mode) == QLatin1String("1")) {
                EXPECT_TRUE(texts.contains(QStringLiteral("字数赛 · 目标 10000 字")));
                EXPECT_TRUE(texts.contains(QStringLiteral("3250 / 10000 字")));
                EXPECT_TRUE(texts.contains(QStringLiteral("距 24 小时上限")));
            } else {
                EXPECT_TRUE(texts.contains(QStringLiteral("时长赛 · 全程 60 分钟")));
                EXPECT_TRUE(texts.contains(QStringLiteral("距离结束")));
            }
            EXPECT_TRUE(texts.contains(QStringLiteral("22 分 5 秒")));
            EXPECT_TRUE(texts.contains(QStringLiteral("6 / 10 人")));
            EXPECT_TRUE(texts.contains(QStringLiteral("房间信息每 10 秒更新")));
            // The content is as tall as it needs: no empty band between it and the buttons.
            auto *scroll = window->findChild<QScrollArea *>(QStringLiteral("midJoinScroll"));
            ASSERT_TRUE(scroll);
            // No scroll range means the content is not cut off; the next check allows at most one
            // spare pixel. Together they pin the height from both sides.
            EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
            EXPECT_LE(scroll->viewport()->height() - view()->heightForWidth(scroll->viewport()->width()), 1);
            shoot(QStringLiteral("spelling_mid_join_%1").arg(QLatin1String(mode) == QLatin1String("1")
                                                                 ? QStringLiteral("word_race")
                                                                 : QStringLiteral("time_race")));
            QTest::mouseClick(button("midJoinDecline"), Qt::LeftButton);
            // The dialog must be gone before the next round, which opens another with the same tag
            // and object names.
            advance(400);
            ASSERT_TRUE(shown.answer->has_value());
            EXPECT_FALSE(**shown.answer);
            EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(SpellingMidJoinDialog::kTag)));
        }
    }
}

TEST_F(MidJoinDialogTest, NoTimeLeftDisablesConfirmAndSaysWhy)
{
    RoomJoinPreviewEntity p = preview("2");
    // 1,500 ms are left at opening and the fade takes 400 of them, so confirming is still possible
    // when the first checks run.
    p.endsAtEpochMillis = p.serverTimeEpochMillis.value() + 1'500;
    Shown shown = show(p);
    SpellingMidJoinView *view = this->view();
    ASSERT_TRUE(view);
    EXPECT_TRUE(button("midJoinConfirm")->params().onPressed);
    EXPECT_FALSE(view->reasonLabel()->isVisible());
    advance(1'600); // the tick 2 s after opening finds the end passed
    EXPECT_EQ(view->remainingLabel()->text(), QStringLiteral("0 秒"));
    EXPECT_FALSE(button("midJoinConfirm")->params().onPressed);
    EXPECT_EQ(view->reasonLabel()->text(), QString::fromUtf8(RoomJoinPreviewController::kEndedReason));
    EXPECT_TRUE(view->reasonLabel()->isVisible());
    // The theme outlasts a single test, so it is set here to give the picture a fixed name.
    setDark(false);
    advance(200); // the button's fade to its disabled look
    shoot(QStringLiteral("spelling_mid_join_ended"));
    QTest::mouseClick(button("midJoinConfirm"), Qt::LeftButton);
    advance(400);
    EXPECT_FALSE(shown.answer->has_value()); // a disabled button does nothing
    QTest::keyClick(window.get(), Qt::Key_Escape); // the back key is blocked too
    advance(400);
    EXPECT_FALSE(shown.answer->has_value());
    EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(SpellingMidJoinDialog::kTag)));
}

TEST_F(MidJoinDialogTest, ConfirmingAnswersTrueAndLosingRelevanceClosesWithinASecond)
{
    Shown confirmed = show(preview("1"));
    QTest::mouseClick(button("midJoinConfirm"), Qt::LeftButton);
    advance(400);
    ASSERT_TRUE(confirmed.answer->has_value());
    EXPECT_TRUE(**confirmed.answer);

    bool relevant = true;
    Shown abandoned = show(preview("1"), [&] { return relevant; });
    // Changed after the dialog opened; the callback reads the variable by reference, and the next
    // one-second tick acts on it.
    relevant = false;
    advance(1'000);
    // A second step for the closing fade, as the tick may fall at the very end of the first.
    advance(400);
    ASSERT_TRUE(abandoned.answer->has_value());
    EXPECT_FALSE(**abandoned.answer);
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(SpellingMidJoinDialog::kTag)));
}

} // namespace
