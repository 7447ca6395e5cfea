// The main page as the author sees it: the left bar with the user card and its badges,
// the menu and its highlight, the six tab pages in their scopes, the bottom actions,
// where the personal reminders plug in, and screens in both appearances.

#include "main_page_fixture.h"

#include "pages/settings/settings_dialog.h"

#include "pages/bookshelf/bookshelf_container_page.h"
#include "pages/bookshelf/bookshelf_page.h"
#include "pages/bookshelf/logics/bookshelf_logic.h"
#include "pages/main/user_panel/user_info_dialog.h"
#include "pages/main/widgets/main_left_bar.h"
#include "pages/main/widgets/user_badge_widget.h"
#include "pages/statistic/page/statistic_page.h"
#include "entity/account/user_entity.h"
#include "widget/account/account_refresh_scope.h"
#include "widget/cached_image.h"
#include "widget/decoration/decoration_dialog.h"
#include "widget/decoration/user_center_parts.h"
#include "widget/user/user_nickname.h"

#include <QBuffer>
#include <QLabel>
#include <QVBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QTest>

namespace mainpagetest {
namespace {

using J = nlohmann::ordered_json;

// Paints one filled shape in memory and encodes it as PNG, so that the image routes need no files
// on disk. With `round` the shape is an ellipse two pixels inside the edge; otherwise it is a
// rectangle with corner radii of half the height, which at 96 x 48 gives a pill.
QByteArray mainPagePng(const QColor &color, int w, int h, bool round)
{
    QImage image(w, h, QImage::Format_ARGB32);
    // A QImage made from a size starts with undefined pixels. Clearing it keeps the area around
    // the shape transparent and gives the antialiased edge a defined background to blend with.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    if (round) p.drawEllipse(image.rect().adjusted(2, 2, -2, -2));
    else p.drawRoundedRect(image.rect().adjusted(1, 1, -1, -1), h / 2.0, h / 2.0);
    // The painter has to let go of the image before it is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class MainPageScreenTest : public MainPageFixture {
protected:
    // The three image paths registered here are the ones memberJson() writes into the user, so a
    // change to a path has to be made in both places.
    void SetUp() override
    {
        MainPageFixture::SetUp();
        service->route("GET", "/img/avatar.png", fake::Reply::bytes(200, mainPagePng(QColor(120, 160, 220), 128, 128, true), "image/png"));
        service->route("GET", "/img/vip.png", fake::Reply::bytes(200, mainPagePng(QColor(236, 170, 40), 96, 48, false), "image/png"));
        service->route("GET", "/img/badge.png", fake::Reply::bytes(200, mainPagePng(QColor(90, 190, 120), 64, 64, true), "image/png"));
    }

    // A member with an avatar, an active membership of level 3 and an equipped badge.
    QString memberJson() const
    {
        // The address is read from the running service at each call, so the pictures of this user
        // are requested from the routes set up above.
        const QString base = service->baseUrl();
        // Level 3 together with an end date far ahead gives the membership icon, and the
        // decoration entry gives the badge. The tests count on exactly these two badges, and on
        // three pictures once the avatar is included.
        J user = {{"id", 7},
                  {"nick", "青山作者"},
                  {"avatar", (base + QStringLiteral("/img/avatar.png")).toStdString()},
                  {"vipEndAt", "2099-01-01 00:00:00"},
                  {"vip", {{"level", 3}, {"iconUrl", (base + QStringLiteral("/img/vip.png")).toStdString()}}},
                  {"decorationMap",
                   {{"badge", {{"id", 5}, {"itemType", "badge"}, {"iconUrl", (base + QStringLiteral("/img/badge.png")).toStdString()}}}}}};
        return QString::fromStdString(user.dump());
    }

    // Clicks the middle of the widget and lets the page settle, so callers can check the result at
    // once. A null widget ends this helper but not the calling test, because a gtest ASSERT
    // returns from the function it stands in.
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
};

TEST_F(MainPageScreenTest, SixTabsLiveInScopesAndTheMenuShowsOneAtATime)
{
    openPage();
    EXPECT_EQ(page->leftBar()->width(), MainPage::kLeftBarWidth);
    ASSERT_EQ(page->tabs()->count(), MainPageLogic::kTabCount);
    ASSERT_NE(page->bookshelf(), nullptr);
    EXPECT_TRUE(page->scopeAt(0)->isAncestorOf(page->bookshelf()));
    // The statistics tab holds its page.
    // (StatisticPage declares no Q_OBJECT, so the scope's own child is asked for its type.)
    auto *statistics = dynamic_cast<StatisticPage *>(page->tabPage(MainPageLogic::kStatisticTab));
    // Fatal, because the pointer is null when the tab holds another type and is dereferenced from
    // here on.
    ASSERT_NE(statistics, nullptr);
    EXPECT_EQ(statistics->builds(), 0) << "nothing built while another tab shows";
    // Collects every active scope instead of asking for the current one. Comparing the result with
    // a one-element list then proves two things: the expected scope is active and no other is. A
    // leftover {0, 1} would fail against {1}.
    const auto activeScopes = [&] {
        QList<int> active;
        for (int index = 0; index < MainPageLogic::kTabCount; ++index)
            if (page->scopeAt(index)->isActive()) active << index;
        return active;
    };
    EXPECT_EQ(activeScopes(), QList<int>{0});
    EXPECT_TRUE(page->leftBar()->entry(0)->isSelected());

    // A QPointer turns null when its object is deleted. If the bookshelf were rebuilt during the
    // tab changes, the comparison further down would notice, whereas a raw pointer could by chance
    // equal the address of the new object.
    QPointer<BookshelfContainerPage> shelf = page->bookshelf();
    click(page->leftBar()->entry(MainPageLogic::kStatisticTab));
    EXPECT_EQ(page->tabs()->currentIndex(), 1);
    EXPECT_EQ(activeScopes(), QList<int>{1});
    EXPECT_GT(statistics->builds(), 0) << "the statistics page builds once its tab shows";
    EXPECT_TRUE(page->leftBar()->entry(1)->isSelected());
    EXPECT_FALSE(page->leftBar()->entry(0)->isSelected());

    // The same switch asked for over the event bus instead of the menu; the scopes have to follow
    // it in the same way.
    eventBus.fire(MainPageTabSwitchEvent(4));
    settle();
    EXPECT_EQ(activeScopes(), QList<int>{4});
    click(page->leftBar()->entry(MainPageLogic::kBookshelfTab));
    EXPECT_EQ(activeScopes(), QList<int>{0});
    EXPECT_EQ(shelf.data(), page->bookshelf()) << "the bookshelf lives as long as the page";

    // The web pages never change the tab.
    click(page->leftBar()->entry(MainPageLogic::kWritersGroupEntry));
    // This web entry is the first address opened in the test, which is why the home page is looked
    // for at index 1 below.
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(activeScopes(), QList<int>{0});

    // The bottom row: the home page in the browser, the settings dialog, the help centre.
    click(page->leftBar()->bottomAction(MainLeftBar::BottomAction::homePage));
    // QList::value() gives a default value when the index is out of range, so a click that opened
    // nothing fails this comparison instead of stopping the whole run.
    EXPECT_EQ(opened.value(1), MainPageLogic::homePageUrl());
    click(page->leftBar()->bottomAction(MainLeftBar::BottomAction::settings));
    EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(SettingsDialog::kTag)));
    EXPECT_TRUE(neighbours->toasts.isEmpty());
    DialogLayer::find(QString::fromLatin1(SettingsDialog::kTag)).close();
    // Closing may take some time, so the test waits until the settings are gone before it opens
    // the next dialog.
    EXPECT_TRUE(untilAdvancing([] { return !DialogLayer::isShowing(QString::fromLatin1(SettingsDialog::kTag)); }));
    click(page->leftBar()->bottomAction(MainLeftBar::BottomAction::help));
    EXPECT_TRUE(DialogLayer::isShowing(QStringLiteral("faq_center_dialog")));
    EXPECT_EQ(activeScopes(), QList<int>{0});
}

