/*
 * Presents the canvas to assistive technology as a tree whose direct children are the laid-out
 * nodes, in one flat list; a node's depth is told only through its level. A node's interface keeps
 * just its id and asks the canvas interface anew on each query: topic, level and expansion come
 * from the document, position from the layout. The canvas interface creates node interfaces on
 * demand and removes them when it is destroyed. Installing the factory is what lets Qt find all
 * this.
 */
#include "mind_map_engine/widgets/mind_map_accessibility.h"

#include "mind_map_engine/widgets/mind_map_controller.h"
#include "mind_map_engine/widgets/mind_map_widget.h"

#include <QAccessibleWidget>
#include <QPointer>

#include <optional>

#include <unordered_map>

namespace mind_map {

namespace {

class CanvasAccessible;

// One laid-out node of the canvas; answers from the canvas's current state by its id.
class NodeAccessible final : public QAccessibleInterface {
public:
    // The raw pointer holds because the canvas interface deletes its node interfaces in its own
    // destructor.
    NodeAccessible(const CanvasAccessible *canvas, QString nodeId) : m_canvas(canvas), m_nodeId(std::move(nodeId)) {}

    bool isValid() const override;
    // A node has no QObject behind it, so Qt cannot look its interface up by object; it is
    // registered by id instead.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QAccessible::State state() const override;

    const QString &nodeId() const { return m_nodeId; }

private:
    const CanvasAccessible *m_canvas;
    QString m_nodeId;
};

class CanvasAccessible final : public QAccessibleWidget {
public:
    explicit CanvasAccessible(MindMapWidget *canvas)
        : QAccessibleWidget(canvas, QAccessible::Tree, QStringLiteral("脑图")), m_canvas(canvas)
    {
    }
    ~CanvasAccessible() override
    {
        // These interfaces point back at this object and must not outlive it. Entries stay in the
        // map until then, even for nodes that have left the layout.
        for (const auto &[id, interfaceId] : m_nodes) QAccessible::deleteAccessibleInterface(interfaceId);
    }

    int childCount() const override
    {
        // The widget can go before its interface does; the QPointer then reads null, and the tree
        // answers as empty.
        const MindMapWidget *canvas = m_canvas.data();
        return canvas ? int(canvas->nodeLayouts().size()) : 0;
    }
    QAccessibleInterface *child(int index) const override
    {
        const MindMapWidget *canvas = m_canvas.data();
        if (!canvas || index < 0 || index >= childCount()) return nullptr;
        // The index is the position in the layout's entries, the same sequence indexOfChild
        // searches, so the two agree.
        return nodeInterface(canvas->nodeLayouts().entries()[size_t(index)].first);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // An interface of some other kind fails the cast and gets -1.
        const auto *node = dynamic_cast<const NodeAccessible *>(child);
        const MindMapWidget *canvas = m_canvas.data();
        if (!node || !canvas) return -1;
        const auto &entries = canvas->nodeLayouts().entries();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].first == node->nodeId()) return int(i);
        return -1;
    }
    // Takes screen coordinates, as the node rectangles are global. Where nodes overlap, the first
    // in layout order is returned.
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface *node = child(i);
            if (node && node->rect().contains(x, y)) return node;
        }
        return nullptr;
    }

    const MindMapWidget *canvas() const { return m_canvas.data(); }

    // The node's topic, level (the root is 1) and whether it holds hidden children.
    struct NodeFacts {
        QString topic;
        int level = 0;
        bool hasChildren = false;
        bool expanded = true;
    };
    // Answers from an index of the whole document, so that repeated queries do not walk the tree
    // again. Nothing is returned without a canvas, controller or root, or for an unknown id.
    std::optional<NodeFacts> facts(const QString &id) const
    {
        const MindMapWidget *canvas = m_canvas.data();
        if (!canvas || !canvas->controller()) return std::nullopt;
        const NodePtr root = canvas->controller()->data().nodeData;
        if (!root) return std::nullopt;
        // Documents are replaced, never changed in place: the index holds while the root does.
        if (root != m_indexedRoot) {
            m_index.clear();
            // An explicit stack keeps deep trees off the call stack. The root starts at level 1
            // and its children get 2.
            std::vector<std::pair<const NodeData *, int>> stack{{root.get(), 1}};
            while (!stack.empty()) {
                const auto [node, level] = stack.back();
                stack.pop_back();
                // The first node met keeps an id. The stack takes the last child first, so of two
                // siblings sharing an id the later one is indexed.
                m_index.emplace(node->id, std::make_pair(node, level));
                for (const NodePtr &child : node->children) stack.emplace_back(child.get(), level + 1);
            }
            // Holding the root keeps the raw node pointers in the index alive, and its address
            // cannot be reused by a new document, which the comparison above relies on.
            m_indexedRoot = root;
        }
        const auto found = m_index.find(id);
        if (found == m_index.end()) return std::nullopt;
        const NodeData *node = found->second.first;
        return NodeFacts{node->topic, found->second.second, !node->children.empty(), node->expanded};
    }

