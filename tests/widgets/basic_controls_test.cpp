/*
 * Checks the small reusable controls one by one: switch, badges, hover area, cut and vertical
 * text, tab underline, text field, icons, placeholder and dialog button. Most tests put a control
 * on the fixture's page with place(), send it pointer or focus events, and compare its reported
 * state, with painted pixels where state alone would not prove the result. Animations and delays
 * are stepped with advance(), so values can be checked at exact moments. Several controls take
 * their enabled state from whether a callback was given, and the tests use that to get both
 * states.
 */
#include "widgets_fixture.h"

#include "widget/accessible_info.h"
#include "widget/centered_single_line_text_field.h"
#include "widget/count_badge.h"
#include "widget/custom_switch.h"
#include "widget/custom_underline_tab_indicator.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/empty_data_placeholder.h"
#include "widget/mouse_hover.h"
#include "widget/overflow_tooltip_text.h"
#include "widget/plain_text_label.h"
#include "widget/red_dot_widget.h"
#include "widget/svg_asset_widget.h"
#include "widget/vertical_text.h"

#include <QAccessible>
#include <QLabel>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>

using widgettest::WidgetsTest;

namespace {

class BasicControlsTest : public WidgetsTest {
protected:
    // Places `w` on the page at `pos` and shows it.
    template<typename T>
    T *place(T *w, QPoint pos = {100, 100})
    {
        // Setting a parent hides a widget in Qt, so show() has to come after it. The page owns the
        // widget from here on, unless the test deletes it first.
        w->setParent(page);
        w->move(pos);
        w->show();
        return w;
    }
};

} // namespace

// --- CustomSwitch ----------------------------------------------------------------------

