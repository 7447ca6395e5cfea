// Keeping the reader's place: the pure anchor functions and the retained list offscreen
// with keyed rows of known heights.

#include "circle_ui_fixture.h"

#include "pages/circle/kit/circle_retained_sliver_list.h"

#include <QLabel>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace circletest {
namespace {

using Anchor = CircleListAnchor<QString>;
using Keys = QList<QString>;

// Checks how a scrolled list holds still when its rows change, first on plain data and then on a
// real widget. The anchor functions get anchors, relocated keys and new offsets directly, so each
// expected number can be worked out by hand. The widget tests edit the shared rows object in place
// and then call configure, which hands the list a raised revision and the current keys; an edit
// without that call is not announced to the list. The outcome is read back from the scroll bar
// value and from row rectangles measured in viewport coordinates.
TEST(CircleAnchors, RelocatedItems)
{
    const Keys before{"a", "b", "c", "d"};
    const Keys after{"b", "a", "c", "e"};
    // Compares indexes: a goes from 0 to 1 and b from 1 to 0, d has no new index and e no old one,
    // c stays at 2, and z is in neither list.
    EXPECT_EQ(circleListRelocatedItems<QString>({"a", "b", "c", "d", "e", "z"}, after, before),
              (QSet<QString>{"a", "b", "d", "e"}))
        << "moved, removed and added are relocated; same index and absent are not";
}

TEST(CircleAnchors, Correction)
{
    // An anchor pairs a key with its top relative to the viewport, so -10 means that the row
    // begins 10 above the visible edge.
    const QList<Anchor> anchors{{"a", -10}, {"b", 40}};
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(circleListAnchorCorrection<QString>(anchors, {}, {{"a", 500}}, inf));
    EXPECT_FALSE(circleListAnchorCorrection<QString>(anchors, {}, {{"z", 500}}, 100)) << "no usable anchor";
    // The wanted scroll value is the new offset minus the anchor's top: 200 - (-10) = 210, and
    // from 100 that is a correction of 110.
    EXPECT_EQ(circleListAnchorCorrection<QString>(anchors, {}, {{"a", 200}, {"b", 250}}, 100), 110);
    EXPECT_EQ(circleListAnchorCorrection<QString>(anchors, {"a"}, {{"a", 200}, {"b", 250}}, 100), 110)
        << "the first not relocated";
    // With a relocated, b decides: 300 - 40 = 260, less the current 100 gives 160. Using a would
    // have given 110, so the result shows which anchor was taken.
    EXPECT_EQ(circleListAnchorCorrection<QString>(anchors, {"a"}, {{"a", 200}, {"b", 300}}, 100), 160);
    // An anchor whose top is not a number is skipped rather than ending the search, so b gives 160
    // again.
    EXPECT_EQ(circleListAnchorCorrection<QString>({{"a", std::nan("")}, {"b", 40}}, {}, {{"a", 1}, {"b", 300}}, 100), 160);
    // A shift of 0.4 is too small to correct, while the 0.6 below is applied unrounded.
    EXPECT_FALSE(circleListAnchorCorrection<QString>({{"a", 0}}, {}, {{"a", 100.4}}, 100));
    EXPECT_EQ(circleListAnchorCorrection<QString>({{"a", 0}}, {}, {{"a", 100.6}}, 100).value_or(0), 100.6 - 100);
    // The target would be 20 - 50 = -30; it is raised to 0 first, so the correction from 100 is
    // -100.
    EXPECT_EQ(circleListAnchorCorrection<QString>({{"a", 50}}, {}, {{"a", 20}}, 100), -100) << "clamped at 0";
}

TEST(CircleAnchors, RemovedAnchorOffset)
{
    const QList<Anchor> anchors{{"b", -15}, {"c", 35}};
    // Neither b nor c is left, so the view goes to where the first of them began: 200 + (-15) =
    // 185.
    EXPECT_EQ(circleListRemovedAnchorOffset<QString>(anchors, {}, {"a", "d"}, 200), 185);
    EXPECT_FALSE(circleListRemovedAnchorOffset<QString>(anchors, {}, {"a", "c"}, 200)) << "one is still there";
    EXPECT_EQ(circleListRemovedAnchorOffset<QString>(anchors, {"c"}, {"a", "c"}, 200), 185) << "relocated counts as gone";
    EXPECT_FALSE(circleListRemovedAnchorOffset<QString>(anchors, {}, {}, 200)) << "nothing left";
    EXPECT_FALSE(circleListRemovedAnchorOffset<QString>({}, {}, {"a"}, 200));
    // 200 - 300 would be negative, so the offset stops at 0.
    EXPECT_EQ(circleListRemovedAnchorOffset<QString>({{"b", -300}}, {}, {"a"}, 200), 0);
}

// Rows "r<n>" of 50 px (a row may be given another height), one widget kind.
class Rows : public CircleRetainedRows {
public:
    Keys keys;
    QHash<QString, int> heights;
    QHash<QString, qint64> revisions;
    int created = 0;

