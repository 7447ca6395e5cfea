// The memo toolbar: its stored configuration (catalogue, visibility, order and the
// revision) on the real settings store, the order helpers, and the toolbar widget
// rebuilt from it offscreen.

#include "await.h"
#include "virtual_time.h"

#include "pages/memo/memo_editor_components.h"
#include "pages/memo/toolbar/memo_toolbar.h"
#include "pages/memo/toolbar/memo_toolbar_config.h"
#include "richtext/rich_text_toolbar.h"
#include "utils/argument_error.h"
#include "utils/hive_util.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Keeps the order of the items, so comparing two results checks the sequence as well as the
// membership.
QStringList memoIds(const QList<MemoToolbarItem> &items)
{
    QStringList ids;
    for (const MemoToolbarItem &item : items) ids << item.id;
    return ids;
}

// The ids shown when nothing is stored, in bar order. Comparisons against it are list equality, so
// a swapped pair fails too. Hidden ids have their places in between: "fontFamily", once shown,
// lands between "redo" and "bold".
const QStringList kMemoDefaultShown{
    QStringLiteral("undo"),        QStringLiteral("redo"),        QStringLiteral("bold"),
    QStringLiteral("italic"),      QStringLiteral("underline"),   QStringLiteral("strike"),
    QStringLiteral("clearFormat"), QStringLiteral("header"),      QStringLiteral("listNumbers"),
    QStringLiteral("listBullets"), QStringLiteral("listCheck"),   QStringLiteral("image"),
};

// Every test starts with the three configuration keys removed and without a replaced writer. The
// revision is not set back, so tests read it first and compare against that value.
class MemoToolbarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        // A value left by an earlier test would show up here as a hidden, extra or moved item.
        for (const char *key : {MemoToolbarConfig::kHiddenDefaultsKey, MemoToolbarConfig::kEnabledExtrasKey,
                                MemoToolbarConfig::kOrderKey})
            testenv::await(HiveUtil().remove(QString::fromLatin1(key)));
        MemoToolbarConfig::setWriter({});
    }
    void TearDown() override
    {
        // The writer is set statically and would outlive this fixture; one that throws would break
        // the writes of whichever test runs next.
        MemoToolbarConfig::setWriter({});
        vt->runPending();
    }

    // Runs the event loop until done() holds, and returns false when it doesn't within limitMs.
    // Two clocks are involved: the limit is real time, while each round moves the virtual clock on
    // by 16 ms. A condition that already holds returns true without handling a single event.
    bool pump(const std::function<bool()> &done, int limitMs = 3000)
    {
        QDeadlineTimer deadline(limitMs);
        while (!done()) {
            // Checked after done(), so a condition met in the last round still counts as success.
            if (deadline.hasExpired()) return false;
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            // Without this step, work waiting on the virtual clock would not get its turn however
            // long the loop ran.
            vt->advance(16);
        }
        return true;
    }

    std::shared_ptr<testenv::VirtualTime> vt;
};

