/*
 * Drives the toasts and loading indicators of HUDUtil along a timeline and reads back what
 * DialogLayer shows at each point. A test requests something, moves time with advance(), then
 * checks the handles from DialogLayer, so the numbers in a step depend on the time spent by the
 * steps before it. Tracked lets a test ask whether a returned task is done without waiting for it,
 * while testenv::await is used where the task has to finish first.
 */
#include "ui_fixture.h"

#include "await.h"
#include "widget/dialog_layer/app_hud.h"

#include <QPushButton>
#include <QTest>

using uitest::Tracked;

namespace {

class HudTest : public uitest::UiFixture {
protected:
    QString toastText() const
    {
        // A null content or one of another type casts to null, so both read as an empty string;
        // the tests use that to mean "no toast shown".
        auto *t = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return t ? t->message() : QString();
    }
    QString loadingText() const
    {
        auto *l = dynamic_cast<AppHudLoading *>(DialogLayer::loading().content());
        return l ? l->message() : QString();
    }
};

} // namespace

TEST_F(HudTest, QueuedToastsShowOneAfterAnotherForTwoSecondsWithHalfASecondBetween)
{
    // All three are requested at time 0, so the second and third have to wait in the queue.
    Tracked a(HUDUtil::showToast(QStringLiteral("第一条")));
    Tracked b(HUDUtil::showToast(QStringLiteral("第二条")));
    Tracked c(HUDUtil::showToast(QStringLiteral("第三条")));

    // Timeline of one toast: fade in 0-200, fully shown 200-2200, fade out 2200-2400,
    // then 500 ms before the next one starts.
    struct Step {
        // Milliseconds since the requests, not since the previous row.
        qint64 at;
        // An empty string marks a moment between toasts; the opacity of such a row is not
        // compared.
        const char *shown;
        double opacity;
        bool aDone, bDone, cDone;
    };
    // A toast takes 2400 ms and the pause 500 ms, so the three start at 0, 2900 and 5800 and end
    // at 2400, 5300 and 8200. The rows at 2899 and 2900 pin the pause to the millisecond.
    const std::vector<Step> steps = {
        {0, "第一条", 0.0, false, false, false},
        {200, "第一条", 1.0, false, false, false},
        {2200, "第一条", 1.0, false, false, false},
        {2300, "第一条", 0.5, false, false, false},
        {2400, "", 0.0, true, false, false},
        {2899, "", 0.0, true, false, false},
        {2900, "第二条", 0.0, true, false, false},
        {5100, "第二条", 1.0, true, false, false},
        {5300, "", 0.0, true, true, false},
        {5800, "第三条", 0.0, true, true, false},
        {8200, "", 0.0, true, true, true},
    };
    qint64 now = 0;
    for (const auto &s : steps) {
        // advance() takes a duration, so the rows must be in ascending order: going from 2300 to
        // 2400 advances by 100.
        advance(s.at - now);
        now = s.at;
        SCOPED_TRACE(now);
        EXPECT_EQ(toastText(), QString::fromUtf8(s.shown));
        if (*s.shown) {
            EXPECT_NEAR(DialogLayer::currentToast().opacity(), s.opacity, 0.05); // within a frame
        }
        // A toast's task completes when its fade-out ends, not after the pause: the first is done
        // at 2400 although the second starts at 2900.
        EXPECT_EQ(a.done(), s.aDone);
        EXPECT_EQ(b.done(), s.bDone);
        EXPECT_EQ(c.done(), s.cDone);
    }

    // A later toast after the queue ran dry shows at once.
    Tracked d(HUDUtil::showToast(QStringLiteral("稍后")));
    advance(1000);
    EXPECT_EQ(toastText(), QStringLiteral("稍后"));
}

