// The anchored pop-up menu: placement, one menu at a time, inert rows, the outside tap,
// and a card of one colour in both appearances.

#include "circle_ui_fixture.h"

#include "pages/circle/kit/circle_overlay_menu.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace circletest {
namespace {

using Entry = CircleOverlayMenuEntry<QString>;

// Gives a builder rather than a widget, with the text copied in because the menu calls it later.
// The object name is what row() searches for.
std::function<QWidget *()> label(const QString &text)
{
    return [text] {
        auto *l = new QLabel(text);
        l->setObjectName(QStringLiteral("row:") + text);
        return l;
    };
}

// Menus run as detached coroutines, so a test can look at the open card, click it and read the
// result afterwards.
class CircleOverlayMenuTest : public CircleUiFixture {
protected:
    struct Open {
        // The outer optional says whether the menu has finished, the inner one holds the chosen
        // value or none. It is shared because the coroutine may write to it after open() has
        // returned.
        std::shared_ptr<std::optional<std::optional<QString>>> result = std::make_shared<std::optional<std::optional<QString>>>();
        bool done() const { return result->has_value(); }
        // Call it only once done() is true: before that the outer optional is empty and must not
        // be dereferenced.
        std::optional<QString> value() const { return **result; }
    };
    Open open(QList<Entry> entries, QWidget *anchor, std::optional<QPoint> position = std::nullopt)
    {
        Open o;
        // The lambda captures nothing and gets everything as parameters. Parameters are kept in
        // the coroutine's frame, while captures would die with the lambda when open() returns and
        // the menu is still up.
        auto run = [](QList<Entry> e, QWidget *a, std::optional<QPoint> p, decltype(o.result) into) -> QCoro::Task<> {
            QCoro::Task<std::optional<QString>> showing = CircleOverlayUtil::showMenu<QString>(std::move(e), a, 125, p);
            *into = co_await std::move(showing);
        };
        core::spawnDetached(run(std::move(entries), anchor, position, o.result), QStringLiteral("menu test"));
        // Gives the menu a turn to appear before the caller looks for its card.
        advance(0);
        return o;
    }
    // Goes by the current tag, so it finds the newest menu, and gives null when no layer with that
    // tag has content.
    QWidget *menuCard() const
    {
        const DialogHandle h = DialogLayer::find(CircleOverlayUtil::currentTag());
        return h.content() ? h.content()->findChild<QWidget *>(QStringLiteral("circleSmartMenu")) : nullptr;
    }
    QWidget *row(const QString &text) const
    {
        QWidget *card = menuCard();
        QWidget *content = card ? card->findChild<QWidget *>(QStringLiteral("row:") + text) : nullptr;
        // The named label is only the content; its parent is the row that takes the clicks.
        return content ? content->parentWidget() : nullptr;
    }
    QList<Entry> filterEntries() const
    {
        // One header, four rows of 44 and a divider. Two rows are inert for different reasons: one
        // is switched off though it has a value, the other has no value to give.
        return {Entry::header(QStringLiteral("排序方式")), Entry::item(QStringLiteral("sort:default"), label(QStringLiteral("默认排序")), 44),
                Entry::item(QStringLiteral("sort:off"), label(QStringLiteral("停用")), 44, false),
                Entry{std::nullopt, label(QStringLiteral("无值")), {}, false, true, 44}, Entry::divider(),
                Entry::item(QStringLiteral("mode:simple"), label(QStringLiteral("简约")), 44)};
    }
};

TEST(CircleOverlayPlacement, OpensBelowOrAboveAndKeepsInsideTheWindow)
{
    // The card is the content plus 12, so 100 becomes 112. In the first case x is 660 - 125 = 535
    // and y is 130 + 4 = 134. In the second, opening below would reach 674 + 112 = 786, past the
    // 700 of the window, so the card goes above.
    const QSize window(1000, 700);
    // Below the anchor, right edges aligned.
    EXPECT_EQ(CircleOverlayUtil::placeMenu(window, QRect(600, 100, 60, 30), std::nullopt, 125, 100), QPoint(535, 134));
    // Near the bottom: above.
    EXPECT_EQ(CircleOverlayUtil::placeMenu(window, QRect(600, 640, 60, 30), std::nullopt, 125, 100), QPoint(535, 640 - 112 - 4));
    // Near the left edge: 8 px from it.
    EXPECT_EQ(CircleOverlayUtil::placeMenu(window, QRect(10, 100, 60, 30), std::nullopt, 125, 100).x(), 8);
    // Aligned right edges would put x at 1050 - 125 = 925, so it is pulled back to 867.
    EXPECT_EQ(CircleOverlayUtil::placeMenu(window, QRect(990, 100, 60, 30), std::nullopt, 125, 100).x(), 1000 - 125 - 8);
    // 25 rows of 38: 360 + 12 high.
    EXPECT_DOUBLE_EQ(CircleOverlayUtil::menuHeight(25 * 38), 372);
    // Below the anchor the card would end at 434 + 372 = 806, so it opens above, at y 24.
    EXPECT_EQ(CircleOverlayUtil::placeMenu(window, QRect(600, 400, 60, 30), std::nullopt, 125, 25 * 38).y(), 400 - 372 - 4);
    // No anchor: the position, else (8, 8).
    EXPECT_EQ(CircleOverlayUtil::placeMenu(window, std::nullopt, QPoint(300, 200), 125, 100), QPoint(300, 200));
    EXPECT_EQ(CircleOverlayUtil::placeMenu(window, std::nullopt, std::nullopt, 125, 100), QPoint(8, 8));
    // Both axes are pulled back inside the 8 px margin, to (867, 580).
    EXPECT_EQ(CircleOverlayUtil::placeMenu(window, std::nullopt, QPoint(990, 690), 125, 100), QPoint(1000 - 125 - 8, 700 - 112 - 8));
}

TEST_F(CircleOverlayMenuTest, AChoiceCompletesWithItsValueAndInertRowsDoNothing)
{
    auto *button = new QPushButton(QStringLiteral("筛选"), page);
    button->setGeometry(900, 60, 60, 34);
    button->show();
    const Open menu = open(filterEntries(), button);
    ASSERT_TRUE(menuCard());
    EXPECT_TRUE(CircleOverlayUtil::currentTag().startsWith(QStringLiteral("circle_overlay_menu_")));
    // Mapped to the host, so the card can be compared with the button's own geometry.
    const QRect card(menuCard()->mapTo(host, QPoint(0, 0)), menuCard()->size());
    // QRect::right() is left + width - 1, so a button at 900 that is 60 wide ends at 959.
    EXPECT_EQ(card.right(), 959) << "right edges aligned";
    EXPECT_EQ(card.top(), 60 + 34 + 4);
    // The header takes 32, the four rows 44 each, the divider 12 and the padding another 12, which
    // makes 232.
    EXPECT_EQ(card.height(), 32 + 44 * 4 + 12 + 12);

    for (const QString &inert : {QStringLiteral("停用"), QStringLiteral("无值")}) {
        ASSERT_TRUE(row(inert)) << inert.toStdString();
        QTest::mouseClick(row(inert), Qt::LeftButton);
        advance(0);
        EXPECT_FALSE(menu.done()) << inert.toStdString();
        // Inert rows do not ask for hover events either, so they give no sign of being clickable.
        EXPECT_FALSE(row(inert)->testAttribute(Qt::WA_Hover));
    }
    QTest::mouseClick(row(QStringLiteral("简约")), Qt::LeftButton);
    advance(0);
    // value() may be read only after this has passed.
    ASSERT_TRUE(menu.done());
    EXPECT_EQ(menu.value(), QStringLiteral("mode:simple"));
    // The result is there at once, but the tag is checked only after time for the layer to close.
    advance(400);
    EXPECT_TRUE(CircleOverlayUtil::currentTag().isEmpty());
}

TEST_F(CircleOverlayMenuTest, TheCardIsOneToneInBothAppearances)
{
    auto *button = new QPushButton(QStringLiteral("筛选"), page);
    button->setGeometry(900, 60, 60, 34);
    button->show();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        setDark(dark);
        // Opened after setDark(), so each round grabs a card built in its own appearance.
        const Open menu = open(filterEntries(), button);
        QWidget *card = menuCard();
        ASSERT_TRUE(card);
        const QImage picture = card->grab().toImage();
        const QColor container = ThemeUtil::containerColor();
        // The padding above the rows, a header, an item, an inert item and the space
        // beside a divider's line all show the card's colour.
        QList<int> ys{3, card->height() - 3};
        for (const QString &text : {QStringLiteral("默认排序"), QStringLiteral("停用"), QStringLiteral("简约")})
            ys << row(text)->mapTo(card, row(text)->rect().center()).y();
        // The top padding plus half of the 32 px header.
        ys << 6 + 16; // the header "排序方式"
        for (const int y : ys) {
            // The samples are taken 6 px from the right edge, away from the labels. The
            // differences of the three channels may add up to 3, which allows one step of rounding
            // in each.
            const QColor seen = picture.pixelColor(card->width() - 6, y);
            EXPECT_LE(std::abs(seen.red() - container.red()) + std::abs(seen.green() - container.green())
                          + std::abs(seen.blue() - container.blue()),
                      3)
                << "y " << y << ": " << seen.name().toStdString() << " instead of " << container.name().toStdString();
        }
        // Closed before the next round, so that the current tag and menuCard() refer to that
        // round's menu.
        testenv::await(DialogLayer::dismiss(CircleOverlayUtil::currentTag()));
        advance(0);
        EXPECT_TRUE(menu.done());
    }
    setDark(false);
}

