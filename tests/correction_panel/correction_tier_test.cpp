// Choosing a correction tier: where the list opens, the keyboard in it, what closes it
// from outside, and the first choice being final.

#include "correction_panel_fixture.h"

using namespace correctionpanel;

namespace {

// Tiers a, b and c cost 2, 3 and 6 points per thousand characters. The middle one alone gets a
// non-zero fourth argument, the 20000 that its accessible name reads out in the keyboard test. One
// flag opens or closes the three of them together.
nlohmann::ordered_json threeTiers(bool available = true)
{
    using fake::CorrectionService;
    return nlohmann::ordered_json::array({CorrectionService::tier(QStringLiteral("a"), QStringLiteral("轻校档"), 2, 0, 100000, available),
                                          CorrectionService::tier(QStringLiteral("b"), QStringLiteral("标准档"), 3, 20000, 100000, available),
                                          CorrectionService::tier(QStringLiteral("c"), QStringLiteral("精修档"), 6, 0, 100000, available)});
}

class CorrectionTierTest : public CorrectionPanelTest {
protected:
    // Goes through a real mouse click and one pump, so the selector's own opening path is
    // exercised. The result is null when nothing opened, which is why callers assert on it before
    // using it.
    CorrectionTierDropdownContent *openList()
    {
        CorrectionTierSelector *selector = panel()->tierSelector();
        QTest::mouseClick(selector, Qt::LeftButton);
        pump();
        return list();
    }
    // Finds the list afresh by the selector's tag instead of keeping a pointer, so after closing
    // it gives null and not a dangling address. The dynamic_cast also gives null if the dialog
    // under that tag holds some other content.
    CorrectionTierDropdownContent *list() const
    {
        const DialogHandle handle = DialogLayer::find(panel()->tierSelector()->tag());
        return handle.isOpen() ? dynamic_cast<CorrectionTierDropdownContent *>(handle.content()) : nullptr;
    }
    static std::optional<QString> highlightedOf(CorrectionTierDropdownContent *l) { return l->highlighted(); }
};

TEST(CorrectionTierPlacementTest, OpensWhereThereIsRoom)
{
    // The expected heights are the free space minus 16, capped at 320. In the third case the
    // anchor ends at 584, leaving 216 below and so exactly 200, which still opens downwards. In
    // the first case 164 is left below, giving 148, so the list goes above, where 600 - 16 is cut
    // to 320. In the 200 high window neither side reaches 200: 90 against 90 stays below with 74,
    // 80 against 100 goes above with 84.
    const struct {
        const char *name;
        QSize window;
        QRect anchor;
        bool below;
        int maxHeight;
        // Left and width keep 12 from the window's sides: a 700 wide anchor in a 600 wide window
        // gives left 12 and width 576, and a 300 wide list near the right edge of 800 starts at
        // 800 - 12 - 300 = 488.
        int left;
        int width;
    } cases[] = {
        {"low in a tall window", QSize(1280, 800), QRect(100, 600, 300, 36), false, 320, 100, 300},
        {"near the top", QSize(1280, 800), QRect(100, 80, 300, 36), true, 320, 100, 300},
        {"200 below is enough", QSize(1280, 800), QRect(100, 548, 300, 36), true, 200, 100, 300},
        {"equal room: below", QSize(600, 200), QRect(0, 90, 700, 20), true, 74, 12, 576},
        {"more room above", QSize(600, 200), QRect(0, 100, 700, 20), false, 84, 12, 576},
        {"near the right edge", QSize(800, 800), QRect(700, 100, 300, 36), true, 320, 488, 300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = CorrectionTierPlacement::place(c.window, c.anchor);
        EXPECT_EQ(p.below, c.below);
        EXPECT_EQ(p.maxHeight, c.maxHeight);
        EXPECT_EQ(p.left, c.left);
        EXPECT_EQ(p.width, c.width);
        // QRect::bottom() is y + height - 1, hence the + 1 before the gap of 5. For a list 100
        // high, the anchor at 80 gives a top of 121, and the one at 600 that opens upwards gives
        // 495.
        EXPECT_EQ(p.top(100), c.below ? c.anchor.bottom() + 1 + 5 : c.anchor.top() - 5 - 100);
    }
}

TEST_F(CorrectionTierTest, KeysMoveTheHighlightClampedAndEnterChooses)
{
    correction->setTiers(threeTiers());
    openPanel();
    CorrectionTierSelector *selector = panel()->tierSelector();
    EXPECT_EQ(selector->mainText(), QStringLiteral("标准档"));
    EXPECT_EQ(selector->accessibleName(), QStringLiteral("切换检查档位"));
    auto *l = openList();
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(selector->isOpen());
    ASSERT_EQ(l->options().size(), 3);
    EXPECT_TRUE(l->options()[1]->isChecked());
    EXPECT_EQ(l->options()[1]->accessibleName(), QStringLiteral("标准档，每千字符 3 积分，今日免费额度剩余 20000，共 20000 字符"));
    EXPECT_TRUE(l->hasFocus());

    // The steps build on each other, so their order matters. From the checked b, Up reaches a and
    // a second Up stays there; End jumps to c and Down stays there; Home returns to a, which is
    // what Return then chooses.
    const struct {
        int key;
        QString highlighted;
    } steps[] = {{Qt::Key_Up, QStringLiteral("a")}, {Qt::Key_Up, QStringLiteral("a")}, {Qt::Key_End, QStringLiteral("c")},
                 {Qt::Key_Down, QStringLiteral("c")}, {Qt::Key_Home, QStringLiteral("a")}};
    for (const auto &s : steps) {
        QTest::keyClick(l, Qt::Key(s.key));
        EXPECT_EQ(l->highlighted(), s.highlighted) << s.key;
        EXPECT_TRUE(l->keyboardActive());
    }
    EXPECT_FALSE(l->handleKey(Qt::Key_A)) << "other keys are not handled";
    QTest::keyClick(l, Qt::Key_Return);
    pump();
    advance(300);
    EXPECT_EQ(list(), nullptr);
    EXPECT_FALSE(selector->isOpen());
    EXPECT_EQ(session().selectedTierId(), QStringLiteral("a"));
    EXPECT_EQ(selector->mainText(), QStringLiteral("轻校档"));
}

TEST_F(CorrectionTierTest, WithoutAvailableTiersKeysAreNotHandledAndEscapeCloses)
{
    correction->setTiers(threeTiers(false));
    openPanel();
    CorrectionTierSelector *selector = panel()->tierSelector();
    // Remembered before the list opens, so that the last check can show that neither the refused
    // keys nor Escape changed the choice. The value may or may not name a tier of the catalogue,
    // hence the two branches below.
    const QString selected = session().selectedTierId();
    // A kept choice that is closed now shows "未开放" under its name.
    if (session().selectedTier()) {
        EXPECT_TRUE(selector->showsUnavailable());
        EXPECT_TRUE(selector->accessibleDescription().endsWith(QStringLiteral("，未开放")));
    } else {
        EXPECT_EQ(selector->mainText(), QStringLiteral("暂无可选档位"));
    }
    auto *l = openList();
    ASSERT_NE(l, nullptr);
    // Calls handleKey directly because its return value is what is tested; a simulated key press
    // would not give it back.
    for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Return, Qt::Key_Space, Qt::Key_Home})
        EXPECT_FALSE(l->handleKey(key)) << key;
    for (auto *option : l->options()) EXPECT_FALSE(option->isEnabled());
    QTest::keyClick(l, Qt::Key_Escape);
    advance(300);
    EXPECT_EQ(list(), nullptr);
    EXPECT_FALSE(selector->isOpen());
    EXPECT_EQ(session().selectedTierId(), selected);
}

