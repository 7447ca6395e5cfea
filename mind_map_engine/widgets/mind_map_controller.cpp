/*
 * Holds the state of one mind map (tree, arrows, summaries, selection, view, running topic edit)
 * and turns user actions into new versions of it. A change builds a fresh tree or list and swaps
 * it into m_data, so older trees stay intact for the history. Adding and moving nodes follow one
 * order: build the new root, ask the change guard, record the step, swap the root, then emit the
 * event. Topic edits write previews straight into the tree and become one history step on commit.
 * View transitions run on one-shot clock timers, and a generation number makes replaced runs stop.
 */
#include "mind_map_engine/widgets/mind_map_controller.h"

#include "mind_map_engine/history/operations.h"
#include "mind_map_engine/layout/layout_engine.h"
#include "mind_map_engine/rendering/arrow_renderer.h"
#include "mind_map_engine/rendering/image_exporter.h"
#include "mind_map_engine/rendering/map_bounds.h"

#include <QColor>
#include <QRandomGenerator>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace mind_map {

namespace {

// Pause between two steps of a view animation; a 300 ms transition takes about 19 steps.
constexpr int kViewStepMs = 16;
// Wait between a change of layout direction and the recentring that follows it.
constexpr int kRecentreDelayMs = 50;
constexpr int kDefaultTransitionMs = 300;

double easeInOutCubic(double p)
{
    return p < 0.5 ? 4 * p * p * p : 0.5 * std::pow(2 * p - 2, 3) + 1;
}

QSet<QString> subtreeIds(const NodePtr &node)
{
    QSet<QString> ids;
    TreeUtils::forEach(node, [&](const NodePtr &n) { ids.insert(n->id); });
    return ids;
}

} // namespace

// A null clock or random source is replaced by the system one; passing them in makes timing and
// colours repeatable. The selection reports its changes through a callback that captures this, so
// they reach subscribers as selectNodes events.
MindMapController::MindMapController(const MindMapData &data, std::shared_ptr<MindMapClock> clock,
                                     RandomSource random)
    : m_strings(&MindMapStrings::resolve(MindMapConfig{}.locale)),
      m_clock(clock ? std::move(clock) : systemMindMapClock()),
      m_random(random ? std::move(random)
                      : RandomSource([](int bound) { return int(QRandomGenerator::global()->bounded(bound)); })),
      m_data(data), m_selection([this](const QStringList &ids) {
          emitEvent({MindMapEvent::Kind::selectNodes, {}, ids, {}});
      }),
      m_history(MindMapConfig{}.maxHistorySize)
{
    // A map may come without a root. With one, missing directions are filled in here, so later
    // code finds a side on the nodes below the root.
    if (m_data.nodeData) m_data = m_data.copyWith(initializeNodeDirections(m_data.nodeData, m_data.direction, true));
    // The handle is kept because dispose() must take this listener off again.
    m_zoomPanListener = m_zoomPan.addListener([this] { notifyListeners(); });
}

MindMapController::~MindMapController()
{
    // The owner may already have called dispose(), which must run its steps once only.
    if (!m_disposed) dispose();
}

int MindMapController::subscribe(std::function<void(const MindMapEvent &)> subscriber)
{
    // Handles come from a counter that only goes up, so the handle of a removed subscriber does
    // not come to name a later one.
    m_subscribers.emplace_back(++m_lastSubscriber, std::move(subscriber));
    return m_lastSubscriber;
}

void MindMapController::unsubscribe(int handle)
{
    // An unknown or already removed handle matches nothing and is ignored.
    std::erase_if(m_subscribers, [handle](const auto &entry) { return entry.first == handle; });
}

void MindMapController::emitEvent(const MindMapEvent &event)
{
    // The event and its serial are stored before anyone is called, so a subscriber that reads them
    // back sees this event. The serial tells two equal events in a row apart.
    m_lastEvent = event;
    ++m_lastEventSerial;
    if (!m_streamClosed) {
        // The loop runs over a copy because a subscriber may subscribe or unsubscribe while it is
        // being called. One removed during the loop still gets this event; one added during it
        // waits for the next.
        const auto subscribers = m_subscribers;
        for (const auto &[id, subscriber] : subscribers) subscriber(event);
    }
    notifyListeners();
}

void MindMapController::dispose()
{
    if (m_disposed) return;
    // Set first, so that an animation step or recentring callback that still runs finds the flag
    // and returns.
    m_disposed = true;
    // The pending timers hold callbacks that capture this; they must not outlive the controller.
    cancelViewAnimation();
    // The listener comes off before the zoom manager itself is disposed of.
    m_zoomPan.removeListener(m_zoomPanListener);
    m_selection.dispose();
    m_zoomPan.dispose();
    m_streamClosed = true;
    m_subscribers.clear();
    disposeNotifier();
}

QFuture<QByteArray> MindMapController::exportToPng() const
{
    // Takes the persistable data, not the live tree, so half-typed text of a running edit does not
    // get into the picture.
    return MindMapImageExporter::encode(getPersistableData(), m_nodeImages, *m_strings);
}

// --- in-place topic edit -----------------------------------------------------------