TEST_F(MainPageScreenTest, TheUserCardFollowsTheAccount)
{
    openPage();
    MainLeftBar *bar = page->leftBar();
    EXPECT_EQ(bar->nickname()->text(), QStringLiteral("单机模式·未登录"));
    // isVisibleTo() asks whether the badges would show if the bar did, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(bar->badges()->isVisibleTo(bar));

    // Logged out, the avatar opens the login.
    click(bar->avatarArea());
    EXPECT_TRUE(DialogLayer::isShowing(QStringLiteral("account-login")));
    // The login dialog is taken away before the account changes, so the dialog checks below start
    // from an empty layer.
    testenv::await(DialogLayer::dismissAll(false));

    logIn(memberJson());
    // The event carries no user. The account therefore has to be filled before it is fired, or the
    // card would have nothing new to read.
    eventBus.fire(LoginSuccessEvent{});
    settle();
    EXPECT_EQ(bar->nickname()->text(), QStringLiteral("青山作者"));
    EXPECT_TRUE(bar->badges()->isVisibleTo(bar));
    // One for the level 3 membership and one for the equipped badge.
    EXPECT_EQ(bar->badges()->badgeCount(), 2);

    // Logged in without a registered panel, the avatar opens nothing.
    neighbours->toasts.clear();
    click(bar->avatarArea());
    // Gives a panel or toast that appears with a delay the chance to show up; without the wait the
    // two negative checks could pass too early.
    advance(300);
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(UserInfoDialog::kTag)));
    EXPECT_TRUE(neighbours->toasts.isEmpty());

    // With the user panel registered (as at start-up), it hangs below the avatar.
    QWidget *anchor = nullptr;
    // The opener notes which widget it was handed and then shows the real panel, so one click
    // checks both the anchor and the dialog.
    MainPage::setUserInfoOpener([&anchor](QWidget *at) {
        anchor = at;
        UserInfoDialog{.anchor = at}.show();
    });
    click(bar->avatarArea());
    advance(300);
    EXPECT_EQ(anchor, bar->avatarArea());
    const DialogHandle panel = DialogLayer::find(QString::fromLatin1(UserInfoDialog::kTag));
    ASSERT_NE(dynamic_cast<UserPanel *>(panel.content()), nullptr);
    EXPECT_EQ(panel.kindName(), QStringLiteral("attach"));
    // The opener is set on the class, not on this page, and it refers to the local `anchor`. An
    // empty function takes it out before that variable ends.
    MainPage::setUserInfoOpener({});
}

