// The mind map canvas on real widgets offscreen: first fit, viewport sync, relayout rules,
// controller swaps and event delivery, hover; in-place editing of topics, arrow labels and
// summary labels with synthetic keys and input method events; the edit viewport; the
// topic input limit.

#include "mind_map_engine/rendering/map_bounds.h"
#include "mind_map_engine/widgets/grapheme_input_formatter.h"
#include "mind_map_engine/widgets/mind_map_widget.h"
#include "support/log_capture.h"
#include "utils/theme_util.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTextCharFormat>

using namespace mind_map;

namespace canvas_test {

// Gives the node a fixed id after creation, so tests can address it. The children are passed in
// finished and moved into the new node.
NodePtr canvasNode(const QString &id, const QString &topic, std::vector<NodePtr> children = {})
{
    NodeFields fields;
    fields.children = std::move(children);
    auto node = std::const_pointer_cast<NodeData>(NodeData::create(topic, std::move(fields)));
    node->id = id;
    return node;
}

// Six nodes: root over a, b and c, with b1 and b2 under b. The arrow runs from a to b1, and the
// summary covers root's children 0 and 1, which are a and b. c takes part in neither, so tests can
// remove it without touching them. Many checks depend on these ids, counts and topic lengths.
MindMapData canvasMap(const QString &rootTopic = QStringLiteral("中心主题"))
{
    MindMapData data;
    data.direction = LayoutDirection::right;
    data.nodeData = canvasNode(
        QStringLiteral("root"), rootTopic,
        {canvasNode(QStringLiteral("a"), QStringLiteral("第一章")),
         canvasNode(QStringLiteral("b"), QStringLiteral("人物"),
                    {canvasNode(QStringLiteral("b1"), QStringLiteral("林晚")),
                     canvasNode(QStringLiteral("b2"), QStringLiteral("陈默"))}),
         canvasNode(QStringLiteral("c"), QStringLiteral("地点"))});
    ArrowData arrow = ArrowData::create(QStringLiteral("a"), QStringLiteral("b1"));
    arrow.id = QStringLiteral("arrow");
    arrow.label = QStringLiteral("线索");
    data.arrows = {arrow};
    SummaryData summary = SummaryData::create(QStringLiteral("root"), 0, 1, QStringLiteral("概括"));
    summary.id = QStringLiteral("summary");
    data.summaries = {summary};
    return data;
}

// Reads the controller's current document, so the text of an uncommitted edit shows here too. The
// lookup is not checked: the id must exist.
QString topicOf(MindMapController &controller, const QString &id)
{
    return TreeUtils::findNode(controller.data().nodeData, id)->topic;
}

// Takes a string as its unit because one visible character can need several code units, as the
// flag in the normalisation table does.
QString repeated(const QString &unit, int count)
{
    QString text;
    for (int i = 0; i < count; ++i) text += unit;
    return text;
}

// Typed key by key as a keyboard sends text (QTest's key helpers take ASCII only).
void typeText(QWidget *target, const QString &text)
{
    // Sends one event pair for each UTF-16 unit, which suits the texts used here, where each
    // character is a single unit. sendEvent delivers at once, so the effect can be checked as soon
    // as this returns.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, ch == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_unknown, Qt::NoModifier,
                        QString(ch));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &release);
    }
}

// Time the tests set by hand; timers never fire on their own.
class ManualClock : public MindMapClock {
public:
    qint64 nowMs() const override { return now; }
    // Each call gets a new id, starting at 1, though the callback is dropped and cancelling has
    // nothing to do.
    int startOneShot(int, std::function<void()>) override { return ++last; }
    void cancel(int) override {}
    qint64 now = 1'000'000;
    int last = 0;
};

// A canvas on screen with its controller and the events it passed on.
struct Canvas {
    // Leaves the canvas ready for use: the controller comes first because the widget's parameters
    // point to it, and flushing the frame after showing carries out the first fit, so tests start
    // with an initial view.
    explicit Canvas(const MindMapData &data = canvasMap(), QSize size = QSize(800, 600),
                    std::shared_ptr<MindMapClock> clock = {})
        : controller(std::make_unique<MindMapController>(data, std::move(clock)))
    {
        widget = std::make_unique<MindMapWidget>(parameters(controller.get(), data));
        widget->resize(size);
        widget->show();
        QApplication::setActiveWindow(widget.get());
        widget->flushFrame();
    }
    // The widget goes first because it still points to the controller and its event callback
    // writes into this object. Only then is the controller disposed. Resetting again after a test
    // has already destroyed the widget does nothing.
    ~Canvas()
    {
        widget.reset();
        controller->dispose();
    }

    // Also used by tests to hand the widget new data or another controller with the same recording
    // callback. The callback captures this, so the widget must not outlive the Canvas. Reduced
    // motion lets tests read the view straight after a change.
    MindMapWidget::Parameters parameters(MindMapController *c, const MindMapData &data)
    {
        MindMapWidget::Parameters p;
        p.data = data;
        p.onEvent = [this](const MindMapEvent &event) { events.push_back(event); };
        p.controller = c;
        p.reducedMotion = true;
        return p;
    }
    // Counts events of one kind; an empty node id matches events of any node.
    int eventsOf(MindMapEvent::Kind kind, const QString &nodeId = {}) const
    {
        return int(std::count_if(events.begin(), events.end(), [&](const MindMapEvent &e) {
            return e.kind == kind && (nodeId.isEmpty() || e.nodeId == nodeId);
        }));
    }
    TopicEditField *field() const { return widget->topicField(); }
    // Part of opening an editor is left to the next frame, so the flush is needed before a test
    // uses the field.
    void edit(const QString &id)
    {
        widget->beginEdit(id);
        widget->flushFrame();
    }
    // Replaces the whole text the way a user would. For an empty text Backspace deletes the
    // selection, since typing nothing would leave the old text in place.
    void selectAllAndType(const QString &text)
    {
        QTest::keyClick(field(), Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty()) QTest::keyClick(field(), Qt::Key_Backspace);
        else typeText(field(), text);
    }

    std::unique_ptr<MindMapController> controller;
    std::unique_ptr<MindMapWidget> widget;
    std::vector<MindMapEvent> events;
};

} // namespace canvas_test

using namespace canvas_test;

// --- the controller's topic edit ---------------------------------------------------------