int MindMapController::graphemeCount(const QString &text)
{
    if (text.isEmpty()) return 0;
    // Counts what a reader sees as characters, not QChar units: an "e" followed by a combining
    // accent is two units but counts as one. The finder starts at position 0, so each further
    // boundary closes one cluster.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

// Trims the candidate and applies the length limit without cutting text. With a limit of 5, a
// 7-character candidate gives way to a 3-character fallback, but stays if the fallback has 9,
// because it then at least shortens a topic that was too long already. Blank input comes back
// empty, which callers treat as no new topic.
QString MindMapController::normalizeTopic(const QString &candidate, const QString &fallback, int maxLength)
{
    const QString trimmed = candidate.trimmed();
    const int length = graphemeCount(trimmed);
    if (length <= maxLength) return trimmed;
    return graphemeCount(fallback) < length ? fallback : trimmed;
}

// The live tree carries the preview text of a running edit. This returns the map with the last
// checkpoint topic in that node instead, so a save in mid-edit does not store unfinished text.
MindMapData MindMapController::getPersistableData() const
{
    if (!m_editingNodeId) return m_data;
    // The cached result holds as long as root, edited node and checkpoint are the same. Comparing
    // the root pointer is enough because an edit installs a new root. A cached null root means the
    // live tree could be used as it was.
    const PersistableCache *cached = m_persistable ? &*m_persistable : nullptr;
    if (cached && cached->source == m_data.nodeData && cached->nodeId == *m_editingNodeId &&
        cached->checkpoint == m_checkpointTopic)
        return cached->root ? m_data.copyWith(cached->root) : m_data;
    const NodePtr node = TreeUtils::findNode(m_data.nodeData, *m_editingNodeId);
    NodePtr root;
    // When the node is gone or already shows the checkpoint, root stays null and the live data is
    // returned.
    if (node && node->topic != m_checkpointTopic) {
        const QString checkpoint = m_checkpointTopic;
        root = TreeUtils::updateNode(m_data.nodeData, *m_editingNodeId, [&](const NodePtr &n) {
            auto copy = std::make_shared<NodeData>(*n);
            copy->topic = checkpoint;
            return NodePtr(copy);
        });
    }
    m_persistable = PersistableCache{m_data.nodeData, *m_editingNodeId, m_checkpointTopic, root};
    return root ? m_data.copyWith(root) : m_data;
}

// Ends the edit without touching the tree. Callers copy the pre-edit topic first, as it is wiped
// here, and call this before they change the tree, so listeners told of that change no longer see
// an edit in progress.
void MindMapController::clearTopicEdit()
{
    m_persistable.reset();
    m_editingNodeId.reset();
    m_preEditTopic.clear();
    m_checkpointTopic.clear();
    m_topicComposing = false;
}

// Replaces the topic without recording history; the commit methods record the step themselves,
// while previews and cancelling must leave none.
void MindMapController::setNodeTopic(const QString &nodeId, const NodePtr &node, const QString &topic)
{
    auto copy = std::make_shared<NodeData>(*node);
    copy->topic = topic;
    updateNode(nodeId, copy);
}

void MindMapController::beginNodeTopicEdit(const QString &nodeId)
{
    // Starting again on the same node changes nothing, so the running edit keeps its original
    // pre-edit topic.
    if (m_editingNodeId == nodeId) return;
    // Checked before the running edit is committed: an unknown id throws and leaves that edit as
    // it was.
    const NodePtr node = requireNode(nodeId);
    if (m_editingNodeId) commitActiveNodeTopicEdit();
    // The commit may have replaced the tree; the topic is read again.
    const NodePtr current = TreeUtils::findNode(m_data.nodeData, nodeId);
    m_editingNodeId = nodeId;
    // The pre-edit topic stays fixed for the whole edit and is what cancelling restores; the
    // checkpoint starts equal to it and moves on with each accepted checkpoint.
    m_preEditTopic = current ? current->topic : node->topic;
    m_checkpointTopic = m_preEditTopic;
    m_topicComposing = false;
}

// Writes the typed text into the tree as it is, without trimming or length limit, and without a
// history step. If another node or none is being edited, an edit of this node is started first.
void MindMapController::previewNodeTopicEdit(const QString &nodeId, const QString &text, bool isComposing)
{
    if (m_editingNodeId != nodeId) beginNodeTopicEdit(nodeId);
    m_topicComposing = isComposing;
    const NodePtr node = TreeUtils::findNode(m_data.nodeData, nodeId);
    if (node && node->topic != text) setNodeTopic(nodeId, node, text);
}

// Moves the persisted topic up to what has been typed so far; the live tree and the history stay
// as they are. Returns true only if there is something new to save.
bool MindMapController::checkpointActiveNodeTopicEdit()
{
    // Text still being composed by an input method is not final and must not be persisted.
    if (!m_editingNodeId || m_topicComposing) return false;
    const NodePtr node = TreeUtils::findNode(m_data.nodeData, *m_editingNodeId);
    if (!node) return false;
    const QString result = normalizeTopic(node->topic, m_preEditTopic, m_config.maxTopicLength);
    // An emptied topic is not persisted; the previous checkpoint stays in force.
    if (result.isEmpty() || result == m_checkpointTopic) return false;
    m_checkpointTopic = result;
    return true;
}

// Ends the running edit and returns whether the topic really changed. It is also called by
// beginNodeTopicEdit when the user goes on to another node.
bool MindMapController::commitActiveNodeTopicEdit()
{
    if (!m_editingNodeId) return false;
    // Copied out because clearTopicEdit() resets both fields.
    const QString nodeId = *m_editingNodeId;
    const QString preEdit = m_preEditTopic;
    clearTopicEdit();
    const NodePtr node = TreeUtils::findNode(m_data.nodeData, nodeId);
    if (!node) return false;
    const QString result = normalizeTopic(node->topic, preEdit, m_config.maxTopicLength);
    if (!result.isEmpty() && result != preEdit) {
        // One step covers the whole edit, however many previews there were: from "A" through "Ab"
        // to "Abc " the history holds only "A" to "Abc". The next line then replaces the untrimmed
        // preview in the tree.
        recordOperation(std::make_shared<EditNodeOperation>(nodeId, preEdit, result));
        if (node->topic != result) setNodeTopic(nodeId, node, result);
        emitEvent({MindMapEvent::Kind::finishEdit, nodeId, {}, {}});
        return true;
    }
    // An empty or unchanged result puts back the pre-edit topic in place of the preview.
    // finishEdit is still emitted, since the edit is over either way.
    if (node->topic != preEdit) setNodeTopic(nodeId, node, preEdit);
    emitEvent({MindMapEvent::Kind::finishEdit, nodeId, {}, {}});
    return false;
}

void MindMapController::commitNodeTopicEdit(const QString &nodeId, const QString &preEditTopic,
                                            const QString &newTopic)
{
    const NodePtr node = requireNode(nodeId);
    // While this node is being edited, its own stored pre-edit topic wins over the caller's: the
    // tree already holds preview text, and the caller may have read the topic from there.
    const QString preEdit = m_editingNodeId == nodeId ? m_preEditTopic : preEditTopic;
    clearTopicEdit();
    const QString result = normalizeTopic(newTopic, preEdit, m_config.maxTopicLength);
    if (!result.isEmpty() && result != preEdit) {
        recordOperation(std::make_shared<EditNodeOperation>(nodeId, preEdit, result));
        // A preview may already have put the result into the tree. Listeners are told even then,
        // because the history has gained a step.
        if (node->topic != result) setNodeTopic(nodeId, node, result);
        else notifyListeners();
        return;
    }
    if (node->topic != preEdit) setNodeTopic(nodeId, node, preEdit);
}

void MindMapController::cancelNodeTopicEdit(const QString &nodeId)
{
    // A late cancel for another node must not end the edit that is running now.
    if (m_editingNodeId != nodeId) return;
    const QString preEdit = m_preEditTopic;
    clearTopicEdit();
    const NodePtr node = TreeUtils::findNode(m_data.nodeData, nodeId);
    if (node && node->topic != preEdit) setNodeTopic(nodeId, node, preEdit);
}

void MindMapController::requestNodeEdit(const QString &nodeId)
{
    // Only announces the wish to edit; the edit state itself starts with beginNodeTopicEdit or the
    // first preview.
    requireNode(nodeId);
    emitEvent({MindMapEvent::Kind::beginEdit, nodeId, {}, {}});
}

// --- structure ---------------------------------------------------------------------

NodePtr MindMapController::requireNode(const QString &id) const
{
    // Turns an unknown id into an exception, so callers can use the result without a null check.
    NodePtr node = TreeUtils::findNode(m_data.nodeData, id);
    if (!node) throw InvalidNodeIdException(m_strings->errorInvalidNodeId(id));
    return node;
}

// Asks the optional guard about the current and the proposed root; without a guard every proposal
// passes. It has to be called before recording or replacing anything, so that a refusal leaves no
// trace.
bool MindMapController::admits(const NodePtr &proposed) const
{
    return !m_changeGuard || m_changeGuard(m_data.nodeData, proposed);
}

void MindMapController::replaceRoot(const NodePtr &root)
{
    // Tells nobody: callers emit their event or notify once their step is complete.
    m_data = m_data.copyWith(root);
}

// Records a step that the caller applies itself. A selection left out is taken as the current one,
// which suits steps that do not change the selection.
void MindMapController::recordOperation(std::shared_ptr<Operation> operation, std::optional<QStringList> before,
                                        std::optional<QStringList> after)
{
    const QStringList current = m_selection.selectedNodeIds();
    m_history.recordOperation(std::move(operation), before.value_or(current), after.value_or(current));
}

// Gives each node below the root a direction if it lacks one; directions already set are kept. The
// sides are chosen for the root's children, and deeper nodes inherit from their parent.
NodePtr MindMapController::initializeNodeDirections(const NodePtr &node, LayoutDirection direction, bool isRoot,
                                                    std::optional<LayoutDirection> inherited)
{
    if (isRoot) {
        if (node->children.empty()) return node;
        std::vector<NodePtr> children;
        int left = 0, right = 0;
        for (const NodePtr &child : node->children) {
            LayoutDirection side;
            // Balances the two sides, with ties going left: three children without a direction
            // become left, right, left. Children that bring their own direction count towards the
            // balance too.
            if (direction == LayoutDirection::side) {
                if (child->direction) side = *child->direction;
                else side = left > right ? LayoutDirection::right : LayoutDirection::left;
                (side == LayoutDirection::left ? left : right) += 1;
            } else {
                side = child->direction.value_or(direction);
            }
            children.push_back(initializeNodeDirections(child, direction, false, side));
        }
        return TreeUtils::withChildren(node, std::move(children));
    }
    // Works on a copy: the old node may still be held by a history step or an earlier tree.
    auto copy = std::make_shared<NodeData>(*node);
    if (!copy->direction) copy->direction = inherited;
    for (NodePtr &child : copy->children) child = initializeNodeDirections(child, direction, false, copy->direction);
    return copy;
}

// Finds the colour a node is drawn in by inheritance: its own if set, else that of the nearest
// ancestor with one. Empty if the id is unknown or nobody up to the root has a colour.
std::optional<Argb> MindMapController::resolveBranchColor(const QString &nodeId) const
{
    const auto path = TreeUtils::pathTo(m_data.nodeData, nodeId);
    if (!path) return std::nullopt;
    // The path holds child indexes from the root down; {1, 0} gives the root, its second child and
    // that child's first child. Walking it backwards meets the nearest colour first.
    std::vector<NodePtr> chain{m_data.nodeData};
    for (const int index : *path) chain.push_back(chain.back()->children[static_cast<std::size_t>(index)]);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if ((*it)->branchColor) return (*it)->branchColor;
    return std::nullopt;
}

Argb MindMapController::generateRandomRootBranchColor() const
{
    std::vector<int> used;
    if (m_data.nodeData)
        for (const NodePtr &child : m_data.nodeData->children)
            if (const auto colour = resolveBranchColor(child->id)) {
                // Grey colours have no hue and Qt reports -1 for them, giving -360 here; the next
                // line folds that, and a value rounded up to 360, to 0.
                const int hue = int(std::lround(QColor::fromRgba(*colour).hslHueF() * 360));
                used.push_back(((hue % 360) + 360) % 360);
            }
    int hue = -1;
    // Tries a limited number of random hues until one lies at least 16 degrees from those in use.
    // Each used hue rules out 31 values, so twelve well-spread branches can block the whole circle
    // and an unlimited search would not end.
    for (int attempt = 0; attempt < 48 && hue < 0; ++attempt) {
        const int candidate = m_random(360);
        const bool apart = std::all_of(used.begin(), used.end(), [&](int other) {
            int distance = std::abs(candidate - other);
            // Distance runs around the circle: 350 and 5 differ by 345, which becomes 15, so that
            // candidate is too close.
            if (distance > 180) distance = 360 - distance;
            return distance >= 16;
        });
        if (apart) hue = candidate;
    }
    // No free hue was found, so a near repeat is accepted.
    if (hue < 0) hue = m_random(360);
    // Saturation and lightness are fixed; new branches differ by hue alone.
    return QColor::fromHslF(float(hue) / 360.f, 0.72f, 0.46f).rgba();
}

NodePtr MindMapController::newNode(const QString &topic, std::optional<LayoutDirection> direction,
                                   std::optional<Argb> colour) const
{
    NodeFields fields;
    fields.direction = direction;
    fields.branchColor = colour;
    return NodeData::create(topic, std::move(fields));
}

// Without a topic this is an interactive add: the node gets the default topic, is selected, and
// beginEdit is emitted for it. With a topic the selection stays as it is. Returns false only if
// the guard refuses; an unknown parent throws.
bool MindMapController::addChildNode(const QString &parentId, std::optional<QString> topic)
{
    const NodePtr parent = requireNode(parentId);
    // Pointer comparison works because requireNode returned a node of this same tree.
    const bool parentIsRoot = parent == m_data.nodeData;
    std::optional<LayoutDirection> direction = parent->direction;
    if (parentIsRoot && m_data.direction == LayoutDirection::side) {
        // Picks the side with fewer children, right on a tie: two children on the left and none on
        // the right send the new one right. A child without a direction is counted on the side
        // that is shorter so far.
        int left = 0, right = 0;
        for (const NodePtr &child : parent->children) {
            const bool isLeft = child->direction ? *child->direction == LayoutDirection::left : right > left;
            (isLeft ? left : right) += 1;
        }
        direction = right > left ? LayoutDirection::left : LayoutDirection::right;
    }
    // A child of the root starts a branch of its own and gets a fresh colour; deeper nodes
    // continue the branch they are in.
    const std::optional<Argb> colour =
        parentIsRoot ? std::optional<Argb>(generateRandomRootBranchColor()) : resolveBranchColor(parentId);
    const NodePtr node = newNode(topic.value_or(m_strings->newNode), direction, colour);
    const QStringList before = m_selection.selectedNodeIds();
    // A collapsed parent is opened in the same step, or the new node would be hidden. The flag
    // goes into the history step with it.
    const bool wasCollapsed = !parent->expanded;
    const NodePtr root = TreeUtils::insertChild(m_data.nodeData, parentId, node, -1,
                                                wasCollapsed ? std::optional<bool>(true) : std::nullopt);
    if (!admits(root)) return false;
    // The selection after the step is given in advance, because the new node is selected only
    // further down. Redo then selects it again.
    recordOperation(std::make_shared<CreateNodeOperation>(parentId, node, std::nullopt, wasCollapsed), before,
                    topic ? before : QStringList{node->id});
    replaceRoot(root);
    emitEvent({MindMapEvent::Kind::nodeOperation, {}, {}, {}});
    // Selection and edit request come after the root is replaced, so whoever reacts to them can
    // find the new id in the tree.
    if (!topic) {
        m_selection.selectNode(node->id);
        emitEvent({MindMapEvent::Kind::beginEdit, node->id, {}, {}});
    }
    return true;
}

// Adds a ready-made subtree exactly as given: no direction or colour is worked out, the selection
// stays, and no edit is requested.
bool MindMapController::addBranch(const QString &parentId, const NodePtr &branch)
{
    const NodePtr parent = requireNode(parentId);
    const QStringList before = m_selection.selectedNodeIds();
    const bool wasCollapsed = !parent->expanded;
    const NodePtr root = TreeUtils::insertChild(m_data.nodeData, parentId, branch, -1,
                                                wasCollapsed ? std::optional<bool>(true) : std::nullopt);
    if (!admits(root)) return false;
    recordOperation(std::make_shared<CreateNodeOperation>(parentId, branch, std::nullopt, wasCollapsed), before, before);
    replaceRoot(root);
    emitEvent({MindMapEvent::Kind::nodeOperation, {}, {}, {}});
    return true;
}

bool MindMapController::addSiblingNode(const QString &nodeId, std::optional<QString> topic)
{
    const NodePtr node = TreeUtils::findNode(m_data.nodeData, nodeId);
    // The root has no parent and so cannot have a sibling; it is refused like an unknown id.
    const NodePtr parent = node ? TreeUtils::findParent(m_data.nodeData, nodeId) : nullptr;
    if (!node || !parent) throw InvalidNodeIdException(m_strings->errorInvalidNodeId(nodeId));
    const int index = int(std::find_if(parent->children.begin(), parent->children.end(),
                                       [&](const NodePtr &c) { return c->id == nodeId; })
                          - parent->children.begin());
    // Resolving from the node itself, not the parent, lets the sibling take over a colour set on
    // that node.
    const std::optional<Argb> colour = parent == m_data.nodeData
        ? std::optional<Argb>(generateRandomRootBranchColor())
        : resolveBranchColor(nodeId);
    const NodePtr sibling = newNode(topic.value_or(m_strings->newNode), node->direction, colour);
    const QStringList before = m_selection.selectedNodeIds();
    // Goes directly behind the node: next to the child at index 1 it is inserted at index 2.
    const NodePtr root = TreeUtils::insertChild(m_data.nodeData, parent->id, sibling, index + 1);
    if (!admits(root)) return false;
    recordOperation(std::make_shared<CreateNodeOperation>(parent->id, sibling, index + 1, false), before,
                    topic ? before : QStringList{sibling->id});
    replaceRoot(root);
    emitEvent({MindMapEvent::Kind::nodeOperation, {}, {}, {}});
    if (!topic) {
        m_selection.selectNode(sibling->id);
        emitEvent({MindMapEvent::Kind::beginEdit, sibling->id, {}, {}});
    }
    return true;
}

// Puts a new node into the slot of an existing one, which becomes its only child with its whole
// subtree. The new node is then selected and offered for editing.
bool MindMapController::addParentNode(const QString &nodeId)
{
    if (m_data.nodeData && m_data.nodeData->id == nodeId)
        throw InvalidNodeIdException(m_strings->errorCannotInsertParentForRoot);
    const NodePtr node = requireNode(nodeId);
    const NodePtr parent = TreeUtils::findParent(m_data.nodeData, nodeId);
    if (!parent) throw InvalidNodeIdException(m_strings->errorCannotFindParentOfNode(nodeId));
    const int index = int(std::find_if(parent->children.begin(), parent->children.end(),
                                       [&](const NodePtr &c) { return c->id == nodeId; })
                          - parent->children.begin());
    NodeFields fields;
    fields.children = {node};
    // The colour the node shows now, own or inherited, is set on the new parent, so the link above
    // it keeps the branch's colour.
    fields.branchColor = resolveBranchColor(nodeId);
    const NodePtr inserted = NodeData::create(m_strings->newNode, std::move(fields));
    const NodePtr root = TreeUtils::updateNode(m_data.nodeData, parent->id, [&](const NodePtr &p) {
        std::vector<NodePtr> children = p->children;
        // The index was looked up in this same tree, so the slot is sure to exist and no sibling
        // shifts.
        children[static_cast<std::size_t>(index)] = inserted;
        return TreeUtils::withChildren(p, std::move(children));
    });
    if (!admits(root)) return false;
    recordOperation(std::make_shared<InsertParentOperation>(parent->id, index, inserted),
                    m_selection.selectedNodeIds(), QStringList{inserted->id});
    replaceRoot(root);
    emitEvent({MindMapEvent::Kind::nodeOperation, {}, {}, {}});
    m_selection.selectNode(inserted->id);
    emitEvent({MindMapEvent::Kind::beginEdit, inserted->id, {}, {}});
    return true;
}

void MindMapController::removeNode(const QString &nodeId)
{
    if (m_data.nodeData && m_data.nodeData->id == nodeId)
        throw RootNodeDeletionException(m_strings->errorCannotDeleteRoot);
    NodePtr removed;
    int index = -1;
    QString parentId;
    // One call gives the tree without the node and fills in the subtree, its index and its parent,
    // which the history step needs to put it back. A null result means the id was not found.
    const NodePtr root = TreeUtils::removeNode(m_data.nodeData, nodeId, &removed, &index, &parentId);
    if (!root) throw InvalidNodeIdException(m_strings->errorInvalidNodeId(nodeId));
    // Every id of the removed subtree leaves the selection: a selected descendant left
    // behind would name a node that is not there.
    const QSet<QString> gone = subtreeIds(removed);
    QStringList after = m_selection.selectedNodeIds();
    after.removeIf([&](const QString &id) { return gone.contains(id); });
    // Recorded while the selection still holds the removed ids, so that undo can restore them as
    // selected.
    recordOperation(std::make_shared<DeleteNodeOperation>(nodeId, parentId, removed, index),
                    m_selection.selectedNodeIds(), after);
    replaceRoot(root);
    // Done after the root is replaced, so that whoever hears of the selection change already sees
    // the smaller tree.
    m_selection.removeAllFromSelection(gone);
    emitEvent({MindMapEvent::Kind::nodeOperation, {}, {}, {}});
}

// The index counts positions in the new parent's child list as it stands before the move; without
// one the node goes to the end. The selection does not change.
bool MindMapController::moveNode(const QString &nodeId, const QString &newParentId, std::optional<int> index)
{
    // A reference to the member, not a copy: after replaceRoot it names the new root.
    const NodePtr &tree = m_data.nodeData;
    if (tree && tree->id == nodeId) throw InvalidNodeIdException(m_strings->errorCannotMoveRoot);
    if (nodeId == newParentId) throw InvalidNodeIdException(m_strings->errorCannotMoveToSelf);
    const NodePtr node = requireNode(nodeId);
    const NodePtr newParent = requireNode(newParentId);
    // Moving a node below itself would cut the whole branch off from the tree.
    if (TreeUtils::findNode(node, newParentId)) throw InvalidNodeIdException(m_strings->errorCannotMoveToDescendant);
    const NodePtr oldParent = TreeUtils::findParent(tree, nodeId);
    if (!oldParent) throw InvalidNodeIdException(m_strings->errorCannotFindParentOfNode(nodeId));
    const int oldIndex = int(std::find_if(oldParent->children.begin(), oldParent->children.end(),
                                          [&](const NodePtr &c) { return c->id == nodeId; })
                             - oldParent->children.begin());
    const bool sameParent = oldParent->id == newParentId;
    const bool expandNewParent = !newParent->expanded && !newParent->children.empty();
    int target;
    // Taking the node out of the same parent shifts later siblings down by one. In A B C D, moving
    // A to index 3 gives target 2 and the order B C A D; moving it without an index gives target
    // 3, the end.
    if (!index) target = int(newParent->children.size()) - (sameParent ? 1 : 0);
    else target = sameParent && oldIndex < *index ? *index - 1 : *index;
    NodePtr moving;
    NodePtr root = TreeUtils::removeNode(tree, nodeId, &moving);
    root = TreeUtils::insertChild(root, newParentId, moving, target,
                                  expandNewParent ? std::optional<bool>(true) : std::nullopt);
    if (!admits(root)) return false;
    recordOperation(std::make_shared<MoveNodeOperation>(nodeId, oldParent->id, newParentId, oldIndex, target, node,
                                                        expandNewParent));
    replaceRoot(root);
    emitEvent({MindMapEvent::Kind::moveNode, {}, {}, {}});
    return true;
}

void MindMapController::toggleNodeExpanded(const QString &nodeId)
{
    const NodePtr node = requireNode(nodeId);
    // Measured before the fold changes the layout. The canvas hook gets this old position at the
    // end, so it can shift the view and keep the node in place on the screen.
    const std::optional<QPointF> before = m_nodeScreenPosition ? m_nodeScreenPosition(nodeId) : std::nullopt;
    auto copy = std::make_shared<NodeData>(*node);
    copy->expanded = !node->expanded;
    const NodePtr root = TreeUtils::updateNode(m_data.nodeData, nodeId, [&](const NodePtr &) { return copy; });
    if (!root) throw InvalidNodeIdException(m_strings->errorInvalidNodeId(nodeId));
    // The step is on record before anyone hears of the change: a listener that looks at
    // the history (a saver, a limit check) sees the fold as the latest step.
    recordOperation(std::make_shared<ToggleExpandOperation>(nodeId, node->expanded, copy->expanded));
    replaceRoot(root);
    emitEvent({MindMapEvent::Kind::expandNode, {}, {}, {}});
    if (before && m_compensateViewDrift) m_compensateViewDrift(nodeId, *before);
}

void MindMapController::updateNodeDecorationWithHistory(const QString &nodeId, std::optional<NodeStyle> style,
                                                        std::vector<TagData> tags)
{
    const NodePtr node = requireNode(nodeId);
    // Equal style and tags leave no empty step in the history.
    if (node->style == style && node->tags == tags) return;
    // Has to come before the moves below, which empty style and tags.
    recordOperation(std::make_shared<UpdateNodeDecorationOperation>(nodeId, node->style, style, node->tags, tags));
    auto copy = std::make_shared<NodeData>(*node);
    copy->style = std::move(style);
    copy->tags = std::move(tags);
    updateNode(nodeId, copy);
    emitEvent({MindMapEvent::Kind::nodeOperation, {}, {}, {}});
}

void MindMapController::setLayoutDirection(LayoutDirection direction)
{
    if (direction == m_data.direction || !m_data.nodeData) return;
    // The step keeps both whole trees, since filling in directions can touch many nodes at once.
    const NodePtr oldRoot = m_data.nodeData;
    const NodePtr newRoot = initializeNodeDirections(oldRoot, direction, true);
    recordOperation(std::make_shared<ChangeLayoutDirectionOperation>(m_data.direction, direction, oldRoot, newRoot));
    m_data = m_data.copyWith(newRoot, std::nullopt, std::nullopt, direction);
    notifyListeners();
    // A second change within the delay replaces the pending recentring, so quick switching moves
    // the view once, after the last change.
    if (m_recentreTimer) m_clock->cancel(*m_recentreTimer);
    m_recentreTimer = m_clock->startOneShot(kRecentreDelayMs, [this] {
        m_recentreTimer.reset();
        if (!m_disposed) centerView();
    });
}

void MindMapController::setTheme(const MindMapTheme &theme)
{
    // The theme is swapped without a history step, so undo does not bring the old one back by
    // itself.
    m_data = m_data.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, theme);
    notifyListeners();
}

