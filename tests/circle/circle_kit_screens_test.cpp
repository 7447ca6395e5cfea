// The community's small controls offscreen: the footer button's two states, and the kit
// together (icons, the search field, the detail scroll view, an open menu) in both
// appearances: build/shots/circle_kit_{light,dark}.png.

#include "circle_ui_fixture.h"

#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_load_more_button.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "utils/motion_preferences.h"
#include "pages/circle/kit/circle_overlay_menu.h"
#include "pages/circle/kit/circle_retained_sliver_list.h"
#include "pages/circle/kit/circle_svg_icon.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>

namespace circletest {
namespace {

// The fixture adds nothing of its own, so these tests run on the page, host, virtual clock and
// appearance switch of CircleUiFixture. The appearance and the motion override reach beyond one
// widget, which is why the tests that change them put them back at their end.
class CircleKitScreensTest : public CircleUiFixture {};

// The button widget fills the whole 400 px row while only its box takes clicks, so the taps are
// aimed at points inside and outside boxRect().
TEST_F(CircleKitScreensTest, TheLoadMoreButtonTapsOnlyWhenEnabled)
{
    int taps = 0;
    // The lambda keeps a reference to the local counter, so the button must not be clicked once
    // this body has returned. The button is a child of page and needs no delete here.
    auto *button = new CircleLoadMoreButton(QStringLiteral("加载更多"), [&] { ++taps; }, page);
    button->setGeometry(0, 0, 400, 34);
    button->show();
    // Centring gives (400 - 104) / 2 = 148, so the box covers x 148 to 251. The click at x 200
    // lands in it and the one at x 10 lands on the bare row.
    EXPECT_EQ(button->boxRect(), QRect(148, 0, 104, 34)) << "at least 104 wide, centred";
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(200, 17));
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 17));
    EXPECT_EQ(taps, 1) << "only the box reacts";
    // The hand cursor has to be set first, or the arrow check further down would also pass on a
    // button that had never changed its cursor.
    QTest::mouseMove(button, QPoint(200, 17));
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);

    // An empty callback is what turns the button off: the new label and the disabled state come
    // from this one call.
    button->setState(QStringLiteral("没有更多了"), {});
    EXPECT_FALSE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(200, 17));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(button);
    // Stop here on a null interface, because the next lines dereference it.
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("没有更多了"));
    EXPECT_TRUE(node->state().disabled);
}

// Angles are read against the time moved by advance(), so the expected turns are plain arithmetic:
// 360 degrees in 1000 ms.
TEST_F(CircleKitScreensTest, TheSpinnerTurnsOnVirtualTimeWhileShownUnlessMotionIsReduced)
{
    auto *spinner = new CircleSpinner(28, QColor::fromRgba(0xFF0099FF), page);
    spinner->show();
    advance(0);
    ASSERT_TRUE(spinner->isTurning());
    // Taken after a step of zero length, so the differences below count just the milliseconds
    // advanced from here on.
    const double start = spinner->angle();
    advance(250);
    // Adding 360 before the modulo keeps the result positive when the angle has wrapped. From 300
    // to 30 the difference is -270, which becomes 90, while fmod alone would keep the minus sign.
    EXPECT_NEAR(std::fmod(spinner->angle() - start + 360.0, 360.0), 90.0, 0.5) << "a quarter turn in 250 ms";
    advance(750);
    // The steps add up, 250 + 750 = 1000 ms, so the ring is back at its start.
    EXPECT_NEAR(std::fmod(spinner->angle() - start + 360.0, 360.0), 0.0, 0.5) << "one turn a second";
    const QImage a = spinner->grab().toImage();
    // An eighth of a second is 45 degrees, far from a full turn, so the two pictures cannot match
    // merely because the arc came round again.
    advance(125);
    EXPECT_NE(spinner->grab().toImage(), a) << "the arc is drawn where it has turned to";
    spinner->hide();
    EXPECT_FALSE(spinner->isTurning()) << "a hidden ring stops asking for frames";
    delete spinner;

    // Set before the second spinner exists, so it meets reduced motion from its first show. The
    // override outlives the widget and stays until it is cleared with nullopt below.
    MotionPreferences::overrideDisableAnimations(true);
    auto *still = new CircleSpinner(20, QColor::fromRgba(0xFF0099FF), page);
    still->show();
    advance(300);
    EXPECT_FALSE(still->isTurning());
    // Exact equality is fine here, since an angle that never moves is not the result of any
    // calculation.
    EXPECT_EQ(still->angle(), 0.0);
    MotionPreferences::overrideDisableAnimations(std::nullopt);
    delete still;
}

