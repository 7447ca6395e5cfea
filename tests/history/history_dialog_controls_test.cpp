// The shared controls of the chapter history dialogs: the text formats, the day headers
// of the version list, where drop-down menus open, the frame's size in a small window,
// and closing every child of a dialog at once.

#include "uikit/ui_fixture.h"

#include "pages/book/history/history_dialog_controls.h"
#include "pages/book/history/history_entry_list.h"
#include "pages/book/history/history_format.h"
#include "scoped_time_zone.h"

#include <QDateTime>
#include <QTimeZone>

namespace {

// The zone is named in the value itself, so the instant is the same whatever local zone the
// machine or a test has set.
qint64 shanghaiMs(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone("Asia/Shanghai")).toMSecsSinceEpoch();
}

TEST(HistoryFormatTest, SizesCapacitiesAndSpeeds)
{
    struct SizeCase {
        qint64 bytes;
        const char *text;
    };
    // The unit follows from the byte count before any rounding: 1048575 is one byte short of a
    // megabyte and stays in KB, even though it rounds to 1024.0. The last case is 24536678 /
    // 1048576, about 23.4.
    for (const SizeCase &c : {SizeCase{0, "0.0 KB"}, SizeCase{524288, "512.0 KB"}, SizeCase{1048575, "1024.0 KB"},
                              SizeCase{1048576, "1.0 MB"}, SizeCase{24536678, "23.4 MB"}}) {
        EXPECT_EQ(HistoryFormat::size(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    }
    // The argument counts megabytes, so 1024 of them read as 1 GB and smaller values keep their
    // unit.
    EXPECT_EQ(HistoryFormat::capacity(1024), QStringLiteral("1 GB"));
    EXPECT_EQ(HistoryFormat::capacity(500), QStringLiteral("500 MB"));
    EXPECT_EQ(HistoryFormat::capacity(200), QStringLiteral("200 MB"));

    struct SpeedCase {
        double speed;
        const char *text;
    };
    // A whole speed loses its decimals, while a half keeps one. The expected texts are read as
    // UTF-8 because the sign after the number is not ASCII.
    for (const SpeedCase &c : {SpeedCase{0.5, "0.5×"}, SpeedCase{1.0, "1×"}, SpeedCase{1.5, "1.5×"},
                               SpeedCase{10.0, "10×"}}) {
        EXPECT_EQ(HistoryFormat::speed(c.speed), QString::fromUtf8(c.text)) << c.speed;
    }
    EXPECT_EQ(HistoryFormat::two(5), QStringLiteral("05"));
    EXPECT_EQ(HistoryFormat::two(12), QStringLiteral("12"));
}

TEST(HistoryFormatTest, TimesInLocalTimeWithTheYearOnlyForOtherYears)
{
    const testenv::ScopedTimeZone zone("Asia/Shanghai");
    // The clock is fixed in June 2024, as the current year decides whether a time is written with
    // its year. On the real clock the expected texts would change from year to year.
    auto vt = testenv::VirtualTime::install(shanghaiMs(2024, 6, 1, 12, 0, 0));
    EXPECT_EQ(HistoryFormat::clock(shanghaiMs(2024, 3, 5, 9, 5, 0)), QStringLiteral("09:05:00"));
    EXPECT_EQ(HistoryFormat::day(shanghaiMs(2024, 3, 5, 9, 5, 0)), QStringLiteral("2024年3月5日"));
    EXPECT_EQ(HistoryFormat::version(shanghaiMs(2024, 3, 5, 14, 3, 9)), QStringLiteral("3月5日 14:03:09"));
    EXPECT_EQ(HistoryFormat::version(shanghaiMs(2023, 12, 30, 8, 0, 0)), QStringLiteral("2023年12月30日 08:00:00"));
    // A time of the coming year is another year as well.
    EXPECT_EQ(HistoryFormat::version(shanghaiMs(2025, 1, 1, 0, 0, 0)), QStringLiteral("2025年1月1日 00:00:00"));
    // The same instant seen in another zone is another local day.
    {
        const testenv::ScopedTimeZone utc("UTC");
        // Shanghai is eight hours ahead of UTC, so 07:00 on the 5th is 23:00 on the 4th. The year
        // is still 2024 and stays out.
        EXPECT_EQ(HistoryFormat::version(shanghaiMs(2024, 3, 5, 7, 0, 0)), QStringLiteral("3月4日 23:00:00"));
    }
}

TEST(HistoryFormatTest, DayHeadersFollowTheLocalCalendarDay)
{
    const testenv::ScopedTimeZone zone("Asia/Shanghai");
    struct Case {
        const char *name;
        QList<qint64> times; // newest first, as listed
        QList<bool> newDay;
    };
    // Two of the cases share the day of the month and differ only in month or year, so comparing
    // day numbers alone would miss a header. The first row gets a header in every case, having no
    // row before it.
    const QList<Case> cases = {
        {"midnight splits", {shanghaiMs(2024, 3, 6, 0, 0, 0), shanghaiMs(2024, 3, 5, 23, 59, 59)}, {true, true}},
        {"same day of another month",
         {shanghaiMs(2024, 4, 5, 10, 0, 0), shanghaiMs(2024, 3, 5, 10, 0, 0)},
         {true, true}},
        {"same day of another year",
         {shanghaiMs(2024, 3, 5, 10, 0, 0), shanghaiMs(2023, 3, 5, 10, 0, 0)},
         {true, true}},
        {"one day",
         {shanghaiMs(2024, 3, 5, 23, 59, 59), shanghaiMs(2024, 3, 5, 12, 0, 0), shanghaiMs(2024, 3, 5, 0, 0, 0)},
         {true, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The flag says whether a load-more row follows the entries, and the last argument is the
        // text scale.
        const HistoryEntryGeometry g = HistoryEntryGeometry::build(c.times, false, 1.0);
        EXPECT_EQ(g.newDay, c.newDay);
        // Rows follow one another; a header adds its height before its row.
        int expected = 0;
        // For the three times of one day the tops are 32, 86 and 140 and the total is 194. When
        // midnight splits two rows, the second header moves the second top to 118 and the total to
        // 172.
        for (qsizetype i = 0; i < c.times.size(); ++i) {
            if (c.newDay[i]) expected += g.headerHeight;
            EXPECT_EQ(g.rowTops[i], expected) << i;
            expected += g.rowHeight;
        }
        EXPECT_EQ(g.total, expected);
    }
    // Heights from the text scale: 13 and 11 px lines of 1.25, a 6 px gap and 18 px.
    EXPECT_EQ(HistoryEntryGeometry::rowHeightFor(1.0), 54);
    EXPECT_EQ(HistoryEntryGeometry::headerHeightFor(1.0), 32);
    // Only the two text lines grow with the scale: they take 30 px at 1.0 and 60 at 2.0, while the
    // 24 px of gap and padding stay, which gives 54 and 84.
    EXPECT_EQ(HistoryEntryGeometry::rowHeightFor(2.0), 84);
    // One entry with its day header, and 42 px for the extra row.
    EXPECT_EQ(HistoryEntryGeometry::build({1}, true, 1.0).total, 32 + 54 + 42) << "the load-more row";
}

TEST(HistoryDropdownTest, OpensBelowAboveOrInsideTheWindow)
{
    // The anchor is the button's top left corner, and top is the expected y of the menu in the
    // window.
    struct Case {
        const char *name;
        int windowHeight;
        int itemCount;
        int itemHeight;
        QPoint anchor;
        QSize anchorSize;
        int top;
    };
    const QList<Case> cases = {
        // 7 × 32 + 20 = 244 fits below a button at 100..134.
        {"room below", 800, 7, 32, {500, 100}, {60, 34}, 134},
        // At 600 it would reach 878 > 792: it opens above, its bottom at the button's top.
        {"none below", 800, 7, 32, {500, 600}, {60, 34}, 600 - 244},
        // Neither fits a 200 px window: kept 8 px from the top.
        {"a tiny window", 200, 7, 32, {10, 150}, {60, 34}, 8},
        // Exactly touching the 8 px margin still opens below.
        {"just fits below", 400, 3, 36, {0, 200}, {60, 34}, 234},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A menu is as high as its rows plus 20 px, and this full height is what has to fit.
        const int menuHeight = c.itemCount * c.itemHeight + 20;
        // Below the button is tried first, then above it, and the 8 px margin is the last resort.
        // In the tiny window the menu would end at 150 + 34 + 244 = 428 below and start at -94
        // above, so it is held at 8.
        EXPECT_EQ(historyDropdownTop(c.windowHeight, menuHeight, c.anchor, c.anchorSize), c.top);
    }
}

class HistoryControlsTest : public uitest::UiFixture {};

TEST_F(HistoryControlsTest, TheDropdownRuleHangsTheMenuFromItsComputedTop)
{
    // The window and the host get the same size, so the height that the rule measures against is
    // known to be 800.
    window->resize(1000, 800);
    host->setGeometry(0, 0, 1000, 800);
    const DialogTargetAdjust rule = historyDropdownPosition(page, 7, 32);
    // The layer hangs the menu from the point's bottom edge: the control's height is
    // taken off again.
    EXPECT_EQ(rule(QPoint(40, 100), QSize(60, 34)), QPoint(40, 100));
    // Below, the menu would end at 700 + 34 + 244 = 978, past the limit of 792. It opens above
    // with its top at 456, and less the button's 34 px the point is 422.
    EXPECT_EQ(rule(QPoint(40, 700), QSize(60, 34)), QPoint(40, 700 - 244 - 34));
}

TEST_F(HistoryControlsTest, TheFrameShrinksToTheWindowLessItsMargin)
{
    // The window gives up 48 px on each axis and the frame takes the smaller of that and its
    // preferred size: 640 - 48 = 592 and 600 - 48 = 552. A window smaller than the margin gives 0,
    // never a negative size.
    EXPECT_EQ(HistoryDialogFrame::fittedSize({1000, 720}, {1280, 800}), QSize(1000, 720));
    EXPECT_EQ(HistoryDialogFrame::fittedSize({1000, 720}, {640, 600}), QSize(592, 552));
    EXPECT_EQ(HistoryDialogFrame::fittedSize({360, 520}, {30, 20}), QSize(0, 0));

    window->resize(700, 500);
    host->setGeometry(0, 0, 700, 500);
    bool closed = false;
    auto handle = DialogLayer::show({.builder = [&](const DialogHandle &) -> QWidget * {
        return new HistoryDialogFrame({.title = QStringLiteral("章节历史"),
                                       .preferredWidth = 1000,
                                       .preferredHeight = 720,
                                       .closeAction = [&closed] { closed = true; },
                                       .body = new QWidget});
    }});
    advance(300);
    // The cast relies on the builder above returning this very type as the dialog's content.
    auto *frame = static_cast<HistoryDialogFrame *>(handle.content());
    ASSERT_TRUE(frame);
    // The 700 × 500 window less 48 px each way, so a shown frame follows the same rule as
    // fittedSize.
    EXPECT_EQ(frame->size(), QSize(652, 452));
    EXPECT_EQ(frame->closeButton()->accessibleName(), QStringLiteral("关闭章节历史"));
    frame->closeButton()->click();
    EXPECT_TRUE(closed);
    frame->setCloseAction({});
    EXPECT_FALSE(frame->closeButton()->isEnabled()) << "without a close action the control is disabled";
}

TEST_F(HistoryControlsTest, ButtonsAreDisabledWithoutAnAction)
{
    int runs = 0;
    // An action makes the button usable and its absence disables it, so no separate enabled flag
    // has to be kept in step.
    HistoryTextButton button({.label = QStringLiteral("刷新"), .action = [&runs] { ++runs; }});
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(button.textColor(), ThemeUtil::titleColor());
    button.click();
    EXPECT_EQ(runs, 1);
    button.setAction({});
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.textColor(), ThemeUtil::disabledTextColor());
    // A click on the disabled button must not reach the old action, so the count stays at 1.
    button.click();
    EXPECT_EQ(runs, 1);
    EXPECT_GE(button.sizeHint().width(), 36);
    EXPECT_EQ(button.sizeHint().height(), 34);

    // The notice keeps the same rule for its retry button: disabled while there is nothing to run,
    // usable once setRetry supplies an action. The shared counter then goes from 1 to 2.
    HistoryNotice notice(QStringLiteral("读取或保存本机历史失败，请重试"), {});
    EXPECT_FALSE(notice.retryButton()->isEnabled());
    notice.setRetry([&runs] { ++runs; });
    notice.retryButton()->click();
    EXPECT_EQ(runs, 2);
}

TEST_F(HistoryControlsTest, ClosingChildrenDismissesMenusAndDialogsOpenedTogether)
{
    // Child tags are built from this base. The history dialog shown below has a tag that is not
    // made from it, so closing the children must leave it open.
    const QString base = QStringLiteral("chapter-history-42");
    auto *anchor = new QWidget(page);
    anchor->setGeometry(100, 100, 60, 34);
    anchor->show();
    DialogLayer::show({.builder = uitest::cardBuilder({600, 400}), .tag = QStringLiteral("chapter-history-dialog-1")});
    // The speed menu is attached to a control and the other two children are shown as dialogs, so
    // both ways of opening are covered in one call.
    DialogLayer::attach(anchor, {.builder = uitest::cardBuilder({110, 244}), .tag = HistoryDialogTags::of(base, QStringLiteral("speed"))});
    DialogLayer::show({.builder = uitest::cardBuilder({360, 420}), .tag = HistoryDialogTags::of(base, QStringLiteral("settings"))});
    DialogLayer::show({.builder = uitest::cardBuilder({300, 180}),
                       .tag = HistoryDialogTags::of(base, QStringLiteral("storage-confirm"))});
    advance(300);
    ASSERT_TRUE(DialogLayer::isShowing(HistoryDialogTags::of(base, QStringLiteral("speed"))));
    ASSERT_TRUE(DialogLayer::isShowing(HistoryDialogTags::of(base, QStringLiteral("settings"))));
    ASSERT_TRUE(DialogLayer::isShowing(HistoryDialogTags::of(base, QStringLiteral("storage-confirm"))));

    settle(HistoryDialogTags::closeChildren(base));
    // The loop goes through all the menu and dialog names known to the tags, including those that
    // were not opened here, so no child can be left showing.
    for (const QString &name : HistoryDialogTags::menuNames() + HistoryDialogTags::dialogNames())
        EXPECT_FALSE(DialogLayer::isShowing(HistoryDialogTags::of(base, name))) << name.toStdString();
    EXPECT_TRUE(DialogLayer::isShowing(QStringLiteral("chapter-history-dialog-1"))) << "the dialog itself is not a child";
    // Nothing open: it completes at once and closes nothing else.
    settle(HistoryDialogTags::closeChildren(base));
    EXPECT_TRUE(DialogLayer::isShowing(QStringLiteral("chapter-history-dialog-1")));
}

} // namespace