TEST(MindMapTopicEdit, NormalisationKeepsOverLongTopicsOnlyWhenNotLonger)
{
    // Both lengths exceed the limit of 500. They differ so that the table can set an over-long
    // topic against a fallback that is longer, equal or much shorter.
    const QString long510 = repeated(QStringLiteral("字"), 510);
    const QString long600 = repeated(QStringLiteral("字"), 600);
    // An over-long candidate is kept only when it is no longer than the fallback, so an old topic
    // of 600 may shrink to 510 but a short one may not grow to it. A blank candidate gives an
    // empty string, not the fallback, leaving that choice to the caller. 500 flags are 2000 code
    // units and still pass, so the limit counts graphemes.
    const struct {
        QString candidate, fallback, expected;
    } cases[] = {
        {QStringLiteral("  新主题 \n"), QStringLiteral("旧"), QStringLiteral("新主题")},
        {QStringLiteral("   "), QStringLiteral("旧"), QString()},
        {repeated(QStringLiteral("字"), 500), QStringLiteral("旧"), repeated(QStringLiteral("字"), 500)},
        {long510, QStringLiteral("旧"), QStringLiteral("旧")},
        {long510, long600, long510},
        {long510, long510, long510},
        // A flag is one grapheme of four code units.
        {repeated(QStringLiteral("🇨🇳"), 500), QStringLiteral("旧"), repeated(QStringLiteral("🇨🇳"), 500)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MindMapController::normalizeTopic(c.candidate, c.fallback), c.expected) << c.candidate.left(20).toStdString();
}

// Follows a topic edit through the controller alone, once with a text that needs trimming and once
// with one that is refused.
TEST(MindMapTopicEdit, CommitTrimsAsOneUndoStepAndRestoresInvalidTopics)
{
    MindMapController controller(canvasMap());
    std::vector<MindMapEvent> events;
    controller.subscribe([&](const MindMapEvent &e) { events.push_back(e); });

    // No begin call comes first: a preview opens the edit by itself. It writes the raw text into
    // the document, spaces included; trimming waits for the commit.
    controller.previewNodeTopicEdit(QStringLiteral("a"), QStringLiteral("  雨夜  "), false);
    EXPECT_EQ(controller.editingNodeId(), QStringLiteral("a"));
    EXPECT_EQ(topicOf(controller, QStringLiteral("a")), QStringLiteral("  雨夜  "));
    EXPECT_FALSE(controller.canUndo()); // a preview is no history
    EXPECT_TRUE(controller.commitActiveNodeTopicEdit());
    EXPECT_EQ(topicOf(controller, QStringLiteral("a")), QStringLiteral("雨夜"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, MindMapEvent::Kind::finishEdit);
    // One undo must go straight back to the topic from before the first preview. Stopping at the
    // untrimmed text would mean the preview had been recorded.
    EXPECT_TRUE(controller.undo());
    EXPECT_EQ(topicOf(controller, QStringLiteral("a")), QStringLiteral("第一章"));
    EXPECT_FALSE(controller.canUndo());

    // 510 graphemes over a topic of 10 are put back, unrecorded, with the finish event.
    const QString ten = repeated(QStringLiteral("十"), 10);
    // The replacement leaves no undo step of its own, which the canUndo check after the refused
    // commit depends on.
    controller.updateNode(QStringLiteral("c"), canvasNode(QStringLiteral("c"), ten));
    events.clear();
    controller.previewNodeTopicEdit(QStringLiteral("c"), repeated(QStringLiteral("长"), 510), false);
    // False means that nothing was recorded, not that the edit is still open: the old topic is
    // back, the finish event is sent and no node is being edited.
    EXPECT_FALSE(controller.commitActiveNodeTopicEdit());
    EXPECT_EQ(topicOf(controller, QStringLiteral("c")), ten);
    EXPECT_FALSE(controller.canUndo());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, MindMapEvent::Kind::finishEdit);
    EXPECT_FALSE(controller.editingNodeId());
}

// A checkpoint marks the text a save may take while the edit stays open. Three texts are in play:
// the one before the edit, the last checkpoint and the one being typed.
TEST(MindMapTopicEdit, CheckpointWaitsForTheCompositionAndIsWhatASaveTakes)
{
    MindMapController controller(canvasMap());
    controller.beginNodeTopicEdit(QStringLiteral("a"));
    controller.previewNodeTopicEdit(QStringLiteral("a"), QStringLiteral("第二章"), false);
    EXPECT_TRUE(controller.checkpointActiveNodeTopicEdit());
    EXPECT_FALSE(controller.checkpointActiveNodeTopicEdit()); // unchanged

    controller.previewNodeTopicEdit(QStringLiteral("a"), QStringLiteral("第二章yu"), true);
    // During a composition the checkpoint is refused, so the data to be saved keeps 第二章 while the
    // live document already shows 第二章yu. Half-composed letters thus stay out of a saved file.
    EXPECT_FALSE(controller.checkpointActiveNodeTopicEdit());
    const MindMapData saved = controller.getPersistableData();
    EXPECT_EQ(TreeUtils::findNode(saved.nodeData, QStringLiteral("a"))->topic, QStringLiteral("第二章"));
    EXPECT_EQ(topicOf(controller, QStringLiteral("a")), QStringLiteral("第二章yu"));

    // Cancelling goes back past the checkpoint to the topic from before the edit, and the
    // checkpoint leaves no undo step behind.
    controller.cancelNodeTopicEdit(QStringLiteral("a"));
    EXPECT_EQ(topicOf(controller, QStringLiteral("a")), QStringLiteral("第一章"));
    EXPECT_FALSE(controller.canUndo());
    EXPECT_THROW(controller.beginNodeTopicEdit(QStringLiteral("missing")), InvalidNodeIdException);
    EXPECT_THROW(controller.requestNodeEdit(QStringLiteral("missing")), InvalidNodeIdException);
}

// The controller commits the open edit by itself, with an undo step, before it turns to the next
// node. The canvas behaves differently when a label edit interrupts a topic: there the half-typed
// topic is dropped.
TEST(MindMapTopicEdit, BeginningAnotherEditCommitsTheOpenOne)
{
    MindMapController controller(canvasMap());
    controller.previewNodeTopicEdit(QStringLiteral("a"), QStringLiteral("开端"), false);
    controller.beginNodeTopicEdit(QStringLiteral("b"));
    EXPECT_EQ(topicOf(controller, QStringLiteral("a")), QStringLiteral("开端"));
    EXPECT_TRUE(controller.canUndo());
    EXPECT_EQ(controller.editingNodeId(), QStringLiteral("b"));
}

// --- the input limit ---------------------------------------------------------------------

TEST(GraphemeInputFormatterTest, RefusesWholeChangesOverTheLimits)
{
    // A value with the caret at the end and no composing range, as after ordinary typing or a
    // paste.
    const auto plain = [](const QString &text) {
        const int end = int(text.size());
        return TextEditValue{text, end, end, std::nullopt};
    };
    const QString almost = repeated(QStringLiteral("字"), 499);
    // One grapheme of a letter and 32,768 combining accents: 65,537 UTF-8 bytes.
    const QString heavy = QStringLiteral("a") + QString(32768, QChar(0x0301));
    // A change is taken whole or not at all: from 499, adding two characters leaves 499, not 500.
    // The accent case has only two graphemes, so its size in bytes is what refuses it. A topic
    // already over the limit may shrink from 600 to 599 but not grow.
    const struct {
        const char *name;
        QString before, after;
        bool accepted;
    } cases[] = {
        {"to 500", almost, almost + QStringLiteral("字"), true},
        {"to 501", almost, almost + QStringLiteral("字字"), false},
        {"65,537 bytes in one grapheme", QStringLiteral("x"), QStringLiteral("x") + heavy, false},
        {"deleting from an over-long topic", repeated(QStringLiteral("字"), 600), repeated(QStringLiteral("字"), 599), true},
        {"growing an over-long topic", repeated(QStringLiteral("字"), 600), repeated(QStringLiteral("字"), 601), false},
    };
    for (const auto &c : cases) {
        // The formatter remembers the text from before a composition, so each case gets its own.
        GraphemeInputFormatter formatter;
        const TextEditValue result = formatter.formatEditUpdate(plain(c.before), plain(c.after));
        EXPECT_EQ(result.text, c.accepted ? c.after : c.before) << c.name;
    }
}

TEST(GraphemeInputFormatterTest, ACompositionRunsOnAndAnOverLongResultReturnsToTheTextBefore)
{
    QObject field;
    // The formatter belongs to the object it is asked for: a second request for the same object
    // returns the same one. The composition's starting text therefore survives from one change to
    // the next.
    GraphemeInputFormatter *formatter = GraphemeInputFormatter::forController(&field);
    EXPECT_EQ(formatter, GraphemeInputFormatter::forController(&field));
    const QString before = repeated(QStringLiteral("字"), 498);
    const TextEditValue start{before, 498, 498, std::nullopt};
    // 498 characters and four composed letters make 502, over the limit, yet the value passes
    // unchanged with its range 498 to 502. Refusing it would break off the input method in
    // mid-word.
    TextEditValue composing{before + QStringLiteral("abcd"), 502, 502, TextRange{498, 502}};
    EXPECT_EQ(formatter->formatEditUpdate(start, composing), composing);
    TextEditValue more{before + QStringLiteral("abcdef"), 504, 504, TextRange{498, 504}};
    EXPECT_EQ(formatter->formatEditUpdate(composing, more), more);
    // The composition ends with three characters, and 498 + 3 = 501 is too long. The result goes
    // back to the 498 from before the composition began, not to the last composed value, and the
    // caret returns to 498.
    const TextEditValue committed{before + QStringLiteral("甲乙丙"), 501, 501, std::nullopt};
    const TextEditValue result = formatter->formatEditUpdate(more, committed);
    EXPECT_EQ(result.text, before);
    EXPECT_EQ(result.selectionExtent, 498);
    EXPECT_FALSE(result.composing);
}

// --- the canvas --------------------------------------------------------------------------

TEST(MindMapCanvas, HiddenUntilSizedThenFittedAtOnce)
{
    const MindMapData data = canvasMap();
    MindMapController controller(data);
    int events = 0;
    MindMapWidget::Parameters p;
    p.data = data;
    p.controller = &controller;
    p.onEvent = [&](const MindMapEvent &) { ++events; };
    MindMapWidget widget(p);
    widget.flushFrame(); // not placed on screen yet: no size
    EXPECT_FALSE(widget.initialViewReady());
    // A width of zero or infinity gives no usable scale, so such sizes are ignored and the view
    // stays hidden instead of being fitted wrongly.
    widget.syncViewportSizeFromLayout(QSizeF(0, 600));
    widget.syncViewportSizeFromLayout(QSizeF(std::numeric_limits<double>::infinity(), 600));
    EXPECT_FALSE(widget.initialViewReady());
    EXPECT_FALSE(widget.viewportSize());

    widget.resize(800, 600);
    widget.show();
    widget.flushFrame();
    ASSERT_TRUE(widget.initialViewReady());
    EXPECT_EQ(widget.viewportSize(), QSizeF(800, 600));
    // Fitted: the map's bounds stand centred in the view.
    const QRectF shown = widget.viewTransform().mapRect(calculateMindMapBounds(controller.data(), widget.nodeLayouts()));
    EXPECT_NEAR(shown.center().x(), 400, 1);
    EXPECT_NEAR(shown.center().y(), 300, 1);

    const QTransform fitted = widget.viewTransform();
    // Mapping the origin gives the translation of the fitted view. Moving it by 30 stands for a
    // user's panning, after which a size report must not change the zoom again.
    controller.zoomPanManager().setTranslation(fitted.map(QPointF()) + QPointF(30, 0));
    widget.syncViewportSizeFromLayout(QSizeF(800.4, 599.6)); // jitter
    EXPECT_EQ(widget.viewportSize(), QSizeF(800, 600));
    EXPECT_EQ(controller.getZoom(), fitted.m11()); // no second fit
    // A real change of 100 is stored, while the 0.4 above left the size at 800 by 600.
    widget.syncViewportSizeFromLayout(QSizeF(900, 600));
    EXPECT_EQ(widget.viewportSize(), QSizeF(900, 600));
    controller.dispose();
}

// New parameters alone relayout only when the root or its number of children differs; changes of
// content reach the canvas through the controller. The pass counter tells the two ways apart.
TEST(MindMapCanvas, NewDataRelayoutsOnlyForAnotherRootOrChildCount)
{
    Canvas canvas;
    const int passes = canvas.widget->layoutPasses();
    // Same root id and same three children, only another topic: the pass count must stay as it
    // was.
    MindMapData renamed = canvasMap(QStringLiteral("另一个中心"));
    canvas.widget->setParameters(canvas.parameters(canvas.controller.get(), renamed));
    EXPECT_EQ(canvas.widget->layoutPasses(), passes);

    MindMapData fewer = canvasMap();
    // Without c the root has two children instead of three, which calls for exactly one more pass.
    fewer.nodeData = TreeUtils::removeNode(fewer.nodeData, QStringLiteral("c"));
    canvas.widget->setParameters(canvas.parameters(canvas.controller.get(), fewer));
    EXPECT_EQ(canvas.widget->layoutPasses(), passes + 1);

    // The controller's own notification relayouts.
    canvas.controller->updateNode(QStringLiteral("a"), canvasNode(QStringLiteral("a"), QStringLiteral("改名")));
    // One pass for the update, on top of the one for the smaller map.
    EXPECT_EQ(canvas.widget->layoutPasses(), passes + 2);
}

// Two controllers live side by side here, so the test can tell whose events reach the callback
// before and after the swap.
TEST(MindMapCanvas, AControllerSwapHidesRefitsAndDeliversOnlyTheNewEvents)
{
    Canvas canvas;
    MindMapData other = canvasMap(QStringLiteral("第二张图"));
    other.nodeData = canvasNode(QStringLiteral("root2"), QStringLiteral("第二张图"),
                                {canvasNode(QStringLiteral("x"), QStringLiteral("甲"))});
    MindMapController second(other);
    second.selectionManager().selectNode(QStringLiteral("x")); // before the swap: not news
    canvas.widget->setParameters(canvas.parameters(&second, other));
    // The swap lays out the new map at once but hides the view until the next frame has fitted it,
    // so the new map never appears under the old map's transform.
    EXPECT_FALSE(canvas.widget->initialViewReady());
    EXPECT_TRUE(canvas.widget->nodeLayouts().contains(QStringLiteral("root2")));
    canvas.events.clear();

    // The canvas no longer listens to the first controller, so selecting there must leave the list
    // empty.
    canvas.controller->selectionManager().selectNode(QStringLiteral("a"));
    EXPECT_TRUE(canvas.events.empty());
    canvas.widget->flushFrame();
    EXPECT_TRUE(canvas.widget->initialViewReady());
    second.addChildNode(QStringLiteral("root2"), QStringLiteral("乙"));
    second.selectionManager().selectNode(QStringLiteral("root2"));
    ASSERT_FALSE(canvas.events.empty());
    for (const MindMapEvent &event : canvas.events) EXPECT_NE(event.nodeId, QStringLiteral("a"));
    // The second controller is a local declared after the canvas, so it would be destroyed while
    // the widget still points to it. The widget therefore has to go first.
    canvas.widget.reset();
    second.dispose();
}

// Mixes events with things that could duplicate or lose them: setting parameters again,
// notifications that carry no event, an equal event and a repaint.
TEST(MindMapCanvas, EachEventReachesOnEventOnceInOrder)
{
    Canvas canvas;
    canvas.events.clear();
    canvas.controller->selectionManager().selectNode(QStringLiteral("a"));
    // Setting the same controller again must neither add a second subscription nor send the last
    // event once more.
    canvas.widget->setParameters(canvas.parameters(canvas.controller.get(), canvas.controller->data()));
    canvas.controller->zoomPanManager().setTranslation(QPointF(3, 4)); // a notification without an event
    // Delivery does not compare events by value: an equal one emitted again is news and has to
    // arrive as a second selection.
    canvas.controller->emitEvent(canvas.events.back()); // an equal event, emitted again
    canvas.widget->update();
    QApplication::processEvents();
    canvas.controller->toggleNodeExpanded(QStringLiteral("b"));
    std::vector<MindMapEvent::Kind> kinds;
    for (const MindMapEvent &event : canvas.events) kinds.push_back(event.kind);
    // Other kinds may come between, so only the two selections at the front and the single
    // expansion at the end are fixed.
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds[0], MindMapEvent::Kind::selectNodes);
    EXPECT_EQ(kinds[1], MindMapEvent::Kind::selectNodes);
    EXPECT_EQ(kinds.back(), MindMapEvent::Kind::expandNode);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), MindMapEvent::Kind::expandNode), 1);
}