TEST_F(BasicControlsTest, SwitchDraggedPastHalfWayAsksOnceAndShortDragSpringsBack)
{
    struct Case {
        const char *name;
        bool value;
        int dx;
        QList<bool> asked; // values passed to onChanged
    };
    // The thumb travels 18 pixels, so half way is 9. From off, 10 pixels reach 10/18 = 0.56 and
    // ask for true, while 8 reach 0.44 and ask nothing. From on, 10 to the left leave 0.44 and ask
    // for false.
    const QList<Case> cases = {
        {"off, 10 right (past half)", false, 10, {true}},
        {"off, 8 right (short)", false, 8, {}},
        {"on, 10 left (past half)", true, -10, {false}},
        {"on, 5 left (short)", true, -5, {}},
        {"off, 30 left (nowhere to go)", false, -30, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<bool> asked;
        auto *sw = place(new CustomSwitch({.value = c.value}));
        sw->setOnChanged([&](bool v) { asked << v; });
        // Computed per case, because the thumb rests at the left when off and at the right when
        // on.
        const QPoint start = sw->thumbRect().center().toPoint();
        QTest::mousePress(sw, Qt::LeftButton, {}, start);
        // The drag moves the thumb 1/18 of the way per pixel.
        QTest::mouseMove(sw, start + QPoint(c.dx / 2, 0));
        // The second move shows that the position follows the distance from the press and not the
        // sum of the reported offsets: for dx 10 the moves are at 5 and 10, and the result must be
        // 10/18, not 15/18.
        QTest::mouseMove(sw, start + QPoint(c.dx, 0));
        // The clamp covers drags beyond the track: from off, 30 to the left would be -1.67 and
        // stays at 0.
        const double expected = std::clamp((c.value ? 1.0 : 0.0) + c.dx / 18.0, 0.0, 1.0);
        EXPECT_NEAR(sw->position(), expected, 1e-9);
        QTest::mouseRelease(sw, Qt::LeftButton, {}, start + QPoint(c.dx, 0));
        EXPECT_EQ(asked, c.asked);
        // The owner never passed a new value: the thumb runs back to where the value is.
        advance(400);
        // Holds even for the cases that asked for a change, because onChanged is a request and
        // setValue was never called.
        EXPECT_DOUBLE_EQ(sw->position(), c.value ? 1.0 : 0.0);
        EXPECT_DOUBLE_EQ(sw->reaction(), 0.0);
        // Removed before `asked`, which its callback refers to, goes out of scope, and before the
        // next switch is placed at the same spot.
        delete sw;
    }
}

TEST_F(BasicControlsTest, SwitchTapAsksForTheOppositeAndMovesOnlyWhenTheOwnerAgrees)
{
    QList<bool> asked;
    auto *sw = place(new CustomSwitch({.value = false}));
    sw->setOnChanged([&](bool v) { asked << v; });
    EXPECT_EQ(sw->size(), QSize(42, 24));
    EXPECT_EQ(sw->cursor().shape(), Qt::PointingHandCursor);
    // The 20 wide thumb keeps 2 from the edge. In a width of 42 it can move to x = 42 - 2 - 20 =
    // 20, which gives the 18 pixels of travel used by the drag test.
    EXPECT_EQ(sw->thumbRect(), QRectF(2, 2, 20, 20));

    // Pressed, the thumb stretches 7 towards the middle.
    QTest::mousePress(sw, Qt::LeftButton, {}, {20, 12});
    advance(300);
    EXPECT_DOUBLE_EQ(sw->reaction(), 1.0);
    // The width grows from 20 to 27 while the left edge stays at 2, so an off thumb stretches to
    // the right.
    EXPECT_EQ(sw->thumbRect(), QRectF(2, 2, 27, 20));
    QTest::mouseRelease(sw, Qt::LeftButton, {}, {20, 12});
    // Asked once, on release, with the opposite of the current value.
    EXPECT_EQ(asked, QList<bool>{true});
    advance(300);
    EXPECT_DOUBLE_EQ(sw->position(), 0.0); // not changed by itself

    sw->setValue(true);
    advance(100);
    // At 100 ms the thumb must be strictly between the ends, which proves that it slides; at 200
    // ms it must have arrived exactly.
    EXPECT_GT(sw->position(), 0.0);
    EXPECT_LT(sw->position(), 1.0);
    advance(100);
    EXPECT_DOUBLE_EQ(sw->position(), 1.0);
    EXPECT_EQ(sw->thumbRect(), QRectF(20, 2, 20, 20));
    EXPECT_TRUE(AccessibleInfo::isChecked(sw));
    // The role and the checked state are what a screen reader gets, so they are tested apart from
    // the drawing.
    auto *iface = QAccessible::queryAccessibleInterface(sw);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::CheckBox);
    EXPECT_TRUE(iface->state().checked);
}

TEST_F(BasicControlsTest, DisabledSwitchIgnoresPointerAndShowsTheArrow)
{
    // No onChanged is set, and that alone disables the switch.
    auto *sw = place(new CustomSwitch({.value = true}));
    EXPECT_FALSE(sw->isInteractive());
    EXPECT_FALSE(sw->isEnabled());
    EXPECT_EQ(sw->cursor().shape(), Qt::ArrowCursor);
    QTest::mousePress(sw, Qt::LeftButton, {}, sw->thumbRect().center().toPoint());
    // A drag of 20 is more than the full travel of 18, so a switch that reacted would end at 0.
    QTest::mouseMove(sw, sw->thumbRect().center().toPoint() - QPoint(20, 0));
    QTest::mouseRelease(sw, Qt::LeftButton, {}, sw->thumbRect().center().toPoint() - QPoint(20, 0));
    EXPECT_DOUBLE_EQ(sw->position(), 1.0);
    auto *iface = QAccessible::queryAccessibleInterface(sw);
    EXPECT_TRUE(iface->state().disabled);
    // Drawn at half opacity: the track's pixel is lighter than the enabled one's.
    const QImage disabled = sw->grab().toImage();
    // Giving the same widget a callback enables it, so the two pictures differ in nothing but the
    // state.
    sw->setOnChanged([](bool) {});
    const QImage enabled = sw->grab().toImage();
    // The pixel at (4, 12) lies on the left part of the track, away from the thumb, which starts
    // at x = 20 when on.
    EXPECT_LT(disabled.pixelColor(4, 12).alpha(), enabled.pixelColor(4, 12).alpha());
}