// Swaps one node for the given one and tells listeners, without a history step or event. Returns
// false if the guard refuses; throws if the id is unknown.
bool MindMapController::updateNode(const QString &nodeId, const NodePtr &node)
{
    const NodePtr root = TreeUtils::updateNode(m_data.nodeData, nodeId, [&](const NodePtr &) { return node; });
    if (!root) throw InvalidNodeIdException(m_strings->errorInvalidNodeId(nodeId));
    if (!admits(root)) return false;
    replaceRoot(root);
    notifyListeners();
    return true;
}

void MindMapController::addNodeIcon(const QString &nodeId, const QString &icon)
{
    const NodePtr node = requireNode(nodeId);
    // An icon appears once per node; adding it again does nothing.
    if (std::find(node->icons.begin(), node->icons.end(), icon) != node->icons.end()) return;
    auto copy = std::make_shared<NodeData>(*node);
    copy->icons.push_back(icon);
    updateNode(nodeId, copy);
}

void MindMapController::addNodeTag(const QString &nodeId, const TagData &tag)
{
    const NodePtr node = requireNode(nodeId);
    // Tags count as equal by text alone, so a second tag with the same text is ignored whatever
    // else differs.
    if (std::any_of(node->tags.begin(), node->tags.end(), [&](const TagData &t) { return t.text == tag.text; }))
        return;
    auto copy = std::make_shared<NodeData>(*node);
    copy->tags.push_back(tag);
    updateNode(nodeId, copy);
}