// The shadow is judged by two pixels of a grabbed picture, one just under the card and one far
// from it, both on the same plain background.
TEST_F(CircleKitScreensTest, PanelCardsCastTheirShadowOnTheLightPageOnly)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        setDark(dark);
        auto *surface = new QWidget(page);
        surface->setAutoFillBackground(true);
        QPalette palette = surface->palette();
        // The colour is read after setDark(), as it depends on the appearance. Filling the surface
        // with it gives the far pixel a known value to compare with.
        palette.setColor(QPalette::Window, ThemeUtil::pageBgColor());
        surface->setPalette(palette);
        surface->setGeometry(0, 0, 300, 200);
        // The shadow lies outside the card's own rectangle, so the parent surface is what gets
        // grabbed.
        auto *card = new CirclePanelCard(surface);
        card->setGeometry(40, 40, 200, 80);
        surface->show();
        advance(0);
        EXPECT_TRUE(card->shadowHostInstalled());
        const QImage image = surface->grab().toImage();
        // The card starts at y 40 and is 80 high, so its bottom edge is at 120, and x 140 is its
        // middle. The far sample at y 190 is 70 px below that edge.
        const QColor below = image.pixelColor(140, 128); // 8 px under the card's bottom edge
        const QColor far = image.pixelColor(140, 190);
        EXPECT_EQ(far, ThemeUtil::pageBgColor());
        if (dark) EXPECT_EQ(below, far) << "no shadow in the dark appearance";
        else EXPECT_LT(below.lightness(), far.lightness()) << "the panel shadow falls below the card";
        // Deleting the surface takes its child card along, and the next appearance starts with
        // fresh widgets and colours.
        delete surface;
    }
    setDark(false);
}

// A fixed source of twelve comment rows. Widgets are created bare and get their text and colour
// when bound to a row.
class KitRows : public CircleRetainedRows {
public:
    int rowCount() const override { return 12; }
    // The key depends on the row number alone, so it stays the same between calls and no two rows
    // share one.
    std::optional<QString> rowKey(int row) const override { return QStringLiteral("circle_post_comment_%1").arg(row); }
    QWidget *createRow(const QString &) override
    {
        auto *l = new QLabel;
        l->setWordWrap(true);
        l->setTextFormat(Qt::PlainText);
        return l;
    }
    void bindRow(QWidget *w, int row) override
    {
        // The cast relies on createRow() making nothing but QLabels. One arg() call replaces both
        // %1 markers, so row 0 is floor 1 by reader 1.
        static_cast<QLabel *>(w)->setText(QStringLiteral("%1楼  读者%1：这一章的节奏很好，期待下一章。").arg(row + 1));
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, ThemeUtil::titleColor());
        w->setPalette(p);
    }
    // Width is ignored. Twelve rows of 44 make 528 px, which with the 60 px header is more than
    // the 420 px given to the detail view, so the shot shows it cut off.
    int measureRow(int, int) override { return 44; }
};