TEST_F(MainPageScreenTest, UserPanelScreens)
{
    MainPage::setUserInfoOpener([](QWidget *at) { UserInfoDialog{.anchor = at}.show(); });
    for (const bool dark : {false, true}) {
        // Set before the page opens, so the page is built in the appearance that is to be
        // photographed.
        setDark(dark);
        openPage();
        logIn(memberJson());
        eventBus.fire(LoginSuccessEvent{});
        settle();
        click(page->leftBar()->avatarArea());
        // Waits for the panel to be fully opaque, so the position and the picture are those of the
        // finished panel and not of one still fading in.
        ASSERT_TRUE(untilAdvancing([] { return DialogLayer::find(QString::fromLatin1(UserInfoDialog::kTag)).opacity() >= 1.0; }));
        QWidget *panel = DialogLayer::find(QString::fromLatin1(UserInfoDialog::kTag)).content();
        ASSERT_NE(panel, nullptr);
        // Below the avatar, inside the left bar's width.
        const QRect avatar(page->leftBar()->avatarArea()->mapTo(window.get(), QPoint()), page->leftBar()->avatarArea()->size());
        // Both rectangles are mapped to the window, since the panel and the avatar have different
        // parents and their own coordinates could not be compared.
        const QRect shown(panel->mapTo(window.get(), QPoint()), panel->size());
        EXPECT_GE(shown.top(), avatar.bottom());
        // Up to ten pixels beyond the bar's width are accepted.
        EXPECT_LE(shown.right(), MainPage::kLeftBarWidth + 10);
        shoot(QStringLiteral("main_page_user_panel"));
        // Without this the lookup by tag in the dark round could find the panel of the light
        // round.
        testenv::await(DialogLayer::dismissAll(false));
    }
    MainPage::setUserInfoOpener({});
}

TEST_F(MainPageScreenTest, ASwitchOfTheAppearanceRecoloursTheUserCard)
{
    setDark(false);
    openPage();
    // Kept as a value, to be compared after the switch. The page stays open throughout, so the new
    // colour has to reach a widget that already exists.
    const QColor light = page->leftBar()->nickname()->nameColor();
    setDark(true);
    settle();
    const QColor dark = page->leftBar()->nickname()->nameColor();
    EXPECT_EQ(dark, ThemeUtil::titleColor());
    // Guards the check above: if both appearances had the same title colour, a card that never
    // recoloured would pass it.
    EXPECT_NE(dark, light);
    setDark(false);
}

