// The pet's context menu: where it opens for the room above and below its anchor and in a
// narrow window, that an entry runs once however quickly it is clicked twice, that a
// resize closes it without running anything, and that a failing entry toasts.

#include "fake_pet_coordinator.h"
#include "virtual_time.h"

#include "pages/pet/kit/pet_context_menu.h"
#include "utils/state_error.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

class PetContextMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        window = std::make_unique<QWidget>();
        window->resize(600, 500);
        host = new DialogLayerHost(window.get());
        host->setGeometry(0, 0, 600, 500);
        anchor = new QWidget(host);
        anchor->setGeometry(250, 300, 80, 80);
        window->show();
        HUDUtil::init();
        fake.homeValue = FakePetCoordinator::hatched(0);
    }
    void TearDown() override
    {
        window.reset();
        vt->runPending();
    }
    // Opens the menu with one entry counting its runs; `done` turns true when it closed.
    void open(std::function<QCoro::Task<>()> entry)
    {
        auto run = [](PetContextMenuTest *self, std::function<QCoro::Task<>()> selected) -> QCoro::Task<> {
            QCoro::Task<> shown = showPetContextMenu(self->anchor, {PetMenuAction{QStringLiteral("让它打个盹"), selected, false}},
                                                     QStringLiteral("pet.pose"), {}, nullptr, &self->fake);
            co_await std::move(shown);
            self->done = true;
        };
        core::spawnDetached(run(this, std::move(entry)), QStringLiteral("test"));
        testenv::pumpFrames(*vt, {}, 400);
    }
    QWidget *row() const
    {
        const QList<QWidget *> rows = host->findChildren<QWidget *>(QStringLiteral("petMenuRow"));
        return rows.isEmpty() ? nullptr : rows.first();
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::unique_ptr<QWidget> window;
    DialogLayerHost *host = nullptr;
    QWidget *anchor = nullptr;
    FakePetCoordinator fake;
    bool done = false;
};

} // namespace

TEST(PetMenuGeometry, OpensWhereThereIsRoomAndStaysInsideTheWindow)
{
    const QList<int> three = {40, 40, 40};
    // 100 px free below, 300 above: above, at its full 112 px.
    const PetMenuGeometry above = PetMenuGeometry::compute(three, QRect(200, 318, 80, 80), QSize(600, 516));
    EXPECT_FALSE(above.below);
    EXPECT_EQ(above.height, 112);
    EXPECT_EQ(above.box.bottom() + 1, 318 - 6);
    // 100 below, 80 above: below, cut to 100 px (it scrolls).
    const PetMenuGeometry below = PetMenuGeometry::compute(three, QRect(200, 98, 80, 80), QSize(600, 296));
    EXPECT_TRUE(below.below);
    EXPECT_EQ(below.height, 100);
    EXPECT_EQ(below.box.top(), 178 + 6);
    // A 150-px window: at most 126 wide, centred at 75 wherever the anchor is.
    for (const int anchorX : {0, 60, 140}) {
        const PetMenuGeometry narrow = PetMenuGeometry::compute({200}, QRect(anchorX, 10, 10, 10), QSize(150, 400));
        EXPECT_LE(narrow.width, 126);
        EXPECT_DOUBLE_EQ(narrow.box.left() + narrow.width / 2.0, 75.0) << anchorX;
    }
    // The shortest label still gives 100 px; a long one its width + 28.
    EXPECT_EQ(PetMenuGeometry::compute({10}, QRect(0, 0, 10, 10), QSize(600, 600)).width, 100);
    EXPECT_EQ(PetMenuGeometry::compute({150}, QRect(0, 0, 10, 10), QSize(600, 600)).width, 178);
    EXPECT_FALSE(PetMenuGeometry::compute({10}, QRect(0, 0, 10, 10), QSize(0, 600)).opens());
}

TEST_F(PetContextMenuTest, TwoQuickClicksRunTheEntryOnce)
{
    int runs = 0;
    open([&runs]() -> QCoro::Task<> {
        ++runs;
        co_return;
    });
    QWidget *entry = row();
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(openPetMenus().contains(QStringLiteral("pet.pose")));
    QTest::mouseClick(entry, Qt::LeftButton);
    QTest::mouseClick(entry, Qt::LeftButton);
    testenv::pumpFrames(*vt, [&] { return done; }, 2000);
    testenv::pumpFrames(*vt, {}, 100);
    EXPECT_TRUE(done);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(openPetMenus().contains(QStringLiteral("pet.pose")));

    // Not ready: nothing opens.
    done = false;
    fake.isReady = false;
    open([]() -> QCoro::Task<> { co_return; });
    EXPECT_FALSE(DialogLayer::find(QStringLiteral("pet.pose")).isOpen());
    EXPECT_TRUE(done);
}

TEST_F(PetContextMenuTest, AResizeClosesWithoutRunning)
{
    int runs = 0;
    open([&runs]() -> QCoro::Task<> {
        ++runs;
        co_return;
    });
    ASSERT_NE(row(), nullptr);
    host->resize(590, 500);
    testenv::pumpFrames(*vt, [&] { return done; }, 2000);
    EXPECT_TRUE(done);
    EXPECT_EQ(runs, 0);
}

TEST_F(PetContextMenuTest, AFailingEntryToasts)
{
    open([]() -> QCoro::Task<> {
        throw StateError(QStringLiteral("上一项照料操作正在确认"));
        co_return;
    });
    QWidget *entry = row();
    ASSERT_NE(entry, nullptr);
    QTest::mouseClick(entry, Qt::LeftButton);
    QString toast;
    testenv::pumpFrames(*vt, [&] { return !toast.isEmpty(); }, 3000, [&] {
        if (auto *shown = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content())) toast = shown->message();
    });
    EXPECT_EQ(toast, QStringLiteral("上一项照料操作正在确认"));
}