// --- CountBadge, RedDotWidget ----------------------------------------------------------

TEST_F(BasicControlsTest, CountBadgeSizesAndTexts)
{
    struct Case {
        int count;
        int diameter;
        QString text;
    };
    // Zero and below give no size and no text. One digit takes 16, two digits 20, and from 100 on
    // the text stays "99+" at 24; the pairs 9/10 and 99/100 sit on either side of each step.
    const QList<Case> cases = {{-3, 0, ""}, {0, 0, ""},  {1, 16, "1"},    {9, 16, "9"},
                               {10, 20, "10"}, {99, 20, "99"}, {100, 24, "99+"}, {12345, 24, "99+"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        auto *badge = place(new CountBadge({.badgeCount = c.count}));
        EXPECT_EQ(badge->size(), QSize(c.diameter, c.diameter));
        EXPECT_EQ(CountBadge::textFor(c.count), c.text);
        delete badge;
    }
    // Clicks go through the badge to what lies beneath.
    int taps = 0;
    auto *under = place(new MouseHover({.onTap = [&](MouseHover *, QPoint) { ++taps; }}), {300, 300});
    under->resize(40, 40);
    // The badge is a child of the tappable area and lies on top of it, so a click at its centre
    // (8, 8) reaches the area only if the badge lets it through.
    auto *badge = new CountBadge({.badgeCount = 5}, under);
    badge->move(10, 10);
    badge->show();
    // Through the window system, so the widget under the pointer is found as for a user.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, badge->mapTo(window.get(), QPoint(8, 8)));
    EXPECT_EQ(taps, 1);

    auto *dot = place(new RedDotWidget(6));
    EXPECT_EQ(dot->size(), QSize(6, 6));
}

// --- MouseHover ------------------------------------------------------------------------

TEST_F(BasicControlsTest, MouseHoverRebuildsOnHoverAndReportsPressPositions)
{
    // One entry for each call of the builder, holding the hover state it was given, so the list
    // shows both how often and why the content was rebuilt.
    QList<bool> built;
    QList<QPoint> taps, secondary;
    int longPresses = 0;
    auto *hover = place(new MouseHover({.cursor = Qt::PointingHandCursor,
                                        .builder = [&](MouseHover *, bool h) -> QWidget * {
                                            built << h;
                                            return new QLabel(h ? QStringLiteral("悬停") : QStringLiteral("静止"));
                                        },
                                        .onTap = [&](MouseHover *, QPoint p) { taps << p; },
                                        .onSecondaryTap = [&](MouseHover *, QPoint p) { secondary << p; },
                                        .onLongPress = [&] { ++longPresses; }}),
                        {200, 150});
    hover->resize(80, 30);
    // Built once at the start; the resize causes no rebuild.
    EXPECT_EQ(built, QList<bool>{false});
    // Clears Qt's note that the pointer is over the widget, so the enter event below starts from a
    // state of not being hovered.
    hover->setAttribute(Qt::WA_UnderMouse, false);
    // The positions are local, in the window and global: (5, 5) in a widget at (200, 150) is (205,
    // 155).
    QEnterEvent enter(QPointF(5, 5), QPointF(205, 155), QPointF(205, 155));
    QApplication::sendEvent(hover, &enter);
    EXPECT_TRUE(hover->hovering());
    EXPECT_EQ(built, (QList<bool>{false, true}));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(hover, &leave);
    EXPECT_EQ(built, (QList<bool>{false, true, false}));

    // A click on the content (a label, transparent to clicks) counts for the element.
    QTest::mouseClick(hover->content(), Qt::LeftButton, {}, {3, 4});
    QTest::mouseClick(hover, Qt::RightButton, {}, {60, 20});
    // Taps are reported in window coordinates. The click was made on the label but is mapped from
    // the hover area, so the label must start at that area's origin.
    EXPECT_EQ(taps, QList<QPoint>{hover->mapTo(window.get(), QPoint(3, 4))});
    // The area at (200, 150) plus the local point (60, 20) gives (260, 170).
    EXPECT_EQ(secondary, QList<QPoint>{QPoint(260, 170)});
    EXPECT_EQ(hover->lastPressPosition(), QPoint(260, 170));

    // Held for 500 ms: a long press, and no tap on release.
    QTest::mousePress(hover, Qt::LeftButton, {}, {10, 10});
    // One millisecond short of the limit, so that the next step pins it to exactly 500.
    advance(499);
    EXPECT_EQ(longPresses, 0);
    advance(1);
    EXPECT_EQ(longPresses, 1);
    QTest::mouseRelease(hover, Qt::LeftButton, {}, {10, 10});
    // The single entry is from the click made earlier; the release after a long press adds none.
    EXPECT_EQ(taps.size(), 1);
}

// --- OverflowTooltipText ---------------------------------------------------------------

TEST_F(BasicControlsTest, OnlyCutTextShowsItsTooltipAfter800ms)
{
    const QFont font = ThemeUtil::uiFont(14);
    auto *fits = place(new OverflowTooltipText({.text = QStringLiteral("短标题"), .style = {.font = font}}), {50, 50});
    fits->resize(200, 24);
    const QString longText = QStringLiteral("一个很长很长很长很长很长很长很长很长的标题");
    auto *cut = place(new OverflowTooltipText({.text = longText, .style = {.font = font}}), {50, 100});
    cut->resize(120, 24);
    // Both texts use the same font, so the outcome depends on the text's length against the width
    // given by resize.
    EXPECT_FALSE(fits->isTruncated());
    EXPECT_TRUE(cut->isTruncated());

    hover(fits);
    // Well beyond the 800 ms delay, so a missing tooltip is not merely a late one.
    advance(1000);
    EXPECT_TRUE(fits->shownTooltip().isEmpty());

    hover(cut);
    advance(799);
    EXPECT_TRUE(cut->shownTooltip().isEmpty());
    advance(1);
    EXPECT_EQ(cut->shownTooltip(), longText);
    // The tooltip says the characters, never taking them for markup.
    EXPECT_EQ(QToolTip::text(), PlainTextLabel::toolTip(longText));
    // Moving to another text takes the tooltip away at once, with no time advanced in between.
    hover(fits);
    EXPECT_TRUE(cut->shownTooltip().isEmpty());

    // Text that looks like HTML, since QToolTip renders strings it takes for rich text. The field
    // is narrow enough to cut it, so its tooltip does appear.
    const QString markup = QStringLiteral("<img src=\"/etc/hostname\"><b>标题</b>很长很长很长很长");
    auto *baited = place(new OverflowTooltipText({.text = markup, .style = {.font = font}}), {50, 150});
    baited->resize(120, 24);
    hover(baited);
    advance(800);
    QTextDocument shown;
    // Reads the tooltip as HTML and takes back the plain characters. They equal the original only
    // if the markup was escaped; tags that were taken as markup would be missing.
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText(), markup);
}