TEST(MindMapCanvas, ZoomingDuringAnEditRelayoutsWhenTheEditingWidthMoves)
{
    Canvas canvas;
    canvas.edit(QStringLiteral("a"));
    ASSERT_EQ(canvas.widget->editingNodeId(), QStringLiteral("a"));
    // Taken after the editor has opened, so that any layout work for the opening itself is not
    // counted.
    const int passes = canvas.widget->layoutPasses();
    const double zoom = canvas.controller->getZoom();
    canvas.controller->setZoom(zoom * 1.0001); // width moves by far less than 0.5
    EXPECT_EQ(canvas.widget->layoutPasses(), passes);
    // The editing width shrinks as the zoom grows. At zoom 1 in this window it is 760; a factor of
    // 1.0001 gives about 759.92, a move of 0.08, while 1.2 gives about 633.3, which needs a new
    // layout.
    canvas.controller->setZoom(zoom * 1.2);
    EXPECT_EQ(canvas.widget->layoutPasses(), passes + 1);
}

TEST(MindMapCanvas, HoverReachesEightBeyondNodeAndIndicatorAndLeavingClearsIt)
{
    Canvas canvas;
    const NodePtr b = TreeUtils::findNode(canvas.controller->data().nodeData, QStringLiteral("b"));
    const NodeLayout *layout = canvas.widget->nodeLayouts().find(QStringLiteral("b"));
    const NodeLayout *rootLayout = canvas.widget->nodeLayouts().find(QStringLiteral("root"));
    ASSERT_TRUE(layout && rootLayout);
    // The expand indicator stands on the outer side of a node, so the renderer needs to know on
    // which side of the root the node lies.
    const bool left = layout->bounds().center().x() < rootLayout->bounds().center().x();
    const auto indicator =
        NodeRenderer::getExpandIndicatorBounds(*b, *layout, canvas.controller->data().theme, 1, left);
    ASSERT_TRUE(indicator);
    // Hover counts node and indicator as one area, so the pointer can pass from one to the other
    // without losing the hover.
    const QRectF zone = layout->bounds().united(*indicator);
    const QTransform view = canvas.widget->viewTransform();
    const double zoom = view.m11();
    const double midY = zone.center().y();
    // The offsets are in map units and go through the view transform, so the reach of 8 grows and
    // shrinks with the zoom: 7.5 is inside, 8.5 outside. The last case moves back in and proves
    // that the hover returns after being cleared.
    const struct {
        double canvasX;
        bool hovered;
    } cases[] = {{zone.right() + 7.5, true}, {zone.right() + 8.5, false}, {zone.center().x(), true}};
    for (const auto &c : cases) {
        canvas.widget->updateHover(view.map(QPointF(c.canvasX, midY)));
        EXPECT_EQ(canvas.widget->hoveredExpandNodeId() == QStringLiteral("b"), c.hovered) << c.canvasX << " " << zoom;
    }
    canvas.widget->updateHover(view.map(layout->bounds().center()));
    EXPECT_EQ(canvas.widget->canvasCursor(), Qt::PointingHandCursor);
    // Leaving the widget brings no further move event, so the hover and the pointing hand have to
    // be cleared by the leave event itself.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(canvas.widget.get(), &leave);
    EXPECT_FALSE(canvas.widget->hoveredExpandNodeId());
    EXPECT_EQ(canvas.widget->canvasCursor(), Qt::ArrowCursor);
}

