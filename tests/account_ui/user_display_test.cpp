// How users are shown: who counts as a member, the member colour of names and when the
// logged-in user's colour ends, the level badge, the framed avatar of the current user,
// and the screens of these elements (build/shots/account_user_display_*.png).

#include "account_ui_support.h"

#include "fake_window_state_source.h"

#include "event/app_events.h"
#include "event/token_invalid_event.h"
#include "platform/accessibility_settings.h"
#include "utils/theme_util.h"
#include "widget/account/guest_login_tip.h"
#include "widget/avatar_with_frame.h"
#include "widget/cached_image.h"
#include "widget/user/user_avatar_with_frame.h"
#include "widget/user/user_nickname.h"
#include "widget/user/vip_level_icon.h"
#include "widget/user/vip_nickname_state.h"
#include "widget/user/vip_nickname_util.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimeZone>
#include <QVBoxLayout>

using accountui::AccountUiTest;

namespace {

// Paints a test picture in memory and returns it as PNG bytes, so the fake service can serve
// images without files on disk. With `ring` set only an outline is drawn and `label` is ignored;
// otherwise the whole area is filled and a label, if given, is centred on it in white.
QByteArray userDisplayPng(QColor color, int width, int height, bool ring = false, const QString &label = {})
{
    // The format needs an alpha channel, because a ring picture must stay transparent in the
    // middle for the avatar beneath to show through.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(ring ? QColor(Qt::transparent) : color);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (ring) {
        p.setPen(QPen(color, width / 10.0));
        // The inset keeps the thick pen inside the picture: at 96 pixels the rectangle starts at
        // 7.68 and half of the 9.6 wide pen reaches outwards, so the outer edge lies at 2.88.
        p.drawEllipse(QRectF(width * 0.08, height * 0.08, width * 0.84, height * 0.84));
    } else if (!label.isEmpty()) {
        p.setPen(Qt::white);
        QFont f = ThemeUtil::uiFont(height / 2, QFont::Bold);
        p.setFont(f);
        p.drawText(image.rect(), Qt::AlignCenter, label);
    }
    // Painting has to end before the image is encoded below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Registers user 7 and three pictures with the fake service but logs nobody in. Each test that
// needs a current user first changes that user's fields and then calls login.
class UserDisplayTest : public AccountUiTest {
protected:
    void SetUp() override
    {
        AccountUiTest::SetUp();
        // Pins the setting for each test. A desktop in high contrast, or an override left by an
        // earlier test, would otherwise switch the member colour off and fail the colour checks.
        AccessibilitySettings::overrideHighContrast(false);
        addUser(7, QStringLiteral("青山"));
        service->route("GET", "/img/frame.png", fake::Reply::bytes(200, userDisplayPng(QColor(230, 170, 40), 96, 96, true), "image/png"));
        service->route("GET", "/img/avatar.png", fake::Reply::bytes(200, userDisplayPng(QColor(90, 140, 200), 64, 64), "image/png"));
        service->route("GET", "/img/badge.png", fake::Reply::bytes(200, userDisplayPng(QColor(200, 60, 90), 50, 30, false, QStringLiteral("V3")), "image/png"));
    }

