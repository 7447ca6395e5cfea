// The reminder badges on the offscreen platform: the avatar's badge and spoken label
// following the counts, the account menu's rows, and pictures of both in each theme
// (build/shots/reminders_*.png).

#include "reminder_fixture.h"

#include "utils/theme_util.h"
#include "widget/avatar_with_frame.h"
#include "widget/count_badge.h"
#include "widget/mouse_hover.h"
#include "widget/reminder/personal_avatar_reminder.h"
#include "widget/reminder/personal_reminder_menu_item.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace remindertest {
namespace {

// Sets message counts and tasks on the fixture's service, has the controller load them, and checks
// what the widgets then draw and say. Most expectations read the widgets the way a screen reader
// would, through the accessibility interface, and the rest look at badge geometry, tap counters
// and pixels. Service data has no effect until a refresh runs, so a test changes the service
// first, finishes the refresh and only then reads the widget. The theme is shared by the whole
// process and is put back to light after each test.
class ReminderWidgetsTest : public ReminderFixture {
protected:
    void TearDown() override
    {
        showTheme(false);
        ReminderFixture::TearDown();
    }


    // A widget without an accessibility interface gives a null string here, which fails against
    // the non-empty names the tests expect.
    static QString spokenName(QWidget *widget)
    {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        return iface ? iface->text(QAccessible::Name) : QString();
    }
    static QAccessible::Role spokenRole(QWidget *widget)
    {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        return iface ? iface->role() : QAccessible::NoRole;
    }
    // -1 stands for a missing interface, so it cannot pass for a widget that has an interface and
    // hides its children, which gives 0.
    static int spokenChildren(QWidget *widget)
    {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        return iface ? iface->childCount() : -1;
    }

    // Each red dot is a task of its own with 0 of 1 done, so redDots = 2 adds two pending tasks.
    // Old tasks are cleared first, or one case would add to the next. Both refreshes are finished
    // before returning. The ASSERT macros need this helper to return void, and they leave only the
    // helper, not the calling test.
    void loadCounts(nlohmann::ordered_json counts, int redDots)
    {
        reminders->setCounts(7, std::move(counts));
        reminders->clearTasks(7);
        for (int i = 0; i < redDots; ++i)
            reminders->addTask(7, {{"taskType", "1"}, {"count", 1}, {"currentCount", 0}, {"redDotRemind", true}});
        ASSERT_TRUE(finish(controller().refreshMessages(true)));
        ASSERT_TRUE(finish(controller().refreshTasks(true)));
    }
};

TEST_F(ReminderWidgetsTest, TheAvatarBadgeAndLabelFollowTheCounts)
{
    auto *avatar = new QPushButton;
    avatar->setFixedSize(48, 48);
    int clicks = 0;
    QObject::connect(avatar, &QPushButton::clicked, [&] { ++clicks; });
    PersonalAvatarReminder reminder(avatar);
    reminder.show();

    // The badge is user plus system messages plus red dots, and the label names only the parts
    // above zero. With user 1, system 0 and one red dot the badge is 2 and both parts are spoken;
    // with 120 messages badgeCount() stays 120.
    struct Case {
        nlohmann::ordered_json counts;
        int redDots;
        int badge;
        const char *label;
    };
    const Case cases[] = {
        {{{"user", 0}, {"system", 0}}, 0, 0, "个人中心"},
        {{{"user", 3}, {"system", 2}}, 0, 5, "个人中心，5条未读消息"},
        {{{"user", 0}, {"system", 0}}, 2, 2, "个人中心，2项待完成任务"},
        {{{"user", 1}, {"system", 0}}, 1, 2, "个人中心，1条未读消息，1项待完成任务"},
        {{{"user", 120}, {"system", 0}}, 0, 120, "个人中心，120条未读消息"},
    };
    // One widget goes through all the rows in order, so the changes are tested too: from messages
    // only to tasks only, for instance, the message part has to leave the label.
    for (const Case &c : cases) {
        loadCounts(c.counts, c.redDots);
        EXPECT_EQ(reminder.badge()->badgeCount(), c.badge) << c.label;
        EXPECT_EQ(reminder.badge()->isVisible(), c.badge > 0) << c.label;
        EXPECT_EQ(spokenName(&reminder), QString::fromUtf8(c.label));
    }
    EXPECT_EQ(spokenRole(&reminder), QAccessible::Button);
    // The badge and the avatar are not announced on their own.
    EXPECT_EQ(spokenChildren(&reminder), 0);
    // The badge sits at the top right, reaching past the avatar's corner.
    const QRect badge = reminder.badge()->geometry();
    // QRect::right() is x + width - 1, so a badge flush with the edge of a wrapper 60 wide would
    // give 59.
    EXPECT_EQ(badge.right(), reminder.width() - 1);
    EXPECT_EQ(badge.top(), 0);
    EXPECT_GT(badge.right(), avatar->geometry().right());
    EXPECT_LT(badge.top(), avatar->geometry().top());

    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&reminder);
    ASSERT_NE(iface, nullptr);
    ASSERT_NE(iface->actionInterface(), nullptr);
    // The press goes to the wrapper's interface but is counted on the button inside; exactly 1
    // rules out both a lost press and a doubled one.
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1);

    // Logged out: the badge goes at once.
    finish([](std::shared_ptr<Account> a) -> QCoro::Task<bool> {
        // The account comes in as a parameter because a coroutine keeps its parameters in its own
        // frame, while captures would live in the temporary lambda object.
        co_await a->clear();
        co_return true;
    }(account));
    advance(0);
    EXPECT_FALSE(reminder.badge()->isVisible());
    EXPECT_EQ(spokenName(&reminder), QStringLiteral("个人中心"));
}