void MindMapController::setNodeHyperLink(const QString &nodeId, std::optional<QString> link)
{
    auto copy = std::make_shared<NodeData>(*requireNode(nodeId));
    // An empty optional removes the link.
    copy->hyperLink = std::move(link);
    updateNode(nodeId, copy);
}

void MindMapController::setNodeImage(const QString &nodeId)
{
    auto copy = std::make_shared<NodeData>(*requireNode(nodeId));
    // Takes no image and only clears: both the single image and the list have to be emptied.
    copy->image.reset();
    copy->images.clear();
    updateNode(nodeId, copy);
}

// --- history -----------------------------------------------------------------------

void MindMapController::restoreSelection(const QStringList &ids)
{
    if (ids.isEmpty()) m_selection.clearSelection();
    else m_selection.selectNodes(ids);
}

bool MindMapController::undo()
{
    // Empty when there is nothing to undo; the map and the selection then stay untouched.
    const std::optional<HistoryEntry> entry = m_history.undo();
    if (!entry) return false;
    m_data = entry->operation->undo(m_data);
    // The map goes back first, because the recorded selection may name nodes that exist only in
    // the restored tree.
    restoreSelection(entry->selectionBefore);
    notifyListeners();
    return true;
}

bool MindMapController::redo()
{
    const std::optional<HistoryEntry> entry = m_history.redo();
    if (!entry) return false;
    // Runs the operation forward again on the current map; the selection recorded for the time
    // after the step follows.
    m_data = entry->operation->execute(m_data);
    restoreSelection(entry->selectionAfter);
    notifyListeners();
    return true;
}