TEST_F(CircleKitScreensTest, KitShots)
{
    // One source serves both rounds, because bindRow() looks up the title colour at the time of
    // binding.
    KitRows rows;
    for (const bool dark : {false, true}) {
        setDark(dark);
        auto *kit = new QWidget;
        kit->setAutoFillBackground(true);
        QPalette pal = kit->palette();
        pal.setColor(QPalette::Window, ThemeUtil::pageBgColor());
        kit->setPalette(pal);
        auto *column = new QVBoxLayout(kit);
        column->setContentsMargins(24, 24, 24, 24);

        auto *icons = new QHBoxLayout;
        for (const char *asset : {CircleSvgIcon::kComment, CircleSvgIcon::kLike, CircleSvgIcon::kLikeFill,
                                  CircleSvgIcon::kDislike, CircleSvgIcon::kFavorite, CircleSvgIcon::kFavoriteFill,
                                  CircleSvgIcon::kShare, CircleSvgIcon::kRedPacket})
            icons->addWidget(new CircleSvgIcon(QString::fromLatin1(asset), 20, CircleStyle::actionColor()));
        icons->addStretch(1);
        auto *count = new QLabel(CircleStyle::formatCount(12500) + QStringLiteral("  ") + CircleStyle::formatCount(999));
        count->setPalette(pal);
        QPalette countPal = count->palette();
        countPal.setColor(QPalette::WindowText, CircleStyle::mutedTextColor());
        count->setPalette(countPal);
        icons->addWidget(count);
        column->addLayout(icons);

        // Two search fields stand side by side: this one has text and a clear icon, the other is
        // empty so that its placeholder can be seen.
        auto *field = new QLineEdit;
        field->setFixedWidth(270);
        auto *clear = new CircleSvgIcon(QStringLiteral("assets/svgs/close.svg"), 12, CircleStyle::mutedTextColor());
        field->setText(QStringLiteral("写作"));
        CircleStyle::applyInputDecoration(field,
                                          CircleStyle::singleLineInputDecoration(QStringLiteral("搜索帖子"), 13, 36, 12,
                                                                                 QStringLiteral("assets/svgs/article_search.svg"), true),
                                          36, clear);
        auto *empty = new QLineEdit;
        empty->setFixedWidth(270);
        CircleStyle::applyInputDecoration(empty,
                                          CircleStyle::singleLineInputDecoration(QStringLiteral("搜索帖子"), 13, 36, 12,
                                                                                 QStringLiteral("assets/svgs/article_search.svg")),
                                          36);
        auto *fields = new QHBoxLayout;
        fields->addWidget(field);
        fields->addWidget(empty);
        fields->addStretch(1);
        column->addLayout(fields);

        auto *detail = new CirclePostDetailScrollView;
        auto *post = new QLabel(QStringLiteral("帖子标题：连载第一百章的写作心得"));
        post->setFixedHeight(60);
        detail->setHeader(post);
        detail->setFooter(new CircleLoadMoreButton(QStringLiteral("加载更多评论"), [] {}));
        detail->setRows(&rows);
        detail->setFixedHeight(420);
        detail->setAutoFillBackground(true);
        QPalette detailPal = detail->palette();
        detailPal.setColor(QPalette::Window, ThemeUtil::containerColor());
        detail->setPalette(detailPal);
        // The viewport is a widget of its own that covers the inside of the scroll view, so it
        // needs the container colour as well as the view.
        detail->viewport()->setAutoFillBackground(true);
        detail->viewport()->setPalette(detailPal);
        column->addWidget(detail);
        column->addWidget(new CircleLoadMoreButton(QStringLiteral("没有更多了")));
        column->addStretch(1);

        // The order matters. The host gets the new kit and page is pointed at it before the old
        // widget is deleted, so neither refers to a dead one. In the second round the previous
        // page is the light kit.
        QWidget *previous = page;
        host->setPage(kit);
        page = kit;
        delete previous;
        kit->show();
        advance(0);

        auto *menuButton = new QLabel(QStringLiteral("筛选"), kit);
        menuButton->setGeometry(700, 120, 60, 34);
        // A child added to a parent that is already visible stays hidden until it is shown. It
        // sits outside the column layout, hence the geometry set by hand.
        menuButton->show();
        using Entry = CircleOverlayMenuEntry<QString>;
        const auto text = [](const QString &label, bool current) {
            // The builder runs later than this call, so it copies label and current instead of
            // referring to the arguments.
            return [label, current]() -> QWidget * {
                auto *l = new QLabel(label);
                l->setFont(ThemeUtil::uiFont(13, current ? QFont::DemiBold : QFont::Medium));
                QPalette p = l->palette();
                p.setColor(QPalette::WindowText, current ? QColor::fromRgba(0xFF0099FF) : ThemeUtil::titleColor());
                l->setPalette(p);
                return l;
            };
        };
        QList<Entry> entries{Entry::header(QStringLiteral("排序方式")),
                             Entry::item(QStringLiteral("sort:default"), text(QStringLiteral("默认排序  ✓"), true), 44),
                             Entry::item(QStringLiteral("sort:replyTime"), text(QStringLiteral("回复时间"), false), 44),
                             Entry::divider(), Entry::header(QStringLiteral("显示模式")),
                             Entry::item(QStringLiteral("mode:image"), text(QStringLiteral("图文"), false), 44)};
        // The task is kept unawaited while the picture is taken, since it completes only when the
        // menu closes.
        auto menu = CircleOverlayUtil::showMenu<QString>(entries, menuButton, 125);
        advance(0);
        shoot(QStringLiteral("circle_kit_") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
        // Close the menu first and await its task afterwards. The other way round the test would
        // wait for a choice that nobody makes.
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
        testenv::await(std::move(menu));
    }
    setDark(false);
}

} // namespace
} // namespace circletest
