/*
 * Finds nodes by id and edits the tree by copying. An edit turns the id into a path of child
 * indices, then treeRebuild copies the nodes along that path and shares all other subtrees with
 * the old tree. The old root stays as it was, and the caller must adopt the returned one. A null
 * result means the node was not found or, for removal, that it is the root.
 */
#include "mind_map_engine/utils/tree_utils.h"

#include <algorithm>

namespace mind_map {

namespace {

// On success `path` holds the child index taken at each level, and nothing for the root itself.
// Each failed branch pops what it pushed, so a miss leaves `path` unchanged.
bool treePath(const NodePtr &node, const QString &id, std::vector<int> &path)
{
    if (node->id == id) return true;
    for (std::size_t i = 0; i < node->children.size(); ++i) {
        path.push_back(static_cast<int>(i));
        if (treePath(node->children[i], id, path)) return true;
        path.pop_back();
    }
    return false;
}

// For the path {2, 0} this copies the root and its child 2, and hands that child's first child to
// `change`. Copying a node copies only the pointers to its children, so the siblings are shared.
NodePtr treeRebuild(const NodePtr &node, const std::vector<int> &path, std::size_t depth,
                    const std::function<NodePtr(const NodePtr &)> &change)
{
    if (depth == path.size()) return change(node);
    auto copy = std::make_shared<NodeData>(*node);
    NodePtr &child = copy->children[static_cast<std::size_t>(path[depth])];
    child = treeRebuild(child, path, depth + 1, change);
    return copy;
}

} // namespace

NodePtr TreeUtils::findNode(const NodePtr &root, const QString &id)
{
    if (!root) return nullptr;
    if (root->id == id) return root;
    for (const NodePtr &child : root->children)
        if (NodePtr found = findNode(child, id)) return found;
    return nullptr;
}

// Direct children are checked before any descent. The root's own id gives null, as it has no
// parent.
NodePtr TreeUtils::findParent(const NodePtr &root, const QString &id)
{
    if (!root) return nullptr;
    for (const NodePtr &child : root->children)
        if (child->id == id) return root;
    for (const NodePtr &child : root->children)
        if (NodePtr found = findParent(child, id)) return found;
    return nullptr;
}

std::optional<std::vector<int>> TreeUtils::pathTo(const NodePtr &root, const QString &id)
{
    if (!root) return std::nullopt;
    std::vector<int> path;
    if (!treePath(root, id, path)) return std::nullopt;
    return path;
}

NodePtr TreeUtils::updateNode(const NodePtr &root, const QString &id,
                              const std::function<NodePtr(const NodePtr &)> &change)
{
    const auto path = pathTo(root, id);
    if (!path) return nullptr;
    return treeRebuild(root, *path, 0, change);
}

NodePtr TreeUtils::withChildren(const NodePtr &node, std::vector<NodePtr> children)
{
    auto copy = std::make_shared<NodeData>(*node);
    copy->children = std::move(children);
    return copy;
}

NodePtr TreeUtils::removeNode(const NodePtr &root, const QString &id, NodePtr *removed, int *index, QString *parentId)
{
    auto path = pathTo(root, id);
    // An empty path means the root, which has no parent to be taken out of.
    if (!path || path->empty()) return nullptr;
    const int at = path->back();
    // Without its last index the path ends at the parent: {1, 3} becomes {1}, and child 3 is
    // erased there. The out parameters are written only when the node is found.
    path->pop_back();
    return treeRebuild(root, *path, 0, [&](const NodePtr &parent) {
        std::vector<NodePtr> children = parent->children;
        if (removed) *removed = children[static_cast<std::size_t>(at)];
        if (index) *index = at;
        if (parentId) *parentId = parent->id;
        children.erase(children.begin() + at);
        return withChildren(parent, std::move(children));
    });
}

NodePtr TreeUtils::insertChild(const NodePtr &root, const QString &parentId, const NodePtr &child, int index,
                               std::optional<bool> expandParent)
{
    return updateNode(root, parentId, [&](const NodePtr &parent) {
        auto copy = std::make_shared<NodeData>(*parent);
        // A negative or too large index appends, so -1 serves as "at the end".
        if (index < 0 || index > static_cast<int>(copy->children.size()))
            copy->children.push_back(child);
        else
            copy->children.insert(copy->children.begin() + index, child);
        // No value leaves the parent's expanded flag as it was.
        if (expandParent) copy->expanded = *expandParent;
        return NodePtr(copy);
    });
}

bool TreeUtils::isInSubtree(const NodePtr &root, const QString &ancestorId, const QString &id)
{
    // A node counts as inside its own subtree. An unknown ancestor gives null, which the outer
    // search turns into false.
    return findNode(findNode(root, ancestorId), id) != nullptr;
}

void TreeUtils::forEach(const NodePtr &root, const std::function<void(const NodePtr &)> &visit)
{
    if (!root) return;
    visit(root);
    for (const NodePtr &child : root->children) forEach(child, visit);
}

// Finds the deepest parent that all the chosen nodes lie under and the range of its children that
// covers them. Paths {0, 3} and {0, 1} share the root and its child 0, so the result is that child
// with the range 1 to 3; child 2 falls inside the range though it was not chosen.
CommonParent TreeUtils::findMinimumCommonParent(const NodePtr &root, const std::vector<QString> &nodeIds,
                                                const MindMapStrings &strings)
{
    if (nodeIds.empty()) throw MindMapStateError(strings.errorNoNodesSelected);
    // Each chosen node's path: the ancestors from the root down to its parent, with the
    // index of the child taken at each.
    std::vector<std::vector<std::pair<NodePtr, int>>> paths;
    for (const QString &id : nodeIds) {
        const auto path = pathTo(root, id);
        if (!path) throw MindMapStateError(strings.errorNodeNotFound(id));
        // The root has no parent that could hold a range; refusing it also keeps every path at
        // least one step long.
        if (path->empty()) throw MindMapStateError(strings.errorCannotSelectRoot);
        std::vector<std::pair<NodePtr, int>> steps;
        NodePtr node = root;
        for (const int index : *path) {
            steps.emplace_back(node, index);
            node = node->children[static_cast<std::size_t>(index)];
        }
        paths.push_back(std::move(steps));
    }
    std::size_t depth = 0;
    for (;; ++depth) {
        bool same = true;
        for (const auto &path : paths)
            if (depth >= path.size() || path[depth].first != paths.front()[depth].first) same = false;
        if (!same) break;
    }
    // All paths start at the root, so `depth` is at least 1 here and the subtraction cannot wrap.
    const std::size_t level = depth - 1;
    std::vector<int> indices;
    for (const auto &path : paths) indices.push_back(path[level].second);
    // Selection order is arbitrary, so sorting is what makes the first and last entries the ends
    // of the range.
    std::sort(indices.begin(), indices.end());
    return {paths.front()[level].first->id, indices.front(), indices.back()};
}

} // namespace mind_map