// The steps build on each other: "fontFamily" is switched on half way and stays on until reset(),
// so moving a block changes what the later ones start from.
TEST_F(MemoToolbarTest, TheStoredConfigurationAndItsDefaults)
{
    EXPECT_EQ(MemoToolbarConfig::catalogue().size(), 22);
    EXPECT_EQ(MemoToolbarConfig::defaultOrder().size(), 22);
    EXPECT_EQ(memoIds(MemoToolbarConfig::visibleItems()), kMemoDefaultShown);
    EXPECT_FALSE(MemoToolbarConfig::hasCustomOrder());
    EXPECT_TRUE(MemoToolbarConfig::isDefault());
    // A group lists hidden items as well, such as "search", and has its own order: "clearFormat"
    // leads here although it comes after "undo" and "redo" in the bar.
    EXPECT_EQ(memoIds(MemoToolbarConfig::itemsInGroup(MemoToolbarGroup::editing)),
              (QStringList{"clearFormat", "undo", "redo", "image", "search"}));
    EXPECT_EQ(memoToolbarGroupLabel(MemoToolbarGroup::paragraph), QStringLiteral("段落与列表"));

    // Hide and show a default item: it comes back at its place, nothing stays stored.
    const qint64 revision = MemoToolbarConfig::revision();
    testenv::await(MemoToolbarConfig::setVisible(QStringLiteral("bold"), false));
    EXPECT_FALSE(MemoToolbarConfig::isVisible(QStringLiteral("bold")));
    EXPECT_FALSE(MemoToolbarConfig::isDefault());
    testenv::await(MemoToolbarConfig::setVisible(QStringLiteral("bold"), true));
    EXPECT_EQ(memoIds(MemoToolbarConfig::visibleItems()), kMemoDefaultShown);
    EXPECT_TRUE(HiveUtil().getStringList(QString::fromLatin1(MemoToolbarConfig::kHiddenDefaultsKey)).isEmpty());
    EXPECT_TRUE(MemoToolbarConfig::isDefault());
    // Each successful setVisible() adds one, so hiding and showing again gives 2 even though the
    // configuration is back where it began.
    EXPECT_EQ(MemoToolbarConfig::revision(), revision + 2);

    // An extra item at its place in the order: "fontFamily" right after "redo".
    testenv::await(MemoToolbarConfig::setVisible(QStringLiteral("fontFamily"), true));
    EXPECT_EQ(memoIds(MemoToolbarConfig::visibleItems()).mid(0, 4),
              (QStringList{"undo", "redo", "fontFamily", "bold"}));

    // A custom order, then back to the default order: visibility stays.
    QStringList order = MemoToolbarConfig::orderedIds();
    // Moves one id to the front and shifts those before it by one. The list holds hidden ids too,
    // so it is a complete order that goes into setOrder().
    order.move(order.indexOf(QStringLiteral("image")), 0);
    testenv::await(MemoToolbarConfig::setOrder(order));
    EXPECT_TRUE(MemoToolbarConfig::hasCustomOrder());
    EXPECT_EQ(memoIds(MemoToolbarConfig::visibleItems()).first(), QStringLiteral("image"));
    testenv::await(MemoToolbarConfig::resetOrder());
    EXPECT_EQ(MemoToolbarConfig::orderedIds(), MemoToolbarConfig::defaultOrder());
    EXPECT_TRUE(MemoToolbarConfig::isVisible(QStringLiteral("fontFamily")));
    EXPECT_TRUE(HiveUtil().getStringList(QString::fromLatin1(MemoToolbarConfig::kOrderKey)).isEmpty());

    // A stale id in a visibility list still counts as a change.
    testenv::await(MemoToolbarConfig::reset());
    EXPECT_TRUE(MemoToolbarConfig::isDefault());
    // Written straight to the store, because the id "gone" has to get there without passing
    // through MemoToolbarConfig.
    testenv::await(
        HiveUtil().setStringList(QString::fromLatin1(MemoToolbarConfig::kEnabledExtrasKey), {QStringLiteral("gone")}));
    EXPECT_EQ(memoIds(MemoToolbarConfig::visibleItems()), kMemoDefaultShown);
    // The unknown id adds no item, so the visible list equals the default one. isDefault() still
    // says no, which shows that it doesn't judge by the visible items alone.
    EXPECT_FALSE(MemoToolbarConfig::isDefault());
}

TEST_F(MemoToolbarTest, DamagedStoredValuesReadAsEmpty)
{
    struct Case {
        const char *key;
        HiveValue value;
    };
    // A text, an integer and a boolean under keys that hold string lists. The text must not be
    // split at its comma: that would put "image" first and fail the orderedIds() check.
    const Case cases[] = {
        {MemoToolbarConfig::kOrderKey, HiveValue(QStringLiteral("image,undo"))},
        {MemoToolbarConfig::kHiddenDefaultsKey, HiveValue(qint64(5))},
        {MemoToolbarConfig::kEnabledExtrasKey, HiveValue(true)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        testenv::await(HiveUtil().setBool(QString::fromLatin1(c.key), c.value));
        EXPECT_EQ(memoIds(MemoToolbarConfig::visibleItems()), kMemoDefaultShown);
        EXPECT_EQ(MemoToolbarConfig::orderedIds(), MemoToolbarConfig::defaultOrder());
        // Leaves just one damaged key for each case, so a failure points at the key named in the
        // trace.
        testenv::await(HiveUtil().remove(QString::fromLatin1(c.key)));
    }
    // A write over a damaged value stores a proper list.
    testenv::await(HiveUtil().setInt(QString::fromLatin1(MemoToolbarConfig::kHiddenDefaultsKey), 7));
    // The integer 7 reads as an empty list, so the new list holds "undo" and nothing else.
    testenv::await(MemoToolbarConfig::setVisible(QStringLiteral("undo"), false));
    EXPECT_EQ(HiveUtil().getStringList(QString::fromLatin1(MemoToolbarConfig::kHiddenDefaultsKey)),
              QStringList{QStringLiteral("undo")});
}

TEST_F(MemoToolbarTest, NormalizeAndMoveVisible)
{
    EXPECT_EQ(MemoToolbarOrder::normalize({}), MemoToolbarConfig::defaultOrder());
    // The ids that were given come first, then the rest of the catalogue in default order.
    QStringList expected{QStringLiteral("image"), QStringLiteral("undo")};
    for (const QString &id : MemoToolbarConfig::defaultOrder())
        if (!expected.contains(id)) expected << id;
    // The second "image" and the id "unknown" are dropped, and every missing id is appended, so
    // the result is again a full order without duplicates.
    EXPECT_EQ(MemoToolbarOrder::normalize({"image", "undo", "image", "unknown"}), expected);

    // The positions passed to moveVisible() count visible ids only. The hidden "x" keeps slot 1.
    // For 0 -> 2 the visible ids A, B, C become B, C, A and are dealt back into slots 0, 2 and 3,
    // which gives B, x, C, A.
    const QStringList order{"A", "x", "B", "C"};
    const QSet<QString> visible{"A", "B", "C"};
    struct Case {
        int from;
        int to;
        QStringList result;
    };
    // The last four cases return the order unchanged: a move onto itself, and positions outside 0
    // to 2. Position 3 exists in the full list but not among the three visible ids.
    const Case cases[] = {
        {0, 2, {"B", "x", "C", "A"}}, {0, 1, {"B", "x", "A", "C"}}, {2, 0, {"C", "x", "A", "B"}},
        {1, 1, order},                {-1, 0, order},               {0, 3, order},
        {3, 0, order},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(c.from).arg(c.to).toStdString());
        EXPECT_EQ(MemoToolbarOrder::moveVisible(order, visible, c.from, c.to), c.result);
    }
    // Without hidden ids this is an ordinary list move.
    EXPECT_EQ(MemoToolbarOrder::moveVisible({"A", "B", "C"}, {"A", "B", "C"}, 2, 0), (QStringList{"C", "A", "B"}));
}