// --- editing with keys and the input method -----------------------------------------------

TEST(MindMapCanvasEditing, EnterEscapeAndEmptyTextTable)
{
    // Each row gives the text typed over 第一章, the key that ends the edit and the topic stored
    // afterwards. recorded stands for both an undo step and a finish event: here the two come
    // together or not at all.
    const struct {
        const char *name;
        QString typed;
        Qt::Key key;
        QString stored;
        bool recorded;
    } cases[] = {
        {"spaces around", QStringLiteral("  雨夜书店  "), Qt::Key_Return, QStringLiteral("雨夜书店"), true},
        {"everything deleted", QString(), Qt::Key_Return, QStringLiteral("第一章"), false},
        {"escape", QStringLiteral("不要了"), Qt::Key_Escape, QStringLiteral("第一章"), false},
        {"tab commits", QStringLiteral("序章"), Qt::Key_Tab, QStringLiteral("序章"), true},
    };
    for (const auto &c : cases) {
        Canvas canvas;
        canvas.edit(QStringLiteral("a"));
        // Cleared once the editor is open, so that the count below takes in only what ending the
        // edit sends.
        canvas.events.clear();
        canvas.selectAllAndType(c.typed);
        // While the edit is open the document holds exactly what was typed, outer spaces included.
        // The row that deletes everything is left out of this check.
        if (!c.typed.isEmpty()) EXPECT_EQ(topicOf(*canvas.controller, QStringLiteral("a")), c.typed) << c.name;
        QTest::keyClick(canvas.field(), c.key);
        canvas.widget->flushFrame();
        EXPECT_FALSE(canvas.widget->editingNodeId()) << c.name;
        EXPECT_EQ(topicOf(*canvas.controller, QStringLiteral("a")), c.stored) << c.name;
        EXPECT_EQ(canvas.controller->canUndo(), c.recorded) << c.name;
        // An emptied topic and Escape both end without a finish event. That differs from the
        // controller's refusal of an over-long topic, which does send one.
        EXPECT_EQ(canvas.eventsOf(MindMapEvent::Kind::finishEdit), c.recorded ? 1 : 0) << c.name;
        if (c.recorded) {
            EXPECT_TRUE(canvas.controller->undo());
            EXPECT_EQ(topicOf(*canvas.controller, QStringLiteral("a")), QStringLiteral("第一章")) << c.name;
            EXPECT_FALSE(canvas.controller->canUndo()) << c.name;
        }
    }
}

