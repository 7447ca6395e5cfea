// Pointer input on the mind map canvas with synthetic mouse, wheel and touch events on a
// hand-set clock: taps and double taps per kind of target, hit tests, links, wheel zoom,
// node drag and drop; and the keys of the canvas.

#include "mind_map_engine/interaction/gesture_handler.h"
#include "mind_map_engine/interaction/keyboard_handler.h"
#include "mind_map_engine/widgets/mind_map_widget.h"
#include "support/log_capture.h"
#include "utils/theme_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPointingDevice>
#include <QShortcut>
#include <QTest>

using namespace mind_map;

namespace gesture_test {

// Time moves only when a test sets now, so the gap between two taps is exact and no test has to
// wait. startOneShot hands out a new id but drops the callback, so work given to this clock never
// runs.
class TapClock : public MindMapClock {
public:
    qint64 nowMs() const override { return now; }
    int startOneShot(int, std::function<void()>) override { return ++last; }
    void cancel(int) override {}
    qint64 now = 5'000'000;
    int last = 0;
};

// Gives the node a fixed id, so tests can find it and compare lists of ids. NodePtr points to
// const data, hence the cast; the id is set before the node is handed to a parent or a map.
NodePtr gestureNode(const QString &id, const QString &topic, std::vector<NodePtr> children = {},
                    std::optional<QString> link = {})
{
    NodeFields fields;
    fields.children = std::move(children);
    fields.hyperLink = std::move(link);
    auto node = std::const_pointer_cast<NodeData>(NodeData::create(topic, std::move(fields)));
    node->id = id;
    return node;
}

// The root has the children a, b and c in that order, and b has b1 and b2; the optional link goes
// to c. The arrow runs from a to c, and each of its control points lies 200 to the right of its
// node's centre, which bends the curve outwards.
MindMapData gestureMap(std::optional<QString> link = {})
{
    MindMapData data;
    data.direction = LayoutDirection::right;
    data.nodeData = gestureNode(QStringLiteral("root"), QStringLiteral("中心"),
                                {gestureNode(QStringLiteral("a"), QStringLiteral("第一章")),
                                 gestureNode(QStringLiteral("b"), QStringLiteral("人物"),
                                             {gestureNode(QStringLiteral("b1"), QStringLiteral("林晚")),
                                              gestureNode(QStringLiteral("b2"), QStringLiteral("陈默"))}),
                                 gestureNode(QStringLiteral("c"), QStringLiteral("地点"), {}, link)});
    ArrowData arrow = ArrowData::create(QStringLiteral("a"), QStringLiteral("c"), QPointF(200, 0), QPointF(200, 0));
    arrow.id = QStringLiteral("arrow");
    data.arrows = {arrow};
    return data;
}

QStringList childIds(const NodePtr &node)
{
    QStringList ids;
    for (const NodePtr &child : node->children) ids << child->id;
    return ids;
}

// Couples a controller, a shown widget and the hand-set clock, and sends input straight to the
// widget. The callbacks hold this, so a board must stay where it was built; its destructor and
// unique_ptr members rule out copying and moving.
struct Board {
    explicit Board(const MindMapData &data = gestureMap(), bool menu = false) : clock(std::make_shared<TapClock>())
    {
        controller = std::make_unique<MindMapController>(data, clock);
        MindMapWidget::Parameters p;
        p.data = data;
        p.config.enableContextMenu = menu;
        p.controller = controller.get();
        p.reducedMotion = true;
        p.onEvent = [this](const MindMapEvent &e) { events.push_back(e); };
        p.openUrl = [this](const QUrl &url) {
            opened.push_back(url);
            return true;
        };
        widget = std::make_unique<MindMapWidget>(p);
        widget->resize(900, 600);
        widget->show();
        QApplication::setActiveWindow(widget.get());
        widget->flushFrame();
        // At zoom 1 a distance on the screen equals the same distance on the canvas, which tests
        // rely on when they compare drags with canvas values. The frame flushed next lets the
        // widget take up the new zoom before a test reads positions.
        controller->setZoom(1);
        widget->flushFrame();
    }
    ~Board()
    {
        // The widget holds a bare pointer to the controller, so it has to go first. Resetting it
        // here also means that events and opened, which its callbacks fill, are still alive while
        // it is torn down.
        widget.reset();
        controller->dispose();
    }
    QPointF screenOf(const QString &id, QPointF offset = {}) const
    {
        // The result of find is used unchecked, so id must name a node that is laid out at the
        // moment; in focus mode, for example, root is not. The offset is in canvas units and is
        // added before the transform.
        const NodeLayout *layout = widget->nodeLayouts().find(id);
        return widget->viewTransform().map(layout->bounds().center() + offset);
    }
    QRectF canvasRect(const QString &id) const { return widget->nodeLayouts().find(id)->bounds(); }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = {})
    {
        QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(widget.get(), &event);
    }
    // Press and release get the same time, so the gap between two taps is simply the difference of
    // their atMs values.
    void tap(QPointF at, qint64 atMs, Qt::KeyboardModifiers modifiers = {})
    {
        clock->now = atMs;
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    // Two moves are sent: the first, 30 down, turns the press into a drag, and the second brings
    // the pointer to its goal. The clock stands still throughout.
    void drag(QPointF from, QPointF to)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, from + QPointF(0, 30), Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    QStringList selected() const { return controller->getSelectedNodeIds(); }
    void rightClick(QPointF at)
    {
        mouse(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    }
    QStringList menuLabels() const
    {
        QStringList labels;
        if (widget->contextMenu())
            for (const ContextMenuItem &item : widget->contextMenu()->items()) labels << item.label;
        return labels;
    }

    std::shared_ptr<TapClock> clock;
    std::unique_ptr<MindMapController> controller;
    std::unique_ptr<MindMapWidget> widget;
    std::vector<MindMapEvent> events;
    std::vector<QUrl> opened;
};

} // namespace gesture_test

using namespace gesture_test;

// Two taps on the same node make a double tap when the gap is below 300 ms: 299 opens the editor
// and 300 does not. The node stays selected either way.
TEST(MindMapGestures, DoubleTapsByTimeAndKind)
{
    const struct {
        qint64 gap;
        bool edits;
    } cases[] = {{299, true}, {300, false}, {0, true}};
    for (const auto &c : cases) {
        Board board;
        const QPointF a = board.screenOf(QStringLiteral("a"));
        board.tap(a, 10'000);
        EXPECT_EQ(board.selected(), QStringList{QStringLiteral("a")});
        board.tap(a, 10'000 + c.gap);
        board.widget->flushFrame();
        EXPECT_EQ(board.widget->editingNodeId() == QStringLiteral("a"), c.edits) << c.gap;
        EXPECT_EQ(board.selected(), QStringList{QStringLiteral("a")});
    }

    // A third quick tap after a double tap is a first tap again.
    Board board;
    const QPointF a = board.screenOf(QStringLiteral("a"));
    board.tap(a, 10'000);
    board.tap(a, 10'100);
    board.widget->flushFrame();
    ASSERT_EQ(board.widget->editingNodeId(), QStringLiteral("a"));
    // The editor has to be closed first, since the check below is that a tap 100 ms after the
    // second one does not open it again.
    board.widget->cancelEdit();
    board.tap(a, 10'200);
    board.widget->flushFrame();
    EXPECT_FALSE(board.widget->editingNodeId());
}

// A tap on an arrow changes the selection but does not replace the remembered node tap. The taps
// on a at 20,000 and 20,250 are 250 ms apart, below the limit of 300, and open the editor although
// the arrow was tapped between them.
TEST(MindMapGestures, AnArrowTapBetweenTwoNodeTapsKeepsTheNodeMemory)
{
    Board board;
    GestureHandler *gestures = board.widget->gestureHandler();
    // A point on the arrow's curve, away from the nodes.
    const NodeLayout *from = board.widget->nodeLayouts().find(QStringLiteral("a"));
    const NodeLayout *to = board.widget->nodeLayouts().find(QStringLiteral("c"));
    const QPointF p0 = from->bounds().center(), p3 = to->bounds().center();
    // The control points are the node centres moved by the arrow's deltas. At t = 0.5 a cubic
    // curve lies at (p0 + 3 * c1 + 3 * c2 + p3) / 8, so two deltas of 200 put the point 150 to the
    // right of the middle between the centres.
    const QPointF onCurve = board.widget->viewTransform().map(
        ArrowUtils::calculateBezierPoint(p0, p0 + QPointF(200, 0), p3 + QPointF(200, 0), p3, 0.5));
    ASSERT_EQ(gestures->hitTestArrow(onCurve), QStringLiteral("arrow"));
    ASSERT_FALSE(gestures->hitTestNode(onCurve));

    const QPointF a = board.screenOf(QStringLiteral("a"));
    board.tap(a, 20'000);
    board.tap(onCurve, 20'100);
    EXPECT_EQ(board.controller->selectedArrowId(), QStringLiteral("arrow"));
    EXPECT_TRUE(board.selected().isEmpty());
    board.tap(a, 20'250);
    board.widget->flushFrame();
    EXPECT_EQ(board.widget->editingNodeId(), QStringLiteral("a"));
}

// The taps are a second apart, so no two of them pair up as a double tap. Control adds an
// unselected node and removes a selected one: a, then a and c, then c. A tap on an empty spot
// clears the selection only without Control.
TEST(MindMapGestures, MultiSelectTogglesAndKeepsTheSelectionOnEmptyCanvas)
{
    Board board;
    board.tap(board.screenOf(QStringLiteral("a")), 1000);
    board.tap(board.screenOf(QStringLiteral("c")), 2000, Qt::ControlModifier);
    EXPECT_EQ(board.selected(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    board.tap(board.screenOf(QStringLiteral("a")), 3000, Qt::ControlModifier);
    EXPECT_EQ(board.selected(), QStringList{QStringLiteral("c")});
    board.tap(QPointF(5, 5), 4000, Qt::ControlModifier);
    EXPECT_EQ(board.selected(), QStringList{QStringLiteral("c")});
    board.tap(QPointF(5, 5), 5000);
    EXPECT_TRUE(board.selected().isEmpty());
}

// The tap goes to the centre of the mark as the renderer reports it, so drawing and hit test must
// agree on its place. b is looked up again afterwards because an edit gives new nodes; the earlier
// pointer still shows the old state.
TEST(MindMapGestures, AnExpandIndicatorTogglesWithoutSelecting)
{
    Board board;
    const NodePtr b = TreeUtils::findNode(board.controller->data().nodeData, QStringLiteral("b"));
    const NodeLayout *layout = board.widget->nodeLayouts().find(QStringLiteral("b"));
    const auto indicator =
        NodeRenderer::getExpandIndicatorBounds(*b, *layout, board.controller->data().theme, 1, false);
    ASSERT_TRUE(indicator);
    board.tap(board.widget->viewTransform().map(indicator->center()), 1000);
    EXPECT_FALSE(TreeUtils::findNode(board.controller->data().nodeData, QStringLiteral("b"))->expanded);
    EXPECT_TRUE(board.selected().isEmpty());
}

// normalizeHyperlink trims the text and puts https in front of one without a scheme; the
// javascript and file schemes give no result. The comparison uses the fully encoded form, in which
// the two Chinese characters of the first path become six percent-escaped UTF-8 bytes.
TEST(MindMapGestures, LinksOpenOnlyAsWebOrMailAddresses)
{
    const struct {
        QString link;
        std::optional<QString> opened;
    } cases[] = {
        {QStringLiteral("example.com/设定"), QStringLiteral("https://example.com/%E8%AE%BE%E5%AE%9A")},
        {QStringLiteral("  https://example.com  "), QStringLiteral("https://example.com")},
        {QStringLiteral("mailto:author@example.com"), QStringLiteral("mailto:author@example.com")},
        {QStringLiteral("javascript:alert(1)"), std::nullopt},
        {QStringLiteral("file:///etc/passwd"), std::nullopt},
    };
    for (const auto &c : cases) {
        const auto url = GestureHandler::normalizeHyperlink(c.link);
        EXPECT_EQ(url.has_value(), c.opened.has_value()) << c.link.toStdString();
        if (url && c.opened) EXPECT_EQ(url->toString(QUrl::FullyEncoded), *c.opened) << c.link.toStdString();

        // Through a tap on the link mark: refused schemes open nothing, the event comes all the same.
        Board board(gestureMap(c.link));
        const NodePtr node = TreeUtils::findNode(board.controller->data().nodeData, QStringLiteral("c"));
        const NodeLayout *layout = board.widget->nodeLayouts().find(QStringLiteral("c"));
        const auto mark = NodeRenderer::getHyperlinkIndicatorBounds(*node, *layout, 1, false);
        ASSERT_TRUE(mark);
        board.events.clear();
        board.tap(board.widget->viewTransform().map(mark->center()), 1000);
        EXPECT_EQ(board.opened.size(), c.opened ? 1u : 0u) << c.link.toStdString();
        EXPECT_EQ(std::count_if(board.events.begin(), board.events.end(),
                                [](const MindMapEvent &e) { return e.kind == MindMapEvent::Kind::hyperlinkClick; }),
                  1);
    }
    // A link of spaces only: nothing opens and no event comes.
    EXPECT_FALSE(GestureHandler::normalizeHyperlink(QStringLiteral("   ")));
}

// The handler runs without a widget here, on a layout computed in place and an identity transform,
// so screen and canvas points coincide until updateContext. distanceToArrow gives the distance and
// the tolerance for the stroke width. arrow is a copy, so restyling it leaves the map alone.
TEST(MindMapGestures, ArrowToleranceAndMinimumHitSquares)
{
    MindMapController controller(gestureMap());
    auto layouts = std::make_shared<const LayoutResult>(
        LayoutEngine().calculateLayout(controller.data().nodeData, controller.data().theme, LayoutDirection::right));
    GestureHandler handler(controller, layouts, QTransform(), {}, nullptr);
    ArrowData arrow = controller.data().arrows.front();
    for (const auto &[width, tolerance] : std::vector<std::pair<double, double>>{{10, 20}, {1, 10}, {5, 17}}) {
        arrow.style = ArrowStyle{.strokeWidth = width};
        EXPECT_DOUBLE_EQ(handler.distanceToArrow(arrow, QPointF())->second, tolerance) << width;
    }
    // Every point along the curve hits it; a point 30 units off does not.
    const NodeLayout *from = layouts->find(arrow.fromNodeId);
    const NodeLayout *to = layouts->find(arrow.toNodeId);
    arrow.style.reset();
    const QPointF p0 = from->bounds().center(), p3 = to->bounds().center();
    // These are 21 points, t from 0 to 1 in steps of 0.05. The distance at each has to stay below
    // 10, the lowest tolerance in the table above.
    for (int i = 0; i <= 20; ++i) {
        const QPointF on = ArrowUtils::calculateBezierPoint(p0, p0 + arrow.delta1, p3 + arrow.delta2, p3, i / 20.0);
        EXPECT_LT(handler.distanceToArrow(arrow, on)->first, 10) << i;
        EXPECT_GT(handler.distanceToArrow(arrow, on + QPointF(0, 300))->first, 10) << i;
    }
    const QRectF small(100, 100, 10, 10);
    const struct {
        double zoom;
        QSizeF hit;
    } cases[] = {{1, QSizeF(24, 24)}, {0.5, QSizeF(48, 48)}, {3, QSizeF(10, 10)}};
    // A hit area is at least 24 screen pixels wide and high, which is 24 / zoom in canvas units.
    // At zoom 1 the 10 by 10 square grows to 24 and at 0.5 to 48; at 3 the minimum of 8 is smaller
    // than the square, which keeps its 10. Growth is even around the centre.
    for (const auto &c : cases) {
        handler.updateContext(layouts, QTransform::fromScale(c.zoom, c.zoom));
        const QRectF hit = handler.minimumHitBounds(small);
        EXPECT_EQ(hit.size(), c.hit) << c.zoom;
        EXPECT_EQ(hit.center(), small.center()) << c.zoom;
    }
    controller.dispose();
}

// The zoom is anchored at the pointer: the canvas point under it, 5 right of and 3 below the
// centre of b, has to stay at the same screen position when the scale changes. An angle delta of
// 120 is one wheel notch.
TEST(MindMapGestures, ControlWheelKeepsTheNodeUnderThePointer)
{
    Board board;
    const QPointF at = board.screenOf(QStringLiteral("b"), QPointF(5, 3));
    const double zoom = board.controller->getZoom();
    QWheelEvent wheel(at, board.widget->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(board.widget.get(), &wheel);
    EXPECT_GT(board.controller->getZoom(), zoom);
    const QPointF after = board.widget->viewTransform().map(board.canvasRect(QStringLiteral("b")).center() + QPointF(5, 3));
    EXPECT_NEAR(after.x(), at.x(), 0.5);
    EXPECT_NEAR(after.y(), at.y(), 0.5);
}

// One finger drags c, then a second one goes down and ends the node drag without a drop. Each
// QTest::touchEvent statement sends one event when its temporary is destroyed, so points chained
// in a statement arrive together.
TEST(MindMapGestures, ASecondFingerCancelsANodeDrag)
{
    Board board;
    QPointingDevice *device = QTest::createTouchDevice();
    const MindMapData before = board.controller->data();
    const QPointF c = board.screenOf(QStringLiteral("c"));
    const QPointF a = board.screenOf(QStringLiteral("a"));
    QTest::touchEvent(board.widget.get(), device).press(0, c.toPoint());
    QTest::touchEvent(board.widget.get(), device).move(0, (c + QPointF(0, -30)).toPoint());
    ASSERT_TRUE(board.widget->dragManager().isDragging());
    QTest::touchEvent(board.widget.get(), device).move(0, a.toPoint()).press(1, (a + QPointF(60, 60)).toPoint());
    QTest::touchEvent(board.widget.get(), device).move(0, a.toPoint()).move(1, (a + QPointF(90, 90)).toPoint());
    EXPECT_FALSE(board.widget->dragManager().isDragging());
    QTest::touchEvent(board.widget.get(), device).release(0, a.toPoint()).release(1, (a + QPointF(90, 90)).toPoint());
    // The first finger is lifted over a, where a live drag would have dropped c. Unchanged
    // children and an empty undo history show that the release did nothing.
    EXPECT_EQ(childIds(board.controller->data().nodeData), childIds(before.nodeData));
    EXPECT_FALSE(board.controller->canUndo());
}

// Close above or below the target the dragged node goes in before or after it, and on the target
// it becomes a child: c dropped 5 below a gives a, c, b. At 13 above nothing moves, and neither
// does a node dropped on its own descendant, which would cut the branch off from the root.
TEST(MindMapDragDrop, DropTable)
{
    const struct {
        const char *name;
        QString dragged;
        QString target;
        double dy; // from the target's top (negative) or bottom (positive); 0 is over it
        QStringList rootChildren;
        QStringList targetChildren;
    } cases[] = {
        {"5 above", "c", "a", -5, {"c", "a", "b"}, {}},
        {"5 below", "c", "a", 5, {"a", "c", "b"}, {}},
        {"over", "c", "a", 0, {"a", "b"}, {"c"}},
        {"13 above the top node", "c", "a", -13, {"a", "b", "c"}, {}},
        {"after the next sibling", "a", "b", 5, {"b", "a", "c"}, {"b1", "b2"}},
        {"before the previous sibling", "c", "b", -5, {"a", "c", "b"}, {"b1", "b2"}},
        {"on the root", "b1", "root", 0, {"a", "b", "c", "b1"}, {}},
        {"on an own descendant", "b", "b1", 0, {"a", "b", "c"}, {}},
    };
    for (const auto &c : cases) {
        Board board;
        const QRectF target = board.canvasRect(c.target);
        QPointF point = target.center();
        if (c.dy < 0) point.setY(target.top() + c.dy);
        if (c.dy > 0) point.setY(target.bottom() + c.dy);
        const MindMapData before = board.controller->data();
        board.drag(board.screenOf(c.dragged), board.widget->viewTransform().map(point));
        const NodePtr root = board.controller->data().nodeData;
        EXPECT_EQ(childIds(root), c.rootChildren) << c.name;
        if (c.target != QStringLiteral("root"))
            EXPECT_EQ(childIds(TreeUtils::findNode(root, c.target)), c.targetChildren) << c.name;
        EXPECT_FALSE(board.widget->dragManager().isDragging()) << c.name;
        // Where a step was recorded, a single undo has to bring back the old order of the root's
        // children.
        if (board.controller->canUndo()) {
            EXPECT_TRUE(board.controller->undo()) << c.name;
            EXPECT_EQ(childIds(board.controller->data().nodeData), childIds(before.nodeData)) << c.name;
        }
    }
}

// A drag with the right button moves the view by exactly the pointer's path and selects nothing.
// While Space is held, the left button does the same, even from a node.
TEST(MindMapGestures, SecondaryButtonAndSpaceDragsPan)
{
    Board board;
    const QPointF start = board.screenOf(QStringLiteral("a"));
    const QPointF before = board.controller->zoomPanManager().translation();
    board.mouse(QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton);
    board.mouse(QEvent::MouseMove, start + QPointF(-40, -20), Qt::NoButton, Qt::RightButton);
    board.mouse(QEvent::MouseButtonRelease, start + QPointF(-40, -20), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(board.controller->zoomPanManager().translation(), before + QPointF(-40, -20));
    EXPECT_TRUE(board.selected().isEmpty());

    // With Space held a drag that starts on a node pans instead of moving the node.
    const MindMapData document = board.controller->data();
    QTest::keyPress(board.widget.get(), Qt::Key_Space);
    ASSERT_TRUE(board.widget->spaceHeld());
    const QPointF panned = board.controller->zoomPanManager().translation();
    board.drag(board.screenOf(QStringLiteral("c")), board.screenOf(QStringLiteral("c")) + QPointF(-30, 50));
    QTest::keyRelease(board.widget.get(), Qt::Key_Space);
    EXPECT_FALSE(board.widget->spaceHeld());
    // These are pointers, so equality means that the drag produced no new tree at all, not merely
    // an equal one.
    EXPECT_EQ(board.controller->data().nodeData, document.nodeData);
    EXPECT_EQ(board.controller->zoomPanManager().translation(), panned + QPointF(-30, 50));
}

// Control point 0 stands at the centre of the arrow's first node plus delta1. Dragging it 40 down
// at zoom 1 turns delta1 from (200, 0) into (200, 40) and leaves delta2 alone. The small tolerance
// covers the rounding of the way through the view transform and back.
TEST(MindMapGestures, DraggingAControlPointOfTheSelectedArrowMovesIt)
{
    Board board;
    board.controller->selectArrow(QStringLiteral("arrow"));
    const QRectF a = board.canvasRect(QStringLiteral("a"));
    const QPointF control = board.widget->viewTransform().map(a.center() + QPointF(200, 0));
    ASSERT_EQ(board.widget->gestureHandler()->hitTestArrowControlPoint(control),
              (std::pair{QStringLiteral("arrow"), 0}));
    board.drag(control, control + QPointF(0, 40));
    const ArrowData arrow = *board.controller->getArrow(QStringLiteral("arrow"));
    EXPECT_NEAR(arrow.delta1.x(), 200, 1e-9);
    EXPECT_NEAR(arrow.delta1.y(), 40, 1e-9);
    EXPECT_EQ(arrow.delta2, QPointF(200, 0));
}

// With b focused, a node's level in the document and its level on the canvas differ: b1 is two
// below the root but one below b, hence the 1 passed to the renderer. Hit test and hover have to
// use the canvas level as well, or they may miss the mark that is drawn.
TEST(MindMapGestures, FocusModeHitsAndHoversMarksWithTheDrawingDepths)
{
    MindMapData data = gestureMap();
    // b1 gets a child so that it has an expand mark. The node handed in is shared, so the callback
    // returns a changed copy.
    data.nodeData = TreeUtils::updateNode(data.nodeData, QStringLiteral("b1"), [](const NodePtr &n) {
        auto copy = std::make_shared<NodeData>(*n);
        copy->children = {gestureNode(QStringLiteral("b1x"), QStringLiteral("线索"))};
        return NodePtr(copy);
    });
    Board board(data);
    board.controller->focusNode(QStringLiteral("b"));
    board.widget->flushFrame();
    ASSERT_TRUE(board.widget->nodeLayouts().contains(QStringLiteral("b1")));
    ASSERT_FALSE(board.widget->nodeLayouts().contains(QStringLiteral("root")));
    const NodePtr b1 = TreeUtils::findNode(board.controller->data().nodeData, QStringLiteral("b1"));
    const NodeLayout *layout = board.widget->nodeLayouts().find(QStringLiteral("b1"));
    const auto indicator = NodeRenderer::getExpandIndicatorBounds(*b1, *layout, data.theme, 1, false);
    ASSERT_TRUE(indicator);
    const QPointF at = board.widget->viewTransform().map(indicator->center());
    EXPECT_EQ(board.widget->gestureHandler()->hitTestExpandIndicator(at), QStringLiteral("b1"));
    board.widget->updateHover(at);
    EXPECT_EQ(board.widget->hoveredExpandNodeId(), QStringLiteral("b1"));
    // The focused node is drawn as a root: no indicator of its own.
    EXPECT_NE(board.widget->gestureHandler()->hitTestExpandIndicator(board.screenOf(QStringLiteral("b"))),
              QStringLiteral("b"));
}

// --- keys --------------------------------------------------------------------------------

TEST(MindMapKeys, ThePagesShortcutsDoNotTakeTheCanvasKeys)
{
    // Both the page and the canvas answer to Ctrl+Z. The focused canvas has to get the key: the
    // page's counter stays at 0, and the child added by Tab is undone.
    Board board;
    QWidget page;
    int pageUndo = 0;
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &page);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++pageUndo; });
    board.widget->setParent(&page);
    page.resize(900, 600);
    page.show();
    QApplication::setActiveWindow(&page);
    board.widget->setFocus();
    ASSERT_TRUE(board.widget->hasFocus());
    board.controller->selectionManager().selectNode(QStringLiteral("a"));
    QTest::keyClick(board.widget.get(), Qt::Key_Tab);
    EXPECT_TRUE(board.widget->hasFocus()); // Tab added a child, it did not move the focus
    ASSERT_TRUE(board.controller->canUndo());
    QTest::keyClick(board.widget.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(pageUndo, 0);
    EXPECT_FALSE(board.controller->canUndo());
    // page is declared after board, so it is destroyed first, and a QWidget deletes its children.
    // The canvas belongs to board and has to leave the page before that, or it would be deleted
    // twice.
    board.widget->setParent(nullptr);
}


// Tab adds a child to the selected node and selects the child, so two presses build a chain below
// a. Enter adds a sibling right after the selected node and selects it. On the root Enter still
// counts as handled but adds nothing.
TEST(MindMapKeys, TabEnterAndEscape)
{
    Board board;
    board.controller->selectionManager().selectNode(QStringLiteral("a"));
    QTest::keyClick(board.widget.get(), Qt::Key_Tab);
    QTest::keyClick(board.widget.get(), Qt::Key_Tab);
    const NodePtr a = TreeUtils::findNode(board.controller->data().nodeData, QStringLiteral("a"));
    ASSERT_EQ(a->children.size(), 1u);
    EXPECT_EQ(a->children[0]->topic, QStringLiteral("新节点"));
    ASSERT_EQ(a->children[0]->children.size(), 1u);
    EXPECT_EQ(board.selected(), QStringList{a->children[0]->children[0]->id});

    board.controller->selectionManager().selectNode(QStringLiteral("root"));
    const auto rootChildren = childIds(board.controller->data().nodeData);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(board.widget->keyboardHandler()->handleKeyEvent(enter));
    EXPECT_EQ(childIds(board.controller->data().nodeData), rootChildren);

    board.controller->selectionManager().selectNode(QStringLiteral("a"));
    EXPECT_TRUE(board.widget->keyboardHandler()->handleKeyEvent(enter));
    const QStringList after = childIds(board.controller->data().nodeData);
    ASSERT_EQ(after.size(), 4);
    EXPECT_EQ(after[0], QStringLiteral("a"));
    EXPECT_EQ(board.selected(), QStringList{after[1]});

    // Escape is handled only while a branch is focused, which it then leaves. Otherwise the
    // handler returns false, as it does for the key release below.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(board.widget->keyboardHandler()->handleKeyEvent(escape));
    board.controller->focusNode(QStringLiteral("b"));
    EXPECT_TRUE(board.widget->keyboardHandler()->handleKeyEvent(escape));
    EXPECT_FALSE(board.controller->isFocusMode());
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
    EXPECT_FALSE(board.widget->keyboardHandler()->handleKeyEvent(release));
}

// While an arrow is selected, Delete removes the arrow and b stays. In the second part b goes with
// its branch and the root is kept. b1 has already gone with b, so deleting it by its own id fails,
// which is logged once and does not stop the rest.
TEST(MindMapKeys, DeletePriorities)
{
    testenv::LogCapture log;
    Board board;
    board.controller->selectionManager().selectNodes({QStringLiteral("b"), QStringLiteral("b1")});
    board.controller->selectArrow(QStringLiteral("arrow"));
    QTest::keyClick(board.widget.get(), Qt::Key_Delete);
    EXPECT_TRUE(board.controller->data().arrows.empty());
    EXPECT_TRUE(TreeUtils::findNode(board.controller->data().nodeData, QStringLiteral("b")));

    board.controller->selectionManager().selectNodes({QStringLiteral("b"), QStringLiteral("b1"), QStringLiteral("root")});
    QTest::keyClick(board.widget.get(), Qt::Key_Backspace);
    EXPECT_EQ(childIds(board.controller->data().nodeData), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(log.matching(QStringLiteral("Failed to delete node b1")).size(), 1);
}

// The keys go directly to the handler, whose answer tells whether it took the key. Paste returns
// true even when it adds nothing, as it does once the copied node c is deleted.
TEST(MindMapKeys, CopyAndPasteBranches)
{
    Board board;
    KeyboardHandler *keys = board.widget->keyboardHandler();
    const auto key = [&](int k, Qt::KeyboardModifiers m = Qt::ControlModifier) {
        QKeyEvent event(QEvent::KeyPress, k, m);
        return keys->handleKeyEvent(event);
    };
    // Copy, delete, paste: nothing.
    board.controller->selectionManager().selectNode(QStringLiteral("c"));
    EXPECT_TRUE(key(Qt::Key_C));
    board.controller->removeNode(QStringLiteral("c"));
    board.controller->selectionManager().selectNode(QStringLiteral("a"));
    const MindMapData beforePaste = board.controller->data();
    EXPECT_TRUE(key(Qt::Key_V));
    EXPECT_EQ(board.controller->data().nodeData, beforePaste.nodeData);

    // Into itself, once, as one undo step with every field but the binding.
    auto decorated = std::make_shared<NodeData>(*TreeUtils::findNode(board.controller->data().nodeData, QStringLiteral("b")));
    // The node carries two images, a style, a tag and a binding, so a field lost in copying is
    // noticed. The edits go to a copy because the node in the tree is shared.
    decorated->images = {ImageData{QStringLiteral("img://one"), 40, 30, BoxFit::cover},
                         ImageData{QStringLiteral("img://two"), 40, 30, BoxFit::contain}};
    decorated->style = NodeStyle{.background = 0xFFFFF3E0};
    decorated->tags = {TagData{QStringLiteral("伏笔"), {}, {}, {}}};
    decorated->binding = NodeBindingData{QStringLiteral("chapter"), QStringLiteral("c1"), QStringLiteral("第一章"), false};
    board.controller->updateNode(QStringLiteral("b"), decorated);
    board.controller->selectionManager().selectNode(QStringLiteral("b"));
    EXPECT_TRUE(key(Qt::Key_C));
    EXPECT_TRUE(key(Qt::Key_V));
    NodePtr b = TreeUtils::findNode(board.controller->data().nodeData, QStringLiteral("b"));
    // The paste adds a third child to b, the copied node itself. The copy has two children and not
    // three, so it shows b as it stood before the paste. Its ids are new, since lookups by id need
    // them to be unique in the map.
    ASSERT_EQ(b->children.size(), 3u);
    const NodePtr copy = b->children.back();
    EXPECT_NE(copy->id, QStringLiteral("b"));
    EXPECT_EQ(copy->children.size(), 2u);
    EXPECT_NE(copy->children[0]->id, QStringLiteral("b1"));
    EXPECT_EQ(copy->images.size(), 2u);
    EXPECT_FALSE(copy->binding);
    EXPECT_TRUE(key(Qt::Key_Z));
    EXPECT_EQ(TreeUtils::findNode(board.controller->data().nodeData, QStringLiteral("b"))->children.size(), 2u);
    EXPECT_TRUE(key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier)); // redo, not undo
    // b still points to the node from before the undo, so it has to be looked up again.
    b = TreeUtils::findNode(board.controller->data().nodeData, QStringLiteral("b"));
    ASSERT_EQ(b->children.size(), 3u);
    EXPECT_EQ(b->children.back()->images.size(), 2u);
    EXPECT_EQ(b->children.back()->style, decorated->style);
    EXPECT_EQ(b->children.back()->tags, decorated->tags);
    EXPECT_TRUE(key(Qt::Key_Z));
    EXPECT_TRUE(key(Qt::Key_Y));
    EXPECT_EQ(TreeUtils::findNode(board.controller->data().nodeData, QStringLiteral("b"))->children.size(), 3u);
}

// A step in multiplies by 1.2, as 1.0 to 1.2 shows. From 4.5 this would give 5.4, and the zoom
// stops at 5.0; going out from 0.11 it stops at 0.1. Ctrl with the equals key zooms in like Ctrl
// with plus.
TEST(MindMapKeys, ZoomKeysClampAndTheHelpList)
{
    Board board;
    const struct {
        double from;
        int key;
        double to;
    } cases[] = {{4.5, Qt::Key_Equal, 5.0}, {0.11, Qt::Key_Minus, 0.1}, {1.0, Qt::Key_Plus, 1.2}};
    for (const auto &c : cases) {
        board.controller->setZoom(c.from);
        QKeyEvent event(QEvent::KeyPress, c.key, Qt::ControlModifier);
        EXPECT_TRUE(board.widget->keyboardHandler()->handleKeyEvent(event));
        EXPECT_NEAR(board.controller->getZoom(), c.to, 1e-9) << c.from;
    }
    // The checks below go by position, so a shortcut added or moved in the list can shift the
    // indexes 7 and 10 as well as the count.
    ASSERT_EQ(MindMapShortcuts::definitions().size(), 15u);
    EXPECT_EQ(MindMapShortcuts::definitions()[10].otherLabel, QStringLiteral("Ctrl + −"));
    EXPECT_EQ(MindMapShortcuts::helpSection(MindMapShortcutSection::canvas).size(), 2u);
#ifndef Q_OS_MACOS
    EXPECT_EQ(MindMapShortcuts::definitions()[7].label(), QStringLiteral("Ctrl + Shift + Z / Ctrl + Y"));
#endif
    EXPECT_EQ(toString(MindMapShortcutAction::zoomWithWheel), QStringLiteral("MindMapShortcutAction.zoomWithWheel"));
}

// --- node menu ---------------------------------------------------------------------------

TEST(MindMapNodeMenu, OffUnderTheApplicationsConfiguration)
{
    // Board leaves the context menu off unless its second argument asks for it. A right click then
    // opens nothing, and no node is remembered for a menu.
    Board board;
    board.rightClick(board.screenOf(QStringLiteral("a")));
    EXPECT_FALSE(board.widget->contextMenu());
    EXPECT_FALSE(board.widget->contextMenuNodeId());
}

// The entries follow the state of the node. root can be collapsed but not get a sibling, the leaf
// a has nothing to fold, and b, collapsed beforehand, offers to expand. A link of spaces counts as
// none, so c has no entry to remove it.
TEST(MindMapNodeMenu, EntriesByKindOfNode)
{
    MindMapData data = gestureMap(QStringLiteral("   "));
    data.nodeData = TreeUtils::updateNode(data.nodeData, QStringLiteral("b"), [](const NodePtr &n) {
        auto copy = std::make_shared<NodeData>(*n);
        copy->expanded = false;
        return NodePtr(copy);
    });
    Board board(data, true);
    const struct {
        QString node;
        bool expand, collapse, sibling;
    } cases[] = {
        {QStringLiteral("root"), false, true, false},
        {QStringLiteral("a"), false, false, true},
        {QStringLiteral("b"), true, false, true},
        {QStringLiteral("c"), false, false, true}, // a link of spaces only
    };
    for (const auto &c : cases) {
        board.rightClick(board.screenOf(c.node));
        ASSERT_TRUE(board.widget->contextMenu()) << c.node.toStdString();
        const QStringList labels = board.menuLabels();
        EXPECT_EQ(labels.contains(QStringLiteral("展开节点")), c.expand) << c.node.toStdString();
        EXPECT_EQ(labels.contains(QStringLiteral("折叠节点")), c.collapse) << c.node.toStdString();
        EXPECT_EQ(labels.contains(QStringLiteral("添加兄弟节点")), c.sibling) << c.node.toStdString();
        EXPECT_FALSE(labels.contains(QStringLiteral("移除链接"))) << c.node.toStdString();
        EXPECT_FALSE(labels.contains(QStringLiteral("移除图片"))) << c.node.toStdString();
        board.widget->dismissContextMenu();
    }
    board.rightClick(board.screenOf(QStringLiteral("root")));
    const auto &items = board.widget->contextMenu()->items();
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0].label, QStringLiteral("添加子节点"));
    EXPECT_EQ(items[1].label, QStringLiteral("编辑属性"));
    EXPECT_FALSE(items[0].showDivider);
}

// These menu entries open an input dialog, where Return takes the text over and Escape drops it.
// For a node that has a link, the field starts with the present one.
TEST(MindMapNodeMenu, DialogsSetLinksAndIgnoreDuplicateTags)
{
    Board board(gestureMap(QStringLiteral("example.com")), true);
    const QString c = QStringLiteral("c");
    board.rightClick(board.screenOf(c));
    EXPECT_TRUE(board.menuLabels().contains(QStringLiteral("移除链接")));
    ASSERT_TRUE(board.widget->contextMenu()->tapEntry(QStringLiteral("设置链接")));
    ASSERT_TRUE(board.widget->inputDialog());
    EXPECT_EQ(board.widget->inputDialog()->field()->text(), QStringLiteral("example.com"));
    board.widget->inputDialog()->field()->clear();
    QTest::keyClick(board.widget->inputDialog()->field(), Qt::Key_Return);
    EXPECT_FALSE(board.widget->inputDialog());
    // hyperLink is optional, and a comparison with QString() holds only if it is set to an empty
    // text. Clearing the field thus stores an empty link instead of unsetting it, and the menu
    // opened next treats that like no link.
    EXPECT_EQ(TreeUtils::findNode(board.controller->data().nodeData, c)->hyperLink, QString());
    board.rightClick(board.screenOf(c));
    EXPECT_FALSE(board.menuLabels().contains(QStringLiteral("移除链接")));

    // The same tag is entered twice, and the second time must leave the list as it is. The first
    // turn also closes the menu left open by the check above.
    for (int i = 0; i < 2; ++i) {
        board.widget->dismissContextMenu();
        board.rightClick(board.screenOf(c));
        ASSERT_TRUE(board.widget->contextMenu()->tapEntry(QStringLiteral("添加标签")));
        board.widget->inputDialog()->field()->setText(QStringLiteral(" 伏笔 "));
        QTest::keyClick(board.widget->inputDialog()->field(), Qt::Key_Return);
    }
    EXPECT_EQ(TreeUtils::findNode(board.controller->data().nodeData, c)->tags.size(), 1u);
    // Escape closes a dialog without a result.
    board.widget->dismissContextMenu();
    board.rightClick(board.screenOf(c));
    ASSERT_TRUE(board.widget->contextMenu()->tapEntry(QStringLiteral("添加图标")));
    board.widget->inputDialog()->field()->setText(QStringLiteral("⭐"));
    QTest::keyClick(board.widget->inputDialog()->field(), Qt::Key_Escape);
    EXPECT_TRUE(TreeUtils::findNode(board.controller->data().nodeData, c)->icons.empty());
}

// The menu keeps 8 from the edges. Asked for x = 700 in a width of 800 it moves to 800 - 228 =
// 572, and y = 500 becomes 600 - 400 - 8 = 192. In the 200 by 300 area these limits turn negative,
// -28 and -108, so the left and top margins have to win.
TEST(MindMapNodeMenu, PlacementKeepsTheMenuInside)
{
    const double h = 400;
    const struct {
        QPointF requested;
        QSizeF area;
        QPointF expected;
    } cases[] = {
        {QPointF(800 - 100, 20), QSizeF(800, 600), QPointF(800 - 228, 20)},
        {QPointF(30, 500), QSizeF(800, 600), QPointF(30, 600 - 400 - 8)},
        {QPointF(2, 2), QSizeF(800, 600), QPointF(8, 8)},
        {QPointF(100, 100), QSizeF(200, 300), QPointF(8, 8)}, // smaller than the menu
    };
    for (const auto &c : cases) EXPECT_EQ(ContextMenuPopup::placement(c.requested, c.area, h), c.expected);
}

// --- screens -------------------------------------------------------------------------------

TEST(MindMapGestureScreens, RubberBandAndDragGhostInBothAppearances)
{
    // The store reads dark through a reference to this local variable, so setting it switches the
    // appearance for the boards made next. The store has to be taken out again before the test
    // ends and dark is gone.
    bool dark = false;
    ThemeUtil::setAppearanceStore([&dark] { return dark; }, nullptr);
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    const auto save = [&](Board &board, const QString &name) {
        QImage image(board.widget->size() + QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
        image.fill(ThemeUtil::pageBgColor());
        {
            // The inner block ends the painter before the image is saved.
            QPainter painter(&image);
            board.widget->render(&painter, QPoint(20, 20));
        }
        EXPECT_TRUE(image.save(QStringLiteral("%1/mind_map_canvas_%2_%3.png")
                                   .arg(dir, name, dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    };
    for (const bool mode : {false, true}) {
        dark = mode;
        {
            Board board(gestureMap(QStringLiteral("example.com")), true);
            board.controller->selectionManager().selectNode(QStringLiteral("c"));
            board.widget->resize(900, 780);
            board.widget->flushFrame();
            board.rightClick(board.screenOf(QStringLiteral("c")));
            ASSERT_TRUE(board.widget->contextMenu());
            save(board, QStringLiteral("menu"));
        }
        {
            Board board;
            // The drag starts on an empty spot of the canvas. No release is sent, since the rubber
            // band has to be there when the picture is taken.
            const QPointF start(20, 20);
            board.mouse(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
            board.mouse(QEvent::MouseMove, start + QPointF(40, 40), Qt::NoButton, Qt::LeftButton);
            board.mouse(QEvent::MouseMove, board.screenOf(QStringLiteral("b")), Qt::NoButton, Qt::LeftButton);
            ASSERT_TRUE(board.widget->selectionRect());
            save(board, QStringLiteral("rubber_band"));
        }
        for (const auto &[type, dy] : std::vector<std::pair<QString, double>>{
                 {QStringLiteral("before"), -5}, {QStringLiteral("after"), 5}, {QStringLiteral("in"), 0}}) {
            Board board;
            const QRectF target = board.canvasRect(QStringLiteral("a"));
            QPointF point = target.center();
            if (dy < 0) point.setY(target.top() + dy);
            if (dy > 0) point.setY(target.bottom() + dy);
            const QPointF from = board.screenOf(QStringLiteral("c"));
            // This follows Board::drag but leaves out the release, so the drag is still running
            // when the picture is taken.
            board.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            board.mouse(QEvent::MouseMove, from + QPointF(0, -30), Qt::NoButton, Qt::LeftButton);
            const QPointF to = board.widget->viewTransform().map(point);
            board.mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
            // The target is resolved by a direct call, so the check below does not depend on a
            // timer, which this clock would never run. The widget owns the layouts, so the shared
            // pointer gets a deleter that does nothing and must not be used after the board is
            // gone.
            board.widget->dragManager().resolveDropTargetNow(
                std::shared_ptr<const LayoutResult>(&board.widget->nodeLayouts(), [](const LayoutResult *) {}),
                board.widget->viewTransform(), board.controller->data().nodeData);
            EXPECT_EQ(board.widget->dragManager().dropInsertType(), type);
            save(board, QStringLiteral("drop_") + type);
        }
    }
    ThemeUtil::setAppearanceStore(nullptr, nullptr);
}