TEST_F(MemoToolbarTest, FailedWritesLeaveTheRevisionExceptForReset)
{
    // The co_return is never reached, but it makes the lambda a coroutine. The exception therefore
    // travels inside the task and appears when that is awaited; a plain function would throw at
    // the call itself.
    MemoToolbarConfig::setWriter([](QString, QStringList) -> QCoro::Task<> {
        throw std::runtime_error("磁盘已满");
        co_return;
    });
    const qint64 revision = MemoToolbarConfig::revision();
    // True only for the error thrown by the writer. An exception of another type leaves the lambda
    // and fails the test.
    const auto fails = [](QCoro::Task<> task) {
        try {
            testenv::await(std::move(task));
            return false;
        } catch (const std::runtime_error &) {
            return true;
        }
    };
    EXPECT_TRUE(fails(MemoToolbarConfig::setVisible(QStringLiteral("bold"), false)));
    EXPECT_TRUE(fails(MemoToolbarConfig::setOrder({QStringLiteral("image")})));
    EXPECT_TRUE(fails(MemoToolbarConfig::resetOrder()));
    EXPECT_EQ(MemoToolbarConfig::revision(), revision);
    EXPECT_TRUE(fails(MemoToolbarConfig::reset()));
    EXPECT_EQ(MemoToolbarConfig::revision(), revision + 1) << "views follow whatever part was stored";
}

