#pragma once

// Keys that edit the map while the canvas has the focus and no text is being edited: add
// children and siblings, edit, delete, copy and paste a branch, undo, redo, centre, zoom
// and leave focus mode; and the shortcut list a help dialog shows.

#include "mind_map_engine/widgets/mind_map_controller.h"

#include <QKeyEvent>

#include <functional>
#include <optional>
#include <vector>

namespace mind_map {

enum class MindMapShortcutAction {
    addChild,
    addSibling,
    editNode,
    deleteSelection,
    copyNode,
    pasteNode,
    undo,
    redo,
    centerRoot,
    zoomIn,
    zoomOut,
    zoomWithWheel,
    multiSelect,
    panCanvas,
    exitFocusMode,
};
QString toString(MindMapShortcutAction action);

enum class MindMapShortcutSection { node, historyAndView, canvas };
QString toString(MindMapShortcutSection section);

struct MindMapShortcutDefinition {
    MindMapShortcutAction action;
    MindMapShortcutSection section;
    QString macLabel;
    QString otherLabel;
    bool shownInHelp = true;

    // The label of the platform this runs on.
    QString label() const;
};

class MindMapShortcuts {
public:
    static const std::vector<MindMapShortcutDefinition> &definitions();
    // The shown definitions of a section, in order.
    static std::vector<MindMapShortcutDefinition> helpSection(MindMapShortcutSection section);
    static bool isZoomInKey(int key);
    static bool isZoomOutKey(int key);
    static bool isDeleteKey(int key);
};

class KeyboardHandler {
public:
    KeyboardHandler(MindMapController &controller, std::function<void()> centerView,
                    std::function<void()> editSelection);

    // True when a row of the key table matched (some change nothing). Key releases give false.
    bool handleKeyEvent(const QKeyEvent &event);

    std::optional<QString> copiedNodeId() const { return m_copied; }

    // The branch as a new one: fresh ids everywhere, every field (all images included)
    // but the binding, which belongs to the original alone.
    static NodePtr deepCopyNode(const NodePtr &source);

private:
    void deleteSelection();
    void paste(const QString &parentId);

    MindMapController &m_controller;
    std::function<void()> m_centerView;
    std::function<void()> m_editSelection;
    std::optional<QString> m_copied;
};

} // namespace mind_map
