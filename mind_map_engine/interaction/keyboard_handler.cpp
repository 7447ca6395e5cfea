/*
 * Matches a key press against a fixed sequence of cases, where the first match wins and its work
 * goes to the controller or to one of two callbacks. A true result means the key was consumed,
 * even if nothing changed. The shortcut table is display data that key handling never reads, so a
 * changed key has to be edited in both places. Copying remembers just a node id; pasting looks
 * that id up in the current tree and inserts a deep copy of what it finds there.
 */
#include "mind_map_engine/interaction/keyboard_handler.h"
#include "mind_map_engine/utils/engine_log.h"


#include <algorithm>

namespace mind_map {

QString toString(MindMapShortcutAction action)
{
    // The enum value is the index, so the names must stay in the order of the enumerators and a
    // new action needs its name at the same place. For example copyNode has the value 4 and gives
    // "MindMapShortcutAction.copyNode".
    static const char *const names[] = {"addChild", "addSibling", "editNode",  "deleteSelection", "copyNode",
                                        "pasteNode", "undo",      "redo",      "centerRoot",      "zoomIn",
                                        "zoomOut",  "zoomWithWheel", "multiSelect", "panCanvas", "exitFocusMode"};
    return QStringLiteral("MindMapShortcutAction.") + QLatin1String(names[int(action)]);
}

QString toString(MindMapShortcutSection section)
{
    // Indexed by enum value like the action names, so both lists must change together.
    static const char *const names[] = {"node", "historyAndView", "canvas"};
    return QStringLiteral("MindMapShortcutSection.") + QLatin1String(names[int(section)]);
}

QString MindMapShortcutDefinition::label() const
{
#ifdef Q_OS_MACOS
    // The choice is made at compile time; both labels are stored on every platform.
    return macLabel;
#else
    return otherLabel;
#endif
}

const std::vector<MindMapShortcutDefinition> &MindMapShortcuts::definitions()
{
    using A = MindMapShortcutAction;
    using S = MindMapShortcutSection;
    // Built once, on the first call, so the returned reference stays valid for later callers. The
    // order here is the order helpSection returns. The wheel, click and drag rows describe mouse
    // input and have no case in handleKeyEvent; the last row is kept out of the help list by its
    // false flag.
    static const std::vector<MindMapShortcutDefinition> list = {
        {A::addChild, S::node, QStringLiteral("Tab"), QStringLiteral("Tab"), true},
        {A::addSibling, S::node, QStringLiteral("Enter"), QStringLiteral("Enter"), true},
        {A::editNode, S::node, QStringLiteral("F2"), QStringLiteral("F2"), true},
        {A::deleteSelection, S::node, QStringLiteral("Delete / Backspace"), QStringLiteral("Delete / Backspace"), true},
        {A::copyNode, S::node, QStringLiteral("⌘ C"), QStringLiteral("Ctrl + C"), true},
        {A::pasteNode, S::node, QStringLiteral("⌘ V"), QStringLiteral("Ctrl + V"), true},
        {A::undo, S::historyAndView, QStringLiteral("⌘ Z"), QStringLiteral("Ctrl + Z"), true},
        {A::redo, S::historyAndView, QStringLiteral("⌘ ⇧ Z / ⌘ Y"), QStringLiteral("Ctrl + Shift + Z / Ctrl + Y"), true},
        {A::centerRoot, S::historyAndView, QStringLiteral("F1"), QStringLiteral("F1"), true},
        {A::zoomIn, S::historyAndView, QStringLiteral("⌘ +"), QStringLiteral("Ctrl + +"), true},
        {A::zoomOut, S::historyAndView, QStringLiteral("⌘ −"), QStringLiteral("Ctrl + −"), true},
        {A::zoomWithWheel, S::historyAndView, QStringLiteral("⌘ + 滚轮"), QStringLiteral("Ctrl + 滚轮"), true},
        {A::multiSelect, S::canvas, QStringLiteral("⌘ + 点击"), QStringLiteral("Ctrl + 点击"), true},
        {A::panCanvas, S::canvas, QStringLiteral("Space + 拖动"), QStringLiteral("Space + 拖动"), true},
        {A::exitFocusMode, S::canvas, QStringLiteral("Esc"), QStringLiteral("Esc"), false},
    };
    return list;
}

std::vector<MindMapShortcutDefinition> MindMapShortcuts::helpSection(MindMapShortcutSection section)
{
    std::vector<MindMapShortcutDefinition> shown;
    for (const auto &definition : definitions())
        if (definition.section == section && definition.shownInHelp) shown.push_back(definition);
    return shown;
}

bool MindMapShortcuts::isZoomInKey(int key)
{
    // The equals key counts too because on many keyboards plus is its shifted form, so the user
    // need not hold Shift.
    return key == Qt::Key_Equal || key == Qt::Key_Plus;
}

bool MindMapShortcuts::isZoomOutKey(int key)
{
    return key == Qt::Key_Minus;
}

bool MindMapShortcuts::isDeleteKey(int key)
{
    return key == Qt::Key_Delete || key == Qt::Key_Backspace;
}

// The controller is kept by reference and must outlive this handler. Either callback may be empty;
// its key is then still consumed but does nothing.
KeyboardHandler::KeyboardHandler(MindMapController &controller, std::function<void()> centerView,
                                 std::function<void()> editSelection)
    : m_controller(controller), m_centerView(std::move(centerView)), m_editSelection(std::move(editSelection))
{
}

// Works recursively: the children are copied first and handed to the new node through its fields.
// The source must not be null. A field added to NodeFields has to be added here as well, or copies
// will lose it.
NodePtr KeyboardHandler::deepCopyNode(const NodePtr &source)
{
    NodeFields fields;
    fields.style = source->style;
    fields.tags = source->tags;
    fields.icons = source->icons;
    fields.hyperLink = source->hyperLink;
    fields.expanded = source->expanded;
    fields.direction = source->direction;
    fields.image = source->image;
    fields.images = source->images;
    fields.branchColor = source->branchColor;
    fields.note = source->note;
    for (const NodePtr &child : source->children) fields.children.push_back(deepCopyNode(child));
    return NodeData::create(source->topic, std::move(fields));
}

void KeyboardHandler::deleteSelection()
{
    // The ids are taken into a local list before the loop, because removing nodes may change the
    // selection while it runs.
    const QStringList ids = m_controller.getSelectedNodeIds();
    const NodePtr root = m_controller.data().nodeData;
    for (const QString &id : ids) {
        // The root is skipped, not treated as an error, so a selection of the root and two other
        // nodes still deletes those two.
        if (root && id == root->id) continue;
        // The catch sits inside the loop, so one id that cannot be removed is logged and the
        // remaining ones are still tried.
        try {
            m_controller.removeNode(id);
        } catch (const std::exception &error) {
            engineLog(QStringLiteral("Failed to delete node %1: %2").arg(id, QString::fromUtf8(error.what())));
        }
    }
}

void KeyboardHandler::paste(const QString &parentId)
{
    // The lookup happens at paste time, so changes made to the node since it was copied are
    // included, and a node that has since been deleted pastes nothing. The caller must have
    // checked that m_copied is set.
    const NodePtr source = TreeUtils::findNode(m_controller.data().nodeData, *m_copied);
    if (!source) return;
    // The copy is taken before it is inserted: pasting a node into itself adds it once.
    m_controller.addBranch(parentId, deepCopyNode(source));
}

bool KeyboardHandler::handleKeyEvent(const QKeyEvent &event)
{
    if (event.type() != QEvent::KeyPress) return false;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // Either modifier will do. On macOS Qt reports the Command key as Control and the Control key
    // as Meta, so both keys work there.
    const bool command = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    const bool shift = modifiers & Qt::ShiftModifier;
    const QStringList selected = m_controller.getSelectedNodeIds();
    // With several nodes selected, the cases that need one target use the earliest selected.
    const std::optional<QString> first = selected.isEmpty() ? std::nullopt : std::optional<QString>(selected.first());
    const NodePtr root = m_controller.data().nodeData;
    const int key = event.key();

    // Outside focus mode Escape matches no case and the result is false, which leaves the key to
    // the caller.
    if (key == Qt::Key_Escape && m_controller.isFocusMode()) {
        m_controller.exitFocusMode();
        return true;
    }
    // Shift+Tab arrives as Backtab and also adds a child.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && first) {
        if (!m_controller.addChildNode(*first, m_controller.defaultNewNodeTopic())) return true;
        // The parent is looked up again after the addition, so that its current child list is
        // read. The new node is taken to be the last child and becomes the selection.
        const NodePtr parent = TreeUtils::findNode(m_controller.data().nodeData, *first);
        if (parent && !parent->children.empty()) m_controller.selectionManager().selectNode(parent->children.back()->id);
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && first) {
        // The root can have no sibling, so Enter on it is consumed without effect.
        if (root && *first == root->id) return true;
        if (!m_controller.addSiblingNode(*first, m_controller.defaultNewNodeTopic())) return true;
        const NodePtr parent = TreeUtils::findParent(m_controller.data().nodeData, *first);
        if (parent) {
            // The new sibling is expected directly after the selected node, so the entry at i + 1
            // is selected. The bound stops one short of the end to keep that index valid.
            for (std::size_t i = 0; i + 1 < parent->children.size(); ++i)
                if (parent->children[i]->id == *first) {
                    m_controller.selectionManager().selectNode(parent->children[i + 1]->id);
                    break;
                }
        }
        return true;
    }
    if (MindMapShortcuts::isDeleteKey(key)) {
        // One press deletes one kind of thing: a selected arrow goes before a selected summary,
        // and nodes are removed only when neither is selected.
        if (const auto arrow = m_controller.selectedArrowId()) {
            m_controller.removeArrow(*arrow);
            return true;
        }
        if (const auto summary = m_controller.selectedSummaryId()) {
            m_controller.removeSummary(*summary);
            return true;
        }
        if (first) {
            deleteSelection();
            return true;
        }
    }
    if (key == Qt::Key_F1) {
        if (m_centerView) m_centerView();
        return true;
    }
    if (key == Qt::Key_F2 && first) {
        if (m_editSelection) m_editSelection();
        return true;
    }
    if (key == Qt::Key_C && command && first) {
        // Only the first selected id is remembered, and the system clipboard is not touched.
        m_copied = first;
        return true;
    }
    // Until something has been copied this does not match and the key is left to the caller.
    if (key == Qt::Key_V && command && first && m_copied) {
        paste(*first);
        return true;
    }
    if (key == Qt::Key_Z && command && !shift) {
        m_controller.undo();
        return true;
    }
    if (key == Qt::Key_Z && command && shift) {
        m_controller.redo();
        return true;
    }
    if (key == Qt::Key_Y && command) {
        m_controller.redo();
        return true;
    }
    if (MindMapShortcuts::isZoomInKey(key) && command) {
        // The range equals the scale limits of ZoomPanManager. A step from 4.5 would give 5.4 and
        // stops at 5.0.
        m_controller.setZoom(std::clamp(m_controller.getZoom() * 1.2, 0.1, 5.0), 200);
        return true;
    }
    if (MindMapShortcuts::isZoomOutKey(key) && command) {
        // Dividing by the same 1.2 undoes one zoom-in step, 1.0 to 1.2 and back, unless the upper
        // limit cut that step short.
        m_controller.setZoom(std::clamp(m_controller.getZoom() / 1.2, 0.1, 5.0), 200);
        return true;
    }
    return false;
}

} // namespace mind_map