// --- arrows and summaries ----------------------------------------------------------

std::optional<ArrowData> MindMapController::getArrow(const QString &arrowId) const
{
    // Hands out a copy; changes to it take effect only through updateArrow.
    for (const ArrowData &arrow : m_data.arrows)
        if (arrow.id == arrowId) return arrow;
    return std::nullopt;
}

std::optional<SummaryData> MindMapController::getSummary(const QString &summaryId) const
{
    for (const SummaryData &summary : m_data.summaries)
        if (summary.id == summaryId) return summary;
    return std::nullopt;
}

void MindMapController::selectArrow(const QString &arrowId)
{
    if (!getArrow(arrowId)) throw InvalidNodeIdException(m_strings->errorArrowNotFound(arrowId));
    m_selectedArrowId = arrowId;
    // Selecting an arrow drops a selected summary.
    m_selectedSummaryId.reset();
    notifyListeners();
}

void MindMapController::deselectArrow()
{
    m_selectedArrowId.reset();
    notifyListeners();
}

void MindMapController::selectSummary(const QString &summaryId)
{
    if (!getSummary(summaryId)) throw InvalidNodeIdException(m_strings->errorSummaryNotFound(summaryId));
    m_selectedSummaryId = summaryId;
    notifyListeners();
}

void MindMapController::deselectSummary()
{
    // Nothing was selected, so listeners are spared a notification.
    if (!m_selectedSummaryId) return;
    m_selectedSummaryId.reset();
    notifyListeners();
}

