/*
 * Checks the width, position and closing of the popover menu, hung from an anchor button or opened
 * at a pointer position. The expected numbers follow from the anchor's geometry, the 1150 by 800
 * window and the row height of 34. Positions are measured on the card, which is the dialog content
 * less a 20 pixel margin, after time has been advanced for the menu to open.
 */
#include "widgets_fixture.h"

#include "widget/accessible_info.h"
#include "widget/custom_popover_menu.h"

#include <QPushButton>

using widgettest::WidgetsTest;

namespace {

// Adds a visible anchor button to the page; the menus under test are built in each test.
class PopoverMenuTest : public WidgetsTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the button needs `page` as its parent.
        WidgetsTest::SetUp();
        anchor = new QPushButton(QStringLiteral("更多"), page);
        // Bottom edge at 130 and horizontal centre at 520; the position checks below depend on
        // these numbers.
        anchor->setGeometry(500, 100, 40, 30);
        anchor->show();
    }

    static QList<CustomPopoverMenuItem> items(const QStringList &titles)
    {
        QList<CustomPopoverMenuItem> out;
        for (const auto &t : titles) out.append({.title = t});
        return out;
    }

    // The card of the open menu, in window coordinates.
    QRect card(const DialogHandle &h)
    {
        // The content widget is 20 larger than the card on each side, so its own rectangle would
        // give wrong positions. The menu has to be open.
        QWidget *c = h.content();
        const QRect all(c->mapTo(window.get(), QPoint(0, 0)), c->size());
        return all.marginsRemoved(QMargins(20, 20, 20, 20));
    }

    // Owned by its parent `page`.
    QPushButton *anchor = nullptr;
};

} // namespace

TEST_F(PopoverMenuTest, WidthFollowsTheTitlesWithinItsBounds)
{
    const QStringList shortTitles = {QStringLiteral("重命名"), QStringLiteral("删除")};
    CustomPopoverMenu fixed{.items = items(shortTitles), .anchorContext = anchor, .width = 105};
    EXPECT_EQ(fixed.resolvedWidth(), 105);

    CustomPopoverMenu autoMenu{.items = items(shortTitles), .anchorContext = anchor, .width = 105, .autoWidth = true};
    // With autoWidth the given 105 is not used: short titles end at the lower bound of 85.
    EXPECT_EQ(autoMenu.resolvedWidth(), 85);

    // An icon needs 23 more.
    const QString mid = QStringLiteral("按最近更新时间排序");
    CustomPopoverMenu plain{.items = items({mid}), .anchorContext = anchor, .autoWidth = true};
    CustomPopoverMenu withIcon{.items = {{.title = mid, .icon = QStringLiteral("assets/svgs/sort.svg")}},
                               .anchorContext = anchor, .autoWidth = true};
    EXPECT_GT(plain.resolvedWidth(), 85);
    EXPECT_EQ(withIcon.resolvedWidth() - plain.resolvedWidth(), 23);

    // A very long title: the window width less 40.
    CustomPopoverMenu huge{.items = items({QString(200, QChar(0x5b57))}), .anchorContext = anchor, .autoWidth = true};
    EXPECT_EQ(huge.resolvedWidth(), 1150 - 40);

    // An anchor that left the screen: the fixed width.
    anchor->hide();
    // The width is worked out at each call, so the same object now gives 95, the width it has when
    // none is set.
    EXPECT_EQ(huge.resolvedWidth(), 95);
}

TEST_F(PopoverMenuTest, HangsBelowTheAnchorAndChoosingClosesBeforeTheAction)
{
    QStringList events;
    CustomPopoverMenu menu{.items = {{.title = QStringLiteral("排序"), .icon = QStringLiteral("assets/svgs/sort.svg"),
                                      .onTap = [&] {
                                          events << QStringLiteral("tap open=%1").arg(DialogLayer::dialogs().size());
                                      }},
                                     {.title = QStringLiteral("删除"), .color = QColor(Qt::red)},
                                     {.title = QStringLiteral("显示隐藏"), .toggled = true}},
                           .anchorContext = anchor,
                           .width = 105};
    auto h = menu.show();
    advance(200);
    const QRect c = card(h);
    // Three rows of 34 plus 17 for the rest of the card: 119 high.
    EXPECT_EQ(c.size(), QSize(105, 3 * 34 + 17));
    // Top edge 20 below the anchor's bottom, centred on it.
    EXPECT_EQ(c.top(), 130 + 20);
    // The exact left edge would be 520 - 52.5 = 467.5; the tolerance allows for whole pixels.
    EXPECT_NEAR(c.left() + c.width() / 2.0, 500 + 40 / 2.0, 1.0);
    EXPECT_EQ(h.maskColor().alpha(), 0);

    auto rows = h.content()->findChildren<QWidget *>();
    QList<QWidget *> buttons;
    // The content holds other widgets too; the accessible role picks out the rows, which come in
    // item order.
    for (QWidget *w : rows)
        if (AccessibleInfo::role(w) == QAccessible::Button) buttons << w;
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0]->height(), 34);
    EXPECT_EQ(buttons[0]->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(AccessibleInfo::isChecked(buttons[2]));

    click(buttons[0]);
    EXPECT_TRUE(events.isEmpty());
    advance(200);
    // The action records how many dialogs are open when it runs: 0 shows that the menu had already
    // gone.
    EXPECT_EQ(events, QStringList{QStringLiteral("tap open=0")});

    // A click elsewhere closes it without running anything.
    menu.show();
    advance(200);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, {50, 700});
    advance(200);
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
    EXPECT_EQ(events.size(), 1);
}

TEST_F(PopoverMenuTest, RightClickMenuOpensAtThePointerAndKeepsAboveTheBottom)
{
    // The menus read this variable through a reference when they ask for their position, so
    // assigning to it moves the next menu.
    QPoint pointer(300, 400);
    auto menuAt = [&](int count) {
        QList<CustomPopoverMenuItem> list;
        for (int i = 0; i < count; ++i) list.append({.title = QStringLiteral("操作%1").arg(i)});
        return CustomPopoverMenu{.items = list,
                                 .targetOffset = [&pointer](QPoint, QSize) { return pointer; },
                                 .width = 95};
    };
    auto h = menuAt(3).show();
    advance(200);
    // The card starts 20 below the point, and its left edge is on it.
    EXPECT_EQ(card(h).topLeft(), QPoint(300, 420));
    settle(h.dismiss());

    // Near the bottom edge: moved up so that the card ends 14 above it.
    pointer = QPoint(300, 760);
    h = menuAt(3).show();
    advance(200);
    // Unmoved, the card would run from 780 to 899; it is moved up to start at 667. The + 1 is
    // needed because QRect::bottom() is top + height - 1.
    EXPECT_EQ(card(h).bottom() + 1, 800 - 14);
    EXPECT_EQ(card(h).left(), 300);
    settle(h.dismiss());

    // A window too short for the menu: the point is at 0, the card 20 below the top.
    pointer = QPoint(300, 100);
    h = menuAt(30).show();
    advance(200);
    // Thirty rows need 30 * 34 = 1020, more than the 800 available, so the top edge wins over the
    // gap at the bottom.
    EXPECT_EQ(card(h).top(), 20);
}