TEST_F(CorrectionTierTest, TwoQuickClicksChooseTheFirstAndDisablingCloses)
{
    correction->setTiers(threeTiers());
    openPanel();
    auto *l = openList();
    ASSERT_NE(l, nullptr);
    // No time is advanced between the two clicks, so the second lands on c before the first
    // click's closing has had its 300. The choice has to stay a.
    QTest::mouseClick(l->options()[0], Qt::LeftButton);
    QTest::mouseClick(l->options()[2], Qt::LeftButton);
    advance(300);
    EXPECT_EQ(session().selectedTierId(), QStringLiteral("a"));

    // The catalogue loading again disables the selector: the open list closes unchosen.
    l = openList();
    ASSERT_NE(l, nullptr);
    // The hold must be set before the refresh starts. Otherwise the reply could arrive at once and
    // the loading state would be gone before the checks look at it.
    correction->holdNext(fake::CorrectionService::Call::catalog);
    core::spawnDetached(session().refreshCatalog(), QStringLiteral("test"));
    ASSERT_TRUE(until([&] { return session().loadingCatalog(); }));
    EXPECT_FALSE(panel()->tierSelector()->isEnabled());
    EXPECT_EQ(panel()->tierSelector()->mainText(), QStringLiteral("正在加载档位…"));
    advance(300);
    EXPECT_EQ(list(), nullptr);
    EXPECT_EQ(session().selectedTierId(), QStringLiteral("a"));
    // The loading flag can be set before the request has reached the service, so wait for a held
    // reply before calling last(), which needs a list that is not empty.
    ASSERT_TRUE(until([&] { return !service->heldReplies().isEmpty(); }));
    service->heldReplies().last()->release(fake::Reply::envelope(200, QStringLiteral("ok"), correction->tiers()));
    // The refresh was started detached, so nothing else here waits for it. Without this wait the
    // test could end with the refresh still under way.
    ASSERT_TRUE(until([&] { return !session().loadingCatalog(); }));
}

} // namespace