// The toolbar is built once, before the configuration changes, and is never told to refresh by the
// test. Later checks rely on it noticing the changes itself.
TEST_F(MemoToolbarTest, TheToolbarFollowsTheConfigurationAndKeepsItsButtons)
{
    RichTextController controller;
    int images = 0;
    QWidget window;
    window.resize(900, 52);
    // The toolbar lives on the stack and has a parent, so it must be declared after the window. It
    // is then destroyed first and leaves its parent, which would otherwise delete a stack object.
    // The controller is declared before both and outlives them.
    MemoToolbar toolbar(&controller, [&images] { ++images; }, &window);
    toolbar.setGeometry(0, 0, 900, 52);
    window.show();
    EXPECT_EQ(toolbar.shownIds(), kMemoDefaultShown);
    EXPECT_EQ(toolbar.strip()->items().size(), 12);

    auto *image = qobject_cast<QAbstractButton *>(toolbar.control(QStringLiteral("image")));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->accessibleName(), QStringLiteral("插入图片"));
    image->click();
    EXPECT_EQ(images, 1);
    {
        // Its picture comes from the program's resources, whatever directory it was started in.
        QTemporaryDir elsewhere;
        const QString previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
        // grab() paints the button while the temporary directory is current. The old directory is
        // restored right afterwards, before the temporary one is deleted at the end of the block.
        const QImage shot = image->grab().toImage();
        QDir::setCurrent(previous);
        // A pixel near the corner serves as the background colour, and every pixel that differs
        // from it counts as ink. The threshold keeps a few stray pixels from passing as a picture.
        const QRgb background = shot.pixel(1, 1);
        int inked = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) inked += shot.pixel(x, y) != background;
        EXPECT_GT(inked, 20) << "the image button draws its picture";
    }

    // Bold turned on for the next typed text: the button keeps that state over a change.
    auto *bold = static_cast<RichTextToolbarButton *>(toolbar.control(QStringLiteral("bold")));
    // Two bold characters and the closing newline, so the selection 0, 2 covers exactly the bold
    // text.
    controller.setDelta(*Delta::parse(QStringLiteral(R"([{"insert":"粗体","attributes":{"bold":true}},{"insert":"\n"}])")));
    controller.setSelection(0, 2);
    ASSERT_TRUE(pump([&] { return bold->isActive(); }));
    testenv::await(MemoToolbarConfig::setVisible(QStringLiteral("alignment"), true));
    testenv::await(MemoToolbarConfig::setVisible(QStringLiteral("indent"), true));
    // Compares pointers: the same button object must survive both changes, not an equal one built
    // anew.
    EXPECT_EQ(toolbar.control(QStringLiteral("bold")), bold);
    EXPECT_TRUE(bold->isActive());
    const QStringList ids = toolbar.shownIds();
    EXPECT_EQ(ids.indexOf(QStringLiteral("alignment")), ids.indexOf(QStringLiteral("clearFormat")) + 1);
    EXPECT_EQ(ids.indexOf(QStringLiteral("indent")), ids.indexOf(QStringLiteral("listCheck")) + 1);
    EXPECT_EQ(toolbar.control(QStringLiteral("alignment"))->findChildren<QAbstractButton *>().size(), 4);
    EXPECT_EQ(toolbar.control(QStringLiteral("indent"))->findChildren<QAbstractButton *>().size(), 2);
    // An id counts once however many buttons it contains: 12 defaults plus "alignment" with four
    // and "indent" with two make 14 items.
    EXPECT_EQ(toolbar.strip()->items().size(), 14);

    // Everything hidden: an empty strip without marks.
    for (const MemoToolbarItem &item : MemoToolbarConfig::catalogue())
        testenv::await(MemoToolbarConfig::setVisible(item.id, false));
    EXPECT_TRUE(toolbar.shownIds().isEmpty());
    EXPECT_TRUE(toolbar.strip()->items().isEmpty());
    // The condition is never met, so this just runs events for 100 ms and the result is ignored.
    // It gives the arrows time to appear wrongly.
    pump([] { return false; }, 100);
    EXPECT_FALSE(toolbar.strip()->leftArrow()->isVisible());
    EXPECT_FALSE(toolbar.strip()->rightArrow()->isVisible());

    try {
        MemoToolbarButtons(&controller, {}).build(QStringLiteral("teleport"));
        ADD_FAILURE() << "an unknown id is refused";
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("未知备忘录工具"));
        EXPECT_EQ(e.name(), QStringLiteral("id"));
    }
}

TEST_F(MemoToolbarTest, TheStripMarksFollowTheScrollPosition)
{
    RichTextController controller;
    QWidget window;
    window.resize(300, 52);
    // The extra items are switched on before the toolbar exists. They make its content wider than
    // the 300 pixel window, so there is something to scroll.
    for (const MemoToolbarItem &item : MemoToolbarConfig::extraItems())
        testenv::await(MemoToolbarConfig::setVisible(item.id, true));
    MemoToolbar toolbar(&controller, [] {}, &window);
    toolbar.setGeometry(0, 0, 300, 52);
    window.show();
    QScrollBar *bar = toolbar.strip()->scrollArea()->horizontalScrollBar();
    // The scroll range is known only after layout. Reading maximum() too early could give 0, and
    // the three cases below would all test the same position.
    ASSERT_TRUE(pump([&] { return bar->maximum() > 0 && toolbar.strip()->canScrollRight(); }));
    struct Case {
        const char *name;
        int value;
        bool left;
        bool right;
    };
    const Case cases[] = {
        {"start", 0, false, true},
        {"middle", bar->maximum() / 2, true, true},
        {"end", bar->maximum(), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bar->setValue(c.value);
        // The flags may follow the scroll bar with a delay, so wait for them first and then check
        // that the arrows agree.
        ASSERT_TRUE(pump([&] {
            return toolbar.strip()->canScrollLeft() == c.left && toolbar.strip()->canScrollRight() == c.right;
        }));
        EXPECT_EQ(toolbar.strip()->leftArrow()->isVisible(), c.left);
        EXPECT_EQ(toolbar.strip()->rightArrow()->isVisible(), c.right);
    }
    // A vertical wheel turn scrolls sideways.
    bar->setValue(0);
    // One wheel notch down is -120, and the horizontal part is 0, so any sideways movement must
    // come from the vertical turn. The event goes to the viewport, where a scroll area receives
    // its wheel events.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(toolbar.strip()->scrollArea()->viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);
}

} // namespace
