// Screens of a fixture map for a visual check, in both appearances of the application
// around the map (build/shots/mind_map_*.png): nodes of every depth with images, tags,
// icons, a link, live and stale badges; dashed, bidirectional and selected arrows;
// summaries; the focus banner; the drag ghost over each of the three drop markers.

#include "mind_map_engine/rendering/map_bounds.h"
#include "mind_map_engine/rendering/mind_map_painter.h"
#include "utils/theme_util.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

using namespace mind_map;

namespace {

// Overwrites the id set by NodeData::create with a fixed one, so that arrows, summaries,
// selections and findNode can refer to the node by name. The node is const behind NodePtr, hence
// the cast; the write happens before any other code holds the pointer.
NodePtr screenNode(const QString &id, const QString &topic, NodeFields fields = {})
{
    auto node = std::const_pointer_cast<NodeData>(NodeData::create(topic, std::move(fields)));
    node->id = id;
    return node;
}

// Builds the tree from the leaves up, because a parent's fields take finished child pointers.
// Arrows and summaries come last and refer to nodes by id alone, so every id they use must match
// one given above.
MindMapData screenMap()
{
    MindMapData data;
    NodeFields tagged;
    tagged.tags = {TagData{QStringLiteral("伏笔"), {}, {}, {}}, TagData{QStringLiteral("主线"), {}, 0xFFFCE4EC, {}}};
    tagged.icons = {QStringLiteral("⭐")};
    NodeFields pictured;
    pictured.images = {ImageData{QStringLiteral("img://loaded"), 96, 60, BoxFit::cover},
                       ImageData{QStringLiteral("img://pending"), 60, 60, BoxFit::contain}};
    NodeFields linked;
    linked.hyperLink = QStringLiteral("https://example.com/设定");
    NodeFields collapsed;
    collapsed.expanded = false;
    // The children stay in the data although their parent is collapsed. They share one topic, but
    // their ids run from hidden0 to hidden11 and so stay unique.
    for (int i = 0; i < 12; ++i) collapsed.children.push_back(screenNode(QStringLiteral("hidden%1").arg(i), QStringLiteral("隐藏")));

    auto live = screenNode(QStringLiteral("live"), QStringLiteral("第一章 雨夜"));
    // The binding's last member is what separates the two bound nodes: false here for the live
    // badge, true below for the stale one. The bound title also differs from the node's topic, so
    // the pictures show which of the two texts is drawn.
    std::const_pointer_cast<NodeData>(live)->binding =
        NodeBindingData{QStringLiteral("chapter"), QStringLiteral("c1"), QStringLiteral("第一章 雨夜书店"), false};
    auto stale = screenNode(QStringLiteral("stale"), QStringLiteral("第九章"));
    std::const_pointer_cast<NodeData>(stale)->binding =
        NodeBindingData{QStringLiteral("chapter"), QStringLiteral("c9"), QStringLiteral("第九章 旧信"), true};

    NodeFields plotFields;
    // The order matters: the summary on plot addresses children by index, and 0 to 1 means live
    // and stale, leaving s3 outside.
    plotFields.children = {live, stale, screenNode(QStringLiteral("s3"), QStringLiteral("书店老人的身份"), tagged)};
    NodeFields peopleFields;
    peopleFields.children = {screenNode(QStringLiteral("p1"), QStringLiteral("林晚"), pictured),
                             screenNode(QStringLiteral("p2"), QStringLiteral("陈默"), linked),
                             screenNode(QStringLiteral("p3"), QStringLiteral("配角们"), collapsed)};
    NodeFields placeFields;
    placeFields.style = NodeStyle{.background = 0xFFFFF3E0};
    placeFields.branchColor = 0xFFFF9800;
    placeFields.children = {screenNode(QStringLiteral("w1"), QStringLiteral("旧书店")),
                            screenNode(QStringLiteral("w2"), QStringLiteral("雨巷"))};
    NodeFields rootFields;
    rootFields.children = {screenNode(QStringLiteral("plot"), QStringLiteral("主线剧情"), plotFields),
                           screenNode(QStringLiteral("people"), QStringLiteral("人物"), peopleFields),
                           screenNode(QStringLiteral("place"), QStringLiteral("地点"), placeFields),
                           screenNode(QStringLiteral("theme"), QStringLiteral("主题：记忆与告别"))};
    data.nodeData = screenNode(QStringLiteral("root"), QStringLiteral("雨夜书店"), rootFields);

    ArrowData dashed = ArrowData::create(QStringLiteral("live"), QStringLiteral("p1"));
    dashed.id = QStringLiteral("dashed");
    dashed.label = QStringLiteral("初遇");
    ArrowData both = ArrowData::create(QStringLiteral("w1"), QStringLiteral("s3"));
    both.id = QStringLiteral("both");
    both.bidirectional = true;
    // The dash pattern is given as an empty list instead of being left out, so this arrow sets its
    // own line while the other two keep the style that ArrowData::create gave them.
    both.style = ArrowStyle{.strokeColor = 0xFF9C27B0, .strokeWidth = 2, .dashPattern = std::vector<double>{},
                            .opacity = 0.8};
    ArrowData selected = ArrowData::create(QStringLiteral("p2"), QStringLiteral("stale"));
    selected.id = QStringLiteral("selected");
    data.arrows = {dashed, both, selected};

    SummaryData plot = SummaryData::create(QStringLiteral("plot"), 0, 1, QStringLiteral("前九章"));
    plot.id = QStringLiteral("sum-plot");
    // Indexes 0 and 1 under root are plot and people, so this summary stands around a branch that
    // already has its own, and both levels appear in one picture.
    SummaryData people = SummaryData::create(QStringLiteral("root"), 0, 1, QStringLiteral("故事骨架"));
    people.id = QStringLiteral("sum-root");
    data.summaries = {plot, people};
    return data;
}

struct ScreensFrame {
    MindMapPainter painter;
    QSize size;
};

// Prepares a painter for one picture. The layout starts at layoutRoot while the painter still
// receives the whole map, which is how the focus picture shows a single branch: nodes outside it
// simply have no layout. Callers set selection, focus or drag state on the returned painter before
// saving.
ScreensFrame screenFrame(const MindMapData &data, const NodePtr &layoutRoot)
{
    ScreensFrame frame;
    frame.size = QSize(1500, 760);
    LayoutEngine engine;
    auto layouts = std::make_shared<const LayoutResult>(engine.calculateLayout(layoutRoot, data.theme, data.direction));
    const QRectF bounds = calculateMindMapBounds(data, *layouts);
    frame.painter.data = data;
    frame.painter.nodeLayouts = layouts;
    QImage photo(96, 60, QImage::Format_ARGB32_Premultiplied);
    QPainter art(&photo);
    QLinearGradient sky(0, 0, 0, 60);
    sky.setColorAt(0, QColor(0x5C, 0x6B, 0xC0));
    sky.setColorAt(1, QColor(0xFF, 0xB7, 0x4D));
    art.fillRect(photo.rect(), sky);
    art.end();
    frame.painter.nodeImages = std::make_shared<const NodeImages>(NodeImages{{QStringLiteral("img://loaded"), photo}});
    // Moves the centre of the map's bounds to the centre of the frame, then 16 down, with the
    // scale left at 1. With bounds centred on (200, 100) the shift is 750 - 200 = 550 across and
    // 380 - 100 + 16 = 296 down.
    frame.painter.transform = QTransform::fromTranslate(frame.size.width() / 2.0 - bounds.center().x(),
                                                        frame.size.height() / 2.0 - bounds.center().y() + 16);
    return frame;
}

// Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this function, so the
// calling test goes on to its next picture.
void saveScreen(const ScreensFrame &frame, const QString &name)
{
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    // 40 more each way leaves a margin of 20 on every side: 1540 by 800 for the 1500 by 760 frame.
    QImage image(frame.size + QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
    image.fill(ThemeUtil::pageBgColor());
    {
        // The inner block ends the painter before the image is saved.
        QPainter painter(&image);
        // The map keeps its own theme: its canvas inside the page.
        painter.fillRect(QRect(QPoint(20, 20), frame.size), QColor::fromRgba(frame.painter.data.theme.variables().bgColor));
        painter.translate(20, 20);
        // Set after the translation, so it is in shifted coordinates and covers exactly the canvas
        // filled above. Without it, parts of the map beyond the frame would run into the page
        // margin.
        painter.setClipRect(QRect(QPoint(0, 0), frame.size));
        frame.painter.paint(painter, frame.size);
    }
    const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
    EXPECT_TRUE(image.save(dir + QStringLiteral("/mind_map_%1_%2.png").arg(name, suffix)));
}

} // namespace

// Writes ten pictures, five in each appearance. Nothing compares pixels; the test fails only when
// the folder or a file cannot be written.
TEST(MindMapScreens, FixtureMapInBothAppearances)
{
    bool dark = false;
    // The getter reads the local variable by reference, so assigning dark switches the appearance,
    // and the store has to be cleared before the variable goes out of scope.
    ThemeUtil::setAppearanceStore([&dark] { return dark; }, nullptr);
    const MindMapData data = screenMap();
    for (const bool mode : {false, true}) {
        dark = mode;
        // Each picture starts from a new frame, so selection, focus and drag state set for one
        // cannot show up in the next.
        ScreensFrame overview = screenFrame(data, data.nodeData);
        overview.painter.selectedNodeIds = std::make_shared<const QSet<QString>>(QSet<QString>{QStringLiteral("s3")});
        overview.painter.selectedArrowId = QStringLiteral("selected");
        overview.painter.selectedSummaryId = QStringLiteral("sum-plot");
        overview.painter.nodeOpacities =
            std::make_shared<const QHash<QString, double>>(QHash<QString, double>{{QStringLiteral("theme"), 0.4}});
        overview.painter.hoveredExpandNodeId = QStringLiteral("people");
        saveScreen(overview, QStringLiteral("overview"));

        // findNode returns the branch from the same map, and it serves as the layout root, so only
        // people and its descendants are placed.
        const NodePtr focused = MindMapPainter::findNode(data.nodeData, QStringLiteral("people"));
        ScreensFrame focus = screenFrame(data, focused);
        focus.painter.isFocusMode = true;
        focus.painter.focusedNodeId = QStringLiteral("people");
        saveScreen(focus, QStringLiteral("focus"));

        for (const char *type : {"before", "after", "in"}) {
            ScreensFrame drag = screenFrame(data, data.nodeData);
            drag.painter.draggedNodeId = QStringLiteral("w2");
            drag.painter.dropTargetNodeId = QStringLiteral("s3");
            drag.painter.dropInsertType = QString::fromLatin1(type);
            // Layout bounds are in map coordinates; the painter's transform brings them into the
            // frame, where the drag position is set 30 right of and 44 below the target's centre.
            // The lookup result is used unchecked, which relies on s3 being laid out.
            const QRectF target = drag.painter.transform.mapRect(drag.painter.nodeLayouts->find(QStringLiteral("s3"))->bounds());
            drag.painter.dragPosition = target.center() + QPointF(30, 44);
            drag.painter.arrowSourceNodeId = QStringLiteral("w1");
            drag.painter.selectionRect = QRectF(40, 560, 220, 120);
            saveScreen(drag, QStringLiteral("drop_%1").arg(QLatin1String(type)));
        }
    }
    ThemeUtil::setAppearanceStore(nullptr, nullptr);
}
