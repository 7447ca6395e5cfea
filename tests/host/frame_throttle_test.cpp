// The main window paints at most once per screen refresh: a burst of changes shares
// one frame, nothing asked for is lost, and a change after a quiet spell paints at once.

#include "frame_throttle.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class CountingWindow final : public QWidget {
public:
    int paints = 0;
    QColor colour = Qt::white;
    QColor painted;

    // Asks for a frame of another colour and lets the event loop deliver what it will.
    void change(const QColor &to);

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        painted = colour;
        QPainter(this).fillRect(rect(), colour);
    }
};

void settle()
{
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

void CountingWindow::change(const QColor &to)
{
    colour = to;
    update();
    settle();
}

} // namespace

TEST(FrameThrottle, ABurstOfChangesSharesOneFrameAndTheLastChangeIsPainted)
{
    qint64 now = 1000;
    CountingWindow window;
    window.resize(200, 120);
    host::FrameThrottle throttle(&window, [&now] { return now; });
    throttle.setIntervalMs(16);
    window.show();
    settle();
    const int shown = window.paints;
    ASSERT_GE(shown, 1);

    // A change after a quiet spell: painted at once.
    now += 500;
    window.change(Qt::red);
    EXPECT_EQ(window.paints, shown + 1);
    EXPECT_FALSE(throttle.isHolding());

    // Changes within the same refresh: held back, then painted once, with the last one.
    const struct {
        qint64 after;
        QColor colour;
    } burst[] = {{5, Qt::green}, {3, Qt::blue}, {4, Qt::yellow}};
    for (const auto &step : burst) {
        now += step.after;
        window.change(step.colour);
        EXPECT_EQ(window.paints, shown + 1);
        EXPECT_TRUE(throttle.isHolding());
    }
    now += 4; // the interval is up
    throttle.releaseHeld();
    EXPECT_EQ(window.paints, shown + 2);
    EXPECT_EQ(window.painted, QColor(Qt::yellow));
    EXPECT_FALSE(throttle.isHolding());

}

// A frame held when the throttle goes is painted, not dropped.
TEST(FrameThrottle, AFrameHeldWhenTheThrottleGoesIsPainted)
{
    qint64 now = 1000;
    CountingWindow window;
    window.resize(200, 120);
    {
        host::FrameThrottle throttle(&window, [&now] { return now; });
        throttle.setIntervalMs(16);
        window.show();
        settle();
        now += 2;
        window.change(Qt::gray);
        ASSERT_TRUE(throttle.isHolding());
        EXPECT_NE(window.painted, QColor(Qt::gray));
    }
    settle();
    EXPECT_EQ(window.painted, QColor(Qt::gray));
}

// The real timer releases a held frame by itself.
TEST(FrameThrottle, AHeldFrameIsPaintedWhenItsIntervalIsUp)
{
    CountingWindow window;
    window.resize(100, 80);
    host::FrameThrottle throttle(&window);
    throttle.setIntervalMs(5);
    window.show();
    settle();
    window.change(Qt::red);
    window.change(Qt::blue);
    // Bounded by wall time, never slept: the timer is the throttle's own.
    for (int i = 0; i < 20000 && window.painted != QColor(Qt::blue); ++i)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    EXPECT_EQ(window.painted, QColor(Qt::blue));
    EXPECT_FALSE(throttle.isHolding());
}