TEST_F(ReminderWidgetsTest, ActivatingTheAvatarFromAssistiveTechnologyClicksIt)
{
    int taps = 0;
    // This avatar reports through a callback instead of the clicked signal of a QPushButton, so
    // the press must work for both kinds.
    auto *avatar = new MouseHover({.cursor = Qt::PointingHandCursor, .onTap = [&](MouseHover *, QPoint) { ++taps; }});
    avatar->setFixedSize(48, 48);
    PersonalAvatarReminder reminder(avatar);
    reminder.show();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&reminder);
    ASSERT_NE(iface, nullptr);
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(taps, 1);
}

TEST_F(ReminderWidgetsTest, TheAccountMenuRowsFollowTheCountsAndTheBalance)
{
    loadCounts({{"user", 2}, {"system", 1}}, 1);
    int messageTaps = 0;
    int pointTaps = 0;
    // Taken after loadCounts, so that only requests caused by building and showing the menu could
    // raise it.
    const int requests = reminders->countRequests();
    const QList<QWidget *> rows = PersonalReminderMenuItem::accountRows([&] { ++messageTaps; }, [&] { ++pointTaps; });
    ASSERT_EQ(rows.size(), 2);
    QWidget menu;
    auto *layout = new QVBoxLayout(&menu);
    // The rows come without a layout; adding them to the menu's layout makes the menu their
    // parent, and it deletes them with itself.
    for (QWidget *row : rows) layout->addWidget(row);
    menu.resize(240, 80);
    menu.show();
    // Opening the menu asks for the counts; a recent load answers.
    advance(0);
    EXPECT_EQ(reminders->countRequests(), requests);
    EXPECT_EQ(spokenName(rows[0]), QStringLiteral("我的消息，3条未读消息"));
    EXPECT_EQ(spokenName(rows[1]), QStringLiteral("我的积分，1项待完成任务，0积分"));

    reminders->setCounts(7, {{"user", 0}, {"system", 0}});
    reminders->clearTasks(7);
    ASSERT_TRUE(finish(controller().refreshMessages(true)));
    ASSERT_TRUE(finish(controller().refreshTasks(true)));
    // The balance changes on the service only; updateUserInfo brings it to the account the row
    // reads. Unlike the counts, a balance of zero is spoken, as the 0 before this step shows.
    accounts->setUserField(7, "gold", 1200);
    finish(account->updateUserInfo());
    advance(0);
    EXPECT_EQ(spokenName(rows[0]), QStringLiteral("我的消息"));
    EXPECT_EQ(spokenName(rows[1]), QStringLiteral("我的积分，1200积分"));

    QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(20, 20));
    // Checking both counters shows that the two callbacks are not swapped.
    EXPECT_EQ(pointTaps, 1);
    EXPECT_EQ(messageTaps, 0);
}

TEST_F(ReminderWidgetsTest, MenuRowLabelsTable)
{
    // A count of zero or less drops its part and hides the badge, as -2 does. Points differ:
    // nullopt leaves them out, while "0" is still spoken.
    struct Case {
        const char *label;
        int count;
        const char *unit;
        std::optional<QString> points;
        const char *spoken;
    };
    const Case cases[] = {
        {"消息", 0, "条", std::nullopt, "消息"},
        {"消息", 3, "条", std::nullopt, "消息，3条"},
        {"积分中心", 1, "项", QStringLiteral("1200"), "积分中心，1项，1200积分"},
        {"积分中心", 0, "项", QStringLiteral("0"), "积分中心，0积分"},
        {"设置", -2, "项", std::nullopt, "设置"},
    };
    for (const Case &c : cases) {
        PersonalReminderMenuItem row(QString::fromUtf8(c.label), c.count, QString::fromUtf8(c.unit), c.points, {});
        row.resize(220, PersonalReminderMenuItem::kRowHeight);
        EXPECT_EQ(spokenName(&row), QString::fromUtf8(c.spoken));
        EXPECT_EQ(spokenRole(&row), QAccessible::Button);
        EXPECT_EQ(spokenChildren(&row), 0);
        // The row is never shown, so isVisible() would be false for each case; isVisibleTo() tells
        // whether the badge would appear with its row.
        EXPECT_EQ(row.badge()->isVisibleTo(&row), c.count > 0) << c.spoken;
        // The literal pins kRowHeight itself, since the resize above uses the constant.
        EXPECT_EQ(row.height(), 40);
    }
}