// A menu can end without a choice in three ways here: another one opens, the user taps beside it,
// or there are no entries to show.
TEST_F(CircleOverlayMenuTest, ASecondMenuOrAnOutsideTapGivesNone)
{
    auto *button = new QPushButton(QStringLiteral("筛选"), page);
    button->setGeometry(100, 60, 60, 34);
    button->show();
    const Open first = open(filterEntries(), button);
    const QString firstTag = CircleOverlayUtil::currentTag();
    // The same anchor is used again, so the first menu is closed by the second one opening and not
    // by a change of target.
    const Open second = open(filterEntries(), button);
    advance(0);
    ASSERT_TRUE(first.done());
    EXPECT_FALSE(first.value());
    EXPECT_NE(CircleOverlayUtil::currentTag(), firstTag);
    EXPECT_FALSE(second.done());

    // A tap outside the card.
    QWidget *layer = DialogLayer::find(CircleOverlayUtil::currentTag()).content();
    ASSERT_TRUE(layer);
    // The layer is larger than the card. The card covers about x 35 to 159 and y 98 to 329 under
    // the button, so this point is well outside it.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(900, 600));
    advance(0);
    ASSERT_TRUE(second.done());
    EXPECT_FALSE(second.value());

    // With no entries the call completes straight away with none, so a caller need not check the
    // list first.
    const Open empty = open({}, button);
    EXPECT_TRUE(empty.done());
    EXPECT_FALSE(empty.value());
}

