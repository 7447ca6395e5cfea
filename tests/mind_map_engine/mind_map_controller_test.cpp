// The mind map controller: structure edits with their checks and event order, undo and
// redo on the live document, node selection, arrows and summaries, and the view on a
// virtual clock.

#include "mind_map_engine/widgets/mind_map_controller.h"

#include <gtest/gtest.h>

#include <QColor>

#include <map>

using namespace mind_map;

namespace {

// Time that moves only when told to; timers fire in due order.
class VirtualClock : public MindMapClock {
public:
    // Reads the field directly, so the controller sees time stand still between calls to advance()
    // or fire().
    qint64 nowMs() const override { return now; }
    // Nothing runs here; the callback waits in the map until fire() reaches its due time. Ids are
    // pre-incremented, so the first timer is 1 and 0 is never handed out.
    int startOneShot(int ms, std::function<void()> callback) override
    {
        timers[++last] = {now + ms, std::move(callback)};
        return last;
    }
    // Erasing an id that has already fired or was never issued does nothing, since std::map::erase
    // ignores an absent key.
    void cancel(int id) override { timers.erase(id); }

    // Fires what falls due within the span, including timers that callbacks start on the way, then
    // puts the clock on the target. With a step re-armed each 16 ms, advance(100) from 0 runs
    // callbacks at 16, 32 up to 96 and ends at 100. A callback that re-arms itself with 0 ms would
    // keep the loop from ending.
    void advance(qint64 ms)
    {
        const qint64 target = now + ms;
        while (fire(target, false)) {
        }
        now = target;
    }
    // Runs the earliest timer due by `at`: at its due time, or at `at` itself when `late`.
    bool fire(qint64 at, bool late)
    {
        // A linear search, because the map is ordered by id and not by due time. The strict
        // comparison lets the lower id win a tie, so timers due together fire in the order they
        // were started.
        auto earliest = timers.end();
        for (auto it = timers.begin(); it != timers.end(); ++it)
            if (earliest == timers.end() || it->second.first < earliest->second.first) earliest = it;
        if (earliest == timers.end() || earliest->second.first > at) return false;
        // The max keeps time from running backwards: after a late fire another timer may be
        // overdue already, and it then runs at the current time. With `late`, the callback sees
        // `at`, as if the event loop had been held up.
        now = late ? at : std::max(now, earliest->second.first);
        // The callback is moved out and its entry erased before the call, so it can start or
        // cancel timers without touching an iterator still in use, and its own timer no longer
        // counts as pending.
        auto callback = std::move(earliest->second.second);
        timers.erase(earliest);
        callback();
        return true;
    }
    // Lets a test prove that an animation has ended or was cancelled: a step still scheduled would
    // show up here.
    bool pending() const { return !timers.empty(); }