TEST_F(ReminderWidgetsTest, AMenuRowRunsItsTapAndShowsItsHover)
{
    int taps = 0;
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    // Without margins the row fills the 220 by 40 host, which the click positions and the sampled
    // pixel rely on.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *row = new PersonalReminderMenuItem(QStringLiteral("消息"), 4, QStringLiteral("条"), std::nullopt, [&] { ++taps; });
    layout->addWidget(row);
    host.resize(220, 40);
    host.show();
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(row, Qt::RightButton, {}, QPoint(30, 20));
    EXPECT_EQ(taps, 1);

    // Hover is sent as an event, so the test does not depend on where the pointer is.
    QEnterEvent enter(QPointF(30, 20), QPointF(30, 20), QPointF(30, 20));
    QApplication::sendEvent(row, &enter);
    EXPECT_TRUE(row->isHovered());
    const QImage hovered = row->grab().toImage();
    // The pixel lies near the right end and the top, away from the short label and its badge, so
    // it shows the plain hover background.
    EXPECT_EQ(QColor(hovered.pixel(200, 5)).rgb(), ThemeUtil::containerSeparatorColor().rgb());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    EXPECT_FALSE(row->isHovered());
    // The badge follows the label.
    EXPECT_EQ(row->badge()->x(), PersonalReminderMenuItem::kSidePadding
                                     + QFontMetrics(ThemeUtil::uiFont(13, QFont::Medium)).horizontalAdvance(QStringLiteral("消息"))
                                     + PersonalReminderMenuItem::kBadgeGap);
}

TEST_F(ReminderWidgetsTest, Screens)
{
    loadCounts({{"user", 3}, {"system", 2}}, 1);
    for (const bool dark : {false, true}) {
        // The theme is set before anything is built, because the palettes below copy their colours
        // when they are filled.
        showTheme(dark);
        QWidget card;
        card.setAutoFillBackground(true);
        QPalette palette = card.palette();
        palette.setColor(QPalette::Window, ThemeUtil::pageBgColor());
        card.setPalette(palette);
        auto *layout = new QVBoxLayout(&card);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->setSpacing(12);

        auto *top = new QHBoxLayout;
        auto *avatar = new AvatarWithFrame({QString(), false, std::nullopt, 48});
        top->addWidget(new PersonalAvatarReminder(avatar));
        auto *name = new QLabel(QStringLiteral("青山"));
        name->setFont(ThemeUtil::uiFont(14, QFont::Medium));
        top->addWidget(name);
        top->addStretch();
        layout->addLayout(top);

        auto *menu = new QWidget;
        menu->setAutoFillBackground(true);
        QPalette menuPalette = menu->palette();
        menuPalette.setColor(QPalette::Window, ThemeUtil::containerColor());
        menu->setPalette(menuPalette);
        auto *rows = new QVBoxLayout(menu);
        rows->setContentsMargins(0, 6, 0, 6);
        rows->setSpacing(0);
        // The rows get the counts as plain numbers: 3 + 2 = 5 messages here, and one task in the
        // next row.
        rows->addWidget(new PersonalReminderMenuItem(QStringLiteral("社区消息"), controller().unreadCount(),
                                                     QStringLiteral("条"), std::nullopt, {}));
        auto *points = new PersonalReminderMenuItem(QStringLiteral("积分中心"), controller().pendingTaskCount(),
                                                    QStringLiteral("项"), QStringLiteral("1200"), {});
        rows->addWidget(points);
        rows->addWidget(new PersonalReminderMenuItem(QStringLiteral("我的装扮"), 0, QStringLiteral("项"), std::nullopt, {}));
        // The crowded case: a long label, a three-digit count and eight digits of points in the
        // 208 pixels that a 240 wide card leaves between its margins.
        rows->addWidget(new PersonalReminderMenuItem(QStringLiteral("邀请好友得积分，好友越多奖励越多"), 120,
                                                     QStringLiteral("条"), QStringLiteral("99999999"), {}));
        layout->addWidget(menu);
        card.resize(240, 300);
        card.show();
        // Puts the points row into its hover state for the picture.
        QEnterEvent enter(QPointF(30, 20), QPointF(30, 20), QPointF(30, 20));
        QApplication::sendEvent(points, &enter);

        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString file = dir + QStringLiteral("/reminders_badges_%1.png").arg(dark ? "dark" : "light");
        // Only the saving is checked; the picture is not compared with a stored one.
        EXPECT_TRUE(card.grab().toImage().save(file));
    }
}

} // namespace
} // namespace remindertest
