// The pet scene's kit: a gallery of every piece in both appearances
// (build/shots/pet_kit_<light|dark>.png) with pixel probes of the raised card's edge and
// the colours that swap in dark mode; the panel frame's size rules; what assistive
// technology hears of a pressable; tabs that select.

#include "virtual_time.h"
#include "await.h"

#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_panel_frame.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"

#include <QAccessible>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The theme and the current dialog session are global state, so TearDown puts both back; otherwise
// the result of a test would depend on which one ran before it.
class PetKit : public ::testing::Test {
protected:
    void SetUp() override { vt = testenv::VirtualTime::install(); }
    void TearDown() override
    {
        // The gallery finishes in dark mode. The switch is a toggle, so it is called only when
        // dark is on.
        if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
        PetDialogSession::setCurrent(nullptr);
    }
    // switchThemeMode() toggles, hence the comparison first. applyTheme() runs in either case, so
    // the light pass is themed even when nothing had to be switched.
    static void setDark(bool dark)
    {
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
    }
    std::shared_ptr<testenv::VirtualTime> vt;
};

// Compares each channel on its own and ignores alpha. A difference of exactly 6 still passes,
// which leaves room for blending and rounding in the rendered picture.
bool near(QColor a, QColor b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Plain text keeps Qt from guessing whether the string is rich text. The label has no parent yet;
// the piece it is handed to takes it over.
QLabel *plainText(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TEST_F(PetKit, GalleryInBothAppearances)
{
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    QColor lightInk, darkInk;
    // Light comes first, then dark. The window and its pieces are built anew in each pass, after
    // the theme is set.
    for (bool dark : {false, true}) {
        setDark(dark);
        const PetScenePalette palette = PetScenePalette::current();
        EXPECT_EQ(palette.dark, dark);
        EXPECT_TRUE(palette.background().endsWith(dark ? "night.webp" : "day.webp"));
        (dark ? darkInk : lightInk) = palette.ink();

        QWidget window;
        window.resize(900, 760);
        QPalette bg = window.palette();
        bg.setColor(QPalette::Window, dark ? QColor(0x1B, 0x2A, 0x30) : QColor(0xE8, 0xF0, 0xDC));
        window.setPalette(bg);
        window.setAutoFillBackground(true);
        auto *grid = new QGridLayout(&window);
        grid->setSpacing(14);

        auto *flat = new PetPaper(plainText(QStringLiteral("平的纸片")), QMargins(12, 8, 12, 8), 12, true);
        auto *raised = new PetPaper(plainText(QStringLiteral("凸起的纸片")), QMargins(12, 8, 12, 8), 12, false);
        // The fixed size keeps the grid from stretching the card, which the count of a single
        // shade build further down relies on.
        raised->setFixedSize(200, 60);
        grid->addWidget(flat, 0, 0);
        grid->addWidget(raised, 0, 1);
        grid->addWidget(new PetGameButton(QStringLiteral("喂食"), [] {}, true), 1, 0);
        grid->addWidget(new PetGameButton(QStringLiteral("再想想"), [] {}), 1, 1);
        // The empty callback is what disables this button; there is no separate flag for it.
        auto *disabled = new PetGameButton(QStringLiteral("暂不可用"), {}, true);
        grid->addWidget(disabled, 1, 2);
        grid->addWidget(new PetRoundAction(QStringLiteral("assets/svgs/close.svg"), QStringLiteral("关闭"), [] {}), 2, 0);
        grid->addWidget(new PetPanelIcon(QStringLiteral("assets/svgs/arrow_left.svg"), QStringLiteral("返回上一层"), [] {}),
                        2, 1);
        grid->addWidget(new PetGameSection(QStringLiteral("今天的照料"), plainText(QStringLiteral("饱食与心情"))), 2, 2);
        grid->addWidget(new PetPanelTabs({{1, QStringLiteral("食物")}, {2, QStringLiteral("玩具")}, {3, QStringLiteral("药品")}},
                                         2, [](const QVariant &) {}),
                        3, 0, 1, 3);
        // The fields go by position: title, two callbacks, then the compact and fill flags.
        PetPanelFrame::Params compact{QStringLiteral("确认购买"), [] {}, {}, true, false};
        grid->addWidget(new PetPanelFrame(compact, plainText(QStringLiteral("紧凑的框"))), 4, 0);
        PetPanelFrame::Params fill{QStringLiteral("背包"), [] {}, [] {}, false, true};
        auto *filled = new PetPanelFrame(fill, plainText(QStringLiteral("填满的框")));
        grid->addWidget(filled, 4, 1, 1, 2);
        PetPanelFrame::Params inlineParams{QStringLiteral("小院面板"), [] {}, {}, false, false};
        auto *inlineFrame = new PetPanelFrame(inlineParams, plainText(QStringLiteral("内嵌的框")));
        // Nothing in the parameters says inline. The frame finds out from the surface it is placed
        // in, which the checks on isInline() below confirm.
        auto *surface = new PetInlineSurface(inlineFrame);
        surface->setFixedSize(300, 120);
        grid->addWidget(surface, 5, 0, 1, 2);

        window.show();
        // Layout requests are posted events. They are delivered before the picture is taken so
        // that the positions used for the probes are final.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        vt->advance(0);
        EXPECT_TRUE(inlineFrame->isInline());
        // Only the first callback was given and the second is empty, yet an inline frame offers a
        // back icon and no close icon.
        EXPECT_EQ(inlineFrame->backIcon() != nullptr, true) << "inline frames step back";
        EXPECT_EQ(inlineFrame->closeIcon(), nullptr);
        EXPECT_FALSE(filled->isInline());
        ASSERT_NE(filled->closeIcon(), nullptr);
        // The spoken name joins the word for closing with the panel's title, so several open
        // panels can be told apart by ear.
        EXPECT_EQ(filled->closeIcon()->pressable()->accessibleName(), QStringLiteral("关闭背包"));

        const QImage shot = window.grab().toImage();
        EXPECT_TRUE(shot.save(dir + QStringLiteral("/pet_kit_%1.png").arg(dark ? "dark" : "light")));
        // Below the raised card its hard edge shows in `line`; the card itself is paper.
        const QPoint origin = raised->mapTo(&window, QPoint(0, 0));
        const QRectF card = raised->cardRect();
        const double ratio = shot.devicePixelRatio();
        // Takes card coordinates, adds the card's place in the window and scales to device pixels.
        // With a ratio of 2, the window point (10, 20) is read at pixel (20, 40).
        auto at = [&](double x, double y) { return shot.pixelColor(QPointF((origin.x() + x) * ratio, (origin.y() + y) * ratio).toPoint()); };
        EXPECT_TRUE(near(at(card.center().x(), card.bottom() + 2), palette.line())) << at(card.center().x(), card.bottom() + 2).name().toStdString();
        // 6 units in from the left lies within the 12-unit margin, so the probe hits bare paper
        // and no text.
        EXPECT_TRUE(near(at(card.left() + 6, card.center().y()), palette.paper()));
        EXPECT_EQ(raised->shadeBuilds(), 1);
        // repaint() paints immediately, so the counter can be read on the next line without
        // running the event loop.
        raised->repaint();
        EXPECT_EQ(raised->shadeBuilds(), 1) << "the blurred shade is kept while size and colour hold";
        // A disabled button fades; an enabled one does not.
        EXPECT_FALSE(disabled->pressable()->isEnabled());
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(disabled->pressable()->graphicsEffect());
        ASSERT_NE(fade, nullptr);
        EXPECT_DOUBLE_EQ(fade->opacity(), 0.48);
        EXPECT_EQ(disabled->pressable()->cursor().shape(), Qt::ArrowCursor);
        // Qt draws disabled widgets from the Disabled colour group, which is normally greyed. That
        // group has to hold the accent text colour itself, so that the opacity effect is all that
        // dims the button.
        EXPECT_EQ(disabled->labelWidget()->palette().color(QPalette::Disabled, QPalette::WindowText), palette.onAccent())
            << "a disabled button keeps its colours";
    }
    // Dark mode swaps the roles.
    EXPECT_EQ(lightInk, QColor(0x39, 0x4A, 0x3C));
    EXPECT_EQ(darkInk, QColor(0xFF, 0xF2, 0xD8));
}

TEST_F(PetKit, PanelFrameSizeRules)
{
    struct Case {
        QSize window;
        int rect;
        bool compact, fill, inlineMode;
        // In the expected values, a fixedHeight of -1 goes with frames that do not fill. The
        // inline row has -1 for the width and -2 for the height, even though its fill flag is set.
        int width, heightLimit, fixedHeight;
    };
    // The rows fit a width of 416, or 360 when compact, and a height of 680, both capped at the
    // window less 48 and never below 0. A positive rect caps the height further. So 450x500 gives
    // 402 by 452, and 40x40 gives 0 instead of -8.
    const Case cases[] = {
        {{1280, 800}, 0, false, false, false, 416, 680, -1},
        {{1280, 800}, 0, true, false, false, 360, 680, -1},
        {{1280, 800}, 600, false, true, false, 416, 600, 600},
        {{1280, 800}, 0, false, true, false, 416, 680, 680},
        {{450, 500}, 0, false, false, false, 402, 452, -1},
        {{450, 500}, 600, true, true, false, 360, 452, 452},
        {{40, 40}, 0, false, true, false, 0, 0, 0},
        {{40, 40}, 600, true, false, false, 0, 0, -1},
        {{1280, 800}, 600, false, true, true, -1, 600, -2},
    };
    for (const Case &c : cases) {
        // limits() is static and takes all it needs as arguments, so the table runs without a
        // frame on screen.
        const PetPanelFrame::Limits l = PetPanelFrame::limits(c.window, c.rect, c.compact, c.fill, c.inlineMode);
        const std::string what = std::to_string(c.window.width()) + "x" + std::to_string(c.window.height()) + " rect "
                                 + std::to_string(c.rect) + (c.compact ? " compact" : "") + (c.fill ? " fill" : "")
                                 + (c.inlineMode ? " inline" : "");
        EXPECT_EQ(l.width, c.width) << what;
        EXPECT_EQ(l.heightLimit, c.heightLimit) << what;
        EXPECT_EQ(l.fixedHeight, c.fixedHeight) << what;
    }

    // A frame on screen reads the window and the open courtyard's box.
    auto session = PetDialogSession::create();
    session->setRect(QRect(100, 50, 500, 300));
    // The session is made current before the frame is created, as the frame is not handed it
    // directly. TearDown clears it again.
    PetDialogSession::setCurrent(session);
    QWidget window;
    window.resize(1280, 800);
    PetPanelFrame::Params params{QStringLiteral("背包"), [] {}, {}, false, true};
    auto *frame = new PetPanelFrame(params, new QLabel, &window);
    window.show();
    vt->advance(0);
    EXPECT_EQ(frame->width(), 416);
    // The height is the smallest of 680, 800 - 48 = 752 and the box's 300, and it is fixed because
    // the frame fills. The width ignores the box's 500 and stays at 416.
    EXPECT_EQ(frame->height(), 300);
}

TEST_F(PetKit, PressableTellsAssistiveTechnology)
{
    struct Case {
        bool tap;
        // Three states: no value makes the control a button, while true and false both make it a
        // check box. False is therefore not the same as unset.
        std::optional<bool> toggled;
        bool selected;
        const char *label;
        QAccessible::Role role;
        bool checkable, checked, selectedState;
    };
    const Case cases[] = {
        {true, std::nullopt, false, "喂食", QAccessible::Button, false, false, false},
        {false, std::nullopt, false, "喂食", QAccessible::Button, false, false, false},
        {true, std::nullopt, true, "食物", QAccessible::Button, false, false, true},
        {true, true, false, "允许串门", QAccessible::CheckBox, true, true, false},
        {true, false, true, "允许串门", QAccessible::CheckBox, true, false, false}, // selected is not told for a toggle
        {false, true, false, "", QAccessible::CheckBox, true, true, false},
    };
    for (const Case &c : cases) {
        QWidget window;
        auto *child = new QLabel(QStringLiteral("孩子的文字"));
        auto *control = new PetPressable(child, &window);
        int taps = 0;
        // Without a callback the control must report itself as disabled, show the plain arrow and
        // ignore taps.
        if (c.tap) control->setOnTap([&] { ++taps; });
        control->setToggled(c.toggled);
        control->setSelected(c.selected);
        if (*c.label) control->setLabel(QString::fromUtf8(c.label));
        window.show();
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(a, nullptr);
        const std::string name = c.label;
        EXPECT_EQ(a->role(), c.role) << name;
        EXPECT_EQ(a->state().disabled, !c.tap) << name;
        EXPECT_EQ(bool(a->state().checkable), c.checkable) << name;
        EXPECT_EQ(bool(a->state().checked), c.checked) << name;
        EXPECT_EQ(bool(a->state().selected), c.selectedState) << name;
        // The last row sets no label, so its name is left unchecked.
        if (*c.label) {
            EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(c.label)) << name;
        }
        EXPECT_EQ(control->cursor().shape(), c.tap ? Qt::PointingHandCursor : Qt::ArrowCursor);
        QTest::mouseClick(control, Qt::LeftButton);
        EXPECT_EQ(taps, c.tap ? 1 : 0) << name;
        // The mouse click brought the count to 1 and tap() brings it to 2. Without a callback both
        // must do nothing, so tap() has to cope with an empty one.
        control->tap();
        EXPECT_EQ(taps, c.tap ? 2 : 0) << name;
    }
    // The toggle may become a button again: no checked state remains.
    QWidget window;
    auto *control = new PetPressable(new QLabel, &window);
    // Set to true first, so that a checked state exists which clearing the toggle has to remove.
    control->setToggled(true);
    control->setToggled(std::nullopt);
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(control);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_FALSE(a->state().checkable);
}

TEST_F(PetKit, TabsSelectTheirValue)
{
    // Declared before the tabs, whose callback writes to it, so it is destroyed after them.
    QList<QVariant> picked;
    PetPanelTabs tabs({{QStringLiteral("food"), QStringLiteral("食物")},
                       {QStringLiteral("toy"), QStringLiteral("玩具")},
                       {QStringLiteral("medicine"), QStringLiteral("药品")}},
                      QStringLiteral("toy"), [&](const QVariant &v) { picked << v; });
    tabs.resize(360, 40);
    tabs.show();
    // Lets the layout settle, since the widths compared below exist only after it.
    vt->advance(0);
    ASSERT_EQ(tabs.tabControls().size(), 3);
    EXPECT_EQ(tabs.tabControls()[0]->width(), tabs.tabControls()[2]->width()) << "tabs of equal width";
    EXPECT_FALSE(tabs.isSelected(0));
    // The selection is given as the value "toy", not as a position; it matches the second tab.
    EXPECT_TRUE(tabs.isSelected(1));
    EXPECT_TRUE(AccessibleInfo::isSelected(tabs.tabControls()[1]));
    tabs.tabControls()[1]->tap(); // selected already: still told
    tabs.tabControls()[2]->tap();
    // The callback receives the tab's value and not the text it shows, in the order of the taps.
    EXPECT_EQ(picked, (QList<QVariant>{QStringLiteral("toy"), QStringLiteral("medicine")}));
    // A value that matches no tab selects none.
    PetPanelTabs none({{1, QStringLiteral("一")}, {2, QStringLiteral("二")}}, 9, {});
    // There is no fallback to the first tab when the value, here 9, is unknown.
    EXPECT_FALSE(none.isSelected(0));
    EXPECT_FALSE(none.isSelected(1));
}