    int rowCount() const override { return int(keys.size()); }
    // A key with a leading '-' stands for a row without a key, which lets a test mix in rows that
    // cannot be recognised again after a change.
    std::optional<QString> rowKey(int row) const override
    {
        if (keys[row].startsWith(QLatin1Char('-'))) return std::nullopt;
        return keys[row];
    }
    qint64 rowRevision(int row) const override { return revisions.value(keys[row]); }
    QWidget *createRow(const QString &) override
    {
        ++created;
        auto *l = new QLabel;
        // A label does not paint its own background by default; without this the colour set in
        // bindRow would not show in the grabbed pictures.
        l->setAutoFillBackground(true);
        return l;
    }
    // The colour is derived from the key, so picture comparisons notice a wrong row by its colour
    // as well as its text. The remainder keeps the hue within 0 to 359.
    void bindRow(QWidget *widget, int row) override
    {
        auto *l = static_cast<QLabel *>(widget);
        l->setText(keys[row]);
        QPalette p = l->palette();
        p.setColor(QPalette::Window, QColor::fromHsv(int(qHash(keys[row]) % 360), 80, 230));
        l->setPalette(p);
    }
    // The width is ignored and the height comes from the table or is 50, so positions do not
    // depend on fonts.
    int measureRow(int row, int) override { return heights.value(keys[row], 50); }
};

class CircleRetainedListTest : public CircleUiFixture {
protected:
    void SetUp() override
    {
        CircleUiFixture::SetUp();
        for (int i = 0; i < 40; ++i) rows.keys << QStringLiteral("r%1").arg(i);
        list = new CircleRetainedSliverList(page);
        list->setGeometry(0, 0, 400, 300);
        auto *header = new QLabel(QStringLiteral("帖子"));
        // With a header of 100 and rows of 50, row n starts at 100 + 50n until a test inserts or
        // removes rows.
        header->setFixedHeight(100);
        list->setHeader(header);
        list->setRows(&rows);
        list->show();
        configure();
    }
    // Goes through rowKey rather than copying the strings, so a row without a key keeps its index
    // as an empty optional.
    QList<std::optional<QString>> keys() const
    {
        QList<std::optional<QString>> out;
        for (int i = 0; i < rows.rowCount(); ++i) out << rows.rowKey(i);
        return out;
    }
    // The revision is raised on each call, because a repeated revision does not count as a change.
    // The candidates are the keys that may have been moved on purpose.
    void configure(const QSet<QString> &candidates = {}, QVariant identity = QVariant(QStringLiteral("same")))
    {
        list->configure(++revision, identity, keys(), candidates);
    }
    void scrollTo(int value) { list->verticalScrollBar()->setValue(value); }
    int value() const { return list->verticalScrollBar()->value(); }
    // The key must be present: indexOf would otherwise pass -1 as the row.
    int yOf(const QString &key) const { return list->rowRect(int(rows.keys.indexOf(key))).top(); }
    // The first row whose box reaches into the viewport.
    QString firstVisible() const
    {
        // QRect's bottom is top + height - 1, so a row that ends exactly at the upper edge has
        // bottom -1 and does not count as visible.
        for (int i = 0; i < rows.rowCount(); ++i)
            if (list->rowRect(i).bottom() >= 0) return rows.keys[i];
        return {};
    }

