// The courtyard's notice strip: which label it shows for the coordinator's flags, when
// a tap may refresh, what assistive technology hears; screens of the three labels and
// the loading state in both appearances (build/shots/pet_notice_<name>_<light|dark>.png);
// and a tap on a stale strip asking the service again.

#include "pet_coordinator/pet_coordinator_fixture.h"

#include "pages/pet/kit/pet_scene_kit.h"
#include "pages/pet/courtyard/pet_scene_notice.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"

#include <QDir>
#include <QLabel>

namespace pettest {
namespace {

using Inputs = PetSceneNotice::Inputs;

// Ready and home default to true, so a row names them only when it is about their absence. The
// clock flag becomes the coordinator's own notice text, because the strip looks at a text there
// and not at a flag.
Inputs inputs(bool stale, bool clock, bool pending, bool loading, bool acting, bool ready = true, bool home = true)
{
    Inputs in;
    in.ready = ready;
    in.hasHome = home;
    in.stale = stale;
    in.clockNotice = clock ? QString::fromUtf8(PetCoordinator::kClockNotice) : QString();
    in.hasPendingAction = pending;
    in.loading = loading;
    in.acting = acting;
    return in;
}

} // namespace

TEST(PetSceneNoticeStates, Table)
{
    struct Case {
        const char *name;
        Inputs in;
        bool shown;
        const char *text;
        bool tappable;
        const char *accessible;
    };
    // The order of precedence is loading, pending action, stale, clock. Until the coordinator is
    // ready and has a home, nothing shows whatever the flags say. While an action runs the strip
    // cannot be tapped and a pending action is passed over, so the label falls to stale, or to
    // nothing.
    const Case cases[] = {
        {"all well", inputs(false, false, false, false, false), false, "", false, ""},
        {"not ready", inputs(true, true, true, false, false, false), false, "", false, ""},
        {"no home yet", inputs(true, true, true, false, false, true, false), false, "", false, ""},
        {"pending", inputs(true, true, true, false, false), true, "上次操作待确认", true, "上次操作待确认，点击重新连接"},
        {"stale", inputs(true, true, false, false, false), true, "状态待更新", true, "状态待更新，点击重新连接"},
        {"clock", inputs(false, true, false, false, false), true, "码字时间待校准", true, "码字时间待校准，点击重新连接"},
        // A pending action says so only while nothing runs.
        {"pending while acting", inputs(true, false, true, false, true), true, "状态待更新", false, "状态待更新"},
        {"pending alone while acting", inputs(false, false, true, false, true), false, "", false, ""},
        {"loading", inputs(true, false, true, true, false), true, "正在更新…", false, "正在更新"},
        {"loading and acting", inputs(false, true, false, true, true), true, "正在更新…", false, "正在更新"},
    };
    for (const Case &c : cases) {
        const PetSceneNotice::State s = PetSceneNotice::decide(c.in);
        EXPECT_EQ(s.shown, c.shown) << c.name;
        EXPECT_EQ(s.text, QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(s.tappable, c.tappable) << c.name;
        // The invitation to tap is added to the spoken text only when a tap works. The loading
        // label is also spoken without its ellipsis.
        EXPECT_EQ(s.accessibleText, QString::fromUtf8(c.accessible)) << c.name;
    }
}

TEST_F(PetCoordinatorFixture, NoticeScreensAndATapRefreshes)
{
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    const struct {
        const char *name;
        Inputs in;
    } screens[] = {
        {"pending", inputs(true, true, true, false, false)},
        {"stale", inputs(true, false, false, false, false)},
        {"clock", inputs(false, true, false, false, false)},
        {"loading", inputs(true, false, false, true, false)},
    };
    for (bool dark : {false, true}) {
        // switchThemeMode() toggles, so it is called only when the current mode is the wrong one.
        // The theme is applied before the widgets are built, so they pick up the right colours.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        for (const auto &screen : screens) {
            QWidget scene;
            scene.resize(360, 90);
            QPalette bg = scene.palette();
            bg.setColor(QPalette::Window, dark ? QColor(0x1B, 0x2A, 0x30) : QColor(0xE8, 0xF0, 0xDC));
            scene.setPalette(bg);
            scene.setAutoFillBackground(true);
            auto *notice = new PetSceneNotice(pet_(), &scene);
            // The state is set directly, so each screen can be drawn without bringing the
            // coordinator into it. It has to come before the geometry below, because the strip's
            // height follows from the state.
            notice->showState(PetSceneNotice::decide(screen.in));
            notice->setGeometry(0, 0, 360, notice->height());
            scene.show();
            // Delivers the waiting layout requests now, and the clock step of zero runs what is
            // already due. Otherwise the positions checked below could be those from before the
            // layout.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            vt->advance(0);
            EXPECT_GE(notice->height(), PetSceneNotice::kRowGap + PetSceneNotice::kRowHeight);
            auto *text = notice->findChild<QLabel *>();
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text(), notice->state().text);
            // The card lies inside the strip and is centred in it.
            const QRect card = notice->pressable()->geometry();
            EXPECT_TRUE(notice->rect().contains(card)) << screen.name;
            // One pixel of slack, because whole-number halves round down: a card from 100 to 259
            // in a strip of 360 has its centre at 179, while half the width is 180.
            EXPECT_LE(std::abs(card.center().x() - notice->width() / 2), 1) << screen.name;
            EXPECT_GE(card.top(), PetSceneNotice::kRowGap);
            EXPECT_TRUE(scene.grab().toImage().save(
                dir + QStringLiteral("/pet_notice_%1_%2.png").arg(QString::fromLatin1(screen.name), dark ? "dark" : "light")));
        }
    }
    // The theme is shared by the process, so the test leaves it light for those that follow.
    if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());

    // On a live coordinator: nothing to tell is a 12 px gap; an unreadable home reply
    // makes the state stale, and a tap asks the service again.
    startPet();
    PetSceneNotice notice(pet_());
    // The live coordinator may have a clock notice of its own at this point, so the expectation
    // follows it instead of assuming an empty strip.
    const bool clockWaits = !pet_().clockNotice().isEmpty();
    EXPECT_EQ(notice.state().shown, clockWaits);
    if (!clockWaits) {
        EXPECT_EQ(notice.height(), PetSceneNotice::kGap);
    }
    // A string where the home object belongs cannot be read as a home. The refresh fails on the
    // content although the service did answer.
    pet->homeData = Json("nonsense");
    testenv::await(pet_().refresh());
    ASSERT_TRUE(settled());
    ASSERT_TRUE(pet_().stale());
    // This holds with or without a clock notice, since stale comes first.
    EXPECT_EQ(notice.state().text, QStringLiteral("状态待更新"));
    EXPECT_TRUE(notice.pressable()->enabledForTap());
    EXPECT_EQ(AccessibleInfo::role(notice.pressable()), QAccessible::Button);
    // The good reply is restored before the tap, so the one extra request counted below also
    // clears the stale state. The strip then falls back to the clock notice or to nothing.
    pet->homeData.reset();
    const int before = requests(fake::PetService::kHomePath);
    notice.pressable()->tap();
    ASSERT_TRUE(settled());
    EXPECT_EQ(requests(fake::PetService::kHomePath), before + 1);
    EXPECT_FALSE(pet_().stale());
    EXPECT_EQ(notice.state().shown, !pet_().clockNotice().isEmpty());
}

} // namespace pettest
