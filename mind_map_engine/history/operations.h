#pragma once

// The eight undoable edits. An edit that takes a subtree out of the document keeps that
// subtree as it was when it took it out, for the step that puts it back; a layout change
// puts back each node's own direction, leaving every other field of the node as it is.

#include "mind_map_engine/history/operation.h"

#include <QHash>

#include <optional>

namespace mind_map {

class CreateNodeOperation : public Operation {
public:
    CreateNodeOperation(QString parentId, NodePtr node, std::optional<int> index, bool parentWasCollapsed);
    MindMapData execute(const MindMapData &document) override;
    MindMapData undo(const MindMapData &document) override;

private:
    QString m_parentId;
    NodePtr m_node; // as it was when last taken out
    std::optional<int> m_index;
    bool m_parentWasCollapsed;
};

class InsertParentOperation : public Operation {
public:
    InsertParentOperation(QString parentId, int index, NodePtr inserted);
    MindMapData execute(const MindMapData &document) override;
    MindMapData undo(const MindMapData &document) override;

private:
    QString m_parentId;
    int m_index;
    NodePtr m_inserted; // its children as last seen; the displaced child is taken live
};

class DeleteNodeOperation : public Operation {
public:
    DeleteNodeOperation(QString nodeId, QString parentId, NodePtr removed, int index);
    MindMapData execute(const MindMapData &document) override;
    MindMapData undo(const MindMapData &document) override;

private:
    QString m_nodeId;
    QString m_parentId;
    NodePtr m_removed;
    int m_index;
};

class EditNodeOperation : public Operation {
public:
    EditNodeOperation(QString nodeId, QString oldTopic, QString newTopic);
    MindMapData execute(const MindMapData &document) override;
    MindMapData undo(const MindMapData &document) override;

private:
    QString m_nodeId, m_oldTopic, m_newTopic;
};

class MoveNodeOperation : public Operation {
public:
    MoveNodeOperation(QString nodeId, QString oldParentId, QString newParentId, int oldIndex, int newIndex,
                      NodePtr node, bool expandNewParent);
    MindMapData execute(const MindMapData &document) override;
    MindMapData undo(const MindMapData &document) override;

private:
    MindMapData moveTo(const MindMapData &document, const QString &parentId, int index) const;

    QString m_nodeId, m_oldParentId, m_newParentId;
    int m_oldIndex, m_newIndex;
    NodePtr m_node; // used only when the node is not in the document
    bool m_expandNewParent;
};

class UpdateNodeDecorationOperation : public Operation {
public:
    UpdateNodeDecorationOperation(QString nodeId, std::optional<NodeStyle> oldStyle, std::optional<NodeStyle> newStyle,
                                  std::vector<TagData> oldTags, std::vector<TagData> newTags);
    MindMapData execute(const MindMapData &document) override;
    MindMapData undo(const MindMapData &document) override;

private:
    QString m_nodeId;
    std::optional<NodeStyle> m_oldStyle, m_newStyle;
    std::vector<TagData> m_oldTags, m_newTags;
};

class ToggleExpandOperation : public Operation {
public:
    ToggleExpandOperation(QString nodeId, bool oldExpanded, bool newExpanded);
    MindMapData execute(const MindMapData &document) override;
    MindMapData undo(const MindMapData &document) override;

private:
    QString m_nodeId;
    bool m_oldExpanded, m_newExpanded;
};

class ChangeLayoutDirectionOperation : public Operation {
public:
    ChangeLayoutDirectionOperation(LayoutDirection oldDirection, LayoutDirection newDirection, const NodePtr &oldRoot,
                                   const NodePtr &newRoot);
    MindMapData execute(const MindMapData &document) override;
    MindMapData undo(const MindMapData &document) override;

private:
    using Directions = QHash<QString, std::optional<LayoutDirection>>;
    static Directions directionsOf(const NodePtr &root);
    static NodePtr withDirections(const NodePtr &node, const Directions &directions);

    LayoutDirection m_oldDirection, m_newDirection;
    Directions m_oldDirections, m_newDirections;
};

} // namespace mind_map
