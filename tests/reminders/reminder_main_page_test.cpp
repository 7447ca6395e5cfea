// The reminders as the running app puts them into the main page: the page wrapped in
// the reminder scope, the avatar of the user card with its badge, the account card's
// rows, polling that follows the window; pictures of the left bar in both themes
// (build/shots/reminders_main_page_*.png).

#include "reminder_fixture.h"

#include "fake_window_state_source.h"

#include "data/reminder/personal_reminder_refresher.h"
#include "main/personal_reminder_parts.h"
#include "widget/reminder/personal_reminder_menu_item.h"
#include "pages/main/main_page.h"
#include "utils/theme_util.h"
#include "widget/count_badge.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"
#include "widget/reminder/personal_avatar_reminder.h"
#include "widget/reminder/personal_reminder_menu_item.h"
#include "widget/reminder/personal_reminder_scope.h"

#include <QApplication>
#include <QDir>

namespace remindertest {
namespace {

// The first descendant of class T (the reminder widgets declare no meta-object, so
// findChild cannot tell them apart).
template<typename T>
T *reminderDescendant(QWidget *root)
{
    for (QWidget *w : root->findChildren<QWidget *>())
        if (auto *found = dynamic_cast<T *>(w)) return found;
    return nullptr;
}

class ReminderMainPageTest : public ReminderFixture {
protected:
    void SetUp() override
    {
        ReminderFixture::SetUp();
        windowState = std::make_unique<FakeWindowStateSource>();
        service->route("POST", "/app/notice/list",
                       fake::Reply::envelope(200, QStringLiteral("ok"),
                                             {{"currentPage", 1}, {"pageSize", 100}, {"totalPage", 1}, {"totalCount", 0},
                                              {"list", nlohmann::ordered_json::array()}}));
        reminders->setCounts(7, {{"user", 3}, {"system", 2}});
        reminders->addTask(7, {{"taskType", "1"}, {"count", 1}, {"currentCount", 0}, {"redDotRemind", true}});
        window = std::make_unique<QWidget>();
        window->resize(1150, 800);
        host = new DialogLayerHost(window.get());
        host->setGeometry(0, 0, 1150, 800);
        window->show();
        QApplication::setActiveWindow(window.get());
        HUDUtil::init();
        MainPage::setReminderParts(personalReminderParts());
    }

    void TearDown() override
    {
        if (page) host->setPage(new QWidget);
        page = nullptr;
        window.reset();
        windowState.reset();
        showTheme(false);
        ReminderFixture::TearDown();
    }


    void openPage()
    {
        page = new MainPage;
        host->setPage(page);
        settle();
    }

    // Past the task list's debounce as well: the user info the page reads on opening can
    // land while the task list is loading, and that load is then dropped and made again
    // after the debounce.
    void settle()
    {
        advance(0);
        EXPECT_TRUE(until([&] { return !controller().isLoading(); }));
        advance(PersonalReminderRefresher::kTaskDebounceMs);
        EXPECT_TRUE(until([&] { return !controller().isLoading(); }));
        advance(0);
    }

    std::unique_ptr<FakeWindowStateSource> windowState;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    MainPage *page = nullptr;
};

TEST_F(ReminderMainPageTest, TheMainPageShowsTheCountsOfTheLoggedInUserWhileTheWindowIsInFront)
{
    openPage();
    auto *scope = reminderDescendant<PersonalReminderScope>(page);
    ASSERT_NE(scope, nullptr);
    EXPECT_TRUE(scope->isAncestorOf(reinterpret_cast<QWidget *>(page->leftBar())));
    EXPECT_TRUE(scope->refresher().isActive());
    auto *avatar = reminderDescendant<PersonalAvatarReminder>(page);
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->badge()->badgeCount(), 6);
    EXPECT_TRUE(avatar->badge()->isVisible());
    EXPECT_EQ(avatar->accessibleName(), QStringLiteral("个人中心，5条未读消息，1项待完成任务"));

    windowState->setMinimized(true);
    settle();
    EXPECT_FALSE(scope->refresher().isPolling());
    windowState->setMinimized(false);
    settle();
    EXPECT_TRUE(scope->refresher().isPolling());

    // The account menu's rows come from the reminders.
    const QList<QWidget *> rows = PersonalReminderMenuItem::accountRows({}, {});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->accessibleName(), QStringLiteral("我的消息，5条未读消息"));
    qDeleteAll(rows);
}

TEST_F(ReminderMainPageTest, Screens)
{
    for (const bool dark : {false, true}) {
        showTheme(dark);
        openPage();
        // The user card rebuilt for the loaded user record; its old parts go on the
        // event loop's next turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        ASSERT_TRUE(QDir().mkpath(dir));
        const QImage shot = window->grab(QRect(0, 0, 420, 360)).toImage();
        EXPECT_TRUE(shot.save(dir + QStringLiteral("/reminders_main_page_%1.png").arg(dark ? "dark" : "light")));
        host->setPage(new QWidget);
        page = nullptr;
    }
}

} // namespace
} // namespace remindertest