TEST_F(HudTest, ToastSitsAtTheBottomCentreAndLetsClicksThroughToThePage)
{
    auto *button = new QPushButton(QStringLiteral("页面按钮"), page);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    // Not awaited, because the task would complete only after the toast has gone.
    core::spawnDetached(HUDUtil::showToast(QStringLiteral("已保存")), QStringLiteral("test"));
    advance(200);
    auto *toast = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
    ASSERT_NE(toast, nullptr);
    // boxRect() is in the toast's own coordinates; the checks and the click below need window
    // coordinates.
    const QRect box(toast->mapTo(window.get(), toast->boxRect().topLeft()), toast->boxRect().size());
    // QRect::bottom() is the last row inside the box, hence the extra 1: in a window 600 high, a
    // bottom of 549 leaves 50 free rows.
    EXPECT_EQ(window->height() - box.bottom() - 1, 50);
    // Integer centres are rounded, so one pixel of difference is allowed.
    EXPECT_LE(std::abs(box.center().x() - window->rect().center().x()), 1);
    // One line of text between the 10 px paddings.
    const int lineHeight = QFontMetrics(ThemeUtil::uiFont(14)).height();
    EXPECT_GE(toast->boxRect().height(), lineHeight + 20);
    EXPECT_LT(toast->boxRect().height(), 2 * lineHeight + 20);

    // The button reaches 20 px beyond the box on every side, so it lies under the whole toast.
    button->setGeometry(box.adjusted(-20, -20, 20, 20));
    button->show();
    // The real hit test of the window passes the toast by.
    EXPECT_EQ(window->childAt(box.center()), button);
    // The click goes to the native window rather than to the button, so Qt's own routing picks the
    // receiver.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(clicks, 1);
    // No mask: the page around the toast looks unchanged.
    EXPECT_EQ(window->grab().toImage().pixelColor(5, 5), page->grab().toImage().pixelColor(5, 5));

    // A long message wraps inside the window instead of running off it.
    core::spawnDetached(HUDUtil::showToast(QString(200, QChar(0x5B57))), QStringLiteral("test"));
    // The first toast is 200 ms old here, so the long one starts at 2900 and is 300 ms into its
    // time at 3200, past its fade-in.
    advance(3000);
    auto *longToast = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
    ASSERT_NE(longToast, nullptr);
    EXPECT_LE(longToast->width(), window->width());
    EXPECT_GT(longToast->boxRect().height(), 2 * QFontMetrics(ThemeUtil::uiFont(14)).height());
}

TEST_F(HudTest, LoadingShowsTheDefaultTextOverAMaskThatTakesInputAndClosesAfter15s)
{
    auto *button = new QPushButton(QStringLiteral("页面按钮"), page);
    // Covers x 20 to 119 and y 20 to 49, so the clicks at (70, 35) land inside it.
    button->setGeometry(20, 20, 100, 30);
    button->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

    // The task completes while the indicator is still open, and the 15 s below are counted from
    // here.
    testenv::await(HUDUtil::showLoading());
    EXPECT_EQ(loadingText(), QStringLiteral("加载中"));
    EXPECT_EQ(DialogLayer::loading().maskColor(), QColor(0, 0, 0, 117));
    advance(200);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(70, 35));
    EXPECT_EQ(clicks, 0);
    // Neither the mask nor Escape closes it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Escape);
    EXPECT_TRUE(DialogLayer::loading().isOpen());
    auto *l = DialogLayer::loading().content();
    const QPoint offCentre = QRect(l->mapTo(window.get(), QPoint()), l->size()).center() - window->rect().center();
    EXPECT_LE(offCentre.manhattanLength(), 2);

    // 200 ms have already passed, so this stops at 14999, one millisecond before the limit.
    advance(15000 - 200 - 1);
    EXPECT_TRUE(DialogLayer::loading().isOpen());
    advance(1);
    EXPECT_FALSE(DialogLayer::loading().isOpen());
    // isOpen() turns false as soon as closing starts; isClosed() is expected once the 200 ms fade
    // is over.
    advance(200);
    EXPECT_TRUE(DialogLayer::loading().isClosed());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, QPoint(70, 35));
    EXPECT_EQ(clicks, 1);

    // Dismiss with nothing shown does nothing and completes.
    Tracked none(HUDUtil::dismiss());
    EXPECT_TRUE(none.done());
}

TEST_F(HudTest, ShowLoadingAgainRelabelsTheOneIndicatorAndRestartsItsTime)
{
    testenv::await(HUDUtil::showLoading(QStringLiteral("保存中"), 1000));
    advance(800);
    // At 800 ms the limit starts anew: the first would have ended at 1000, but the indicator is
    // still open at 1700 and closes at 1800.
    testenv::await(HUDUtil::showLoading(QStringLiteral("上传中"), 1000));
    EXPECT_EQ(loadingText(), QStringLiteral("上传中"));
    advance(900);
    EXPECT_TRUE(DialogLayer::loading().isOpen());
    advance(100);
    EXPECT_FALSE(DialogLayer::loading().isOpen());

    // waitForFrame completes only after the pending frame.
    Tracked framed(HUDUtil::showLoading(QStringLiteral("加载中"), 1000, true));
    EXPECT_FALSE(framed.done());
    vt->runPending();
    EXPECT_TRUE(framed.done());
}