void MindMapController::updateArrow(const QString &arrowId, const ArrowData &arrow)
{
    // Edits a copy of the list, so an unknown id throws with the map unchanged. The arrow is
    // replaced whole, and no history step is recorded.
    std::vector<ArrowData> arrows = m_data.arrows;
    const auto it = std::find_if(arrows.begin(), arrows.end(), [&](const ArrowData &a) { return a.id == arrowId; });
    if (it == arrows.end()) throw InvalidNodeIdException(m_strings->errorArrowNotFound(arrowId));
    *it = arrow;
    m_data = m_data.copyWith(std::nullopt, std::move(arrows));
    notifyListeners();
}

void MindMapController::updateArrowControlPoints(const QString &arrowId, QPointF delta1, QPointF delta2)
{
    const std::optional<ArrowData> arrow = getArrow(arrowId);
    if (!arrow) throw InvalidNodeIdException(m_strings->errorArrowNotFound(arrowId));
    ArrowData moved = *arrow;
    // The deltas are the new values, not amounts to add to the old ones.
    moved.delta1 = delta1;
    moved.delta2 = delta2;
    updateArrow(arrowId, moved);
}

void MindMapController::removeArrow(const QString &arrowId)
{
    std::vector<ArrowData> arrows = m_data.arrows;
    const auto it = std::find_if(arrows.begin(), arrows.end(), [&](const ArrowData &a) { return a.id == arrowId; });
    if (it == arrows.end()) throw InvalidNodeIdException(m_strings->errorArrowNotFound(arrowId));
    arrows.erase(it);
    // The selection must not go on naming an arrow that is gone.
    if (m_selectedArrowId == arrowId) m_selectedArrowId.reset();
    m_data = m_data.copyWith(std::nullopt, std::move(arrows));
    notifyListeners();
}

void MindMapController::updateSummary(const QString &summaryId, const SummaryData &summary)
{
    std::vector<SummaryData> summaries = m_data.summaries;
    const auto it = std::find_if(summaries.begin(), summaries.end(),
                                 [&](const SummaryData &s) { return s.id == summaryId; });
    if (it == summaries.end()) throw InvalidNodeIdException(m_strings->errorSummaryNotFound(summaryId));
    *it = summary;
    // The arguments of copyWith go by position: root, arrows, summaries, direction, theme. An
    // empty one keeps the current value.
    m_data = m_data.copyWith(std::nullopt, std::nullopt, std::move(summaries));
    notifyListeners();
}