private:
    // Hands out one interface per id. Without the map each query would register another one for
    // the same node.
    QAccessibleInterface *nodeInterface(const QString &id) const
    {
        const auto found = m_nodes.find(id);
        if (found != m_nodes.end()) return QAccessible::accessibleInterface(found->second);
        auto *node = new NodeAccessible(this, id);
        m_nodes.emplace(id, QAccessible::registerAccessibleInterface(node));
        return node;
    }

    QPointer<MindMapWidget> m_canvas;
    mutable std::unordered_map<QString, QAccessible::Id> m_nodes;
    mutable NodePtr m_indexedRoot;
    mutable std::unordered_map<QString, std::pair<const NodeData *, int>> m_index;
};

// A node that leaves the layout turns invalid but keeps its interface, which becomes valid again
// if the id returns.
bool NodeAccessible::isValid() const
{
    const MindMapWidget *canvas = m_canvas->canvas();
    return canvas && canvas->nodeLayouts().contains(m_nodeId);
}

QWindow *NodeAccessible::window() const
{
    return m_canvas->window();
}

QAccessibleInterface *NodeAccessible::parent() const
{
    // Qt's signature wants a non-const parent, while the node holds a const pointer.
    return const_cast<CanvasAccessible *>(m_canvas);
}

QString NodeAccessible::text(QAccessible::Text t) const
{
    const auto facts = m_canvas->facts(m_nodeId);
    if (!facts) return {};
    switch (t) {
    case QAccessible::Name: return facts->topic;
    // A collapsed node directly under the root reads "第2级，已折叠"; one without children gets the
    // level alone.
    case QAccessible::Description: {
        QString description = QStringLiteral("第%1级").arg(facts->level);
        if (facts->hasChildren) description += facts->expanded ? QStringLiteral("，已展开") : QStringLiteral("，已折叠");
        return description;
    }
    case QAccessible::Value: return QString::number(facts->level);
    default: return {};
    }
}

QRect NodeAccessible::rect() const
{
    const MindMapWidget *canvas = m_canvas->canvas();
    if (!canvas) return {};
    const NodeLayout *layout = canvas->nodeLayouts().find(m_nodeId);
    if (!layout) return {};
    // The transformed bounds are rounded outwards to whole pixels. Mapping the corner to the
    // screen is enough, since that step only shifts the rectangle.
    const QRect local = canvas->viewTransform().mapRect(layout->bounds()).toAlignedRect();
    return QRect(canvas->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State NodeAccessible::state() const
{
    QAccessible::State s;
    const MindMapWidget *canvas = m_canvas->canvas();
    const auto facts = m_canvas->facts(m_nodeId);
    // Facts exist only when there is a controller, so the lines below use it without a test.
    if (!canvas || !facts) {
        s.invalid = true;
        return s;
    }
    s.selectable = true;
    s.focusable = true;
    s.selected = canvas->controller()->getSelectedNodeIds().contains(m_nodeId);
    // Keyboard focus rests on the canvas widget, so a node's focus is derived from its selection.
    s.focused = s.selected && canvas->hasFocus();
    if (facts->hasChildren) {
        s.expandable = true;
        s.expanded = facts->expanded;
        s.collapsed = !facts->expanded;
    }
    // A node without a layout also counts as offscreen.
    const NodeLayout *layout = canvas->nodeLayouts().find(m_nodeId);
    if (!layout || !canvas->rect().intersects(canvas->viewTransform().mapRect(layout->bounds()).toAlignedRect()))
        s.offscreen = true;
    return s;
}

} // namespace

QAccessibleInterface *mindMapAccessibleFactory(const QString &, QObject *object)
{
    auto *canvas = dynamic_cast<MindMapWidget *>(object);
    // Null for other objects lets Qt go on to its other factories.
    return canvas ? new CanvasAccessible(canvas) : nullptr;
}

void installMindMapAccessibility()
{
    // The static initialiser runs once, so repeated calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(mindMapAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace mind_map