// --- VerticalText ----------------------------------------------------------------------

TEST_F(BasicControlsTest, VerticalTextColumnsAndDirections)
{
    VerticalTextStyle style{.font = ThemeUtil::uiFont(20)};
    const double lineH = QFontMetricsF(style.font).height();

    // Tall enough for two characters per column (the second starts at 0.85 of a line).
    const VerticalText ltr(QStringLiteral("山海经异"), lineH * 1.9, style, Qt::LeftToRight);
    const double cw = ltr.columnWidth();
    EXPECT_GT(cw, 0);
    const QList<QPointF> at = ltr.characterPositions();
    // The height is 1.9 lines. The second character runs from 0.85 to 1.85 and fits; a third would
    // end at 2.7, so it opens the next column. Four characters therefore make two columns of two.
    // The size check is fatal because the positions are indexed below.
    ASSERT_EQ(at.size(), 4);
    EXPECT_EQ(at[0], QPointF(0, 0));
    EXPECT_NEAR(at[1].y(), 0.85 * lineH, 1e-9);
    EXPECT_EQ(at[2], QPointF(cw, 0));
    EXPECT_EQ(at[3].x(), cw);

    // Right to left: left of the origin, further left for each column.
    const VerticalText rtl(QStringLiteral("山海经异"), lineH * 1.9, style, Qt::RightToLeft);
    // A position is the left edge of a column, so the first one at -cw puts the text wholly to the
    // left of the origin.
    EXPECT_EQ(rtl.characterPositions()[0], QPointF(-cw, 0));
    EXPECT_EQ(rtl.characterPositions()[2], QPointF(-2 * cw, 0));

    // Lower than one character: every character in its own column, the first already
    // one column away from the origin.
    const VerticalText tiny(QStringLiteral("星河彼岸"), lineH / 2, style, Qt::LeftToRight);
    const QList<QPointF> t = tiny.characterPositions();
    // The column changes before each character, the first included, so character 0 is at one
    // column width and character 3 at four.
    for (int i = 0; i < t.size(); ++i) EXPECT_EQ(t[i], QPointF((i + 1) * tiny.columnWidth(), 0)) << i;

    // A surrogate pair is one character.
    const VerticalText emoji(QStringLiteral("书😀"), 1000, style);
    // The string holds three UTF-16 units but must give two characters; splitting by unit would
    // tear the emoji into two halves that can't be drawn.
    EXPECT_EQ(emoji.characters(), (QStringList{QStringLiteral("书"), QStringLiteral("😀")}));

    // The direction is left out here and must count as equal to the explicit left-to-right of
    // `ltr`. The checks after it change one property each: text, direction, then colour.
    EXPECT_FALSE(ltr.shouldRepaint(VerticalText(QStringLiteral("山海经异"), lineH * 1.9, style)));
    EXPECT_TRUE(ltr.shouldRepaint(VerticalText(QStringLiteral("山海经"), lineH * 1.9, style)));
    EXPECT_TRUE(ltr.shouldRepaint(VerticalText(QStringLiteral("山海经异"), lineH * 1.9, style, Qt::RightToLeft)));
    VerticalTextStyle red = style;
    red.color = Qt::red;
    EXPECT_TRUE(ltr.shouldRepaint(VerticalText(QStringLiteral("山海经异"), lineH * 1.9, red)));
}

