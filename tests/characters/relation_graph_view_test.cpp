// The relation graph view and its panel as real widgets offscreen: the toolbar's fit and
// focus actions, batch paging, drag, wheel zoom, taps and hover, the disabled panel, and
// the accessibility summary.

#include "relation_graph_support.h"

#include "pages/book/characters/relation_graph/book_character_relation_graph.h"
#include "uikit/ui_fixture.h"
#include "utils/theme_util.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace relationgraph;

namespace {

// Drives the relation graph panel through synthetic mouse and wheel events and toolbar clicks,
// then checks the transform, texts, cursor, callbacks and pixels that result. The fixture hosts
// one panel; show() hands it a projection and recording callbacks, and screenOf() turns a
// character id into a widget position to aim at. The projections built here are stars: c00 is tied
// to each later character, so n characters give n-1 relations. The panel only reports a batch
// change, so a test must call show() again with the new batch. The last tests compare grabbed
// images, also with the graph painted afresh.
CharacterRelationGraphProjection graphViewProjection(int characters, const QString &focus = {}, int batch = 0)
{
    QList<BookCharacterEntity> cast;
    QList<BookCharacterRelationEntity> relations;
    for (int i = 0; i < characters; ++i) {
        cast.append(graphCharacter(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("角色%1").arg(i), i));
        if (i > 0) relations.append(graphRelation(QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')), cast[0].id,
                                                  cast[i].id, "师父", "徒弟"));
    }
    return CharacterRelationGraphProjection::build(cast, relations, focus, batch);
}

// Sends the event synchronously, so its effect can be checked on the next line. Coordinates are
// the widget's own; the global position is derived from them.
void sendGraphMouse(QWidget *w, QEvent::Type type, QPointF at, Qt::MouseButtons held)
{
    // Qt's convention: a move names no causing button, and what is down goes in held. A release
    // therefore passes NoButton as held, because the button is already up by then.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

} // namespace

// The recorders batches and taps are not cleared by show(), so their contents build up over a
// whole test and also prove that earlier steps reported nothing.
class RelationGraphViewTest : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to run first: page, used just below, comes from it.
        UiFixture::SetUp();
        controller = std::make_shared<BookCharacterRelationGraphController>();
        auto *column = new QVBoxLayout(page);
        panel = new BookCharacterRelationGraphPanel(controller);
        column->addWidget(panel);
        advance(0);
    }
    // Replaces all the panel's params at once, and may be called repeatedly to move the same panel
    // from one state to another. The turn of the event loop afterwards lets the new state settle
    // before anything is measured.
    void show(CharacterRelationGraphProjection projection, bool enabled = true)
    {
        BookCharacterRelationGraphPanel::Params params;
        params.projection = std::move(projection);
        params.enabled = enabled;
        params.focusName = QStringLiteral("角色3");
        // Records the requested index and nothing more; the projection on show stays as it is
        // until the next show().
        params.onBatchChanged = [this](int index) { batches.append(index); };
        // Character taps, relation taps and show-all share one list with a prefix each, so a
        // single comparison checks kind, id and order.
        params.onCharacterTap = [this](const QString &id) { taps.append(QStringLiteral("character ") + id); };
        params.onRelationTap = [this](const BookCharacterRelationEntity &r) { taps.append(QStringLiteral("relation ") + r.id); };
        params.onShowAll = [this] { taps.append(QStringLiteral("all")); };
        panel->setParams(std::move(params));
        advance(0);
    }
    BookCharacterRelationGraph *graph() const { return panel->graph(); }
    // Centre of a character in widget coordinates: the node's rect lies in canvas space and goes
    // through the current transform. The result is stale after any pan, zoom or resize. The layout
    // must exist and contain the id, since both are dereferenced unchecked.
    QPointF screenOf(const QString &id) const
    {
        return graph()->viewState().transform().map(graph()->viewState().layout()->node(id)->rect.center());
    }
    double scale() const { return CharacterRelationGraphViewState::largestScale(graph()->viewState().transform()); }
    void click(QAbstractButton *button)
    {
        // A fatal assertion leaves just this helper, so the calling test carries on after a
        // missing button.
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        advance(0);
    }

    std::shared_ptr<BookCharacterRelationGraphController> controller;
    BookCharacterRelationGraphPanel *panel = nullptr;
    QList<int> batches;
    QStringList taps;
};