    Rows rows;
    CircleRetainedSliverList *list = nullptr;
    qint64 revision = 0;
};

TEST_F(CircleRetainedListTest, AnInsertAboveKeepsTheFirstVisibleRowInPlace)
{
    scrollTo(1000 + 20); // rows start at 100: r18 begins 20 above... r18 at 100+900 = 1000
    ASSERT_EQ(firstVisible(), QStringLiteral("r18"));
    const int before = yOf(QStringLiteral("r19"));
    // Only the viewport is grabbed, so the scroll bar, whose handle does change, stays out of the
    // comparison.
    const QImage still = list->viewport()->grab().toImage();
    rows.keys.insert(2, QStringLiteral("new"));
    configure();
    EXPECT_EQ(yOf(QStringLiteral("r19")), before);
    // The new row at index 2 pushes all later rows down by 50, and the scroll value has to follow
    // by the same amount.
    EXPECT_EQ(value(), 1020 + 50);
    EXPECT_EQ(list->correctionCount(), 1);
    // Painted right after the change: no intermediate jump.
    EXPECT_EQ(list->viewport()->grab().toImage(), still);
    advance(0);
    EXPECT_EQ(list->viewport()->grab().toImage(), still);
}

TEST_F(CircleRetainedListTest, ChangesThatAreNotCorrected)
{
    struct Case {
        const char *name;
        std::function<void()> change;
        int expectedValue;
    };
    const std::vector<Case> cases = {
        {"a raised revision with the same heights",
         [&] {
             rows.heights[QStringLiteral("r1")] = 50; // unchanged height, revision raised
             rows.revisions[QStringLiteral("r1")] += 1;
             configure();
         },
         1020},
        {"a new identity resets everything",
         [&] {
             rows.keys.insert(0, QStringLiteral("id-change"));
             configure({}, QVariant(QStringLiteral("other")));
         },
         1020},
        {"an unchanged revision with other rows",
         [&] {
             rows.keys.insert(0, QStringLiteral("same-rev"));
             // Passes the current revision without raising it, unlike the helper. The inserted row
             // would otherwise call for 1070.
             list->configure(revision, QVariant(QStringLiteral("same")), keys(), {});
         },
         1020},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rows.keys.clear();
        for (int i = 0; i < 40; ++i) rows.keys << QStringLiteral("r%1").arg(i);
        // Configured before scrolling, so whatever the reset does to the position is overwritten
        // by the 1020 each case starts from. It also brings back the identity that the second case
        // replaces.
        configure({}, QVariant(QStringLiteral("same")));
        scrollTo(1020);
        c.change();
        EXPECT_EQ(value(), c.expectedValue);
    }
}

TEST_F(CircleRetainedListTest, TheSliderHeldOrAWheelTurnBlocksTheCorrection)
{
    scrollTo(1020);
    list->verticalScrollBar()->setSliderDown(true);
    rows.keys.insert(0, QStringLiteral("a"));
    configure();
    EXPECT_EQ(value(), 1020);
    // Released before the next layout: still no correction for that change.
    list->verticalScrollBar()->setSliderDown(false);
    // The correction is dropped, not postponed: a layout after the release must not catch up on
    // it.
    list->relayout();
    EXPECT_EQ(value(), 1020);

    // A wheel turn within the last 100 ms.
    QWheelEvent wheel(QPointF(10, 10), list->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -1), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list->viewport(), &wheel);
    // Read back instead of computed, since how far such a small turn scrolls is up to the list.
    const int afterWheel = value();
    rows.keys.insert(0, QStringLiteral("b"));
    configure();
    EXPECT_EQ(value(), afterWheel);
    advance(150);
    rows.keys.insert(0, QStringLiteral("c"));
    configure();
    // Only the row inserted last is made up for; the one inserted during the wheel turn stays
    // uncorrected, otherwise this would be 100 more.
    EXPECT_EQ(value(), afterWheel + 50) << "100 ms later the wheel no longer counts";
}