// --- CustomUnderlineTabIndicator -------------------------------------------------------

TEST_F(BasicControlsTest, UnderlineIndicatorRectPaintAndInterpolation)
{
    CustomUnderlineTabIndicator ind;
    ind.borderSide = {2, QColor::fromRgba(0xFF0099FF)};
    ind.insets = {.start = 10, .bottom = 8};
    const QRectF tab(0, 0, 100, 40);
    // Shrunk by the insets (start is left for left-to-right), 12 wide, centred, on the bottom.
    EXPECT_EQ(ind.indicatorRectFor(tab, Qt::LeftToRight), QRectF(49, 30, 12, 2));
    EXPECT_EQ(ind.indicatorRectFor(tab, Qt::RightToLeft), QRectF(39, 30, 12, 2));
    EXPECT_EQ(ind.getClipPath(tab, Qt::LeftToRight).boundingRect(), QRectF(49, 30, 12, 2));

    // The visible line is exactly 12 long, round ends included.
    QImage img(100, 40, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before any of them is read.
    img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&img);
        ind.createBoxPainter().paint(p, tab, Qt::LeftToRight);
    }
    // Starts outside the image on both sides, so if nothing was drawn the values stay at 100 and
    // -1 and the checks fail.
    int left = 100, right = -1;
    // Row 31 is the lower of the line's two rows, 30 and 31. Pixels of half opacity or less are
    // taken as the soft edge of the round ends and not counted.
    for (int x = 0; x < 100; ++x)
        if (qAlpha(img.pixel(x, 31)) > 128) {
            left = std::min(left, x);
            right = std::max(right, x);
        }
    EXPECT_EQ(left, 49);
    // From 49 to 60 with both ends counted is 12 pixels.
    EXPECT_EQ(right, 60);

    CustomUnderlineTabIndicator other;
    other.indicatorWidth = 16;
    other.borderSide = {4, QColor::fromRgba(0xFF0099FF)};
    const auto mid = other.lerpFrom(&ind, 0.5);
    ASSERT_TRUE(mid);
    // Halfway between 2 and 4. The bottom inset is likewise halfway between 8 and the default 0.
    EXPECT_DOUBLE_EQ(mid->borderSide.width, 3);
    EXPECT_DOUBLE_EQ(mid->insets.bottom, 4);
    // The width is not blended: halfway between 12 and 16 would be 14, but 12 is expected.
    EXPECT_DOUBLE_EQ(mid->indicatorWidth, 12);
    EXPECT_TRUE(ind.lerpTo(&other, 1.0));
    // Without a partner to blend with, either direction gives no result.
    EXPECT_FALSE(ind.lerpFrom(nullptr, 0.5));
    EXPECT_FALSE(ind.lerpTo(nullptr, 0.5));
}