TEST_F(HudTest, AToastClosesAVisibleLoadingIndicatorFirst)
{
    testenv::await(HUDUtil::showLoading(QStringLiteral("同步中")));
    advance(200);
    Tracked toast(HUDUtil::showToast(QStringLiteral("同步完成")));
    // The loading fades out first; the toast comes after it.
    EXPECT_FALSE(DialogLayer::loading().isOpen());
    EXPECT_EQ(toastText(), QString());
    advance(200);
    EXPECT_TRUE(DialogLayer::loading().isClosed());
    EXPECT_EQ(toastText(), QStringLiteral("同步完成"));
}

TEST_F(HudTest, DelayedLoadingShowsOnlyForSlowWorkAndThenStaysAtLeast350ms)
{
    struct Case {
        const char *name;
        qint64 finishAt;     // when the work ends and dismiss() is called
        bool shown;
        qint64 closingAt;    // when the indicator starts to close (−1: never shown)
    };
    // The indicator appears 250 ms after the request and then stays for at least 350 ms, which
    // gives the 600. Work of 249 ms ends just before it appears; after 2000 ms the minimum is long
    // past.
    const std::vector<Case> cases = {
        {"quick work shows nothing", 249, false, -1},
        {"work of 260 ms shows it until 600 ms", 260, true, 600},
        {"long work closes it at once", 2000, true, 2000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Time runs on from case to case, so each case measures from its own start.
        const qint64 start = vt->monotonicMs();
        auto controller = HUDUtil::showDelayedLoading(QStringLiteral("导出中"));
        advance(c.finishAt);
        EXPECT_EQ(DialogLayer::loading().isOpen(), c.shown);
        if (c.shown) {
            EXPECT_EQ(loadingText(), QStringLiteral("导出中"));
        }
        Tracked first(controller.dismiss());
        Tracked second(controller.dismiss());
        if (!c.shown) {
            EXPECT_TRUE(first.done());
            // Goes well past the 250 ms mark at which the request would have shown.
            advance(1000);
            EXPECT_FALSE(DialogLayer::loading().isOpen()) << "a dismissed request never shows";
            continue;
        }
        const qint64 closingAt = start + c.closingAt;
        if (vt->monotonicMs() < closingAt) {
            // For the 260 ms case this advances 339 ms to 599, where the indicator must still be
            // open; one more millisecond starts the closing.
            advance(closingAt - vt->monotonicMs() - 1);
            EXPECT_TRUE(DialogLayer::loading().isOpen());
            EXPECT_FALSE(first.done());
            advance(1);
        }
        EXPECT_FALSE(DialogLayer::loading().isOpen());
        advance(200);
        EXPECT_TRUE(first.done());
        EXPECT_TRUE(second.done());
        EXPECT_TRUE(DialogLayer::loading().isClosed());
    }
}

TEST_F(HudTest, DismissingADelayedLoadingTwiceClosesOnlyOnce)
{
    auto controller = HUDUtil::showDelayedLoading(QStringLiteral("处理中"));
    advance(260);
    Tracked first(controller.dismiss());
    // The second call comes at 360 ms, while the first is still waiting for the 600 ms mark.
    advance(100);
    Tracked second(controller.dismiss());
    advance(440); // the indicator closed at 600 ms and faded out by 800 ms
    EXPECT_TRUE(first.done());
    EXPECT_TRUE(second.done());
    // Another indicator shown afterwards is not closed by a late second dismissal.
    testenv::await(HUDUtil::showLoading(QStringLiteral("别的操作")));
    // The controller's own indicator has gone, so this completes at once and must leave the
    // unrelated one alone.
    Tracked third(controller.dismiss());
    EXPECT_TRUE(third.done());
    advance(1000);
    EXPECT_TRUE(DialogLayer::loading().isOpen());
    EXPECT_EQ(loadingText(), QStringLiteral("别的操作"));
}

TEST_F(HudTest, ADroppedDelayedLoadingNeverShows)
{
    {
        auto controller = HUDUtil::showDelayedLoading(QStringLiteral("不会出现"));
        // The controller goes out of scope at 100 ms, before the 250 ms mark, and that alone has
        // to cancel the request.
        advance(100);
    }
    advance(1000);
    EXPECT_TRUE(DialogLayer::loading().isClosed());
}