void MindMapController::removeSummary(const QString &summaryId)
{
    std::vector<SummaryData> summaries = m_data.summaries;
    const auto it = std::find_if(summaries.begin(), summaries.end(),
                                 [&](const SummaryData &s) { return s.id == summaryId; });
    if (it == summaries.end()) throw InvalidNodeIdException(m_strings->errorSummaryNotFound(summaryId));
    summaries.erase(it);
    // As with arrows, a removed summary must not stay selected.
    if (m_selectedSummaryId == summaryId) m_selectedSummaryId.reset();
    m_data = m_data.copyWith(std::nullopt, std::nullopt, std::move(summaries));
    notifyListeners();
}

void MindMapController::startArrowCreationMode()
{
    // First of three steps: start the mode, choose the source, choose the target. A leftover
    // source and current arrow or summary selections are dropped.
    m_arrowMode = true;
    m_arrowSource.reset();
    m_selectedArrowId.reset();
    m_selectedSummaryId.reset();
    notifyListeners();
}

void MindMapController::selectArrowSourceNode(const QString &nodeId)
{
    if (!m_arrowMode) throw MindMapStateError(m_strings->errorNotInArrowMode);
    // Choosing again before the target is set simply replaces the source.
    m_arrowSource = nodeId;
    notifyListeners();
}

std::pair<QPointF, QPointF> MindMapController::calculateArrowDeltas(const QString &fromId, const QString &toId) const
{
    // The controller keeps no layout, so one is calculated here for the whole map. If either end
    // has no place in it, both deltas are zero.
    LayoutEngine engine;
    const LayoutResult layouts = engine.calculateLayout(m_data.nodeData, m_data.theme, m_data.direction);
    const NodeLayout *from = layouts.find(fromId);
    const NodeLayout *to = layouts.find(toId);
    if (!from || !to) return {QPointF(), QPointF()};
    return ArrowUtils::calculateDefaultDeltas(*from, *to);
}

void MindMapController::selectArrowTargetNode(const QString &nodeId)
{
    if (!m_arrowMode) throw MindMapStateError(m_strings->errorNotInArrowMode);
    if (!m_arrowSource) throw MindMapStateError(m_strings->errorNoArrowSource);
    const auto [delta1, delta2] = calculateArrowDeltas(*m_arrowSource, nodeId);
    std::vector<ArrowData> arrows = m_data.arrows;
    arrows.push_back(ArrowData::create(*m_arrowSource, nodeId, delta1, delta2));
    m_data = m_data.copyWith(std::nullopt, std::move(arrows));
    // The mode ends before the event goes out, so a subscriber to arrowCreated finds the arrow
    // stored and the mode off.
    m_arrowMode = false;
    m_arrowSource.reset();
    emitEvent({MindMapEvent::Kind::arrowCreated, {}, {}, {}});
    notifyListeners();
}

void MindMapController::exitArrowCreationMode()
{
    m_arrowMode = false;
    m_arrowSource.reset();
    notifyListeners();
}

void MindMapController::startSummaryCreationMode()
{
    m_summaryMode = true;
    // Each round starts with no nodes chosen.
    m_summaryChosen.clear();
    m_selectedSummaryId.reset();
    notifyListeners();
}

void MindMapController::toggleSummaryNodeSelection(const QString &nodeId)
{
    if (!m_summaryMode) throw MindMapStateError(m_strings->errorNotInSummaryMode);
    requireNode(nodeId);
    // removeOne returns false if the node was not chosen yet, and only then is it added; a second
    // click takes it out again.
    if (!m_summaryChosen.removeOne(nodeId)) m_summaryChosen.append(nodeId);
    notifyListeners();
}

// Turns the chosen nodes into a range of children, start to end index, under their common parent,
// and stores a summary for that range.
void MindMapController::createSummaryFromSelection()
{
    if (!m_summaryMode) throw MindMapStateError(m_strings->errorNotInSummaryMode);
    if (m_summaryChosen.isEmpty()) throw MindMapStateError(m_strings->errorNoNodesForSummary);
    SummaryData summary;
    // Failures are wrapped in one kind of error with a translated message. Nothing has been
    // changed by then, so mode and chosen nodes are still there for another try.
    try {
        const std::vector<QString> chosen(m_summaryChosen.begin(), m_summaryChosen.end());
        const CommonParent parent = TreeUtils::findMinimumCommonParent(m_data.nodeData, chosen, *m_strings);
        summary = SummaryData::create(parent.parentId, parent.startIndex, parent.endIndex, m_strings->summary);
    } catch (const MindMapStateError &error) {
        throw MindMapStateError(m_strings->errorFailedToCreateSummary(error.message()));
    } catch (const std::exception &error) {
        throw MindMapStateError(m_strings->errorFailedToCreateSummary(QString::fromUtf8(error.what())));
    }
    std::vector<SummaryData> summaries = m_data.summaries;
    summaries.push_back(summary);
    m_data = m_data.copyWith(std::nullopt, std::nullopt, std::move(summaries));
    m_summaryMode = false;
    m_summaryChosen.clear();
    emitEvent({MindMapEvent::Kind::summaryCreated, {}, {}, {}});
    notifyListeners();
}

void MindMapController::exitSummaryCreationMode()
{
    m_summaryMode = false;
    m_summaryChosen.clear();
    notifyListeners();
}

// --- view --------------------------------------------------------------------------

QRectF MindMapController::wholeMapBounds() const
{
    if (!m_data.nodeData) return {};
    // A full layout of the map on each call, so the result fits the current tree but is not cheap
    // to ask for repeatedly.
    LayoutEngine engine;
    const LayoutResult layouts = engine.calculateLayout(m_data.nodeData, m_data.theme, m_data.direction);
    return calculateMindMapBounds(m_data, layouts);
}

QPointF MindMapController::mindMapCenterInCanvas() const
{
    return wholeMapBounds().center();
}

// Scales and centres the view so that the whole map shows, without enlarging beyond 1. With no
// viewport yet there is nothing to fit into, and the view is reset.
void MindMapController::fitToView(int durationMs)
{
    if (!m_viewport) {
        m_zoomPan.reset();
        return;
    }
    const QRectF box = wholeMapBounds();
    const EdgeInsets padding = m_data.theme.variables().mapPadding;
    // At least 1, so that padding wider than the viewport cannot give a zero or negative zoom.
    const double availableWidth = std::max(1.0, m_viewport->width() - padding.horizontal());
    const double availableHeight = std::max(1.0, m_viewport->height() - padding.vertical());
    double zoom = m_zoomPan.scale();
    if (box.width() > 0 && box.height() > 0) {
        // The tighter side decides: 900 by 700 available for a map of 1800 by 700 gives min(0.5,
        // 1) = 0.5. An empty box skips this and keeps the current scale.
        zoom = std::min(availableWidth / box.width(), availableHeight / box.height());
        if (!std::isfinite(zoom) || !(zoom > 0)) zoom = 1;
    }
    zoom = ZoomPanManager::clampZoom(std::min(zoom, 1.0));
    if (durationMs < 1) {
        // Zoom goes first, because centring depends on the scale in force.
        m_zoomPan.setZoom(zoom);
        m_zoomPan.centerOn(box.center(), *m_viewport);
        return;
    }
    animateViewTransition(durationMs, box.center(), zoom, std::nullopt);
}