// --- CenteredSingleLineTextField -------------------------------------------------------

TEST_F(BasicControlsTest, CenteredFieldSwapsBorderOnFocusOnlyWhenItHasAFocusedOne)
{
    const BoxBorder plain{QColor(Qt::gray), 1};
    const BoxBorder blue{QColor::fromRgba(0xFF0099FF), 1};
    auto *with = place(new CenteredSingleLineTextField({.hintText = QStringLiteral("搜索"), .height = 32,
                                                        .border = plain, .focusedBorder = blue}),
                       {50, 50});
    auto *without = place(new CenteredSingleLineTextField({.hintText = QStringLiteral("搜索"), .height = 32,
                                                           .border = plain}),
                          {50, 100});
    with->resize(200, 32);
    without->resize(200, 32);
    // The text's line box sits in the middle of the field.
    const QRect line = with->lineEdit()->geometry();
    // Half of the field's height of 32.
    EXPECT_EQ(line.top() + line.height() / 2, 16);

    with->lineEdit()->setFocus();
    EXPECT_EQ(with->currentBorder(), blue);
    EXPECT_EQ(with->focusRedraws(), 1);
    without->lineEdit()->setFocus();
    // Focus has moved to the other field, so the first one must have gone back to its plain
    // border.
    EXPECT_EQ(with->currentBorder(), plain);
    EXPECT_EQ(without->currentBorder(), plain);
    // With no focused border there is nothing to swap, so gaining focus must not cause a redraw.
    EXPECT_EQ(without->focusRedraws(), 0);

    // Enabled fields use the application's menu; a disabled one has none.
    EXPECT_EQ(with->lineEdit()->contextMenuPolicy(), Qt::CustomContextMenu);
    auto *disabled = place(new CenteredSingleLineTextField({.enabled = false}));
    EXPECT_EQ(disabled->lineEdit()->contextMenuPolicy(), Qt::NoContextMenu);
}

// --- SvgAssetWidget, EmptyDataPlaceholder ----------------------------------------------

