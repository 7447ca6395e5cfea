#pragma once

// Finding nodes in a document tree and rebuilding the path to a changed node (the records
// are immutable: a change makes new nodes from the root down to it); and the run of one
// node's children a summary of chosen nodes covers.

#include "mind_map_engine/i18n/mind_map_strings.h"
#include "mind_map_engine/models/mind_map_data.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace mind_map {

// A misuse of a creation mode or a failed common-parent search; carries only its message.
class MindMapStateError : public std::runtime_error {
public:
    explicit MindMapStateError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

struct CommonParent {
    QString parentId;
    int startIndex = 0;
    int endIndex = 0;
};

class TreeUtils {
public:
    // Depth first, pre-order: the first node with the id, or none.
    static NodePtr findNode(const NodePtr &root, const QString &id);
    // The first node, in the same order, one of whose children has the id.
    static NodePtr findParent(const NodePtr &root, const QString &id);
    // The child indices from the root down to the node; none when it is absent.
    static std::optional<std::vector<int>> pathTo(const NodePtr &root, const QString &id);
    // The root with the node of that id replaced by what `change` makes of it, and every
    // ancestor copied; none when the id is absent.
    static NodePtr updateNode(const NodePtr &root, const QString &id,
                              const std::function<NodePtr(const NodePtr &)> &change);
    // The node with its children replaced.
    static NodePtr withChildren(const NodePtr &node, std::vector<NodePtr> children);
    // The root without the first node of that id; none when it is absent or the root.
    static NodePtr removeNode(const NodePtr &root, const QString &id, NodePtr *removed = nullptr,
                              int *index = nullptr, QString *parentId = nullptr);
    // The root with `child` inserted under the parent at `index` (appended when the index
    // is negative or beyond the children); none when the parent is absent.
    static NodePtr insertChild(const NodePtr &root, const QString &parentId, const NodePtr &child, int index,
                               std::optional<bool> expandParent = {});
    // Whether `id` is `ancestorId` or lies in its subtree.
    static bool isInSubtree(const NodePtr &root, const QString &ancestorId, const QString &id);
    static void forEach(const NodePtr &root, const std::function<void(const NodePtr &)> &visit);

    static CommonParent findMinimumCommonParent(const NodePtr &root, const std::vector<QString> &nodeIds,
                                                const MindMapStrings &strings);
};

} // namespace mind_map