// Sends input method events straight to the field, so the path from preedit to commit is tested
// without a real input method.
TEST(MindMapCanvasEditing, ACompositionIsShownButNeverCheckpointed)
{
    Canvas canvas;
    canvas.edit(QStringLiteral("a"));
    QInputMethodEvent preedit(QStringLiteral("yu"), {});
    QApplication::sendEvent(canvas.field(), &preedit);
    EXPECT_EQ(topicOf(*canvas.controller, QStringLiteral("a")), QStringLiteral("第一章yu"));
    EXPECT_TRUE(canvas.controller->isTopicComposing());
    // 第一章 is three units long and the two composed letters follow it, hence the range from 3 to 5.
    EXPECT_EQ(canvas.field()->value().composing, (TextRange{3, 5}));
    EXPECT_FALSE(canvas.controller->checkpointActiveNodeTopicEdit());
    EXPECT_EQ(TreeUtils::findNode(canvas.controller->getPersistableData().nodeData, QStringLiteral("a"))->topic,
              QStringLiteral("第一章"));

    QInputMethodEvent commit;
    // The commit replaces the preedit: yu goes, 雨 takes its place and the composing state ends,
    // after which a checkpoint is accepted.
    commit.setCommitString(QStringLiteral("雨"));
    QApplication::sendEvent(canvas.field(), &commit);
    EXPECT_EQ(topicOf(*canvas.controller, QStringLiteral("a")), QStringLiteral("第一章雨"));
    EXPECT_FALSE(canvas.controller->isTopicComposing());
    EXPECT_TRUE(canvas.controller->checkpointActiveNodeTopicEdit());
    // The input method is told where the painted caret stands.
    const QRect caret = canvas.field()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const auto painted = canvas.widget->editingCaretScreenRect();
    ASSERT_TRUE(painted);
    // The field reports its caret in its own coordinates, so its position is added to reach the
    // canvas's. The painted rectangle may have fractions and is widened to whole pixels for the
    // comparison. A mismatch would place the input method's candidate window away from the text.
    EXPECT_EQ(caret.translated(canvas.field()->pos()), painted->toAlignedRect());
}

// Runs the input limit through the real editor, where both the field's text and the document must
// keep the old value after a refusal.
TEST(MindMapCanvasEditing, TheFieldRefusesOverLongPastesAndCompositions)
{
    MindMapData data = canvasMap();
    data.nodeData = TreeUtils::updateNode(data.nodeData, QStringLiteral("a"), [](const NodePtr &n) {
        // Nodes are const once they are in a tree, so the change goes into a copy and updateNode
        // puts that copy in the old one's place.
        auto copy = std::make_shared<NodeData>(*n);
        copy->topic = repeated(QStringLiteral("字"), 499);
        return NodePtr(copy);
    });
    Canvas canvas(data);
    canvas.edit(QStringLiteral("a"));
    const QString before = repeated(QStringLiteral("字"), 499);
    // A paste of two characters would make 501. It is refused whole, so not even the first
    // character, which would fit, is kept.
    canvas.field()->insertPlainText(QStringLiteral("多出"));
    EXPECT_EQ(canvas.field()->toPlainText(), before);
    EXPECT_EQ(topicOf(*canvas.controller, QStringLiteral("a")), before);

    QInputMethodEvent composing(QStringLiteral("abcdef"), {});
    QApplication::sendEvent(canvas.field(), &composing);
    EXPECT_EQ(canvas.field()->toPlainText(), before + QStringLiteral("abcdef")); // not interrupted
    QInputMethodEvent commit;
    // 499 + 2 = 501 is over the limit, so the field returns to the text from before the
    // composition, and no composing range is left behind.
    commit.setCommitString(QStringLiteral("甲乙"));
    QApplication::sendEvent(canvas.field(), &commit);
    EXPECT_EQ(canvas.field()->toPlainText(), before);
    EXPECT_EQ(topicOf(*canvas.controller, QStringLiteral("a")), before);
    EXPECT_FALSE(canvas.field()->value().composing);
}

// Topic, summary and arrow editors exclude one another. The test opens them in turn on one canvas,
// so each step starts from what the step before left.
TEST(MindMapCanvasEditing, OneEditAtATimeAndLabelRules)
{
    Canvas canvas;
    canvas.edit(QStringLiteral("a"));
    canvas.selectAllAndType(QStringLiteral("改了一半"));
    // Opening a label editor drops the half-typed topic and puts 第一章 back; it does not commit it.
    canvas.widget->beginSummaryEdit(QStringLiteral("summary"));
    canvas.widget->flushFrame();
    EXPECT_FALSE(canvas.widget->editingNodeId());
    EXPECT_EQ(topicOf(*canvas.controller, QStringLiteral("a")), QStringLiteral("第一章"));
    ASSERT_EQ(canvas.widget->summaryEditId(), QStringLiteral("summary"));
    EXPECT_EQ(canvas.controller->selectedSummaryId(), QStringLiteral("summary"));
    EXPECT_TRUE(canvas.widget->summaryOverlayRect());

    canvas.widget->summaryField()->setText(QStringLiteral("  "));
    QTest::keyClick(canvas.widget->summaryField(), Qt::Key_Return);
    EXPECT_FALSE(canvas.widget->summaryEditId());
    // A blank summary label is stored as an empty string, still a value. An arrow's blank label is
    // removed altogether, as checked further down, so code reading labels must handle both forms.
    EXPECT_EQ(canvas.controller->getSummary(QStringLiteral("summary"))->label, QString());

    canvas.widget->beginArrowEdit(QStringLiteral("arrow"));
    canvas.widget->flushFrame();
    ASSERT_EQ(canvas.widget->arrowEditId(), QStringLiteral("arrow"));
    EXPECT_TRUE(canvas.widget->arrowOverlayRect());
    canvas.widget->arrowField()->clear();
    QTest::keyClick(canvas.widget->arrowField(), Qt::Key_Return);
    EXPECT_FALSE(canvas.widget->arrowEditId());
    EXPECT_FALSE(canvas.controller->getArrow(QStringLiteral("arrow"))->label);

    // Escape keeps the label; a missing target opens nothing.
    canvas.widget->beginArrowEdit(QStringLiteral("arrow"));
    canvas.widget->arrowField()->setText(QStringLiteral("新"));
    // The label was removed in the step before, so keeping it means that there is still none,
    // although 新 had been entered.
    QTest::keyClick(canvas.widget->arrowField(), Qt::Key_Escape);
    EXPECT_FALSE(canvas.controller->getArrow(QStringLiteral("arrow"))->label);
    canvas.widget->beginArrowEdit(QStringLiteral("missing"));
    canvas.widget->beginEdit(QStringLiteral("missing"));
    // Neither call with an unknown id opened an editor, and neither threw.
    EXPECT_FALSE(canvas.widget->isAnyEditActive());
}

// Clicks inside the field must place the caret by the text as drawn. The topic of b has two
// characters, so its end is position 2.
TEST(MindMapCanvasEditing, APressAtTheFarRightPutsTheCaretAtTheEnd)
{
    Canvas canvas;
    canvas.edit(QStringLiteral("b"));
    QTextCursor cursor = canvas.field()->textCursor();
    // The caret is moved to the start first; otherwise the first click could pass with the caret
    // already standing at the end.
    cursor.setPosition(0);
    canvas.field()->setTextCursor(cursor);
    ASSERT_EQ(canvas.field()->value().selectionExtent, 0);
    const QRect box = canvas.field()->geometry();
    // Two pixels inside the right edge at half height, so the click still lands on the field but
    // beyond the last character.
    QTest::mouseClick(canvas.field()->viewport(), Qt::LeftButton, {}, QPoint(box.width() - 2, box.height() / 2));
    EXPECT_EQ(canvas.field()->value().selectionExtent, 2);
    QTest::mouseClick(canvas.field()->viewport(), Qt::LeftButton, {}, QPoint(1, box.height() / 2));
    EXPECT_EQ(canvas.field()->value().selectionExtent, 0);
}

