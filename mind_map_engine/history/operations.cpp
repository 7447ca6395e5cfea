/*
 * Implements the undoable edits as functions from one document to the next: each looks up its
 * nodes by id in the document it is given and returns a changed copy. TreeUtils rebuilds the tree,
 * and withRoot turns a missing result into an unchanged document. Some operations also refresh
 * their stored node when they take it out, so execute and undo are meant to alternate on the same
 * object. The others write stored old or new values.
 */
#include "mind_map_engine/history/operations.h"

#include "mind_map_engine/utils/tree_utils.h"

namespace mind_map {

namespace {

MindMapData withRoot(const MindMapData &document, const NodePtr &root)
{
    if (!root) return document; // the addressed node is gone: nothing changes
    return document.copyWith(root);
}

// Changes a copy of the node and never the node itself, because earlier documents may still share
// it. Fields that `change` does not touch keep their present values.
MindMapData changeNode(const MindMapData &document, const QString &id, const std::function<void(NodeData &)> &change)
{
    return withRoot(document, TreeUtils::updateNode(document.nodeData, id, [&](const NodePtr &node) {
                        auto copy = std::make_shared<NodeData>(*node);
                        change(*copy);
                        return NodePtr(copy);
                    }));
}

} // namespace

CreateNodeOperation::CreateNodeOperation(QString parentId, NodePtr node, std::optional<int> index,
                                         bool parentWasCollapsed)
    : m_parentId(std::move(parentId)), m_node(std::move(node)), m_index(index),
      m_parentWasCollapsed(parentWasCollapsed)
{
}

MindMapData CreateNodeOperation::execute(const MindMapData &document)
{
    const NodePtr parent = TreeUtils::findNode(document.nodeData, m_parentId);
    if (!parent) return document;
    const int count = static_cast<int>(parent->children.size());
    // An index equal to the count is still valid. With 3 children, 0 to 3 are kept, while 4, a
    // negative or a missing index is passed on as -1.
    const int index = m_index && *m_index >= 0 && *m_index <= count ? *m_index : -1;
    // A collapsed parent is asked to open so that the new node shows; for an open one no change is
    // requested.
    return withRoot(document, TreeUtils::insertChild(document.nodeData, m_parentId, m_node, index,
                                                     parent->expanded ? std::nullopt : std::optional<bool>(true)));
}

MindMapData CreateNodeOperation::undo(const MindMapData &document)
{
    MindMapData result = document;
    NodePtr removed;
    if (NodePtr root = TreeUtils::removeNode(result.nodeData, m_node->id, &removed)) {
        // Children or text the node gained since its creation come back with it.
        m_node = removed; // as it stands now, for the redo
        result = result.copyWith(root);
    }
    // Restores the state from before the creation. This step also runs when the node itself was no
    // longer found.
    if (m_parentWasCollapsed) result = changeNode(result, m_parentId, [](NodeData &n) { n.expanded = false; });
    return result;
}

InsertParentOperation::InsertParentOperation(QString parentId, int index, NodePtr inserted)
    : m_parentId(std::move(parentId)), m_index(index), m_inserted(std::move(inserted))
{
}

// Puts the stored node into the child's slot and the child below it: with children A, B, C and
// index 1, inserting P gives A, P(B), C.
MindMapData InsertParentOperation::execute(const MindMapData &document)
{
    return withRoot(document, TreeUtils::updateNode(document.nodeData, m_parentId, [&](const NodePtr &parent) {
                        // Returning the same parent leaves the tree as it is when the position no
                        // longer exists.
                        if (m_index < 0 || m_index >= static_cast<int>(parent->children.size())) return parent;
                        std::vector<NodePtr> children = parent->children;
                        // A reference into the local copy of the list, so assigning to it leaves
                        // the document's own list alone.
                        NodePtr &slot = children[static_cast<std::size_t>(m_index)];
                        slot = TreeUtils::withChildren(m_inserted, {slot});
                        return TreeUtils::withChildren(parent, std::move(children));
                    }));
}

MindMapData InsertParentOperation::undo(const MindMapData &document)
{
    return withRoot(document, TreeUtils::updateNode(document.nodeData, m_parentId, [&](const NodePtr &parent) {
                        if (m_index < 0 || m_index >= static_cast<int>(parent->children.size())) return parent;
                        std::vector<NodePtr> children = parent->children;
                        NodePtr &slot = children[static_cast<std::size_t>(m_index)];
                        // Without a child there is nothing to put in the slot.
                        if (slot->children.empty()) return parent;
                        // Stored before the slot is overwritten, so a redo uses the inserted node
                        // with its later edits. Its first child then moves back up: A, P(B), C
                        // becomes A, B, C.
                        m_inserted = slot;
                        slot = slot->children.front();
                        return TreeUtils::withChildren(parent, std::move(children));
                    }));
}

DeleteNodeOperation::DeleteNodeOperation(QString nodeId, QString parentId, NodePtr removed, int index)
    : m_nodeId(std::move(nodeId)), m_parentId(std::move(parentId)), m_removed(std::move(removed)), m_index(index)
{
}

MindMapData DeleteNodeOperation::execute(const MindMapData &document)
{
    NodePtr removed;
    // When the node is not found, the stored one from before is kept and the document stays as it
    // is.
    const NodePtr root = TreeUtils::removeNode(document.nodeData, m_nodeId, &removed);
    if (removed) m_removed = removed; // as it stands now, for the undo
    return withRoot(document, root);
}

// Puts the stored node back under its old parent at its old index, together with the children it
// had when it was removed.
MindMapData DeleteNodeOperation::undo(const MindMapData &document)
{
    return withRoot(document, TreeUtils::insertChild(document.nodeData, m_parentId, m_removed, m_index));
}

EditNodeOperation::EditNodeOperation(QString nodeId, QString oldTopic, QString newTopic)
    : m_nodeId(std::move(nodeId)), m_oldTopic(std::move(oldTopic)), m_newTopic(std::move(newTopic))
{
}

// Writes the whole stored topic, whatever the node's text is at the moment; undo does the same
// with the old one.
MindMapData EditNodeOperation::execute(const MindMapData &document)
{
    return changeNode(document, m_nodeId, [&](NodeData &n) { n.topic = m_newTopic; });
}

MindMapData EditNodeOperation::undo(const MindMapData &document)
{
    return changeNode(document, m_nodeId, [&](NodeData &n) { n.topic = m_oldTopic; });
}

MoveNodeOperation::MoveNodeOperation(QString nodeId, QString oldParentId, QString newParentId, int oldIndex,
                                     int newIndex, NodePtr node, bool expandNewParent)
    : m_nodeId(std::move(nodeId)), m_oldParentId(std::move(oldParentId)), m_newParentId(std::move(newParentId)),
      m_oldIndex(oldIndex), m_newIndex(newIndex), m_node(std::move(node)), m_expandNewParent(expandNewParent)
{
}

// Serves both directions of the move. The node is taken out first, so `index` counts the children
// without it: moving A in A, B, C to index 2 first leaves B, C and then gives B, C, A.
MindMapData MoveNodeOperation::moveTo(const MindMapData &document, const QString &parentId, int index) const
{
    NodePtr moving;
    NodePtr root = TreeUtils::removeNode(document.nodeData, m_nodeId, &moving);
    // The node is not in the tree: the copy stored at construction is inserted instead.
    if (!root) {
        root = document.nodeData;
        moving = m_node;
    }
    std::optional<bool> expand;
    // Tied to the new parent, so an undo into a different old parent does not open that one.
    if (parentId == m_newParentId && m_expandNewParent) expand = true;
    // If the insertion yields no root, withRoot returns the original document, so the node is not
    // lost through the removal above.
    return withRoot(document, TreeUtils::insertChild(root, parentId, moving, index, expand));
}

MindMapData MoveNodeOperation::execute(const MindMapData &document)
{
    return moveTo(document, m_newParentId, m_newIndex);
}

MindMapData MoveNodeOperation::undo(const MindMapData &document)
{
    MindMapData result = moveTo(document, m_oldParentId, m_oldIndex);
    // The new parent is closed again only if the move was to open it. This comes last, since
    // within one parent moveTo has just opened it.
    if (m_expandNewParent) result = changeNode(result, m_newParentId, [](NodeData &n) { n.expanded = false; });
    return result;
}

UpdateNodeDecorationOperation::UpdateNodeDecorationOperation(QString nodeId, std::optional<NodeStyle> oldStyle,
                                                             std::optional<NodeStyle> newStyle,
                                                             std::vector<TagData> oldTags, std::vector<TagData> newTags)
    : m_nodeId(std::move(nodeId)), m_oldStyle(std::move(oldStyle)), m_newStyle(std::move(newStyle)),
      m_oldTags(std::move(oldTags)), m_newTags(std::move(newTags))
{
}

MindMapData UpdateNodeDecorationOperation::execute(const MindMapData &document)
{
    // Style and tags are replaced together and as a whole; an empty optional takes the node's own
    // style away.
    return changeNode(document, m_nodeId, [&](NodeData &n) {
        n.style = m_newStyle;
        n.tags = m_newTags;
    });
}

MindMapData UpdateNodeDecorationOperation::undo(const MindMapData &document)
{
    return changeNode(document, m_nodeId, [&](NodeData &n) {
        n.style = m_oldStyle;
        n.tags = m_oldTags;
    });
}

ToggleExpandOperation::ToggleExpandOperation(QString nodeId, bool oldExpanded, bool newExpanded)
    : m_nodeId(std::move(nodeId)), m_oldExpanded(oldExpanded), m_newExpanded(newExpanded)
{
}

MindMapData ToggleExpandOperation::execute(const MindMapData &document)
{
    // Sets a stored state instead of flipping the present one, so the result does not depend on
    // how the node stands now.
    return changeNode(document, m_nodeId, [&](NodeData &n) { n.expanded = m_newExpanded; });
}

MindMapData ToggleExpandOperation::undo(const MindMapData &document)
{
    return changeNode(document, m_nodeId, [&](NodeData &n) { n.expanded = m_oldExpanded; });
}

// Keeps only each node's direction from the two trees, not the trees themselves, so topics and
// structure changed later are not taken back.
ChangeLayoutDirectionOperation::ChangeLayoutDirectionOperation(LayoutDirection oldDirection,
                                                               LayoutDirection newDirection, const NodePtr &oldRoot,
                                                               const NodePtr &newRoot)
    : m_oldDirection(oldDirection), m_newDirection(newDirection), m_oldDirections(directionsOf(oldRoot)),
      m_newDirections(directionsOf(newRoot))
{
}

ChangeLayoutDirectionOperation::Directions ChangeLayoutDirectionOperation::directionsOf(const NodePtr &root)
{
    Directions directions;
    TreeUtils::forEach(root, [&](const NodePtr &node) { directions.insert(node->id, node->direction); });
    return directions;
}

// Returns the same pointer for a subtree in which nothing changes, and copies a node only if its
// own direction or one of its children changed. If one leaf turns, the leaf and its ancestors are
// copied and the other branches stay shared. The node must not be null.
NodePtr ChangeLayoutDirectionOperation::withDirections(const NodePtr &node, const Directions &directions)
{
    std::vector<NodePtr> children;
    children.reserve(node->children.size());
    bool changed = false;
    for (const NodePtr &child : node->children) {
        children.push_back(withDirections(child, directions));
        // Comparing pointers is enough, because an unchanged child comes back as the very same
        // object.
        changed = changed || children.back() != child;
    }
    const auto found = directions.constFind(node->id);
    // A node whose id is not in the snapshot, such as one added afterwards, keeps its direction.
    const bool directionChanges = found != directions.constEnd() && *found != node->direction;
    if (!changed && !directionChanges) return node;
    auto copy = std::make_shared<NodeData>(*node);
    copy->children = std::move(children);
    if (directionChanges) copy->direction = *found;
    return copy;
}

MindMapData ChangeLayoutDirectionOperation::execute(const MindMapData &document)
{
    MindMapData result = document.copyWith(withDirections(document.nodeData, m_newDirections));
    // The document has a direction of its own beside those of the nodes, and both have to change
    // together. It is set on the copy, so the given document stays as it was.
    result.direction = m_newDirection;
    return result;
}

MindMapData ChangeLayoutDirectionOperation::undo(const MindMapData &document)
{
    MindMapData result = document.copyWith(withDirections(document.nodeData, m_oldDirections));
    result.direction = m_oldDirection;
    return result;
}

} // namespace mind_map