    qint64 now = 0;
    // The last id issued. It is never reset, so an id is not reused after its timer fires or is
    // cancelled.
    int last = 0;
    // Keyed by timer id; the value is the absolute due time in ms and the callback.
    std::map<int, std::pair<qint64, std::function<void()>>> timers;
};

// Gives a node the same text as topic and id, so tests can look it up by a fixed name.
NodePtr node(const QString &id, std::vector<NodePtr> children = {}, bool expanded = true)
{
    NodeFields fields;
    fields.children = std::move(children);
    fields.expanded = expanded;
    // NodeData::create takes a topic and fields but no id, so constness is cast away to overwrite
    // the id before the node goes into a tree.
    auto made = std::const_pointer_cast<NodeData>(NodeData::create(id, std::move(fields)));
    made->id = id;
    return made;
}

// root ─ a ─ a1 ─ a11
//      │    └ a2
//      ├ b (collapsed) ─ b1
//      └ c
MindMapData sampleMap()
{
    MindMapData data;
    data.nodeData = node(QStringLiteral("root"),
                         {node(QStringLiteral("a"), {node(QStringLiteral("a1"), {node(QStringLiteral("a11"))}),
                                                    node(QStringLiteral("a2"))}),
                          node(QStringLiteral("b"), {node(QStringLiteral("b1"))}, false), node(QStringLiteral("c"))});
    return data;
}

// The id must be in the tree: the node found is dereferenced without a check. Use findNode
// directly where a node may be absent.
QStringList childIds(const MindMapController &c, const QString &id)
{
    QStringList ids;
    for (const NodePtr &child : TreeUtils::findNode(c.data().nodeData, id)->children) ids << child->id;
    return ids;
}

// Turns the kinds into text so that an expected event sequence can be written as a string list,
// and a mismatch prints readable names.
QString kindName(MindMapEvent::Kind kind)
{
    switch (kind) {
    case MindMapEvent::Kind::beginEdit: return QStringLiteral("beginEdit");
    case MindMapEvent::Kind::finishEdit: return QStringLiteral("finishEdit");
    case MindMapEvent::Kind::selectNodes: return QStringLiteral("selectNodes");
    case MindMapEvent::Kind::expandNode: return QStringLiteral("expandNode");
    case MindMapEvent::Kind::moveNode: return QStringLiteral("moveNode");
    case MindMapEvent::Kind::nodeOperation: return QStringLiteral("nodeOperation");
    case MindMapEvent::Kind::hyperlinkClick: return QStringLiteral("hyperlinkClick");
    case MindMapEvent::Kind::nodeBindingClick: return QStringLiteral("nodeBindingClick");
    case MindMapEvent::Kind::summaryCreated: return QStringLiteral("summaryCreated");
    case MindMapEvent::Kind::arrowCreated: return QStringLiteral("arrowCreated");
    }
    // Reached when no case matches; the empty string then fails to match the names the tests
    // expect.
    return {};
}

// A controller on a virtual clock with its events and notifications counted.
struct Fixture {
    // The subscriptions come after the controller is built, so whatever it announces during
    // construction is not counted. Both lambdas capture `this`, which ties them to the address of
    // this object: a fixture must not be copied or moved.
    explicit Fixture(const MindMapData &data = sampleMap(), MindMapController::RandomSource random = {})
        : clock(std::make_shared<VirtualClock>()), controller(data, clock, std::move(random))
    {
        controller.subscribe([this](const MindMapEvent &e) { events << kindName(e.kind); });
        controller.addListener([this] { ++notifications; });
    }
    // Drops what the setup of a test caused, so that the next expectations cover just the calls
    // after it. The state of the controller itself is untouched.
    void forget()
    {
        events.clear();
        notifications = 0;
    }
    // Declared before the controller because members are initialised in declaration order and the
    // controller's constructor is handed this clock.
    std::shared_ptr<VirtualClock> clock;
    MindMapController controller;
    QStringList events;
    int notifications = 0;
};

// Gives the message of the two exception types the engine's calls are expected to throw, or an
// empty string when the action succeeds. Other exceptions pass through and fail the test.
QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const MindMapException &e) {
        return e.message();
    } catch (const MindMapStateError &e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(MindMapController, SideLayoutSplitsRootChildrenAndNewOnesBalance)
{
    MindMapData data;
    data.nodeData = node(QStringLiteral("root"), {node(QStringLiteral("x")), node(QStringLiteral("y")),
                                                  node(QStringLiteral("z"))});
    Fixture f(data);
    // x, y and z alternate from the left, which makes two left and one right. "4" therefore goes
    // right, and "5", added at two each, goes right as well: a tie is settled to the right.
    f.controller.addChildNode(QStringLiteral("root"), QStringLiteral("4"));
    f.controller.addChildNode(QStringLiteral("root"), QStringLiteral("5"));
    const auto &children = f.controller.data().nodeData->children;
    const std::vector<LayoutDirection> expected{LayoutDirection::left, LayoutDirection::right, LayoutDirection::left,
                                                LayoutDirection::right, LayoutDirection::right};
    // Has to be an ASSERT: the loop below indexes children by the expected size.
    ASSERT_EQ(children.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(children[i]->direction, expected[i]) << i;
    // Every node below the root has a direction after construction.
    EXPECT_EQ(TreeUtils::findNode(Fixture().controller.data().nodeData, QStringLiteral("a11"))->direction,
              LayoutDirection::left);
}

TEST(MindMapController, StructureEditsAndTheirEvents)
{
    // One edit on a fresh sample map, with the exact order of events it must cause. An empty
    // `error` means that the edit has to succeed.
    struct Case {
        const char *name;
        std::function<void(MindMapController &)> act;
        QStringList events;
        QString error; // when the edit is refused; the document stays the same object
    };
    const Case cases[] = {
        {"child without topic selects it and opens the editor",
         [](MindMapController &c) { c.addChildNode(QStringLiteral("c")); },
         {"nodeOperation", "selectNodes", "beginEdit"}, {}},
        {"child with a topic", [](MindMapController &c) { c.addChildNode(QStringLiteral("c"), QStringLiteral("t")); },
         {"nodeOperation"}, {}},
        {"sibling without topic", [](MindMapController &c) { c.addSiblingNode(QStringLiteral("a1")); },
         {"nodeOperation", "selectNodes", "beginEdit"}, {}},
        {"sibling of the root", [](MindMapController &c) { c.addSiblingNode(QStringLiteral("root")); }, {},
         QStringLiteral("未找到节点 ID: root")},
        {"child of a missing node", [](MindMapController &c) { c.addChildNode(QStringLiteral("nope")); }, {},
         QStringLiteral("未找到节点 ID: nope")},
        {"parent of a node", [](MindMapController &c) { c.addParentNode(QStringLiteral("a2")); },
         {"nodeOperation", "selectNodes", "beginEdit"}, {}},
        {"parent of the root", [](MindMapController &c) { c.addParentNode(QStringLiteral("root")); }, {},
         QStringLiteral("不能为根节点插入父节点")},
        {"remove an unselected node", [](MindMapController &c) { c.removeNode(QStringLiteral("c")); },
         {"nodeOperation"}, {}},
        {"remove a selected node",
         [](MindMapController &c) {
             // This call accounts for the first selectNodes in the expected list. The second comes
             // from the removal, which takes the node out of the selection before it announces the
             // nodeOperation.
             c.selectionManager().selectNode(QStringLiteral("c"));
             c.removeNode(QStringLiteral("c"));
         },
         {"selectNodes", "selectNodes", "nodeOperation"}, {}},
        {"remove the root", [](MindMapController &c) { c.removeNode(QStringLiteral("root")); }, {},
         QStringLiteral("不能删除根节点")},
        {"move under its own grandchild",
         [](MindMapController &c) { c.moveNode(QStringLiteral("a"), QStringLiteral("a11")); }, {},
         QStringLiteral("不能把节点移动到它自己的后代节点下")},
        {"move the root", [](MindMapController &c) { c.moveNode(QStringLiteral("root"), QStringLiteral("a")); }, {},
         QStringLiteral("不能移动根节点")},
        {"move onto itself", [](MindMapController &c) { c.moveNode(QStringLiteral("a"), QStringLiteral("a")); }, {},
         QStringLiteral("不能把节点移动到它自己")},
        {"move to a missing parent", [](MindMapController &c) { c.moveNode(QStringLiteral("a"), QStringLiteral("x")); },
         {}, QStringLiteral("未找到节点 ID: x")},
        {"move", [](MindMapController &c) { c.moveNode(QStringLiteral("c"), QStringLiteral("a")); }, {"moveNode"}, {}},
        {"toggle", [](MindMapController &c) { c.toggleNodeExpanded(QStringLiteral("a")); }, {"expandNode"}, {}},
        {"decoration", [](MindMapController &c) {
             c.updateNodeDecorationWithHistory(QStringLiteral("a"), NodeStyle{.fontSize = 20}, {});
         }, {"nodeOperation"}, {}},
        {"the same decoration", [](MindMapController &c) {
             // The node was built without a style, so passing none changes nothing: neither an
             // event nor an error is expected.
             c.updateNodeDecorationWithHistory(QStringLiteral("a"), std::nullopt, {});
         }, {}, {}},
    };
    for (const Case &c : cases) {
        // A new fixture for every case, so that events and undo steps of one case cannot leak into
        // the next.
        Fixture f;
        // Copying the data keeps the old root pointer, which the refused cases compare with
        // afterwards.
        const MindMapData before = f.controller.data();
        const QString error = errorOf([&] { c.act(f.controller); });
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(f.events, c.events) << c.name;
        if (!c.error.isEmpty()) {
            // Compares pointers, not contents: a refused edit must not even have swapped in an
            // equal tree.
            EXPECT_EQ(f.controller.data().nodeData, before.nodeData) << c.name;
            EXPECT_FALSE(f.controller.canUndo()) << c.name;
        }
    }
}

TEST(MindMapController, NewNodesTopicsSelectionAndCollapsedParents)
{
    Fixture f;
    f.controller.selectionManager().selectNode(QStringLiteral("a"));
    // Three things are checked from this one call: a missing topic becomes the default one, the
    // new node takes the selection over from a, and the collapsed b is opened so that the node can
    // be seen.
    f.controller.addChildNode(QStringLiteral("b"));
    // New children are appended, so the last id is the new one. It is kept because it is generated
    // and cannot be written down in advance.
    const QString added = childIds(f.controller, QStringLiteral("b")).back();
    EXPECT_EQ(TreeUtils::findNode(f.controller.data().nodeData, added)->topic, QStringLiteral("新节点"));
    EXPECT_EQ(f.controller.getSelectedNodeIds(), QStringList{added});
    EXPECT_TRUE(TreeUtils::findNode(f.controller.data().nodeData, QStringLiteral("b"))->expanded);

    // A single undo has to take back the child, the opening of b and the change of selection
    // together.
    ASSERT_TRUE(f.controller.undo());
    EXPECT_FALSE(TreeUtils::findNode(f.controller.data().nodeData, QStringLiteral("b"))->expanded);
    EXPECT_EQ(childIds(f.controller, QStringLiteral("b")), QStringList{QStringLiteral("b1")});
    EXPECT_EQ(f.controller.getSelectedNodeIds(), QStringList{QStringLiteral("a")});
    ASSERT_TRUE(f.controller.redo());
    EXPECT_TRUE(TreeUtils::findNode(f.controller.data().nodeData, QStringLiteral("b"))->expanded);
    // Redo must bring back the node with its first id; a newly generated one would break whatever
    // refers to it.
    EXPECT_EQ(childIds(f.controller, QStringLiteral("b")), (QStringList{QStringLiteral("b1"), added}));

    f.controller.addChildNode(QStringLiteral("a"), QStringLiteral("有题"));
    // A child given a topic does not take the selection. `added` is the selected node here because
    // the redo above brought its selection back.
    EXPECT_EQ(f.controller.getSelectedNodeIds(), QStringList{added});
    // A sub node takes its branch's colour.
    EXPECT_EQ(TreeUtils::findNode(f.controller.data().nodeData, childIds(f.controller, QStringLiteral("a")).back())
                  ->branchColor,
              std::nullopt);
}

TEST(MindMapController, MoveTargetIndexAndUndoRestoresOrder)
{
    // The index refers to the children as they stand before the moved node is taken out. For a in
    // [a, b, c], index 2 means "before c" and gives b, a, c; counted after the removal, it would
    // have put a last. Index 3 is the end of the list, the same as no index.
    struct Case {
        const char *name;
        std::optional<int> index;
        QStringList order;
    };
    const Case cases[] = {
        {"index 3 within the same parent", 3, {"b", "c", "a"}},
        {"no index", std::nullopt, {"b", "c", "a"}},
        {"index 0", 0, {"a", "b", "c"}},
        {"index 2 (before c)", 2, {"b", "a", "c"}},
    };
    for (const Case &c : cases) {
        Fixture f;
        f.controller.moveNode(QStringLiteral("a"), QStringLiteral("root"), c.index);
        EXPECT_EQ(childIds(f.controller, QStringLiteral("root")), c.order) << c.name;
        ASSERT_TRUE(f.controller.undo());
        EXPECT_EQ(childIds(f.controller, QStringLiteral("root")), (QStringList{"a", "b", "c"})) << c.name;
        // The moved node must come back with its own children, in their order.
        EXPECT_EQ(childIds(f.controller, QStringLiteral("a")), (QStringList{"a1", "a2"})) << c.name;
    }
    // Into a collapsed node: expanded by the move, collapsed again by its undo.
    Fixture f;
    f.controller.moveNode(QStringLiteral("c"), QStringLiteral("b"));
    EXPECT_TRUE(TreeUtils::findNode(f.controller.data().nodeData, QStringLiteral("b"))->expanded);
    f.controller.undo();
    EXPECT_FALSE(TreeUtils::findNode(f.controller.data().nodeData, QStringLiteral("b"))->expanded);
    EXPECT_EQ(childIds(f.controller, QStringLiteral("root")), (QStringList{"a", "b", "c"}));
}

TEST(MindMapController, RemovingANodeDropsItsSubtreeFromTheSelection)
{
    Fixture f;
    // The order is deliberate: a11 comes before its parent a1, and the undo below must return
    // exactly this sequence. Removing a1 has to drop a11 as well, although a11 is not named in the
    // call.
    f.controller.selectionManager().selectNodes({QStringLiteral("c"), QStringLiteral("a11"), QStringLiteral("a1")});
    f.controller.removeNode(QStringLiteral("a1"));
    EXPECT_EQ(f.controller.getSelectedNodeIds(), QStringList{QStringLiteral("c")});
    // Undo puts the subtree back at its index and the selection as it was.
    ASSERT_TRUE(f.controller.undo());
    EXPECT_EQ(childIds(f.controller, QStringLiteral("a")), (QStringList{"a1", "a2"}));
    EXPECT_EQ(childIds(f.controller, QStringLiteral("a1")), QStringList{"a11"});
    EXPECT_EQ(f.controller.getSelectedNodeIds(), (QStringList{"c", "a11", "a1"}));
    // Redo repeats the effect on the selection too, not just the removal of the nodes.
    ASSERT_TRUE(f.controller.redo());
    EXPECT_EQ(f.controller.getSelectedNodeIds(), QStringList{QStringLiteral("c")});
}

TEST(MindMapController, RootBranchColoursKeepApartAndFallBackToTheLastDraw)
{
    // `draws` is what the random source will return, in order. The last entry is the one that must
    // be accepted, and those before it must be turned down.
    struct Case {
        const char *name;
        std::vector<int> usedHues;
        std::vector<int> draws;
        int expectedHue;
    };
    std::vector<int> everySixteen;
    // Hues 0, 16 up to 352 leave no degree more than 8 away from a used one, across the wrap from
    // 352 to 360 too, so no draw can count as far enough.
    for (int hue = 0; hue < 360; hue += 16) everySixteen.push_back(hue); // 23 hues
    // 48 draws of 8 lie midway between 0 and 16 and are turned down. The 49th, 200, is just as
    // close to 192 and 208 but is taken, because the attempts end there.
    std::vector<int> crowdedDraws(48, 8);
    crowdedDraws.push_back(200);
    const Case cases[] = {
        {"first draw far enough", {0}, {100}, 100},
        {"too near, then far", {100}, {110, 85, 130}, 130},
        {"near across 0", {355}, {5, 190}, 190},
        {"every hue taken: the 49th draw", everySixteen, crowdedDraws, 200},
    };
    for (const Case &c : cases) {
        MindMapData data;
        std::vector<NodePtr> children;
        for (const int hue : c.usedHues) {
            NodeFields fields;
            // Same saturation and lightness as the colours checked below, so the used ones differ
            // from the new one in hue alone. The nodes are created directly because node() has no
            // parameter for a colour.
            fields.branchColor = QColor::fromHslF(hue / 360.f, 0.72f, 0.46f).rgba();
            children.push_back(NodeData::create(QStringLiteral("x"), std::move(fields)));
        }
        data.nodeData = node(QStringLiteral("root"), std::move(children));
        // Declared before the fixture, like `draws`, because the random source captures both by
        // reference and the controller holds on to it.
        std::size_t next = 0;
        std::vector<int> draws = c.draws;
        Fixture f(data, [&](int bound) {
            // The controller must ask for a hue in whole degrees, 0 to 359.
            EXPECT_EQ(bound, 360);
            // Past the end of the list it returns 0 rather than reading out of range. One draw too
            // many would then show as a wrong hue below.
            return next < draws.size() ? draws[next++] : 0;
        });
        f.controller.addChildNode(QStringLiteral("root"), QStringLiteral("新"));
        const QColor colour = QColor::fromRgba(*f.controller.data().nodeData->children.back()->branchColor);
        // The hue went through 8-bit colour channels, so it comes back slightly off and has to be
        // rounded. The modulo folds a result of 360 back to 0.
        EXPECT_EQ(int(std::lround(colour.hslHueF() * 360)) % 360, c.expectedHue) << c.name;
        EXPECT_NEAR(colour.hslSaturationF(), 0.72, 0.01) << c.name;
        EXPECT_NEAR(colour.lightnessF(), 0.46, 0.01) << c.name;
        // Proves that the earlier draws were really turned down: accepting one of them would leave
        // the rest of the list unused.
        EXPECT_EQ(next, draws.size()) << c.name;
    }
}

TEST(MindMapController, LayoutDirectionAndLinksWithoutHistory)
{
    Fixture f;
    // The sample map already has this direction, so the call must be a no-op: no notification and
    // no undo step.
    f.controller.setLayoutDirection(LayoutDirection::side);
    EXPECT_EQ(f.notifications, 0);
    EXPECT_FALSE(f.controller.canUndo());

    // Removing a link keeps the node's binding.
    auto bound = std::make_shared<NodeData>(*TreeUtils::findNode(f.controller.data().nodeData, QStringLiteral("c")));
    bound->binding = NodeBindingData{QStringLiteral("chapter"), QStringLiteral("id1"), QStringLiteral("第一章"), false};
    bound->hyperLink = QStringLiteral("https://example.com");
    f.controller.updateNode(QStringLiteral("c"), bound);
    f.controller.setNodeHyperLink(QStringLiteral("c"), std::nullopt);
    const NodePtr c = TreeUtils::findNode(f.controller.data().nodeData, QStringLiteral("c"));
    EXPECT_FALSE(c->hyperLink.has_value());
    EXPECT_TRUE(c->binding.has_value());
    // Covers both calls above: neither the replacement of the node nor the removal of its link may
    // leave an undo step.
    EXPECT_FALSE(f.controller.canUndo());
}

TEST(MindMapHistory, CapacityRedoClearingAndTheLiveDocument)
{
    {
        Fixture f;
        // One more edit than the history holds. The oldest step is dropped, so 50 undos succeed
        // and the child "0" can no longer be taken back.
        for (int i = 0; i < 51; ++i) f.controller.addChildNode(QStringLiteral("c"), QString::number(i));
        int undone = 0;
        while (f.controller.undo()) ++undone;
        EXPECT_EQ(undone, 50);
        EXPECT_EQ(childIds(f.controller, QStringLiteral("c")).size(), 1);
        f.forget();
        // With nothing left to undo, the call reports false and must not wake the listeners.
        EXPECT_FALSE(f.controller.undo());
        EXPECT_EQ(f.notifications, 0);
    }
    {
        // A new edit clears redo; a replacement without history does not.
        Fixture f;
        f.controller.addChildNode(QStringLiteral("c"), QStringLiteral("1"));
        f.controller.undo();
        // Puts the node back as it is; what matters is that updateNode goes around the history and
        // so leaves the redo step in place.
        f.controller.updateNode(QStringLiteral("a"), TreeUtils::findNode(f.controller.data().nodeData,
                                                                         QStringLiteral("a")));
        EXPECT_TRUE(f.controller.canRedo());
        EXPECT_TRUE(f.controller.redo());
        // The redo just above used up the step, so it is undone once more; otherwise canRedo()
        // would be false at the end whether or not the toggle clears it.
        f.controller.undo();
        f.controller.toggleNodeExpanded(QStringLiteral("a"));
        EXPECT_FALSE(f.controller.canRedo());
    }
}

TEST(MindMapHistory, UndoAndRedoKeepWhatChangedWithoutHistoryInBetween)
{
    // Sets a binding through updateNode, which is not recorded. It stands for a change by the host
    // that undo and redo must neither revert nor lose.
    const auto bind = [](MindMapController &c, const QString &id) {
        auto copy = std::make_shared<NodeData>(*TreeUtils::findNode(c.data().nodeData, id));
        copy->binding = NodeBindingData{QStringLiteral("outline"), QStringLiteral("o1"), QStringLiteral("大纲"), false};
        c.updateNode(id, copy);
    };
    const auto boundAfter = [](MindMapController &c, const QString &id) {
        const NodePtr n = TreeUtils::findNode(c.data().nodeData, id);
        // A node that is not in the tree counts as not bound, so the check fails cleanly instead
        // of dereferencing null.
        return n && n->binding.has_value();
    };
    {
        // A binding set after a direction change survives its undo and redo.
        Fixture f;
        f.controller.setLayoutDirection(LayoutDirection::right);
        bind(f.controller, QStringLiteral("a1"));
        // The undo may reverse just the direction. Restoring a saved copy of the whole tree would
        // lose the binding set since.
        ASSERT_TRUE(f.controller.undo());
        EXPECT_EQ(f.controller.data().direction, LayoutDirection::side);
        // Directions a node already had are kept by the change, so they come back as they were.
        EXPECT_EQ(TreeUtils::findNode(f.controller.data().nodeData, QStringLiteral("c"))->direction,
                  LayoutDirection::left);
        EXPECT_TRUE(boundAfter(f.controller, QStringLiteral("a1")));
        ASSERT_TRUE(f.controller.redo());
        EXPECT_EQ(f.controller.data().direction, LayoutDirection::right);
        EXPECT_TRUE(boundAfter(f.controller, QStringLiteral("a1")));
    }
    {
        // A node bound after it was added keeps the binding through the undo and redo
        // of its addition.
        Fixture f;
        f.controller.addChildNode(QStringLiteral("c"), QStringLiteral("新"));
        const QString added = childIds(f.controller, QStringLiteral("c")).back();
        bind(f.controller, added);
        // The undo has to keep the node as it is at this moment, with its binding, because the
        // redo puts that one back and not the node as first added.
        f.controller.undo();
        EXPECT_FALSE(TreeUtils::findNode(f.controller.data().nodeData, added));
        f.controller.redo();
        EXPECT_TRUE(boundAfter(f.controller, added));
    }
    {
        // A removed node bound again after a redo of the removal is put back bound.
        Fixture f;
        f.controller.removeNode(QStringLiteral("a2"));
        f.controller.undo();
        bind(f.controller, QStringLiteral("a2"));
        // Removes a2 a second time, now bound. The following undo must restore this version, so
        // the redo has to pick up the current node and not rely on the one kept from the first
        // removal.
        f.controller.redo();
        f.controller.undo();
        EXPECT_TRUE(boundAfter(f.controller, QStringLiteral("a2")));
        // Nothing in between: the same tree as before the edits.
        EXPECT_EQ(childIds(f.controller, QStringLiteral("a")), (QStringList{"a1", "a2"}));
    }
    {
        // A moved subtree edited between move and undo goes back with the edit.
        Fixture f;
        f.controller.moveNode(QStringLiteral("a1"), QStringLiteral("c"));
        // The edit is made inside the moved subtree while it sits under c. Undo must therefore
        // carry the current subtree back to a instead of reviving the one from before the move.
        bind(f.controller, QStringLiteral("a11"));
        f.controller.undo();
        EXPECT_EQ(childIds(f.controller, QStringLiteral("a")), (QStringList{"a1", "a2"}));
        EXPECT_TRUE(boundAfter(f.controller, QStringLiteral("a11")));
    }
}

TEST(MindMapSelection, SelectToggleAndRemove)
{
    Fixture f;
    SelectionManager &s = f.controller.selectionManager();
    s.selectNodes({QStringLiteral("b"), QStringLiteral("a")});
    f.forget();
    // The same two nodes in another order count as a change and raise an event, while repeating
    // the identical list below raises none.
    s.selectNodes({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(f.events, QStringList{"selectNodes"});
    f.forget();
    s.selectNodes({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_TRUE(f.events.isEmpty());
    // Both nodes are selected at this point, so the two toggles remove them one by one and leave
    // the selection empty, with an event for each.
    s.toggleSelection(QStringLiteral("a"));
    s.toggleSelection(QStringLiteral("b"));
    EXPECT_EQ(f.events, (QStringList{"selectNodes", "selectNodes"}));
    EXPECT_TRUE(s.selectedNodeIds().isEmpty());
    f.forget();
    // The selection is already empty: clearing it, or removing a node that is not in it, must stay
    // silent.
    s.clearSelection();
    s.removeFromSelection(QStringLiteral("a"));
    EXPECT_TRUE(f.events.isEmpty());
    // The last event lives in the controller, so neither forget() nor the silent calls above have
    // cleared it.
    EXPECT_EQ(f.controller.lastEvent()->kind, MindMapEvent::Kind::selectNodes);
}

TEST(MindMapSelection, CommonParentOfChosenNodes)
{
    // `start` and `end` are the inclusive range of the parent's children that covers the chosen
    // nodes. A deeper node counts as the child it lies under: {a11, a2} gives a with 0 to 1,
    // because a11 is inside a1. {a, c} spans 0 to 2 and so takes in b, which was not chosen.
    struct Case {
        QStringList ids;
        QString parent;
        int start, end;
        QString error;
    };
    const Case cases[] = {
        {{"a", "c"}, "root", 0, 2, {}},
        {{"a", "a11"}, "root", 0, 0, {}},
        {{"a2"}, "a", 1, 1, {}},
        {{"a11", "a2"}, "a", 0, 1, {}},
        {{}, {}, 0, 0, "未选择任何节点"},
        {{"root"}, {}, 0, 0, "不能选择根节点"},
        {{"a", "zz"}, {}, 0, 0, "未找到节点: zz"},
    };
    const NodePtr root = sampleMap().nodeData;
    for (const Case &c : cases) {
        const std::vector<QString> ids(c.ids.begin(), c.ids.end());
        CommonParent found;
        const QString error = errorOf([&] { found = TreeUtils::findMinimumCommonParent(root, ids, MindMapStrings::zh()); });
        EXPECT_EQ(error, c.error) << c.ids.join(',').toStdString();
        // After an error nothing was assigned to `found`, so the range is not looked at.
        if (!c.error.isEmpty()) continue;
        EXPECT_EQ(found.parentId, c.parent) << c.ids.join(',').toStdString();
        EXPECT_EQ(found.startIndex, c.start) << c.ids.join(',').toStdString();
        EXPECT_EQ(found.endIndex, c.end) << c.ids.join(',').toStdString();
    }
}

TEST(MindMapSelection, SummaryAndArrowModes)
{
    Fixture f;
    MindMapController &c = f.controller;
    EXPECT_EQ(errorOf([&] { c.toggleSummaryNodeSelection(QStringLiteral("a")); }), QStringLiteral("当前不在摘要创建模式"));
    c.startSummaryCreationMode();
    EXPECT_EQ(errorOf([&] { c.createSummaryFromSelection(); }), QStringLiteral("未选择用于创建摘要的节点"));
    // The root cannot belong to a summary. It is accepted by the toggle and refused when the
    // summary is created, with the cause wrapped in a general message and the mode left on, so the
    // choice can be corrected.
    c.toggleSummaryNodeSelection(QStringLiteral("root"));
    c.toggleSummaryNodeSelection(QStringLiteral("a"));
    const QString failed = errorOf([&] { c.createSummaryFromSelection(); });
    EXPECT_TRUE(failed.startsWith(QStringLiteral("创建摘要失败: "))) << failed.toStdString();
    EXPECT_TRUE(failed.contains(QStringLiteral("不能选择根节点"))) << failed.toStdString();
    EXPECT_TRUE(c.isSummaryCreationMode());
    // A second toggle takes the root out again. With a still chosen and c added, the range is 0 to
    // 2, as in the {a, c} case of the common parent test.
    c.toggleSummaryNodeSelection(QStringLiteral("root"));
    c.toggleSummaryNodeSelection(QStringLiteral("c"));
    f.forget();
    c.createSummaryFromSelection();
    EXPECT_EQ(f.events, QStringList{"summaryCreated"});
    EXPECT_EQ(f.notifications, 2);
    ASSERT_EQ(c.data().summaries.size(), 1u);
    EXPECT_EQ(c.data().summaries[0].startIndex, 0);
    EXPECT_EQ(c.data().summaries[0].endIndex, 2);
    EXPECT_EQ(c.data().summaries[0].label, QStringLiteral("摘要"));
    EXPECT_FALSE(c.isSummaryCreationMode());

    EXPECT_EQ(errorOf([&] { c.selectArrowTargetNode(QStringLiteral("a")); }), QStringLiteral("当前不在箭头创建模式"));
    c.startArrowCreationMode();
    // The source has to be chosen first; a target alone is an error and creates nothing.
    EXPECT_EQ(errorOf([&] { c.selectArrowTargetNode(QStringLiteral("a")); }), QStringLiteral("未选择箭头起点节点"));
    c.selectArrowSourceNode(QStringLiteral("a2"));
    // Choosing the target completes the arrow and ends the mode. Source and target may be the same
    // node.
    c.selectArrowTargetNode(QStringLiteral("a2")); // to itself
    ASSERT_EQ(c.data().arrows.size(), 1u);
    EXPECT_EQ(c.data().arrows[0].fromNodeId, QStringLiteral("a2"));
    EXPECT_EQ(c.data().arrows[0].toNodeId, QStringLiteral("a2"));
    EXPECT_FALSE(c.isArrowCreationMode());

    // The arrow stays with its node removed and is whole again after the undo.
    c.removeNode(QStringLiteral("a2"));
    // Arrows refer to nodes by id and are not cleaned up with them, which is why the undo needs to
    // put back just the node.
    EXPECT_EQ(c.data().arrows.size(), 1u);
    c.undo();
    EXPECT_TRUE(TreeUtils::findNode(c.data().nodeData, QStringLiteral("a2")));
    EXPECT_EQ(c.data().arrows.size(), 1u);

    // A copy of the id, because the arrow is gone from the document when the last check still
    // needs it.
    const QString arrowId = c.data().arrows[0].id;
    f.forget();
    c.deselectArrow();
    EXPECT_EQ(f.notifications, 1);
    c.deselectSummary();
    EXPECT_EQ(f.notifications, 1);
    c.selectSummary(c.data().summaries[0].id);
    // A summary and an arrow are not selected together: choosing the arrow lets go of the summary.
    c.selectArrow(arrowId);
    EXPECT_FALSE(c.selectedSummaryId().has_value());
    // The arrow is selected at this point, so its removal must also clear the selection; otherwise
    // an id without an arrow would stay behind. Removing it again is an error.
    c.removeArrow(arrowId);
    EXPECT_FALSE(c.selectedArrowId().has_value());
    EXPECT_EQ(errorOf([&] { c.removeArrow(arrowId); }), QStringLiteral("未找到箭头 ID: ") + arrowId);
}

TEST(MindMapViewport, ZoomClampsConstraintsAndWheel)
{
    // Each case starts from a new manager at scale 1 and translation (0, 0). The zoom is held
    // between 0.1 and 5. A wheel delta of 100 changes it by 0.2, with positive values zooming out,
    // so 600 would give -0.2 and stops at 0.1. About the point (100, 50), a scale of 1.2 needs 100
    // - 120 = -20 and 50 - 60 = -10 to keep that point in place.
    struct Case {
        const char *name;
        std::function<void(ZoomPanManager &)> act;
        double scale;
        QPointF translation;
    };
    const Case cases[] = {
        {"zoom 0.05", [](ZoomPanManager &z) { z.setZoom(0.05); }, 0.1, {0, 0}},
        {"zoom 7", [](ZoomPanManager &z) { z.setZoom(7); }, 5.0, {0, 0}},
        {"wheel +100", [](ZoomPanManager &z) { z.handleMouseWheel(100, QPointF(0, 0)); }, 0.8, {0, 0}},
        {"wheel -100 about a point", [](ZoomPanManager &z) { z.handleMouseWheel(-100, QPointF(100, 50)); }, 1.2,
         {-20, -10}},
        {"wheel 600", [](ZoomPanManager &z) { z.handleMouseWheel(600, QPointF(0, 0)); }, 0.1, {0, 0}},
        // 200 × 100 content in a 1000 × 800 view with margin 16: stays inside the inset.
        {"small content dragged far", [](ZoomPanManager &z) {
             // The constraints must be set before the pan they are meant to limit. Here x may run
             // from 16 to 784 and y from 16 to 684.
             z.setPanConstraints(QRectF(0, 0, 200, 100), QSizeF(1000, 800), 16);
             z.handlePanUpdate(QPointF(5000, 5000));
         }, 1, {1000 - 16 - 200, 800 - 16 - 100}},
        {"small content dragged back", [](ZoomPanManager &z) {
             z.setPanConstraints(QRectF(0, 0, 200, 100), QSizeF(1000, 800), 16);
             z.handlePanUpdate(QPointF(-5000, -5000));
         }, 1, {16, 16}},
        // 3000 × 2000 content: its edge stops at the margin.
        {"large content dragged right", [](ZoomPanManager &z) {
             // Content larger than the view swaps the limits: x runs from 1000 - 16 - 3000 = -2016
             // up to 16, so an edge never comes further in than the margin. y stays at 0, which is
             // within its own range of -1216 to 16.
             z.setPanConstraints(QRectF(0, 0, 3000, 2000), QSizeF(1000, 800), 16);
             z.handlePanUpdate(QPointF(5000, 0));
         }, 1, {16, 0}},
        {"large content dragged left", [](ZoomPanManager &z) {
             z.setPanConstraints(QRectF(0, 0, 3000, 2000), QSizeF(1000, 800), 16);
             z.handlePanUpdate(QPointF(-9000, 0));
         }, 1, {1000 - 16 - 3000, 0}},
        {"a 40-wide view uses margin 20", [](ZoomPanManager &z) {
             // A margin of 64 on both sides does not fit into a width of 40, so x uses 20, half
             // the width. The height has room for the full 64, and y keeps it.
             z.setPanConstraints(QRectF(0, 0, 10, 10), QSizeF(40, 800), 64);
             z.setTranslation(QPointF(100, 64));
         }, 1, {20, 64}},
        {"a non-finite view leaves the translation free", [](ZoomPanManager &z) {
             // One infinite side is enough to lift the limits on both axes: y goes to -500 as
             // well, although the height is finite.
             z.setPanConstraints(QRectF(0, 0, 10, 10), QSizeF(qInf(), 800), 16);
             z.setTranslation(QPointF(-500, -500));
         }, 1, {-500, -500}},
    };
    for (const Case &c : cases) {
        ZoomPanManager z;
        c.act(z);
        EXPECT_NEAR(z.scale(), c.scale, 1e-9) << c.name;
        EXPECT_NEAR(z.translation().x(), c.translation.x(), 1e-9) << c.name;
        EXPECT_NEAR(z.translation().y(), c.translation.y(), 1e-9) << c.name;
    }
    ZoomPanManager z;
    int notified = 0;
    z.addListener([&] { ++notified; });
    // Already the current zoom, so listeners must not be called.
    z.setZoom(1);
    EXPECT_EQ(notified, 0);
}

TEST(MindMapViewport, FitAnimationsAndDrift)
{
    {
        // A small map keeps zoom 1; a large one zooms out until it fits with the padding.
        Fixture small;
        small.controller.setViewportSize(QSizeF(1920, 1080));
        // A duration of 0 applies the fit at once, without timers, so the zoom can be read on the
        // next line.
        small.controller.fitToView(0);
        EXPECT_DOUBLE_EQ(small.controller.getZoom(), 1);
        MindMapData large;
        std::vector<NodePtr> many;
        // 120 children of the root are far too tall for a view 600 high, which forces the zoom
        // below 1.
        for (int i = 0; i < 120; ++i) many.push_back(node(QStringLiteral("n%1").arg(i)));
        large.nodeData = node(QStringLiteral("root"), std::move(many));
        Fixture f(large);
        f.controller.setViewportSize(QSizeF(800, 600));
        f.controller.fitToView(0);
        EXPECT_LT(f.controller.getZoom(), 1);
        // Mapping a unit square shows that the resulting transform has not collapsed to zero
        // width.
        const QRectF screen = f.controller.zoomPanManager().transform().mapRect(QRectF(0, 0, 1, 1));
        EXPECT_GT(screen.width(), 0);
    }
    {
        // 300 ms: the last timer fires late and the view ends exactly on target.
        Fixture f;
        f.controller.setViewportSize(QSizeF(1000, 800));
        f.controller.setZoom(2, 300);
        // Runs the steps at their due times, looking at most 16 ms ahead, up to 288 = 18 × 16, the
        // last step before the 300 ms are over. If no timer is due in that window the loop ends
        // early and the check of the clock fails.
        while (f.clock->now < 288 && f.clock->fire(f.clock->now + 16, false)) {
        }
        EXPECT_EQ(f.clock->now, 288);
        EXPECT_LT(f.controller.getZoom(), 2);
        // Fires the next step at 450, well past the end at 300. Progress has to be capped there,
        // or the zoom would overshoot 2.
        ASSERT_TRUE(f.clock->fire(450, true));
        EXPECT_DOUBLE_EQ(f.controller.getZoom(), 2);
        // Zooming keeps the centre of the 1000 × 800 view, (500, 400), in place, which gives -500
        // and -400 at zoom 2.
        EXPECT_NEAR(f.controller.zoomPanManager().translation().x(), 500 - 500 * 2, 1e-9);
        EXPECT_NEAR(f.controller.zoomPanManager().translation().y(), 400 - 400 * 2, 1e-9);
        EXPECT_FALSE(f.clock->pending());
    }
    {
        // A second transition supersedes the first.
        Fixture f;
        f.controller.setViewportSize(QSizeF(1000, 800));
        f.controller.setZoom(3, 300);
        f.clock->advance(100);
        // Starts while the first transition is a third of the way through. If that one kept
        // running, it would end later and leave the zoom at 3 instead of 0.5.
        f.controller.setZoom(0.5, 200);
        f.clock->advance(1000);
        EXPECT_DOUBLE_EQ(f.controller.getZoom(), 0.5);
        EXPECT_FALSE(f.clock->pending());
    }
    {
        // Turning animations off jumps; disposal stops a pending step.
        Fixture f;
        f.controller.setViewportSize(QSizeF(1000, 800));
        f.controller.setViewAnimationsEnabled(false);
        f.controller.setZoom(2, 300);
        EXPECT_DOUBLE_EQ(f.controller.getZoom(), 2);
        f.controller.setViewAnimationsEnabled(true);
        // Animations are on again, so this leaves a step waiting on the clock, which is what
        // dispose() has to cancel.
        f.controller.setZoom(1, 300);
        f.controller.dispose();
        EXPECT_FALSE(f.clock->pending());
    }
    {
        // Drift within a pixel is left alone; more moves the view back.
        Fixture f;
        f.controller.compensateViewDrift(QPointF(100, 100), QPointF(101, 99));
        EXPECT_EQ(f.controller.zoomPanManager().translation(), QPointF(0, 0));
        // The point moved from (100, 100) to (90, 130). The view shifts by old minus new, (10,
        // -30), which puts it back where it was on screen.
        f.controller.compensateViewDrift(QPointF(100, 100), QPointF(90, 130));
        EXPECT_EQ(f.controller.zoomPanManager().translation(), QPointF(10, -30));
    }
    {
        // A direction change re-centres 50 ms later, unless disposed by then.
        Fixture f;
        f.controller.setViewportSize(QSizeF(1000, 800));
        f.controller.setLayoutDirection(LayoutDirection::right);
        EXPECT_TRUE(f.clock->pending());
        f.controller.dispose();
        // Goes far beyond the 50 ms, so a re-centring that survived the disposal would run here
        // and could start further timers.
        f.clock->advance(1000);
        EXPECT_FALSE(f.clock->pending());
    }
}

TEST(MindMapViewport, FocusMode)
{
    Fixture f;
    f.controller.selectionManager().selectNode(QStringLiteral("a"));
    // A missing node is refused before the mode changes, so focus stays off.
    EXPECT_EQ(errorOf([&] { f.controller.focusNode(QStringLiteral("zz")); }), QStringLiteral("未找到节点 ID: zz"));
    EXPECT_FALSE(f.controller.isFocusMode());
    f.controller.focusNode(QStringLiteral("a1"));
    EXPECT_TRUE(f.controller.isFocusMode());
    EXPECT_EQ(f.controller.focusedNodeId(), QStringLiteral("a1"));
    // Entering focus drops the selection made at the start of the test.
    EXPECT_TRUE(f.controller.getSelectedNodeIds().isEmpty());
    f.controller.exitFocusMode();
    EXPECT_FALSE(f.controller.isFocusMode());
}

// The host's change guard sees every edit that replaces the tree before it is applied; a
// refused one leaves the document, the history (undo and redo) and the events alone.
TEST(MindMapChangeGuard, ARefusedEditLeavesTheDocumentAndTheHistoryAsTheyWere)
{
    // Counts the nodes of a tree, root included. The guard below uses it to refuse whatever makes
    // the tree larger.
    const auto count = [](const NodePtr &root) {
        int n = 0;
        TreeUtils::forEach(root, [&](const NodePtr &) { ++n; });
        return n;
    };
    // Every edit here adds at least one node, and its return value tells whether it was applied.
    const struct {
        const char *name;
        std::function<bool(MindMapController &)> edit;
    } refused[] = {
        {"a child", [](MindMapController &c) { return c.addChildNode(QStringLiteral("c"), QStringLiteral("新")); }},
        {"a sibling", [](MindMapController &c) { return c.addSiblingNode(QStringLiteral("c"), QStringLiteral("新")); }},
        {"a parent", [](MindMapController &c) { return c.addParentNode(QStringLiteral("c")); }},
        {"a pasted branch",
         [](MindMapController &c) { return c.addBranch(QStringLiteral("c"), node(QStringLiteral("p"), {node(QStringLiteral("p1"))})); }},
        {"a host's branch, unrecorded", [](MindMapController &c) {
             // updateNode leaves no undo step, yet it must ask the guard like the recorded edits.
             return c.updateNode(QStringLiteral("c"), node(QStringLiteral("c"), {node(QStringLiteral("c1"))}));
         }},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.name);
        Fixture f;
        // Two steps on record, the second undone: both stacks hold one.
        f.controller.removeNode(QStringLiteral("a2"));
        // This is the step undone on the next line, so a11 is back in the tree and waits in redo,
        // while the removal of a2 stays in undo.
        f.controller.removeNode(QStringLiteral("a11"));
        ASSERT_TRUE(f.controller.undo());
        int asked = 0;
        const int nodes = count(f.controller.data().nodeData);
        // Installed after the setup, so `asked` counts the edit under test and nothing before it.
        f.controller.setChangeGuard([&](const NodePtr &current, const NodePtr &proposed) {
            ++asked;
            // The guard has to be asked before the swap: the tree it gets as current is still the
            // live one, the same object.
            EXPECT_EQ(current, f.controller.data().nodeData);
            return count(proposed) <= count(current);
        });
        const NodePtr before = f.controller.data().nodeData;
        f.forget();
        EXPECT_FALSE(r.edit(f.controller));
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(f.controller.data().nodeData, before);
        // Adds to the pointer comparison above: that alone would miss a tree changed in place.
        EXPECT_EQ(count(f.controller.data().nodeData), nodes);
        EXPECT_TRUE(f.events.isEmpty());
        EXPECT_EQ(f.notifications, 0);
        // The refused edit is not offered by redo; the step on record is still the one
        // undo takes back, and the undone one is still the one redo brings.
        ASSERT_TRUE(f.controller.canRedo());
        // Removes a11 again. The two undos below then bring back a11 and a2, both of which enlarge
        // the tree, so they would fail if the guard had a say in them.
        ASSERT_TRUE(f.controller.redo());
        EXPECT_FALSE(TreeUtils::findNode(f.controller.data().nodeData, QStringLiteral("a11")));
        EXPECT_FALSE(f.controller.canRedo());
        ASSERT_TRUE(f.controller.undo());
        ASSERT_TRUE(f.controller.undo());
        EXPECT_TRUE(TreeUtils::findNode(f.controller.data().nodeData, QStringLiteral("a2")));
        // The two steps of the setup were the whole history, so the refused edit has left none
        // behind.
        EXPECT_FALSE(f.controller.canUndo());
    }
    {
        // A move that deepens the tree is asked too; undo and redo never are.
        Fixture f;
        int asked = 0;
        f.controller.setChangeGuard([&](const NodePtr &, const NodePtr &) {
            ++asked;
            return false;
        });
        // c would go one level below a11, deeper than the tree reaches now. The guard refuses
        // whatever it is asked, so the move returns false and leaves no step.
        EXPECT_FALSE(f.controller.moveNode(QStringLiteral("c"), QStringLiteral("a11")));
        EXPECT_EQ(childIds(f.controller, QStringLiteral("root")), (QStringList{"a", "b", "c"}));
        EXPECT_FALSE(f.controller.canUndo());
        // Goes through although the guard would refuse it: `asked` is still 1 at the end, so a
        // removal is not put to it.
        f.controller.removeNode(QStringLiteral("c"));
        ASSERT_TRUE(f.controller.undo());
        ASSERT_TRUE(f.controller.redo());
        EXPECT_EQ(asked, 1);
    }
}

// A fold is on record before the controller tells anyone of it: a listener that looks at
// the history sees the fold as the latest step.
TEST(MindMapHistory, AFoldIsRecordedBeforeListenersHearOfIt)
{
    Fixture f;
    QList<bool> undoableWhenHeard;
    // Reads the history from inside the notification. Looking after the call would not show
    // whether the step was recorded before or after listeners were told.
    f.controller.addListener([&] { undoableWhenHeard << f.controller.canUndo(); });
    f.controller.toggleNodeExpanded(QStringLiteral("a"));
    // Needed because an empty list contains no false either, and the next check would pass without
    // a single notification.
    ASSERT_FALSE(undoableWhenHeard.isEmpty());
    EXPECT_FALSE(undoableWhenHeard.contains(false));
    EXPECT_FALSE(TreeUtils::findNode(f.controller.data().nodeData, QStringLiteral("a"))->expanded);
    ASSERT_TRUE(f.controller.undo());
    EXPECT_TRUE(TreeUtils::findNode(f.controller.data().nodeData, QStringLiteral("a"))->expanded);
}