TEST_F(MainPageScreenTest, TheBadgesShowAnActiveMembershipAboveLevelZeroAndTheEquippedBadge)
{
    // `vipActive` is given apart from the user, as setUser() takes it. A row may expect the icon
    // together with an empty `vipUrl`: the membership then counts as a badge although it has no
    // picture of its own.
    struct Case {
        const char *name;
        J user;
        bool vipActive;
        bool showsVip;
        QString vipUrl;
        QString badgeUrl;
    };
    const J badge = {{"badge", {{"resourceUrl", " https://x/b.png "}, {"iconUrl", "https://x/i.png"}}}};
    // The rows fix these rules: `iconUrl` comes before `icon`; a level written as the text "4"
    // counts like a number; level 0 or a missing level hides the icon even when the membership is
    // active; an address of blanks is no badge.
    const QList<Case> cases = {
        {"no membership, no badge", J{{"id", 1}}, false, false, {}, {}},
        {"level 2 with its icon address", J{{"id", 1}, {"vip", {{"level", 2}, {"iconUrl", "https://x/v.png"}, {"icon", "https://x/o.png"}}}}, true, true, QStringLiteral("https://x/v.png"), {}},
        {"the icon when no icon address", J{{"id", 1}, {"vip", {{"level", "4"}, {"icon", "https://x/o.png"}}}}, true, true, QStringLiteral("https://x/o.png"), {}},
        {"an icon of neither", J{{"id", 1}, {"vip", {{"level", 1}}}}, true, true, QString(), {}},
        {"level 0", J{{"id", 1}, {"vip", {{"level", 0}, {"iconUrl", "https://x/v.png"}}}}, true, false, {}, {}},
        {"no level", J{{"id", 1}, {"vip", {{"iconUrl", "https://x/v.png"}}}}, true, false, {}, {}},
        {"an ended membership", J{{"id", 1}, {"vip", {{"level", 2}}}}, false, false, {}, {}},
        {"the badge alone", J{{"id", 1}, {"decorationMap", badge}}, false, false, {}, QStringLiteral("https://x/b.png")},
        {"an empty badge", J{{"id", 1}, {"decorationMap", {{"badge", {{"iconUrl", "  "}}}}}}, false, false, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UserBadgeWidget badges;
        badges.setUser(UserEntity::fromJson(c.user), c.vipActive);
        EXPECT_EQ(badges.showsVipIcon(), c.showsVip);
        EXPECT_EQ(badges.vipIconUrl(), c.vipUrl);
        EXPECT_EQ(badges.badgeUrl(), c.badgeUrl);
        // Each part adds one: level 2 with an icon gives 1 + 0, the badge alone gives 0 + 1. No
        // row has both; that sum is checked with the user card.
        EXPECT_EQ(badges.badgeCount(), int(c.showsVip) + int(!c.badgeUrl.isEmpty()));
        // The widget's own visibility has to follow the count, hidden at zero and not hidden from
        // one upwards.
        EXPECT_EQ(badges.isVisibleTo(nullptr) || !badges.isHidden(), badges.badgeCount() > 0);
    }
    UserBadgeWidget none;
    // An active flag without a user must not produce an icon.
    none.setUser(std::nullopt, true);
    EXPECT_EQ(none.badgeCount(), 0);
}

TEST_F(MainPageScreenTest, TheNoticeActionCarriesTheDotUntilTheNoticesAreOpened)
{
    // The extra braces make the JSON an array holding one object, that is a list with a single
    // notice. The route stands before the page opens, so it is ready whenever the list is asked
    // for.
    service->route("POST", "/app/notice/list", fake::Reply::envelope(200, QStringLiteral("ok"), noticePage(J{{{"id", 3}}})));
    openPage();
    MainBottomAction *notices = page->leftBar()->bottomAction(MainLeftBar::BottomAction::notices);
    EXPECT_FALSE(notices->hasDot());
    advance(MainPageLogic::kVersionCheckDelayMs);
    // The reply arrives some time after the delay has passed, so the dot is polled for. The check
    // is fatal, since "no dot" after the click would mean nothing if there had never been one.
    ASSERT_TRUE(until([&] { return notices->hasDot(); }));
    click(notices);
    EXPECT_FALSE(notices->hasDot());
    EXPECT_TRUE(DialogLayer::isShowing(QStringLiteral("activity_notice_dialog")));
}

TEST_F(MainPageScreenTest, TheRemindersPlugInAndFollowTheAppLock)
{
    logIn();
    // The lock is chosen before the page opens, so that the page starts with the lock still
    // pending.
    neighbours->lockType = AppLockType::digit;
    QList<bool> enabled;
    QWidget *scope = nullptr;
    int avatarsWrapped = 0;
    MainPageReminderParts parts;
    // Puts the page content under a new parent and hands that parent back to take its place.
    // addWidget() reparents the content, and the zero margins keep the wrapper from shrinking the
    // page.
    parts.wrapPage = [&](QWidget *content, bool on) {
        enabled << on;
        scope = new QWidget;
        auto *layout = new QVBoxLayout(scope);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        return scope;
    };
    parts.setPageEnabled = [&](QWidget *which, bool on) {
        // The page has to hand back the very widget that wrapPage returned, since that is how the
        // reminders know their scope.
        EXPECT_EQ(which, scope);
        enabled << on;
    };
    // Returns the avatar unwrapped; for this test it is enough to count that the hook was called.
    parts.wrapAvatar = [&](QWidget *avatar) {
        ++avatarsWrapped;
        return avatar;
    };
    // Has to come before openPage(), because the wrapping happens while the page is built.
    MainPage::setReminderParts(parts);
    openPage();
    EXPECT_TRUE(scope->isAncestorOf(page->leftBar()));
    EXPECT_GE(avatarsWrapped, 1);
    EXPECT_EQ(enabled, QList<bool>{false}) << "no reminders while the lock is pending";
    // Fatal, because calling an empty callback would throw.
    ASSERT_TRUE(neighbours->lockSuccess);
    neighbours->lockSuccess();
    settle();
    // The first value came from wrapPage and the second from setPageEnabled after the unlock. The
    // outer parentheses keep the comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(enabled, (QList<bool>{false, true}));
}

TEST_F(MainPageScreenTest, Screens)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        setDark(dark);
        openPage();
        page->resize(1150, 800);
        // Valid for this round only; the page is replaced at the end of the loop.
        BookshelfPage *shelf = page->bookshelf()->workspace()->bookshelfPage();
        // The picture is taken after the shelf has loaded, so it does not catch a loading state.
        EXPECT_TRUE(untilAdvancing([&] { return shelf->logic()->hasLoaded(); }));
        settle();
        shoot(QStringLiteral("main_page_logged_out"));

        logIn(memberJson());
        eventBus.fire(LoginSuccessEvent{});
        settle();
        // The notice is added after the logged-out picture, so the dot belongs to the member's
        // screen.
        service->route("POST", "/app/notice/list", fake::Reply::envelope(200, QStringLiteral("ok"), noticePage(J{{{"id", 3}}})));
        advance(MainPageLogic::kVersionCheckDelayMs);
        until([&] { return page->logic()->noticeRedDot(); });
        // The pictures come from the fake service.
        const auto picturesLoaded = [&] {
            // CachedImage has no meta-object: findChildren<CachedImage *> would match every widget.
            int loaded = 0;
            // Walks all widgets below the bar and lets the cast pick the images; each loaded one
            // adds 1. The three expected are the avatar, the membership icon and the badge.
            for (QWidget *child : page->leftBar()->findChildren<QWidget *>())
                if (auto *image = dynamic_cast<CachedImage *>(child)) loaded += image->state() == CachedImage::State::loaded;
            return loaded >= 3;
        };
        EXPECT_TRUE(until(picturesLoaded));
        click(page->leftBar()->entry(MainPageLogic::kBookshelfTab));
        until([&] { return page->logic()->noticeRedDot(); });
        shoot(QStringLiteral("main_page_member"));
        click(page->leftBar()->avatarArea());
        advance(300);
        shoot(QStringLiteral("main_page_account_card"));
        testenv::await(DialogLayer::dismissAll(false));
        // The next round begins with the logged-out picture again, so the account must not carry
        // over.
        testenv::await(Account::instance().clear());
        // A blank page takes the place of the old one in the host. `page` is reset with it, so
        // nothing uses the old pointer before openPage() sets a new one.
        host->setPage(new QWidget);
        page = nullptr;
        settle();
    }
}

} // namespace
} // namespace mainpagetest