TEST_F(BasicControlsTest, IconsAndPlaceholderPicture)
{
    for (const char *name : {"close", "arrow_down", "check", "sort", "trash_stroke", "eye_open", "edit"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(SvgAssetWidget::isValidAsset(QStringLiteral("assets/svgs/%1.svg").arg(QLatin1String(name))));
    }
    // Tinted: every drawn pixel has the tint's colour.
    const QImage img = SvgAssetWidget::render(QStringLiteral("assets/svgs/close.svg"), 24, QColor(255, 0, 0)).toImage();
    int drawn = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Faint pixels at the soft edges are skipped, because their colour is stored less
            // exactly than that of nearly opaque ones.
            if (c.alpha() < 200) continue;
            ++drawn;
            EXPECT_GT(c.red(), 240);
            EXPECT_LT(c.green(), 15);
        }
    // Without this the colour checks would also pass on a blank picture, where none of them runs.
    EXPECT_GT(drawn, 20);

    auto *placeholder = place(new EmptyDataPlaceholder(QStringLiteral("回收站为空")), {0, 0});
    placeholder->resize(600, 400);
    EXPECT_FALSE(QPixmap(EmptyDataPlaceholder::imagePath()).isNull());
    EXPECT_EQ(placeholder->imageRect().width(), 300);
    // QRect::bottom() is the last row inside the picture, so 1 more is its lower edge, and the gap
    // to the message is 10.
    EXPECT_EQ(placeholder->textRect().top(), placeholder->imageRect().bottom() + 1 + 10);
    // A box too short for the whole picture shows it smaller and the message whole.
    const int whole = placeholder->sizeHint().height();
    for (const int height : {400, whole, whole - 1, 190, 120, 30}) {
        SCOPED_TRACE(height);
        placeholder->resize(600, height);
        const QRect text = placeholder->textRect();
        const QRect image = placeholder->imageRect();
        EXPECT_TRUE(placeholder->rect().contains(text)) << "the message is never cut";
        // The gap stays at 10 however small the picture becomes; the picture alone gives up
        // height.
        EXPECT_EQ(text.top(), image.bottom() + 1 + 10);
        EXPECT_GE(image.top(), 0);
        EXPECT_EQ(image.width() == 300, height >= whole) << "the picture is 300 wide whenever it fits";
        EXPECT_EQ(image.center().x(), text.center().x());
    }
    EXPECT_DOUBLE_EQ(EmptyDataPlaceholder::imageOpacity(), 1.0);
    // Opacity depends on the theme, so the switch is awaited before it is read again: 1.0 before
    // and 0.55 after.
    settle(ThemeUtil::switchThemeMode());
    EXPECT_DOUBLE_EQ(EmptyDataPlaceholder::imageOpacity(), 0.55);
}

// --- DesktopDialogActionButton ---------------------------------------------------------

TEST_F(BasicControlsTest, ActionButtonDisabledHoverAndStyles)
{
    int pressed = 0;
    // No onPressed is given, which is what disables the button.
    auto *disabled = place(new DesktopDialogActionButton({.label = QStringLiteral("确定"),
                                                          .style = DesktopDialogActionStyle::primary}),
                           {50, 50});
    EXPECT_DOUBLE_EQ(disabled->currentOpacity(), 0.45);
    EXPECT_EQ(disabled->cursor().shape(), Qt::ArrowCursor);
    click(disabled);
    auto *iface = QAccessible::queryAccessibleInterface(disabled);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_TRUE(iface->state().disabled);
    // With no semanticLabel the visible label serves as the accessible name; the second button
    // shows that a given one takes its place.
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("确定"));

    auto *enabled = place(new DesktopDialogActionButton({.label = QStringLiteral("确认注销"),
                                                         .onPressed = [&] { ++pressed; },
                                                         .style = DesktopDialogActionStyle::destructive,
                                                         .semanticLabel = QStringLiteral("确认注销账号")}),
                          {200, 50});
    EXPECT_EQ(enabled->size().height(), 30);
    // Compared as a minimum, because a longer label may widen the button beyond 76, while its
    // height is fixed at 30.
    EXPECT_GE(enabled->sizeHint().width(), 76);
    EXPECT_EQ(enabled->backgroundColor(), ThemeUtil::errorColor());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(enabled)->text(QAccessible::Name), QStringLiteral("确认注销账号"));
    click(enabled);
    EXPECT_EQ(pressed, 1);

    QEnterEvent enter(QPointF(5, 5), QPointF(205, 55), QPointF(205, 55));
    QApplication::sendEvent(enabled, &enter);
    // The target changes at once on entering, while the opacity on screen follows over the next
    // 150 ms.
    EXPECT_DOUBLE_EQ(enabled->targetOpacity(), 0.84);
    advance(75);
    // Half way through, the opacity has fallen by half of 0.16, from 1 to 0.92. The tolerance
    // leaves room for a curve that is not quite linear.
    EXPECT_NEAR(enabled->currentOpacity(), 0.92, 0.02);
    advance(75);
    EXPECT_DOUBLE_EQ(enabled->currentOpacity(), 0.84);
}