TEST_F(CircleRetainedListTest, ARelocatedFirstRowIsNoAnchorAndVanishedRowsLeaveTheirPlace)
{
    scrollTo(1020);
    ASSERT_EQ(firstVisible(), QStringLiteral("r18"));
    const int r19 = yOf(QStringLiteral("r19"));
    // r18 is pinned to the top by the owner.
    rows.keys.removeOne(QStringLiteral("r18"));
    rows.keys.prepend(QStringLiteral("r18"));
    // r18 now starts at 100. As an anchor with top -20 it would drag the view to 120; r19 keeps
    // index 19 and so holds the view at 1020.
    configure({QStringLiteral("r18")});
    EXPECT_EQ(yOf(QStringLiteral("r19")), r19);

    // A candidate at the same index is no relocation: it may anchor.
    const int r20 = yOf(QStringLiteral("r20"));
    configure({QStringLiteral("r20"), QStringLiteral("r19")});
    EXPECT_EQ(yOf(QStringLiteral("r20")), r20);

    // Every visible row deleted: the view stays where the first began.
    const int valueBefore = value();
    QList<QString> visible;
    for (int i = 0; i < rows.rowCount(); ++i) {
        const QRect r = list->rowRect(i);
        // Rows cut off at either edge count as visible too, so that no possible anchor survives
        // the deletion.
        if (r.bottom() >= 0 && r.top() < list->viewport()->height()) visible << rows.keys[i];
    }
    ASSERT_FALSE(visible.isEmpty());
    const int firstTop = yOf(visible.first());
    for (const QString &key : visible) rows.keys.removeOne(key);
    configure();
    // The first deleted row began 20 above the edge, so the view moves from 1020 to 1000.
    EXPECT_EQ(value(), valueBefore + firstTop);

    // No keyed row left: nothing corrected.
    const int last = value();
    rows.keys = {QStringLiteral("-plain1"), QStringLiteral("-plain2")};
    configure();
    // The content is now 100 + 2 * 50 = 200 high, less than the viewport, so the shorter scroll
    // range may lower the value by itself; the test only rules out a rise.
    EXPECT_LE(value(), last);
    EXPECT_TRUE(list->anchors().isEmpty()) << "rows without key never anchor";
}

TEST_F(CircleRetainedListTest, AtTheTopNothingMoves)
{
    scrollTo(0);
    // At 0 no anchors are taken. With one, the new row would be pushed out of sight above the
    // edge.
    EXPECT_TRUE(list->anchors().isEmpty());
    rows.keys.prepend(QStringLiteral("fresh"));
    configure();
    EXPECT_EQ(value(), 0);
    EXPECT_EQ(firstVisible(), QStringLiteral("fresh"));
}

TEST_F(CircleRetainedListTest, LongListsKeepAboutThreeViewportsOfWidgets)
{
    rows.keys.clear();
    for (int i = 0; i < 2000; ++i) rows.keys << QStringLiteral("k%1").arg(i);
    configure();
    scrollTo(50000);
    // Six rows fill a viewport, which puts the allowed number of live widgets between 17 and 20.
    const int perViewport = 300 / 50;
    EXPECT_LE(list->liveRowWidgetCount(), 3 * perViewport + 2);
    EXPECT_GE(list->liveRowWidgetCount(), 3 * perViewport - 1);
    const int created = rows.created;
    // Steps of 40 are shorter than a row, so rows enter one at a time. The walk passes about 200
    // rows, and the pool may grow by no more than three widgets.
    for (int v = 50000; v < 60000; v += 40) scrollTo(v);
    EXPECT_LE(rows.created - created, 3) << "scrolled rows reuse pooled widgets";
}

} // namespace
} // namespace circletest
