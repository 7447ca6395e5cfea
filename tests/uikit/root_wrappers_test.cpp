/*
 * Checks three independent helpers: the window and dialog sizes computed by PcScreenUtil, a text
 * wrapper that keeps pixel sizes, and a wrapper that runs hooks when the application becomes
 * active. The tests touch state shared by the whole process, so the application font and the error
 * hook are put back before the test that changed them ends.
 */
#include "utils/pc_screen_util.h"
#include "widget/life_cycle_widget.h"
#include "widget/max_scale_text_widget.h"

#include "core/async.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <stdexcept>

TEST(PcScreenUtil, NormalWindowSizeFitsTheEstimatedWorkingArea)
{
    struct Case {
        QSize display;
        QSize expected;
    };
    // The width is capped at 1150 and the height at 800 after taking 100 off the display height:
    // 1024×768 gives 1024×668.
    const std::vector<Case> cases = {
        {{1440, 900}, {1150, 800}}, // working area 1440×800 is just enough
        {{1280, 800}, {1150, 700}},
        {{1024, 768}, {1024, 668}},
        {{2560, 1440}, {1150, 800}},
        {{1150, 899}, {1150, 799}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PcScreenUtil::instance().getNormalWindowSize(c.display), c.expected)
            << c.display.width() << "x" << c.display.height();
    }
}

TEST(PcScreenUtil, DialogMaxHeightIsThreeQuartersOfTheWindowCappedAt620)
{
    auto &util = PcScreenUtil::instance();
    // Has to come before the first setWindowSize(), since the instance is shared and keeps the
    // size.
    EXPECT_EQ(util.dialogMaxHeight(), 0.0); // before the main page sets the size
    // 700 gives 525, while 900 would give 675 and 827 would give 620.25, so both are cut to 620.
    const std::vector<std::pair<int, double>> cases = {{900, 620}, {700, 525}, {800, 600}, {827, 620}};
    for (const auto &[height, expected] : cases) {
        util.setWindowSize(QSize(1150, height));
        EXPECT_DOUBLE_EQ(util.dialogMaxHeight(), expected) << height;
    }
}

TEST(MaxScaleTextWidget, TextKeepsItsPixelSizeWhenTheApplicationFontGrows)
{
    const QFont original = QApplication::font();
    auto *label = new QLabel(QStringLiteral("正文"));
    QFont f = label->font();
    f.setPixelSize(14);
    label->setFont(f);
    MaxScaleTextWidget root(1.0, label);
    EXPECT_EQ(root.child(), label);
    EXPECT_EQ(root.maxScale(), 1.0);

    // A platform text-size change reaches the application as a bigger default font.
    QFont bigger = original;
    bigger.setPointSize(24);
    QApplication::setFont(bigger);
    EXPECT_EQ(label->font().pixelSize(), 14);
    // font() tells what was requested, QFontInfo what is really used; both must stay at 14.
    EXPECT_EQ(QFontInfo(label->font()).pixelSize(), 14);
    QApplication::setFont(original);
}

TEST(LifeCycleWidget, BecomingActiveCallsTheResumeHooksOtherStatesDoNot)
{
    QStringList calls;
    QStringList errors;
    core::setUncaughtErrorHook([&](std::exception_ptr e, const QString &where) {
        errors << where + QLatin1Char(':') + core::describeException(e);
    });
    LifeCycleWidget::setHooks({
        .reconnectWhenAppResumed = [&] {
            calls << QStringLiteral("reconnect");
            // Thrown after the call is recorded, so the test sees both the call and the error.
            throw std::runtime_error("离线");
        },
        .runContentVisibilitySync = [&] { calls << QStringLiteral("sync"); },
    });
    auto *child = new QLabel(QStringLiteral("页面"));
    LifeCycleWidget w(child);
    EXPECT_EQ(w.child(), child);

    // Emitting the signal by hand does not change the real application state, so the widget has to
    // go by the signal's argument.
    for (auto state : {Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationSuspended})
        emit qApp->applicationStateChanged(state);
    EXPECT_TRUE(calls.isEmpty());

    // A failing reconnect is reported and does not keep the sync from being scheduled.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(calls, (QStringList{"reconnect", "sync"}));
    EXPECT_EQ(errors, QStringList{"LifeCycleWidget.reconnect:离线"});
    // The hook refers to the local error list and must be removed before that list is destroyed.
    core::setUncaughtErrorHook({});

    EXPECT_EQ(LifeCycleWidget::stateName(Qt::ApplicationActive), QStringLiteral("resumed"));
    EXPECT_EQ(LifeCycleWidget::stateName(Qt::ApplicationSuspended), QStringLiteral("paused"));
}