void MindMapController::centerView()
{
    if (!m_viewport) {
        m_zoomPan.reset();
        return;
    }
    // Moves the view to the middle of the map and keeps the current scale.
    animateViewTransition(kDefaultTransitionMs, mindMapCenterInCanvas(), m_zoomPan.scale(), std::nullopt);
}

void MindMapController::setZoom(double zoom, int durationMs)
{
    std::optional<QPointF> focal;
    // The middle of the viewport is the point that stays still while zooming.
    if (m_viewport) focal = QPointF(m_viewport->width() / 2, m_viewport->height() / 2);
    if (durationMs < 1) {
        m_zoomPan.setZoom(zoom, focal);
        return;
    }
    if (!m_viewport) return;
    // With a focal point given, the canvas point is not used, so an empty one will do.
    animateViewTransition(durationMs, QPointF(), zoom, focal);
}

void MindMapController::focusNode(const QString &nodeId)
{
    requireNode(nodeId);
    m_focusMode = true;
    m_focusedNodeId = nodeId;
    // Focusing a node starts with an empty selection.
    m_selection.clearSelection();
    notifyListeners();
}

void MindMapController::exitFocusMode()
{
    m_focusMode = false;
    m_focusedNodeId.reset();
    notifyListeners();
}

void MindMapController::cancelViewAnimation()
{
    // Any step of the running animation that still gets called finds an older generation and
    // stops. The view stays where the last step left it; a pending recentring is dropped as well.
    ++m_animationGeneration;
    if (m_stepTimer) m_clock->cancel(*m_stepTimer);
    m_stepTimer.reset();
    if (m_recentreTimer) m_clock->cancel(*m_recentreTimer);
    m_recentreTimer.reset();
}

void MindMapController::setViewAnimationsEnabled(bool enabled)
{
    if (enabled == m_animationsEnabled) return;
    m_animationsEnabled = enabled;
    // Turning animations off stops a running one midway; later transitions jump straight to their
    // target.
    if (!enabled) cancelViewAnimation();
}

// The two hooks let toggleNodeExpanded ask the canvas where a node is and have the view shifted
// afterwards. Both are optional and checked before use.
void MindMapController::attachCanvas(std::function<std::optional<QPointF>(const QString &)> nodeScreenPosition,
                                     std::function<void(const QString &, QPointF)> compensateViewDrift)
{
    m_nodeScreenPosition = std::move(nodeScreenPosition);
    m_compensateViewDrift = std::move(compensateViewDrift);
}

void MindMapController::detachCanvas()
{
    m_nodeScreenPosition = nullptr;
    m_compensateViewDrift = nullptr;
}

void MindMapController::compensateViewDrift(QPointF previousScreenPosition, QPointF newScreenPosition)
{
    const QPointF difference = previousScreenPosition - newScreenPosition;
    // Shifts of up to one pixel on both axes are ignored. A node that was at (200, 100) and is now
    // at (200, 140) gives (0, -40), which moves the view up by 40.
    if (std::abs(difference.x()) <= 1 && std::abs(difference.y()) <= 1) return;
    m_zoomPan.setTranslation(m_zoomPan.translation() + difference);
}

void MindMapController::animateViewTransition(int durationMs, QPointF canvasPoint, double zoom,
                                              std::optional<QPointF> focalPoint)
{
    if (!m_viewport || m_disposed) return;
    // Makes steps of an earlier transition stale, so two runs cannot pull the view in different
    // directions.
    const quint64 generation = ++m_animationGeneration;
    if (m_stepTimer) m_clock->cancel(*m_stepTimer);
    m_stepTimer.reset();
    Animation a;
    a.generation = generation;
    a.startScale = m_zoomPan.scale();
    a.startTranslation = m_zoomPan.translation();
    // Clamped before the translation is worked out from it, so that scale and position fit
    // together at the end.
    a.targetScale = ZoomPanManager::clampZoom(zoom);
    a.focalPoint = focalPoint;
    // A screen position is canvas position times scale plus translation. Keeping x = 500 still
    // while going from scale 1 to 2 with translation 100 gives 500 - 400 * 2 = -300. Without a
    // focal point the canvas point goes to the middle: point 300 at scale 2 in a 1000 wide
    // viewport gives 500 - 600 = -100.
    if (focalPoint)
        a.targetTranslation = *focalPoint - (*focalPoint - a.startTranslation) / a.startScale * a.targetScale;
    else
        a.targetTranslation = QPointF(m_viewport->width() / 2, m_viewport->height() / 2) - canvasPoint * a.targetScale;
    if (!m_animationsEnabled || durationMs <= 0) {
        m_zoomPan.setZoom(a.targetScale, focalPoint);
        if (!focalPoint) m_zoomPan.setTranslation(a.targetTranslation);
        return;
    }
    a.startMs = m_clock->nowMs();
    a.durationMs = durationMs;
    m_animation = a;
    // The first step runs at once, and each step then schedules the next.
    animationStep(generation);
}

void MindMapController::animationStep(quint64 generation)
{
    if (m_disposed || generation != m_animationGeneration) return;
    const Animation &a = m_animation;
    // Progress follows the clock, not the number of steps, so late timers make the motion coarser
    // but not longer.
    const double progress =
        std::clamp(double(m_clock->nowMs() - a.startMs) / double(std::max(1, a.durationMs)), 0.0, 1.0);
    // The last step sets the exact target rather than an interpolated value, and schedules nothing
    // more.
    if (progress >= 1) {
        m_stepTimer.reset();
        m_zoomPan.setZoom(a.targetScale, a.focalPoint);
        if (!a.focalPoint) m_zoomPan.setTranslation(a.targetTranslation);
        return;
    }
    const double e = easeInOutCubic(progress);
    m_zoomPan.setZoom(a.startScale + (a.targetScale - a.startScale) * e);
    // Set after the zoom, so the interpolated translation is the one that stands. Both use the
    // same eased progress and arrive together.
    m_zoomPan.setTranslation(a.startTranslation + (a.targetTranslation - a.startTranslation) * e);
    m_stepTimer = m_clock->startOneShot(kViewStepMs, [this, generation] {
        // This timer has fired, so its handle is dropped before the next step stores a new one.
        m_stepTimer.reset();
        animationStep(generation);
    });
}

} // namespace mind_map