TEST_F(CircleOverlayMenuTest, ATallMenuScrollsAndAGoneAnchorUsesThePosition)
{
    QList<Entry> many;
    for (int i = 0; i < 25; ++i) many.append(Entry::item(QString::number(i), label(QString::number(i)), 38));
    // Without an anchor the given position becomes the top left corner, as long as the card fits
    // there.
    const Open tall = open(many, nullptr, QPoint(300, 200));
    ASSERT_TRUE(menuCard());
    EXPECT_EQ(menuCard()->height(), 372);
    EXPECT_EQ(menuCard()->mapTo(host, QPoint(0, 0)), QPoint(300, 200));
    auto *scroll = menuCard()->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    // The rows need 25 * 38 = 950 px and the card shows 360 of them, so the rest is reached by
    // scrolling.
    EXPECT_GT(scroll->widget()->height(), scroll->viewport()->height());
    testenv::await(DialogLayer::dismiss(CircleOverlayUtil::currentTag()));
    advance(0);
    EXPECT_TRUE(tall.done());
    EXPECT_FALSE(tall.value()) << "closing the layer by any path completes with none";

    auto *gone = new QPushButton(page);
    gone->setGeometry(100, 100, 60, 30);
    // A hidden button still has its geometry, but the menu does not use it. No position is given
    // either, so the card falls back to (8, 8).
    gone->hide();
    const Open hidden = open({Entry::item(QStringLiteral("x"), label(QStringLiteral("x")), 38)}, gone);
    EXPECT_EQ(menuCard()->mapTo(host, QPoint(0, 0)), QPoint(8, 8));
}

} // namespace
} // namespace circletest