// The controller only announces the wish to edit; the canvas hears the event and opens its editor
// in the next frame.
TEST(MindMapCanvasEditing, AControllerBeginEditOpensTheEditorAfterTheFrame)
{
    Canvas canvas;
    canvas.events.clear();
    canvas.controller->requestNodeEdit(QStringLiteral("c"));
    EXPECT_EQ(canvas.eventsOf(MindMapEvent::Kind::beginEdit, QStringLiteral("c")), 1);
    EXPECT_FALSE(canvas.widget->editingNodeId());
    canvas.widget->flushFrame();
    EXPECT_EQ(canvas.widget->editingNodeId(), QStringLiteral("c"));
    // Still one event: the canvas opens the editor without sending a second beginEdit, which could
    // otherwise set off another request.
    EXPECT_EQ(canvas.eventsOf(MindMapEvent::Kind::beginEdit, QStringLiteral("c")), 1);

    // The host's commit ends the canvas's edit.
    canvas.selectAllAndType(QStringLiteral("城外"));
    EXPECT_TRUE(canvas.controller->commitActiveNodeTopicEdit());
    // The editor closes during the commit itself, with no frame flushed in between.
    EXPECT_FALSE(canvas.widget->editingNodeId());
    EXPECT_EQ(topicOf(*canvas.controller, QStringLiteral("c")), QStringLiteral("城外"));
}

// A label is in the document while it is typed, so that a host's saving sees it and
// nothing of it goes when the canvas does; Escape puts the label from before back.
TEST(MindMapCanvasEditing, ALabelBeingTypedIsInTheDocumentAndACancelPutsTheOldOneBack)
{
    // The two label editors differ in how they are opened, where their field is and where the
    // label is stored. The functions hide that, so both go through the same checks.
    struct Case {
        const char *name;
        std::function<void(MindMapWidget &)> begin;
        std::function<QLineEdit *(MindMapWidget &)> field;
        std::function<std::optional<QString>(MindMapController &)> label;
        QString before;
    };
    const Case cases[] = {
        {"arrow", [](MindMapWidget &w) { w.beginArrowEdit(QStringLiteral("arrow")); },
         [](MindMapWidget &w) { return w.arrowField(); },
         [](MindMapController &c) { return c.getArrow(QStringLiteral("arrow"))->label; }, QStringLiteral("线索")},
        {"summary", [](MindMapWidget &w) { w.beginSummaryEdit(QStringLiteral("summary")); },
         [](MindMapWidget &w) { return w.summaryField(); },
         [](MindMapController &c) { return c.getSummary(QStringLiteral("summary"))->label; }, QStringLiteral("概括")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            Canvas canvas;
            int heard = 0;
            // Counts the controller's notifications. The listener refers to a local counter and is
            // therefore removed before the block ends.
            const int listener = canvas.controller->addListener([&] { ++heard; });
            const auto data = canvas.controller->data();
            c.begin(*canvas.widget);
            canvas.widget->flushFrame();
            EXPECT_TRUE(canvas.controller->data() == data) << "opening the editor changes nothing";
            // Opening the editor may notify listeners, for instance through the selection, so
            // counting starts again just before the typing.
            heard = 0;
            QLineEdit *field = c.field(*canvas.widget);
            field->selectAll();
            // The trailing space is typed but not stored: the document holds the trimmed label at
            // every step, while listeners are told of the change.
            typeText(field, QStringLiteral("雨夜 "));
            EXPECT_EQ(c.label(*canvas.controller), QStringLiteral("雨夜"));
            EXPECT_GT(heard, 0);
            QTest::keyClick(field, Qt::Key_Escape);
            EXPECT_EQ(c.label(*canvas.controller), c.before);
            canvas.controller->removeListener(listener);
        }
        {
            // The canvas goes while the label is being typed: the label stays.
            Canvas canvas;
            c.begin(*canvas.widget);
            canvas.widget->flushFrame();
            QLineEdit *field = c.field(*canvas.widget);
            field->selectAll();
            typeText(field, QStringLiteral("半句"));
            // Destroys only the widget. The controller stays alive in the Canvas, so the label can
            // be read afterwards.
            canvas.widget.reset();
            EXPECT_EQ(c.label(*canvas.controller), QStringLiteral("半句"));
        }
    }
}

// While locked (a sync runs) the canvas and its editors take no key, no input method
// text and no pointer: the map stays as it was, an open topic edit with it.
TEST(MindMapCanvasEditing, ALockedCanvasTakesNoInput)
{
    Canvas canvas;
    // With a node selected and an undo step at hand, the keys below would have something to act on
    // if the lock let them through.
    canvas.controller->selectionManager().selectNode(QStringLiteral("b"));
    canvas.controller->removeNode(QStringLiteral("c")); // something to undo
    canvas.widget->setFocus();
    canvas.widget->setInputLocked(true);
    // Changes to the map replace nodes instead of altering them, so an unchanged root pointer
    // means that nothing in the tree was touched.
    const NodePtr before = canvas.controller->data().nodeData;
    for (const auto &[key, modifiers] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
             {Qt::Key_Tab, Qt::NoModifier},
             {Qt::Key_Return, Qt::NoModifier},
             {Qt::Key_Delete, Qt::NoModifier},
             {Qt::Key_Backspace, Qt::NoModifier},
             {Qt::Key_F2, Qt::NoModifier},
             {Qt::Key_Z, Qt::ControlModifier},
             {Qt::Key_V, Qt::ControlModifier}}) {
        QTest::keyClick(canvas.widget.get(), key, modifiers);
        canvas.widget->flushFrame();
    }
    EXPECT_EQ(canvas.controller->data().nodeData, before);
    EXPECT_FALSE(canvas.widget->isAnyEditActive());
    // The undo step from the removal is still there, so Ctrl+Z did not use it up.
    EXPECT_TRUE(canvas.controller->canUndo());

    // An edit opened before the lock keeps its text: keys, input method text, a click.
    canvas.widget->setInputLocked(false);
    canvas.edit(QStringLiteral("a"));
    // The lock leaves an open editor open; it only stops input from reaching it.
    canvas.widget->setInputLocked(true);
    typeText(canvas.field(), QStringLiteral("同步中"));
    QTest::keyClick(canvas.field(), Qt::Key_Backspace);
    QTest::keyClick(canvas.field(), Qt::Key_Return);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("雨"));
    QApplication::sendEvent(canvas.field(), &commit);
    // On some platforms the middle button pastes the current selection, which would be another way
    // for text to get in.
    QTest::mouseClick(canvas.field()->viewport(), Qt::MiddleButton);
    // Losing the focus does not finish it either.
    canvas.field()->clearFocus();
    canvas.widget->flushFrame();
    // Checks three places that could drift apart: the canvas's editing state, the document and the
    // field's own text.
    EXPECT_EQ(canvas.widget->editingNodeId(), QStringLiteral("a"));
    EXPECT_EQ(topicOf(*canvas.controller, QStringLiteral("a")), QStringLiteral("第一章"));
    EXPECT_EQ(canvas.field()->toPlainText(), QStringLiteral("第一章"));

    // Unlocked, keys work again.
    canvas.widget->setInputLocked(false);
    // The focus was cleared while the canvas was locked, so it is given back before typing.
    canvas.field()->setFocus();
    typeText(canvas.field(), QStringLiteral("后"));
    EXPECT_EQ(topicOf(*canvas.controller, QStringLiteral("a")), QStringLiteral("第一章后"));
}