    // A date-time text of the service, `ms` from now.
    QString endIn(qint64 ms) const
    {
        // Writes local time without an offset and drops the milliseconds, so the end can be up to
        // 999 ms earlier than asked. With the clock at 12:00:00.400, 60'000 gives 12:01:00, which
        // is 59'600 ms away. A negative value gives an end in the past.
        return QDateTime::fromMSecsSinceEpoch(clock->nowMs() + ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so it is in place
    // for the whole test.
    FakeWindowStateSource windowState;
};

// The rows fix the order of the rules. An explicit "off" beats a future end and a level. Otherwise
// a filled end decides alone, and one that cannot be read means no member. Without an end, either
// the flag set to true or a level above zero is enough.
TEST_F(UserDisplayTest, WhoCountsAsAMemberForAnotherUser)
{
    // The optionals keep a missing field apart from false, an empty text or level 0, since the
    // rules treat these differently.
    struct Row {
        const char *name;
        std::optional<bool> vipActive;
        std::optional<QString> vipEndAt;
        std::optional<qint64> vipLevel;
        bool member;
    };
    // A minute either way is far more than the part of a second that endIn drops, so the rounding
    // cannot turn a row's result around.
    const QString past = endIn(-60'000);
    const QString future = endIn(60'000);
    const Row rows[] = {
        {"on with a past end", true, past, 5, false},
        {"flag missing, no end, level 2", std::nullopt, std::nullopt, 2, true},
        {"off with level 3", false, std::nullopt, 3, false},
        {"off with a future end", false, future, 3, false},
        {"missing flag with a future end", std::nullopt, future, std::nullopt, true},
        {"on without end or level", true, std::nullopt, std::nullopt, true},
        {"an end that does not read as a date", true, QStringLiteral("下个月"), 3, false},
        {"a blank end falls back to the flag", std::nullopt, QStringLiteral("  "), 0, false},
        {"an ISO end with an offset", std::nullopt,
         QDateTime::fromMSecsSinceEpoch(clock->nowMs() + 60'000, QTimeZone(8 * 3600)).toString(Qt::ISODate), std::nullopt,
         true},
        {"nothing at all", std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VipNicknameUtil::isActive(row.vipActive, row.vipEndAt, row.vipLevel), row.member);
        // Another user's name shows the same, also while someone is logged in.
        UserNickname name({.text = QStringLiteral("路人"), .userId = 99, .vipActive = row.vipActive,
                           .vipEndAt = row.vipEndAt, .vipLevel = row.vipLevel});
        EXPECT_EQ(name.isMember(), row.member);
        // The colour equals membership here because the caller allows it by default and high
        // contrast is off; the contrast test below covers the cases where the two part.
        EXPECT_EQ(name.usesMemberColor(), row.member);
    }
}

// Follows one membership through its end, a renewal and an unreadable end. The time is virtual, so
// the edge can be checked to the millisecond.
TEST_F(UserDisplayTest, TheLoggedInUsersColourEndsOnTimeAndComesBackWithARenewal)
{
    accounts->setUserField(7, "vipEndAt", endIn(3'600'000).toStdString());
    login(7);
    int notices = 0;
    // Listening starts after the login, so notices caused by the login itself are not counted.
    VipNicknameState::instance().listen([&] { ++notices; });
    // The own name follows the stored record, whatever the caller passes.
    UserNickname own({.text = QStringLiteral("青山"), .currentUser = true, .vipActive = false});
    // Passes no membership fields at all, so the result can come only from the stored record,
    // matched by the user id.
    UserNickname byId({.text = QStringLiteral("青山"), .userId = 7});
    EXPECT_TRUE(own.isMember());
    EXPECT_TRUE(byId.isMember());
    EXPECT_EQ(own.nameColor(), VipNicknameStyle::color(ThemeUtil::isDarkMode()));
    EXPECT_TRUE(VipNicknameState::instance().isExpiryScheduled());

    // The end as stored (the text keeps whole seconds), from the virtual now.
    const qint64 left = *Account::parseVipEndAt(*account->user()->vipEndAt) - clock->nowMs();
    // The lost milliseconds leave at least 3'599'001 ms. A much smaller value would mean the text
    // was read in another time zone than it was written in, and the steps below would prove
    // nothing.
    ASSERT_GT(left, 3'500'000);
    advance(left - 1);
    EXPECT_EQ(notices, 0);
    EXPECT_TRUE(own.isMember());
    advance(1); // the end itself: over, the timer still waits
    // The name compares the end with the clock when asked, so it is plain at the end itself,
    // before any notice. The notice that follows one millisecond later is what tells listeners to
    // redraw.
    EXPECT_FALSE(own.isMember());
    EXPECT_EQ(notices, 0);
    advance(1); // one millisecond past the end
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(own.isMember());
    EXPECT_EQ(own.nameColor(), ThemeUtil::titleColor());
    // The timer is spent and no new one is set, as there is no later end to wait for.
    EXPECT_FALSE(VipNicknameState::instance().isExpiryScheduled());

    // Changing the service's record does not reach the client by itself; the refresh below fetches
    // it, and the new end then schedules a new timer.
    accounts->setUserField(7, "vipEndAt", endIn(7'200'000).toStdString());
    drive(account->refreshUserInfo());
    // Gives queued work a turn without moving the virtual clock, so the remaining time stays the
    // same.
    advance(0);
    EXPECT_TRUE(own.isMember());
    EXPECT_TRUE(VipNicknameState::instance().isExpiryScheduled());
    EXPECT_EQ(own.accessibleLabel(), QStringLiteral("青山，VIP会员"));

    // A stored end that does not read as a date: not a member, no timer, nothing thrown.
    accounts->setUserField(7, "vipEndAt", "永久");
    drive(account->refreshUserInfo());
    advance(0);
    EXPECT_FALSE(own.isMember());
    EXPECT_FALSE(VipNicknameState::instance().isExpiryScheduled());
}

// A login that has expired suspends the own name's member style although the stored end is still
// an hour away. The record itself is kept, which is why a new login brings the colour back without
// any change to it.
TEST_F(UserDisplayTest, AnExpiredLoginDrawsTheOwnNamePlainUntilTheNextLogin)
{
    accounts->setUserField(7, "vipEndAt", endIn(3'600'000).toStdString());
    login(7);
    UserNickname own({.text = QStringLiteral("青山"), .currentUser = true});
    ASSERT_TRUE(own.isMember());

    // An expiry reported by a request of an earlier session is not this one's.
    eventBus.fire(TokenInvalidEvent(account->sessionGeneration() - 1));
    advance(0);
    EXPECT_FALSE(VipNicknameState::instance().isSuspended());

    // The generation now matches the running session, so this report counts, unlike the one before
    // it.
    eventBus.fire(TokenInvalidEvent(account->sessionGeneration()));
    advance(0);
    EXPECT_TRUE(VipNicknameState::instance().isSuspended());
    EXPECT_FALSE(own.isMember());
    EXPECT_EQ(own.nameColor(), ThemeUtil::titleColor());
    // Other users are unaffected.
    EXPECT_TRUE(UserNickname({.text = QStringLiteral("路人"), .userId = 99, .vipLevel = 1}).isMember());

    // Back in the foreground: no user refresh while the login is expired.
    const int fetchesBefore = requestsTo(QStringLiteral("/app/user/info")).size();
    // A real change is needed to trigger the return: setting the foreground while already there
    // does nothing, as the next test shows.
    windowState.setForeground(false);
    windowState.setForeground(true);
    // That no request is made can be seen only after giving one the chance to go out, so the loop
    // runs for a moment before the count is compared.
    settle(5);
    EXPECT_EQ(requestsTo(QStringLiteral("/app/user/info")).size(), fetchesBefore);

    eventBus.fire(LoginSuccessEvent());
    advance(0);
    EXPECT_FALSE(VipNicknameState::instance().isSuspended());
    EXPECT_TRUE(own.isMember());
}

// Coming back makes two redraws: one at once, since a membership may have ended while the window
// was away, and one when the fetched record arrives.
TEST_F(UserDisplayTest, ReturningToTheForegroundRedrawsAndFetchesTheUserOnce)
{
    login(7);
    int notices = 0;
    VipNicknameState::instance().listen([&] { ++notices; });
    const int fetchesBefore = requestsTo(QStringLiteral("/app/user/info")).size();
    windowState.setForeground(true); // already there: nothing
    windowState.setForeground(false);
    // Going away causes no notice; only the return does.
    EXPECT_EQ(notices, 0);
    windowState.setForeground(true);
    // Checked without running the loop, so the first redraw must happen inside setForeground and
    // must not wait for the fetch.
    EXPECT_EQ(notices, 1);
    ASSERT_TRUE(pumpUntil([&] { return requestsTo(QStringLiteral("/app/user/info")).size() == fetchesBefore + 1; }));
    // The fetched record's update redraws the names once more.
    ASSERT_TRUE(pumpUntil([&] { return notices == 2; }));
    // Counted again after the second redraw, to show that the update from the fetch does not start
    // another fetch.
    EXPECT_EQ(requestsTo(QStringLiteral("/app/user/info")).size(), fetchesBefore + 1);

    // A window state the platform cannot read counts as away, and nothing throws.
    windowState.failReads = true;
    // The read fails while the change is being reported. Because that counts as away, the next
    // successful read is a return and gives the third notice.
    windowState.setForeground(false);
    windowState.failReads = false;
    windowState.setForeground(true);
    EXPECT_EQ(notices, 3);

    // A guest is not fetched.
    drive(account->clear());
    // The count is taken after logging out, so fetches from the returns above are not blamed on
    // the guest.
    const int guestBefore = requestsTo(QStringLiteral("/app/user/info")).size();
    windowState.setForeground(false);
    windowState.setForeground(true);
    settle(5);
    EXPECT_EQ(requestsTo(QStringLiteral("/app/user/info")).size(), guestBefore);
}

// Checks the contrast figures and shades first, then the reasons for which a member's name keeps
// its base colour. Membership and the spoken label do not depend on the colour.
TEST_F(UserDisplayTest, ContrastReadabilityAndHighContrast)
{
    struct Row {
        const char *name;
        QColor background;
        QColor member;
        bool dark;
        double ratio;
        bool readable;
    };
    // `dark` selects the theme's member colour that readableOn tests against the background. The
    // limit lies somewhere between 1.78, which is refused, and 5.07, which passes.
    const Row rows[] = {
        {"light colour on white", Qt::white, QColor::fromRgba(VipNicknameStyle::kLight), false, 5.07, true},
        {"dark colour on white", Qt::white, QColor::fromRgba(VipNicknameStyle::kDarkOnOverlay), true, 1.78, false},
        {"dark colour on the dark page", QColor::fromRgba(0xFF22252B), QColor::fromRgba(VipNicknameStyle::kDarkOnOverlay), true,
         8.63, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(VipNicknameStyle::contrastRatio(row.background, row.member), row.ratio, 0.1);
        EXPECT_EQ(VipNicknameStyle::readableOn(row.background, row.dark), row.readable);
    }
    EXPECT_NEAR(VipNicknameStyle::contrastRatio(Qt::white, QColor::fromRgba(VipNicknameStyle::kLight)), 5.07, 0.01);
    EXPECT_NEAR(VipNicknameStyle::contrastRatio(Qt::white, QColor::fromRgba(VipNicknameStyle::kDarkOnOverlay)), 1.78, 0.01);
    // The first argument is the dark theme and the second selects the stronger of its two shades.
    // The values are written out, so a change to the palette has to be made here as well.
    EXPECT_EQ(VipNicknameStyle::color(false, true), QColor::fromRgba(0xFFD02E3D));
    EXPECT_EQ(VipNicknameStyle::color(true, false), QColor::fromRgba(0xFFFF7D88));
    EXPECT_EQ(VipNicknameStyle::color(true, true), QColor::fromRgba(0xFFFFACB3));

    // Where the caller says the colour cannot be read, or does not allow it, or the
    // desktop asks for high contrast: the base colour, but the label still tells.
    UserNickname member({.text = QStringLiteral("路人"), .userId = 99, .vipActive = true, .suffix = QStringLiteral("（房主）")});
    EXPECT_TRUE(member.usesMemberColor());
    // Each call passes a complete new set of parameters. Fields left out take their defaults, so
    // the suffix from the constructor is gone here and the flag under test is the only difference.
    member.setParams({.text = QStringLiteral("路人"), .userId = 99, .vipActive = true, .memberColorReadable = false});
    EXPECT_FALSE(member.usesMemberColor());
    member.setParams({.text = QStringLiteral("路人"), .userId = 99, .vipActive = true, .memberStyleAllowed = false});
    EXPECT_FALSE(member.usesMemberColor());
    member.setParams({.text = QStringLiteral("路人"), .userId = 99, .vipActive = true, .color = QColor(Qt::blue),
                      .suffix = QStringLiteral("（房主）")});
    // The setting is read when the colour is asked for: the same widget changes its answer here
    // and back again below, without new parameters.
    AccessibilitySettings::overrideHighContrast(true);
    EXPECT_FALSE(member.usesMemberColor());
    // The fallback is the colour the caller gave; without one it is the theme's title colour, as
    // the tests above check.
    EXPECT_EQ(member.nameColor(), QColor(Qt::blue));
    // The membership words stand directly after the name and before the suffix.
    EXPECT_EQ(member.accessibleLabel(), QStringLiteral("路人，VIP会员（房主）"));
    AccessibilitySettings::overrideHighContrast(false);
    EXPECT_TRUE(member.usesMemberColor());

    // Both HighContrast themes and the ":hc" variant of another theme count. The ":dark" variant
    // and an empty name do not.
    for (const auto &[theme, on] : std::initializer_list<std::pair<const char *, bool>>{
             {"HighContrast", true}, {"HighContrastInverse", true}, {"Adwaita:hc", true}, {"Adwaita:dark", false}, {"", false}})
        EXPECT_EQ(AccessibilitySettings::isHighContrastThemeName(QString::fromLatin1(theme)), on) << theme;
}

TEST_F(UserDisplayTest, LongNamesAreCutWithAnEllipsisOnOneLine)
{
    UserNickname name({.text = QStringLiteral("一个非常非常非常长的笔名用来测试"), .userId = 99, .vipLevel = 1,
                       .suffix = QStringLiteral("（作者）")});
    // A width of 1000 has room for everything, so the text comes back unchanged with the suffix
    // joined to it.
    const QString full = name.shownText(1000);
    EXPECT_EQ(full, QStringLiteral("一个非常非常非常长的笔名用来测试（作者）"));
    // At 80 the ellipsis is the last character, so name and suffix are cut as one text and the
    // suffix gets no reserved room.
    const QString cut = name.shownText(80);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_LT(cut.size(), full.size());
    // Equal heights mean a layout may narrow the name but cannot squeeze its line or add a second
    // one.
    EXPECT_EQ(name.sizeHint().height(), name.minimumSizeHint().height());
}

TEST_F(UserDisplayTest, BadgeBoxesAndTheCurrentUsersFramedAvatar)
{
    const QString base = service->baseUrl();
    VipLevelIcon blank(QStringLiteral("   "), 24);
    // The box is five to three, from the height alone: 24 gives 40 and 18 gives 30. A blank
    // address keeps the box but creates no picture, so what stands beside it does not move.
    EXPECT_EQ(blank.size(), QSize(40, 24));
    EXPECT_EQ(blank.image(), nullptr);
    VipLevelIcon badge(base + QStringLiteral("/img/badge.png"), 18);
    EXPECT_EQ(badge.size(), QSize(30, 18));
    ASSERT_NE(badge.image(), nullptr);
    EXPECT_EQ(badge.image()->image()->params().fit, ImageFit::contain);

    // No user: no frame, the avatar may show.
    UserAvatarWithFrame avatar(base + QStringLiteral("/img/avatar.png"), 60, 1.22);
    EXPECT_EQ(avatar.avatar()->frame(), nullptr);
    EXPECT_TRUE(avatar.avatar()->params().avatarAvailable);
    // The widget is wider than the avatar to leave room for a frame, and keeps that width with no
    // frame: 60 times 1.22 is 73.2, rounded to 73.
    EXPECT_EQ(avatar.width(), qRound(60 * 1.22));

    nlohmann::ordered_json frame{{"id", 31}, {"itemType", "avatar_frame"}, {"resourceUrl", (base + "/img/frame.png").toStdString()}};
    // Both fields are set before the login, so the record fetched with it already carries them.
    accounts->setUserField(7, "decorationMap", {{"avatar_frame", frame}});
    accounts->setUserField(7, "avatarAvailable", false);
    // The avatar widget was built for a guest. It has to pick up the frame and the availability
    // from the account change, without being created again.
    login(7);
    advance(0);
    ASSERT_NE(avatar.avatar()->frame(), nullptr);
    EXPECT_EQ(avatar.avatar()->frame()->image()->params().url, base + QStringLiteral("/img/frame.png"));
    EXPECT_FALSE(avatar.avatar()->params().avatarAvailable);

    drive(account->clear());
    advance(0);
    EXPECT_EQ(avatar.avatar()->frame(), nullptr);
    EXPECT_TRUE(avatar.avatar()->params().avatarAvailable);
}

// A decoration must not draw attention to itself when it is missing. A blank address is no failure
// and shows nothing; the fallback appears only after a load has failed.
TEST_F(UserDisplayTest, DecorationPicturesShowNothingButThePictureOrTheFallback)
{
    const QString base = service->baseUrl();
    struct Row {
        const char *name;
        QString url;
        bool withFallback;
        CachedImage::State state;
        bool fallbackShown;
    };
    const Row rows[] = {
        {"loaded", base + QStringLiteral("/img/badge.png"), true, CachedImage::State::loaded, false},
        {"blank address", QStringLiteral("   "), true, CachedImage::State::empty, false},
        {"failed, with fallback", base + QStringLiteral("/img/missing.png"), true, CachedImage::State::error, true},
        {"failed, without fallback", base + QStringLiteral("/img/missing.png"), false, CachedImage::State::error, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DecorationAssetImage::Params params{.url = row.url, .width = 48, .height = 30};
        if (row.withFallback) {
            // The fallback is a function that builds its widget on demand. The object name lets
            // the check below tell this widget from any other placeholder.
            params.fallback = [] {
                auto *w = new QLabel(QStringLiteral("备用"));
                w->setObjectName(QStringLiteral("decorationFallback"));
                return w;
            };
        }
        // Lives on the stack with `page` as parent. It is destroyed at the end of each round,
        // before the page, and Qt then takes it out of the parent's children.
        DecorationAssetImage image(std::move(params), page);
        image.show();
        // Checked before the load has finished: the size comes from the parameters, so a late
        // picture does not shift the layout.
        EXPECT_EQ(image.size(), QSize(48, 30));
        ASSERT_TRUE(pumpUntil([&] { return image.image()->state() != CachedImage::State::loading; }));
        EXPECT_EQ(image.image()->state(), row.state);
        // Never the kit's grey placeholder with its icon and text.
        EXPECT_TRUE(image.image()->shownText().isEmpty());
        EXPECT_TRUE(image.image()->shownIcon().isEmpty());
        // May be null, or a placeholder other than the fallback, so both the pointer and the name
        // are tested.
        const QWidget *custom = image.image()->customPlaceholder();
        EXPECT_EQ(custom && custom->objectName() == QLatin1String("decorationFallback"), row.fallbackShown);
    }
}

// Puts all elements on one panel, waits for the pictures and takes a screen in each theme.
TEST_F(UserDisplayTest, Screens)
{
    const QString base = service->baseUrl();
    nlohmann::ordered_json frame{{"id", 31}, {"itemType", "avatar_frame"}, {"resourceUrl", (base + "/img/frame.png").toStdString()}};
    accounts->setUserField(7, "decorationMap", {{"avatar_frame", frame}});
    accounts->setUserField(7, "vipEndAt", endIn(3'600'000).toStdString());
    login(7);

    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The theme has to be set before the widgets are built, because the palette and caption
        // colours below are read once and then kept.
        setDark(dark);
        auto *panel = new QWidget(page);
        panel->setGeometry(0, 0, 1150, 800);
        panel->setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, ThemeUtil::pageBgColor());
        palette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
        panel->setPalette(palette);
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(40, 40, 40, 40);
        column->setSpacing(18);
        column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        // Builds one captioned row. The default background is an invalid colour, which leaves the
        // row unfilled so that the panel shows through.
        const auto addRow = [&](const QString &label, QList<QWidget *> widgets, QColor background = {}) {
            auto *row = new QWidget;
            if (background.isValid()) {
                row->setAutoFillBackground(true);
                QPalette p;
                p.setColor(QPalette::Window, background);
                row->setPalette(p);
            }
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(12, 8, 12, 8);
            line->setSpacing(14);
            auto *caption = new QLabel(label);
            caption->setFont(ThemeUtil::uiFont(13));
            caption->setStyleSheet(QStringLiteral("color: %1").arg(ThemeUtil::subtitleColor().name(QColor::HexArgb)));
            caption->setFixedWidth(150);
            line->addWidget(caption);
            for (QWidget *w : widgets) line->addWidget(w);
            line->addStretch(1);
            column->addWidget(row);
        };
        const QFont nameFont = ThemeUtil::uiFont(16, QFont::DemiBold);
        const QColor overlay = dark ? QColor(0x4A, 0x3B, 0x6B) : QColor(0x5A, 0x5A, 0x5A);
        auto *badge = new VipLevelIcon(base + QStringLiteral("/img/badge.png"), 24);
        auto *avatar = new UserAvatarWithFrame(base + QStringLiteral("/img/avatar.png"), 60, 1.22);
        addRow(QStringLiteral("会员昵称"),
               {new UserNickname({.text = QStringLiteral("青山"), .currentUser = true, .font = nameFont}),
                new UserNickname({.text = QStringLiteral("远帆"), .userId = 8, .vipLevel = 2, .font = nameFont,
                                  .suffix = QStringLiteral("（房主）")})});
        // Neither name may be coloured: the first is switched off in spite of level 3, the second
        // is switched on but its end has passed.
        addRow(QStringLiteral("普通昵称"),
               {new UserNickname({.text = QStringLiteral("路人甲"), .userId = 9, .vipActive = false, .vipLevel = 3, .font = nameFont}),
                new UserNickname({.text = QStringLiteral("过期会员"), .userId = 10, .vipActive = true,
                                  .vipEndAt = endIn(-60'000), .font = nameFont})});
        // The name cannot see what lies behind it, so the caller works out the readability for
        // this background and passes it in. White is the base colour if the member colour does not
        // qualify.
        addRow(QStringLiteral("覆盖层上"),
               {new UserNickname({.text = QStringLiteral("夜航船"), .userId = 11, .vipActive = true, .font = nameFont,
                                  .color = QColor(Qt::white),
                                  .memberColorReadable = VipNicknameStyle::readableOn(overlay, dark), .onOverlay = true})},
               overlay);
        auto *narrow = new UserNickname({.text = QStringLiteral("一个非常非常非常长的笔名用来测试省略"), .userId = 12, .vipLevel = 1,
                                         .font = nameFont});
        narrow->setFixedWidth(160);
        addRow(QStringLiteral("过长省略"), {narrow});
        // The bars on both sides make the blank badge's empty box visible as a gap.
        addRow(QStringLiteral("等级徽章 / 空白徽章"),
               {badge, new QLabel(QStringLiteral("|")),
                new VipLevelIcon(QStringLiteral("  "), 24), new QLabel(QStringLiteral("|"))});
        addRow(QStringLiteral("头像与头像框"), {avatar});
        // The tip as a guest sees it (the panel's user is logged in for the avatar).
        auto *tip = new GuestLoginTip(QString::fromUtf8(GuestLoginTip::kStandardText));
        addRow(QStringLiteral("游客提示"), {tip});
        tip->setVisibleCheck([] { return true; });
        panel->show();
        // The pictures by their owners (CachedImage is no QObject type of its own).
        QList<CachedImage *> images{badge->image()->image(), avatar->avatar()->avatar()};
        if (avatar->avatar()->frame()) images << avatar->avatar()->frame()->image();
        // Badge, avatar and frame. Without this check a missing frame would be skipped silently
        // and the screen taken without it.
        ASSERT_EQ(images.size(), 3);
        ASSERT_TRUE(pumpUntil([&] {
            for (CachedImage *image : images)
                if (image->state() == CachedImage::State::loading) return false;
            return true;
        }));
        // The wait above ends for failed pictures too, so success is checked separately before the
        // screen is taken.
        for (CachedImage *image : images) EXPECT_EQ(image->state(), CachedImage::State::loaded);
        shoot(QStringLiteral("user_display"));
        // Removes the panel with everything on it, so the light one does not lie under the dark
        // one in the next round.
        delete panel;
    }
}

} // namespace