TEST_F(RelationGraphViewTest, FitAndFocusActions)
{
    show(graphViewProjection(12, QStringLiteral("c03")));
    // Fatal, because the lines below dereference the layout.
    ASSERT_TRUE(graph()->viewState().layout());
    EXPECT_EQ(panel->action(QStringLiteral("定位角色"))->isEnabled(), true);
    // Fit: the content plus 56 centred at the scale that fits, at most 100 %.
    click(panel->action(QStringLiteral("适合窗口")));
    const QRectF content = characterGraphInflate(graph()->viewState().layout()->contentBounds(), 56);
    const QSizeF area = graph()->size();
    // The tighter side decides, and small content is not enlarged: content of 1000 x 500 in an
    // area of 500 x 400 gives min(0.5, 0.8, 1.0) = 0.5.
    const double fit = std::min({area.width() / content.width(), area.height() / content.height(), 1.0});
    EXPECT_DOUBLE_EQ(scale(), fit);
    const QPointF middle(area.width() / 2, area.height() / 2);
    const QPointF shown = graph()->viewState().transform().map(content.center());
    EXPECT_NEAR(shown.x(), middle.x(), 1e-6);
    EXPECT_NEAR(shown.y(), middle.y(), 1e-6);

    // Zoomed in past 100 %, "定位角色" keeps the zoom and centres the focus.
    const QPointF wheelAt(50, 60);
    // Twelve notches of 120 in one event. The fit above leaves the scale at 1.0 or less, so it
    // takes a large step to get past 100 %.
    QWheelEvent wheel(wheelAt, graph()->mapToGlobal(wheelAt), QPoint(), QPoint(0, 120 * 12), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(graph(), &wheel);
    const double zoomed = scale();
    EXPECT_GT(zoomed, 1.0);
    click(panel->action(QStringLiteral("定位角色")));
    // Centring may change the translation alone; the expected scale is the one read before the
    // click, within the upper limit of 4.
    EXPECT_DOUBLE_EQ(scale(), std::min(zoomed, 4.0));
    EXPECT_NEAR(screenOf("c03").x(), middle.x(), 1e-6);
    EXPECT_NEAR(screenOf("c03").y(), middle.y(), 1e-6);
}

TEST_F(RelationGraphViewTest, BatchPagingCountersAndHints)
{
    show(graphViewProjection(61, QStringLiteral("c00")));
    // One batch holds 40 characters here; c00 is among them, so the other 39 bring one relation
    // each.
    EXPECT_EQ(panel->counterText(), QStringLiteral("角色 40/61 · 关系 39/60"));
    EXPECT_EQ(panel->hintText(), QStringLiteral("图中分批展示，关系列表保留全部关系。点击角色聚焦查看。"));
    EXPECT_FALSE(panel->action(QStringLiteral("上一批"))->isEnabled());
    click(panel->action(QStringLiteral("下一批")));
    EXPECT_EQ(batches, QList<int>{1});
    // The click only reported index 1, so the second batch is handed in here. It shows the 21
    // characters left over from 61 - 40 plus the focus c00, which is repeated: 22 characters and
    // 21 relations.
    show(graphViewProjection(61, QStringLiteral("c00"), 1));
    EXPECT_EQ(panel->counterText(), QStringLiteral("角色 22/61 · 关系 21/60"));
    EXPECT_FALSE(panel->action(QStringLiteral("下一批"))->isEnabled());
    click(panel->action(QStringLiteral("上一批")));
    // Both requests in order, as the list still holds the first. The extra parentheses keep the
    // comma in the braces from splitting the macro's arguments.
    EXPECT_EQ(batches, (QList<int>{1, 0}));

    struct HintCase {
        const char *name;
        CharacterRelationGraphProjection projection;
        QString hint;
    };
    const HintCase hints[] = {
        {"a focus without relations", graphViewProjection(1, QStringLiteral("c00")),
         QStringLiteral("该角色尚未建立关系，可在关系列表中新增")},
        {"everything shown", graphViewProjection(5), QStringLiteral("拖动、缩放查看；点击角色聚焦，点击连线或关系列表编辑。")},
    };
    for (const HintCase &h : hints) {
        SCOPED_TRACE(h.name);
        // The same panel takes each case in turn, so a hint left over from the case before would
        // fail here.
        show(h.projection);
        EXPECT_EQ(panel->hintText(), h.hint);
    }
    // An empty batch: the empty text, and nothing to fit.
    show(graphViewProjection(0));
    EXPECT_FALSE(panel->action(QStringLiteral("适合窗口"))->isEnabled());
    EXPECT_EQ(panel->counterText(), QStringLiteral("角色 0/0 · 关系 0/0"));
    // Searches the labels by text and visibility: isVisible() also takes the ancestors into
    // account, so a label that exists but is hidden does not count.
    const auto labels = panel->findChildren<QLabel *>();
    const bool emptyShown = std::any_of(labels.begin(), labels.end(), [](QLabel *l) {
        return l->isVisible() && l->text().startsWith(QStringLiteral("尚未建立角色关系"));
    });
    EXPECT_TRUE(emptyShown);
}

TEST_F(RelationGraphViewTest, DragWheelTapAndHover)
{
    show(graphViewProjection(6));
    // Taken before the drag; the pan is checked as a difference from it, whatever position the
    // view opened at.
    const QTransform start = graph()->viewState().transform();
    // A drag pans and taps nothing.
    const QPointF from(5, 5);
    sendGraphMouse(graph(), QEvent::MouseButtonPress, from, Qt::LeftButton);
    sendGraphMouse(graph(), QEvent::MouseMove, from + QPointF(30, 10), Qt::LeftButton);
    // Two moves, so that the pan is measured from the press: (50, 30) in total, neither the last
    // step of (20, 20) alone nor the sum of both offsets.
    sendGraphMouse(graph(), QEvent::MouseMove, from + QPointF(50, 30), Qt::LeftButton);
    sendGraphMouse(graph(), QEvent::MouseButtonRelease, from + QPointF(50, 30), Qt::NoButton);
    EXPECT_NEAR(graph()->viewState().transform().dx(), start.dx() + 50, 1e-9);
    EXPECT_NEAR(graph()->viewState().transform().dy(), start.dy() + 30, 1e-9);
    // Compared exactly, since a pan must not touch the scale at all.
    EXPECT_EQ(graph()->viewState().transform().m11(), start.m11());
    EXPECT_TRUE(taps.isEmpty());

    // The wheel zooms around the pointer.
    const QPointF at(200, 150);
    // The canvas point under the pointer, found by inverting the transform. Mapping the same
    // widget position again after the zoom must give the same point, or the picture would slide
    // away from the pointer.
    const QPointF canvasBefore = graph()->viewState().transform().inverted().map(at);
    const double before = scale();
    QWheelEvent wheel(at, graph()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(graph(), &wheel);
    // One notch of 120 multiplies the scale by 1.1.
    EXPECT_NEAR(scale(), before * 1.1, 1e-9);
    const QPointF canvasAfter = graph()->viewState().transform().inverted().map(at);
    EXPECT_NEAR(canvasAfter.x(), canvasBefore.x(), 1e-6);
    EXPECT_NEAR(canvasAfter.y(), canvasBefore.y(), 1e-6);

    // Hover over a character shows the pointing hand; a tap activates it.
    const QPointF onNode = screenOf("c02");
    // No button is held, which makes this move a hover and not a drag.
    sendGraphMouse(graph(), QEvent::MouseMove, onNode, Qt::NoButton);
    EXPECT_EQ(graph()->cursor().shape(), Qt::PointingHandCursor);
    sendGraphMouse(graph(), QEvent::MouseButtonPress, onNode, Qt::LeftButton);
    sendGraphMouse(graph(), QEvent::MouseButtonRelease, onNode, Qt::NoButton);
    // Exactly one entry, so the drag, the wheel and the hover reported nothing either.
    EXPECT_EQ(taps, QStringList{"character c02"});
    // Empty space: the open hand, and a tap does nothing.
    sendGraphMouse(graph(), QEvent::MouseMove, QPointF(2, 2), Qt::NoButton);
    EXPECT_EQ(graph()->cursor().shape(), Qt::OpenHandCursor);
    sendGraphMouse(graph(), QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton);
    sendGraphMouse(graph(), QEvent::MouseButtonRelease, QPointF(2, 2), Qt::NoButton);
    EXPECT_EQ(taps.size(), 1);

    // The zoom stays within [minimum, 4].
    for (int i = 0; i < 40; ++i) QApplication::sendEvent(graph(), &wheel);
    EXPECT_DOUBLE_EQ(scale(), BookCharacterRelationGraph::kMaxScale);
}

TEST_F(RelationGraphViewTest, DisabledPanelTakesNoInputAndTellsAssistiveTechnology)
{
    show(graphViewProjection(4, QStringLiteral("c00")));
    // Qt owns the interface, so it is not deleted here. The same pointer is read again after the
    // panel is disabled, which checks that it reports the current state and not the one at the
    // time of the query.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(graph());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name),
              QStringLiteral("角色关系图，共4个角色、3条关系。可拖动和缩放，点击角色查看直接关系，点击连线或称谓编辑；关系列表保留完整文字。"));
    // The painter's semantics entries and the accessible children must match one to one, with the
    // first character leading.
    const int labelled = graph()->painter()->semantics().size();
    EXPECT_EQ(iface->childCount(), labelled);
    EXPECT_EQ(iface->child(0)->text(QAccessible::Name), QStringLiteral("角色：角色0"));
    EXPECT_FALSE(iface->child(0)->state().disabled);

    show(graphViewProjection(4, QStringLiteral("c00")), false);
    for (const QString &text : {QStringLiteral("适合窗口"), QStringLiteral("定位角色"), QStringLiteral("返回全图"),
                                QStringLiteral("上一批"), QStringLiteral("下一批")}) {
        EXPECT_FALSE(panel->action(text)->isEnabled()) << text.toStdString();
    }
    // Taken after the switch to disabled, so only the input that follows could make a difference.
    const QTransform before = graph()->viewState().transform();
    // Aims at a character on purpose: press, drag, release and wheel there would each have an
    // effect on an enabled panel.
    const QPointF onNode = screenOf("c02");
    sendGraphMouse(graph(), QEvent::MouseButtonPress, onNode, Qt::LeftButton);
    sendGraphMouse(graph(), QEvent::MouseMove, onNode + QPointF(40, 40), Qt::LeftButton);
    sendGraphMouse(graph(), QEvent::MouseButtonRelease, onNode + QPointF(40, 40), Qt::NoButton);
    QWheelEvent wheel(onNode, graph()->mapToGlobal(onNode), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(graph(), &wheel);
    // Compares the whole matrix, covering pan and zoom in one check.
    EXPECT_EQ(graph()->viewState().transform(), before);
    EXPECT_TRUE(taps.isEmpty());
    EXPECT_EQ(graph()->cursor().shape(), Qt::ArrowCursor);
    // Guards child(0) below, which would have nothing to return if the disabled graph had no
    // children.
    ASSERT_GT(iface->childCount(), 0);
    EXPECT_TRUE(iface->child(0)->state().disabled);

    // A short panel is compact: the title row and hint give way to the graph.
    show(graphViewProjection(4, QStringLiteral("c00")));
    EXPECT_FALSE(panel->isCompact());
    panel->setFixedHeight(240);
    advance(0);
    EXPECT_TRUE(panel->isCompact());
    // Asks about visibility relative to the panel, so the state of the windows around it does not
    // matter.
    EXPECT_TRUE(panel->action(QStringLiteral("返回全图"))->isVisibleTo(panel));
    click(panel->action(QStringLiteral("返回全图")));
    EXPECT_EQ(taps, QStringList{"all"});
}

TEST_F(RelationGraphViewTest, TheDrawnPictureFollowsTheFocusTheDragAndTheDisabledState)
{
    panel->resize(520, 460);
    show(graphViewProjection(6));
    const QImage all = graph()->grab().toImage();
    // The later inequalities rest on this: only if an unchanged view grabs equal images does a
    // difference show that the state reached the drawing.
    EXPECT_EQ(graph()->grab().toImage(), all) << "the same picture again";

    // Each change that alters the drawing shows in the next picture.
    show(graphViewProjection(6, QStringLiteral("c03")));
    const QImage focused = graph()->grab().toImage();
    EXPECT_NE(focused, all);
    // Presses near the corner to pan the view; the grab afterwards must differ from the focused
    // picture.
    sendGraphMouse(graph(), QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton);
    sendGraphMouse(graph(), QEvent::MouseMove, QPointF(45, 35), Qt::LeftButton);
    sendGraphMouse(graph(), QEvent::MouseButtonRelease, QPointF(45, 35), Qt::NoButton);
    const QImage dragged = graph()->grab().toImage();
    EXPECT_NE(dragged, focused);
    show(graphViewProjection(6, QStringLiteral("c03")), false);
    EXPECT_NE(graph()->grab().toImage(), dragged) << "the disabled picture is faded";
}

namespace {

// The view's graph as the painter draws it straight onto the background, nothing kept.
QImage graphDrawnDirectly(BookCharacterRelationGraph *graph)
{
    const double ratio = graph->devicePixelRatioF();
    // Sized in device pixels while the painter keeps logical coordinates: a 300 x 200 view at
    // ratio 2 gives a 600 x 400 image, still drawn on as 300 x 200. Without the ratio set on the
    // next line the graph would come out at half size.
    QImage expected(graph->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    expected.setDevicePixelRatio(ratio);
    expected.fill(ThemeUtil::pageBgColor());
    QPainter p(&expected);
    p.setTransform(graph->viewState().transform());
    // A new painter built from the view's params, so nothing the view's own painter has kept can
    // reach the expected image.
    CharacterRelationGraphPainter(graph->painter()->params()).paint(p);
    // Painting has to end before the image is read and converted.
    p.end();
    // QImage compares unequal when the formats differ, so both sides are brought to the same
    // format, here and in graphShown().
    return expected.convertToFormat(QImage::Format_RGB32);
}

QImage graphShown(BookCharacterRelationGraph *graph)
{
    return graph->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST_F(RelationGraphViewTest, TheKeptPictureEqualsTheGraphPaintedDirectly)
{
    // A full batch with labels both ways, where text layout and rasterising cost the most.
    QList<BookCharacterEntity> cast;
    QList<BookCharacterRelationEntity> relations;
    for (int i = 0; i < 40; ++i) {
        // Names of varying length cut from one string, with the index appended to keep them
        // distinct. mid() stops at the end of the text: i = 5 asks for 4 characters from position
        // 5 of 8 and gets 3.
        cast.append(graphCharacter(QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')),
                                   QStringLiteral("林远苏晴陈风李云").mid(i % 6, 2 + i % 3) + QString::number(i), i));
    }
    for (int i = 1; i < 40; ++i) {
        // Odd rows carry a label in both directions, even rows leave the second one empty.
        relations.append(graphRelation(QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0')), cast[i].id,
                                       cast[(i * 7) % i].id, "师父", i % 2 ? "徒弟" : ""));
    }
    // Captures the cast and relations by reference and varies just the focus, so every step draws
    // the same data.
    const auto projection = [&](const QString &focus) {
        return CharacterRelationGraphProjection::build(cast, relations, focus, 0);
    };
    panel->resize(640, 520);
    show(projection({}));
    // Each row: what changed before the view painted (a new drawing, transform or size),
    // and so which way the picture came (a worker for a new drawing, the paint for a drag).
    const QList<std::pair<const char *, std::function<void()>>> steps{
        {"first batch", [] {}},
        {"same again", [] {}},
        {"focused", [&] { show(projection(QStringLiteral("c03"))); }},
        {"dragged",
         [&] {
             sendGraphMouse(graph(), QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton);
             sendGraphMouse(graph(), QEvent::MouseMove, QPointF(45, 35), Qt::LeftButton);
             sendGraphMouse(graph(), QEvent::MouseButtonRelease, QPointF(45, 35), Qt::NoButton);
         }},
        {"fitted", [&] { click(panel->action(QStringLiteral("适合窗口"))); }},
        {"resized",
         [&] {
             const QSize before = graph()->size();
             // Resizes the window and leaves it to the layout to pass the change on to the graph,
             // which the assertion below confirms.
             page->window()->resize(page->window()->size() + QSize(-120, 90));
             advance(0);
             ASSERT_NE(graph()->size(), before);
         }},
        {"disabled", [&] { show(projection(QStringLiteral("c03")), false); }},
        {"whole cast again", [&] { show(projection({})); }},
    };
    QImage previous;
    for (const auto &[what, change] : steps) {
        SCOPED_TRACE(what);
        change();
        // Grabbed before the direct drawing, which reads the view's transform and params as they
        // stand after that paint.
        const QImage shown = graphShown(graph());
        EXPECT_EQ(shown, graphDrawnDirectly(graph()));
        EXPECT_EQ(graphShown(graph()), shown) << "a repaint shows the kept picture";
        // A step that changed nothing visible would make the equality above prove little, hence
        // the comparison with the picture before. The first row has no predecessor and "same
        // again" is meant to match it. The string_view compares the text; two char pointers would
        // compare addresses.
        if (std::string_view(what) != "same again" && !previous.isNull()) EXPECT_NE(shown, previous);
        previous = shown;
    }
}