// The text still being composed is underlined where the node draws it, with a solid line
// of whole pixels in the text's colour at any zoom (the letters sent as an input method
// sends them: the caret at their end, the platform's underline format).
TEST(MindMapCanvasEditing, TheCompositionIsUnderlinedAtAnyZoom)
{
    // A thin line that looks right at one scale can fade or vanish at another, so each zoom gets
    // its own canvas and its own comparison.
    for (const double zoom : {0.5, 1.0, 2.0}) {
        SCOPED_TRACE(zoom);
        Canvas canvas(canvasMap(), QSize(800, 600));
        canvas.controller->setZoom(zoom);
        canvas.widget->flushFrame();
        canvas.edit(QStringLiteral("a"));
        QTextCharFormat underline;
        underline.setFontUnderline(true);
        // The format covers both composed characters, and the cursor attribute puts a visible
        // caret after the second.
        QList<QInputMethodEvent::Attribute> attributes{{QInputMethodEvent::TextFormat, 0, 2, underline},
                                                       {QInputMethodEvent::Cursor, 2, 1, {}}};
        QInputMethodEvent preedit(QStringLiteral("雨夜"), attributes);
        QApplication::sendEvent(canvas.field(), &preedit);
        canvas.widget->flushFrame();
        ASSERT_EQ(canvas.field()->value().composing, (TextRange{3, 5}));
        // The canvas's picture as it is, and the same without the composing range (an
        // invisible selection keeps both on the edited topic's way of drawing text).
        MindMapPainter painter = canvas.widget->makePainter();
        ASSERT_EQ(painter.editingComposingRange, (TextRange{3, 5}));
        painter.editingSelection = TextRange{0, 1};
        painter.editingSelectionColor = QColor(0, 0, 0, 0);
        // Paints a given painter on white at the canvas's size. Both pictures use the same painter
        // settings apart from the composing range, so each differing pixel belongs to the
        // underline.
        const auto paint = [&](const MindMapPainter &p) {
            QImage image(canvas.widget->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter onto(&image);
            p.paint(onto, QSizeF(canvas.widget->size()));
            return image;
        };
        const QImage composing = paint(painter);
        painter.editingComposingRange.reset();
        const QImage plain = paint(painter);
        // Grows into the smallest rectangle holding all differing pixels; it stays empty if the
        // two pictures are the same.
        QRect changed;
        for (int y = 0; y < composing.height(); ++y)
            for (int x = 0; x < composing.width(); ++x)
                if (composing.pixel(x, y) != plain.pixel(x, y)) changed |= QRect(x, y, 1, 1);
        ASSERT_FALSE(changed.isEmpty()) << "no underline drawn";
        const auto box = canvas.widget->editOverlayRect();
        ASSERT_TRUE(box);
        // The line has to lie within the edited node's box, with two pixels allowed on each side
        // for rounding and line width.
        EXPECT_TRUE(box->toAlignedRect().adjusted(-2, -2, 2, 2).contains(changed));
        EXPECT_GT(changed.width(), 3 * changed.height()) << "a line, not a box";
        // One row of the line is as dark as the text: not a faded hairline.
        bool solid = false;
        for (int y = changed.top(); y <= changed.bottom(); ++y) {
            int dark = 0;
            for (int x = changed.left(); x <= changed.right(); ++x)
                if (qGray(composing.pixel(x, y)) < 110) ++dark;
            solid = solid || dark >= changed.width() * 9 / 10;
        }
        QString rows = QStringLiteral("changed %1,%2 %3x%4\n").arg(changed.x()).arg(changed.y()).arg(changed.width()).arg(changed.height());
        for (int y = changed.top(); y <= changed.bottom(); ++y) {
            rows += QStringLiteral("y%1:").arg(y);
            // Only for the failure message: samples each row at about eight steps, both pictures
            // side by side. The step is at least 1, since a width under 8 would divide to 0 and
            // the loop would not end.
            for (int x = changed.left(); x <= changed.right(); x += std::max(1, changed.width() / 8))
                rows += QStringLiteral(" %1/%2").arg(qGray(composing.pixel(x, y))).arg(qGray(plain.pixel(x, y)));
            rows += QLatin1Char('\n');
        }
        EXPECT_TRUE(solid) << "the underline is too faint " << rows.toStdString();
    }
}

// --- the edit viewport ---------------------------------------------------------------------

TEST(MindMapEditViewport, ZoomAndWidthTable)
{
    // Opening an edit raises a zoom of 0.5 to 0.75 and leaves 1 and 2 alone. The width is in map
    // units: 800 less 20 on each side is 760, divided by the zoom, so about 1013.3 in the first
    // row. The last row expects 207, less than the 230 that 460 / 2 would give.
    const struct {
        QSize size;
        double zoomBefore;
        double zoomAfter;
        double width;
    } cases[] = {
        {QSize(800, 600), 0.5, 0.75, 760 / 0.75},
        {QSize(800, 600), 1.0, 1.0, 760},
        {QSize(500, 400), 2.0, 2.0, 207},
    };
    for (const auto &c : cases) {
        Canvas canvas(canvasMap(), c.size);
        canvas.controller->setZoom(c.zoomBefore);
        canvas.edit(QStringLiteral("root"));
        EXPECT_DOUBLE_EQ(canvas.controller->getZoom(), c.zoomAfter);
        const auto width = canvas.widget->resolveEditingMaxNodeWidth();
        ASSERT_TRUE(width);
        EXPECT_NEAR(*width, c.width, 1e-9);
    }
}

// Typing has to keep the caret in view. When it lies past the right edge the map is moved so that
// the caret, with a margin, ends at 70 percent of the safe area, leaving room for more text.
TEST(MindMapEditViewport, TypingNearTheRightEdgePansTheCaretToSeventyPercent)
{
    // A chain reaching far to the right: the edited node stands off the right edge while
    // the branch beyond it lets the map move left.
    const QString wide = QStringLiteral("很长很长的一层主题文字");
    MindMapData data;
    data.direction = LayoutDirection::right;
    data.nodeData = canvasNode(
        QStringLiteral("root"), QStringLiteral("根"),
        {canvasNode(QStringLiteral("n1"), wide,
                    {canvasNode(QStringLiteral("n2"), wide,
                                {canvasNode(QStringLiteral("e"), QStringLiteral("编辑"),
                                            {canvasNode(QStringLiteral("leaf"), wide + wide)})})})});
    Canvas canvas(data, QSize(400, 300));
    canvas.controller->setZoom(1);
    canvas.edit(QStringLiteral("e"));
    const auto safe = canvas.widget->editingSafeViewport();
    ASSERT_TRUE(safe);
    // The safe area keeps 20 free at the left and right and 16 at the top and bottom: 400 - 40 =
    // 360 and 300 - 32 = 268.
    EXPECT_EQ(*safe, QRectF(20, 16, 360, 268));
    ZoomPanManager &zoomPan = canvas.controller->zoomPanManager();
    // A large shift to the right puts the edited node near or past the edge. The assertion below
    // makes sure the caret really is outside the safe area, or typing would have nothing to
    // correct.
    zoomPan.setTranslation(QPointF(10000, zoomPan.translation().y()));
    auto caret = canvas.widget->editingCaretScreenRect();
    ASSERT_TRUE(caret);
    ASSERT_GT(caret->right(), safe->right());

    typeText(canvas.field(), QStringLiteral("尾"));
    canvas.widget->flushFrame();
    caret = canvas.widget->editingCaretScreenRect();
    ASSERT_TRUE(caret);
    // The margin is one and a half caret heights, at least 8 and at most 15 percent of the safe
    // width, here 54. For a caret 20 high it is 30; the target is 20 + 0.7 * 360 = 272, so the
    // caret's right edge should stand at 242.
    const double mx = std::min(std::max(1.5 * caret->height(), 8.0), 0.15 * safe->width());
    EXPECT_NEAR(caret->right() + mx, safe->left() + 0.7 * safe->width(), 0.01);

    // A caret within half a unit of where it was moves nothing.
    const QTransform before = canvas.widget->viewTransform();
    canvas.widget->ensureEditingCaretVisible();
    // Asking again straight after the pan must change nothing, or the map would creep with each
    // frame.
    EXPECT_EQ(canvas.widget->viewTransform(), before);
}

// Handlers run inside Qt's event delivery, where an escaping exception must not travel. guarded
// catches the engine's exception and logs it under the name it was given.
TEST(MindMapCanvas, AnEngineFailureInAHandlerIsLoggedNotThrown)
{
    // Has to exist before the handler runs, so that its message is captured.
    testenv::LogCapture log;
    EXPECT_NO_THROW(MindMapWidget::guarded("pointer down", [] { throw InvalidNodeIdException(QStringLiteral("未找到节点 ID: x")); }));
    EXPECT_TRUE(log.contains(QStringLiteral("pointer down failed")));
}

// --- screens -------------------------------------------------------------------------------

TEST(MindMapCanvasScreens, TopicEditInBothAppearances)
{
    bool dark = false;
    // As the getter refers to a local, the store is cleared at the end of the test, before that
    // local is gone.
    ThemeUtil::setAppearanceStore([&dark] { return dark; }, nullptr);
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    for (const bool mode : {false, true}) {
        dark = mode;
        for (const double zoom : {1.0, 2.0}) {
            Canvas canvas(canvasMap(QStringLiteral("雨夜书店")), QSize(900, 560));
            canvas.controller->setZoom(zoom);
            canvas.edit(QStringLiteral("b"));
            canvas.selectAllAndType(QStringLiteral("人物关系与"));
            // This text is left uncommitted, so the pictures show a composition after committed
            // text, with its underline and caret.
            QInputMethodEvent preedit(QStringLiteral("动机"), {});
            QApplication::sendEvent(canvas.field(), &preedit);
            canvas.widget->flushFrame();
            ASSERT_EQ(canvas.widget->editingNodeId(), QStringLiteral("b"));

            // 20 of page colour on each side of the 900 by 560 canvas.
            QImage image(QSize(940, 600), QImage::Format_ARGB32_Premultiplied);
            image.fill(ThemeUtil::pageBgColor());
            {
                QPainter painter(&image);
                // render draws the widget together with its child widgets, so the open editor is
                // in the picture as well.
                canvas.widget->render(&painter, QPoint(20, 20));
            }
            const QString name = QStringLiteral("%1/mind_map_canvas_edit_zoom%2_%3.png")
                                     .arg(dir)
                                     .arg(int(zoom))
                                     .arg(mode ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_TRUE(image.save(name));
        }
    }
    ThemeUtil::setAppearanceStore(nullptr, nullptr);
}

// --- accessibility --------------------------------------------------------------------------

TEST(MindMapAccessibility, TheCanvasExposesItsLaidOutNodes)
{
    // Reads the canvas as a screen reader would, through Qt's accessibility interfaces alone, and
    // compares that with the map and with later changes to it.
    Canvas canvas;
    QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(canvas.widget.get());
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->role(), QAccessible::Tree);
    // The tree is flat for the tools: all six laid-out nodes are direct children of the canvas,
    // and their depth is told only in the description.
    ASSERT_EQ(tree->childCount(), 6);

    struct Expected {
        QString topic;
        QString description;
    };
    // Looked up by topic, since the order of the children is not fixed here. The description names
    // the level, and for nodes with children also whether they are expanded. The two nodes without
    // an entry are checked by name only.
    QHash<QString, Expected> expected{
        {QStringLiteral("中心主题"), {QStringLiteral("中心主题"), QStringLiteral("第1级，已展开")}},
        {QStringLiteral("第一章"), {QStringLiteral("第一章"), QStringLiteral("第2级")}},
        {QStringLiteral("人物"), {QStringLiteral("人物"), QStringLiteral("第2级，已展开")}},
        {QStringLiteral("林晚"), {QStringLiteral("林晚"), QStringLiteral("第3级")}},
    };
    QStringList topics;
    for (int i = 0; i < tree->childCount(); ++i) {
        QAccessibleInterface *node = tree->child(i);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->role(), QAccessible::TreeItem);
        EXPECT_EQ(node->parent(), tree);
        EXPECT_EQ(tree->indexOfChild(node), i);
        // Screen readers hold on to these pointers, so asking twice must return the same
        // interface.
        EXPECT_EQ(tree->child(i), node) << "one interface per node";
        const QString topic = node->text(QAccessible::Name);
        topics << topic;
        if (expected.contains(topic)) EXPECT_EQ(node->text(QAccessible::Description), expected[topic].description);
        // Where the painter drew it, on the screen.
        const QRect rect = node->rect();
        EXPECT_FALSE(rect.isEmpty()) << topic.toStdString();
        // Both directions have to agree: the centre of the reported rectangle, in screen
        // coordinates, must lead back to the same node.
        EXPECT_EQ(tree->childAt(rect.center().x(), rect.center().y()), node) << topic.toStdString();
    }
    topics.sort();
    QStringList all{QStringLiteral("中心主题"), QStringLiteral("第一章"), QStringLiteral("人物"), QStringLiteral("林晚"),
                    QStringLiteral("陈默"), QStringLiteral("地点")};
    all.sort();
    EXPECT_EQ(topics, all);

    // Searches anew on each call, because the set of children changes when a branch is collapsed.
    // Returns null when no node has the topic, so results used without a check must be for visible
    // nodes.
    const auto nodeNamed = [&](const QString &topic) -> QAccessibleInterface * {
        for (int i = 0; i < tree->childCount(); ++i)
            if (tree->child(i)->text(QAccessible::Name) == topic) return tree->child(i);
        return nullptr;
    };
    // Selection.
    EXPECT_FALSE(nodeNamed(QStringLiteral("人物"))->state().selected);
    canvas.controller->selectionManager().selectNode(QStringLiteral("b"));
    // The state is read from the current selection; no frame has to pass first.
    EXPECT_TRUE(nodeNamed(QStringLiteral("人物"))->state().selected);
    EXPECT_FALSE(nodeNamed(QStringLiteral("地点"))->state().selected);

    // Collapsing a branch: its children leave the tree, the branch says it is collapsed.
    QAccessibleInterface *child = nodeNamed(QStringLiteral("林晚"));
    canvas.controller->toggleNodeExpanded(QStringLiteral("b"));
    canvas.widget->flushFrame();
    // b1 and b2 are hidden, so four of the six nodes remain.
    EXPECT_EQ(tree->childCount(), 4);
    // The pointer was fetched before the collapse. A tool may still hold it, so it must stay
    // callable and report itself as invalid instead of dangling.
    EXPECT_FALSE(child->isValid()) << "a hidden node is gone for the tools";
    QAccessibleInterface *branch = nodeNamed(QStringLiteral("人物"));
    ASSERT_NE(branch, nullptr);
    // The collapsed branch still counts as expandable, which tells tools that it can be opened
    // again.
    EXPECT_TRUE(branch->state().collapsed);
    EXPECT_TRUE(branch->state().expandable);
    EXPECT_EQ(branch->text(QAccessible::Description), QStringLiteral("第2级，已折叠"));
    EXPECT_EQ(nodeNamed(QStringLiteral("林晚")), nullptr);
}
