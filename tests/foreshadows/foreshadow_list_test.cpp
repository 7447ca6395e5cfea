// The foreshadow tab on a real database: filters and the reversed order, the two empty
// texts, one reload per burst of changes with the newest load applied, the catalogue's
// hooks, deletion; the list with every status on screen in both themes.

#include "foreshadow_fixture.h"

#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/foreshadows/book_foreshadow_list_logic.h"
#include "pages/book/foreshadows/book_foreshadow_list_widget.h"

#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

using namespace foreshadowtest;

namespace {

class ForeshadowList : public ForeshadowFixture {
protected:
    void SetUp() override
    {
        ForeshadowFixture::SetUp();
        // Stored one after another: within a status the newest update comes first.
        addAt(foreshadow(QStringLiteral("w1"), 0, QStringLiteral("断剑"), QStringLiteral("剑断于何处")));
        BookForeshadowEntity p1 = foreshadow(QStringLiteral("p1"), 1, QString(), QStringLiteral("父亲留下的旧怀表，表盖内侧刻着一个字"));
        plantAt(p1, QStringLiteral("c1"), QStringLiteral("他从怀里摸出一块旧怀表"), {}, {}, 0);
        addAt(p1);
        BookForeshadowEntity d1 = foreshadow(QStringLiteral("d1"), 2, QStringLiteral("玉佩"), QStringLiteral("玉佩碎裂，身世揭晓"));
        plantAt(d1, QStringLiteral("c1"), QStringLiteral("腰间的玉佩"), {}, {}, 0);
        payOffAt(d1, QStringLiteral("c2"), QStringLiteral("碎玉"), 0);
        addAt(d1);
        // 待埋下, its chapter erased, the text snapshot kept: quoted, no jump.
        BookForeshadowEntity w2 = foreshadow(QStringLiteral("w2"), 0, QStringLiteral("旧信"), QString());
        w2.note = QStringLiteral("一封没寄出的信");
        addAt(w2);
        dbtest::run(TBBase(dbtest::unscoped())
                        .rawUpdate(QStringLiteral("UPDATE book_foreshadow SET plantText='压在箱底的信' WHERE id='w2'")));
    }
    void addAt(BookForeshadowEntity f)
    {
        vt->advance(1000);
        store(std::move(f));
    }
    static QStringList ids(const QList<BookForeshadowEntity> &list)
    {
        QStringList out;
        for (const auto &f : list) out << f.id;
        return out;
    }
};

TEST_F(ForeshadowList, FiltersAndReverses)
{
    auto logic = std::make_shared<BookForeshadowListLogic>(QStringLiteral("b1"), false);
    EXPECT_TRUE(logic->isLoading());
    logic->start();
    ASSERT_TRUE(waitFor([&] { return !logic->isLoading(); }));
    struct Case {
        int filter;
        bool reversed;
        QStringList ids;
    };
    const QList<Case> cases{
        {-1, false, {"w2", "w1", "p1", "d1"}}, {-1, true, {"d1", "p1", "w1", "w2"}}, {0, false, {"w2", "w1"}},
        {0, true, {"w1", "w2"}},               {1, false, {"p1"}},                   {2, false, {"d1"}},
    };
    for (const Case &c : cases) {
        logic->setFilter(c.filter);
        logic->setParams(QStringLiteral("b1"), c.reversed);
        EXPECT_EQ(ids(logic->visible()), c.ids) << c.filter << " " << c.reversed;
    }
    dbtest::run(TBBookForeshadow(dbtest::unscoped()).softDeleteForeshadow(QStringLiteral("d1")));
    finish(logic->load());
    logic->setFilter(2);
    EXPECT_EQ(logic->emptyText(), QStringLiteral("当前状态下没有伏笔"));
    logic->setParams(QStringLiteral("other"), false);
    ASSERT_TRUE(waitFor([&] { return logic->items().isEmpty(); }));
    EXPECT_EQ(logic->emptyText(), QStringLiteral("还没有伏笔，点击右上角 + 开始记录"));
}

TEST_F(ForeshadowList, OneReloadPerBurstAndTheNewestLoadWins)
{
    auto logic = std::make_shared<BookForeshadowListLogic>(QStringLiteral("b1"), false);
    logic->start();
    ASSERT_TRUE(waitFor([&] { return !logic->isLoading(); }));
    const qint64 before = logic->loadsStarted();
    eventBus.fire(ForeshadowDataChangedEvent(QStringLiteral("b1")));
    eventBus.fire(ForeshadowDataChangedEvent(QStringLiteral("b1")));
    eventBus.fire(SyncStateUpdateEvent(QStringLiteral("同步完成"), SyncStatus::finished));
    eventBus.fire(ForeshadowDataChangedEvent(QStringLiteral("another book")));
    eventBus.fire(SyncStateUpdateEvent(QStringLiteral("同步中"), SyncStatus::syncing));
    for (int i = 0; i < 10; ++i) {
        advance(16);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(logic->loadsStarted(), before + 1);

    // Two loads racing: the first one's answer is dropped.
    auto first = logic->load();
    dbtest::run(TBBookForeshadow(dbtest::unscoped()).softDeleteForeshadow(QStringLiteral("w1")));
    finish(logic->load());
    finish(std::move(first));
    EXPECT_EQ(ids(logic->items()), (QStringList{"w2", "p1", "d1"}));
}

TEST_F(ForeshadowList, HooksDeletionAndScreens)
{
    auto menu = std::make_shared<BookMenuLogic>();
    auto *panel = new BookForeshadowListWidget(menu, QStringLiteral("b1"), false, page);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    page->setFixedWidth(300);
    layout->addWidget(panel);
    EXPECT_TRUE(panel->isSpinnerShown());
    ASSERT_TRUE(waitFor([&] { return panel->model()->rowCount() == 4; }));
    EXPECT_TRUE(menu->handler(BookMenuLogic::Slot::foreshadowCreate));
    EXPECT_TRUE(menu->handler(BookMenuLogic::Slot::foreshadowMore));
    EXPECT_EQ(panel->model()->index(0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("编辑伏笔，待埋下，旧信"));

    // Rows: the jump buttons only where there is an anchor; the payoff only when collected.
    const auto layoutOf = [&](int row) {
        return BookForeshadowRowDelegate::layoutFor(panel->model()->items()[row], QRect(0, 0, 300, 80));
    };
    EXPECT_TRUE(layoutOf(0).showAnchorLine);
    EXPECT_TRUE(layoutOf(0).plantButton.isEmpty());
    EXPECT_FALSE(layoutOf(1).showAnchorLine);
    EXPECT_FALSE(layoutOf(2).plantButton.isEmpty());
    EXPECT_TRUE(layoutOf(2).payoffButton.isEmpty());
    EXPECT_FALSE(layoutOf(3).payoffButton.isEmpty());
    EXPECT_GE(BookForeshadowRowDelegate::rowHeight(panel->model()->items()[1]), BookForeshadowRowDelegate::kMinRowHeight);

    for (bool dark : {false, true}) {
        useDarkTheme(dark);
        panel->update();
        shoot(QStringLiteral("foreshadow_list_") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    useDarkTheme(false);

    // A failed move to the trash says so; a good one reloads.
    QStringList toasts;
    panel->logic()->toast = [&toasts](const QString &message) { toasts << message; };
    EXPECT_TRUE(finish(panel->logic()->moveToTrash(QStringLiteral("w1"))));
    // Its own reload and the one the change event asks for: the later one is applied.
    EXPECT_TRUE(waitFor([&] { return panel->model()->rowCount() == 3; }));
    dbtest::run(TBBase(dbtest::unscoped()).rawUpdate(QStringLiteral("DROP TABLE book_foreshadow")));
    EXPECT_FALSE(finish(panel->logic()->moveToTrash(QStringLiteral("p1"))));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("删除失败，请稍后重试")});

    // A newer panel keeps its hooks when the older one goes.
    auto *newer = new BookForeshadowListWidget(menu, QStringLiteral("b1"), true, page);
    const auto newerHook = menu->handler(BookMenuLogic::Slot::foreshadowCreate);
    delete panel;
    EXPECT_EQ(menu->handler(BookMenuLogic::Slot::foreshadowCreate), newerHook);
    delete newer;
    EXPECT_FALSE(menu->handler(BookMenuLogic::Slot::foreshadowCreate));
}

} // namespace
