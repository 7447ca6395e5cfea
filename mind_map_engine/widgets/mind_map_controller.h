#pragma once

// The one object through which a mind map is edited: it holds the current document
// (replaced, never changed in place, on every edit), the undo history, the node selection,
// the arrow and summary selection and creation modes, and the view (zoom, pan, focus mode,
// animated transitions). Listeners hear of every change; events say what kind it was.

#include "mind_map_engine/history/history_manager.h"
#include "mind_map_engine/i18n/mind_map_strings.h"
#include "mind_map_engine/interaction/selection_manager.h"
#include "mind_map_engine/interaction/zoom_pan_manager.h"
#include "mind_map_engine/models/mind_map_event.h"
#include "mind_map_engine/rendering/node_renderer.h"
#include "mind_map_engine/utils/mind_map_clock.h"
#include "mind_map_engine/utils/tree_utils.h"

#include <QFuture>

#include <functional>
#include <memory>
#include <optional>

namespace mind_map {

class MindMapController : public ChangeNotifier {
public:
    // A whole number from 0 up to, not including, the bound.
    using RandomSource = std::function<int(int bound)>;

    explicit MindMapController(const MindMapData &data, std::shared_ptr<MindMapClock> clock = {},
                               RandomSource random = {});
    ~MindMapController() override;
    MindMapController(const MindMapController &) = delete;
    MindMapController &operator=(const MindMapController &) = delete;

    const MindMapData &data() const { return m_data; }
    const MindMapConfig &config() const { return m_config; }
    const MindMapStrings &strings() const { return *m_strings; }
    const std::optional<MindMapEvent> &lastEvent() const { return m_lastEvent; }
    // Counts emissions: tells one emission of `lastEvent` from an equal later one.
    quint64 lastEventSerial() const { return m_lastEventSerial; }
    SelectionManager &selectionManager() { return m_selection; }
    ZoomPanManager &zoomPanManager() { return m_zoomPan; }
    bool isDisposed() const { return m_disposed; }
    MindMapClock &clock() const { return *m_clock; }

    // Every emitted event, for any number of subscribers; the handle unsubscribes.
    int subscribe(std::function<void(const MindMapEvent &)> subscriber);
    void unsubscribe(int handle);
    void emitEvent(const MindMapEvent &event);
    void dispose();

    QStringList getSelectedNodeIds() const { return m_selection.selectedNodeIds(); }
    QString defaultNewNodeTopic() const { return m_strings->newNode; }
    // The document to save: the node under a topic edit carries its checkpoint topic,
    // never the live text of the field.
    MindMapData getPersistableData() const;
    QFuture<QByteArray> exportToPng() const;
    // The canvas publishes its decoded images for the export.
    void setNodeImages(NodeImages images) { m_nodeImages = std::move(images); }

    // Decides whether an edit may replace the tree `current` by `proposed`. A refused edit
    // is not applied: it records no step, leaves undo and redo as they were and emits
    // nothing. Undo and redo are never asked: they go back to trees the map already had.
    using ChangeGuard = std::function<bool(const NodePtr &current, const NodePtr &proposed)>;
    void setChangeGuard(ChangeGuard guard) { m_changeGuard = std::move(guard); }

    // Structure edits; the adding and moving ones say whether the guard let them through.
    bool addChildNode(const QString &parentId, std::optional<QString> topic = {});
    bool addSiblingNode(const QString &nodeId, std::optional<QString> topic = {});
    bool addParentNode(const QString &nodeId);
    // A whole branch (already with fresh ids) as the parent's last child: one undo step.
    bool addBranch(const QString &parentId, const NodePtr &branch);
    void removeNode(const QString &nodeId);
    bool moveNode(const QString &nodeId, const QString &newParentId, std::optional<int> index = {});
    void toggleNodeExpanded(const QString &nodeId);
    void updateNodeDecorationWithHistory(const QString &nodeId, std::optional<NodeStyle> style,
                                         std::vector<TagData> tags);
    void setLayoutDirection(LayoutDirection direction);
    void setTheme(const MindMapTheme &theme);
    // Replaces one node (its branch with it), unrecorded; false when the guard refused it.
    bool updateNode(const QString &nodeId, const NodePtr &node);
    void addNodeIcon(const QString &nodeId, const QString &icon);
    void addNodeTag(const QString &nodeId, const TagData &tag);
    void setNodeHyperLink(const QString &nodeId, std::optional<QString> link);
    void setNodeImage(const QString &nodeId);

    // The in-place topic edit. The live text is shown (and laid out) through the tree while
    // it is typed; only a commit records it, and a checkpoint is what a save may take.
    std::optional<QString> editingNodeId() const { return m_editingNodeId; }
    bool isTopicComposing() const { return m_topicComposing; }
    void beginNodeTopicEdit(const QString &nodeId);
    void previewNodeTopicEdit(const QString &nodeId, const QString &text, bool isComposing);
    bool checkpointActiveNodeTopicEdit();
    bool commitActiveNodeTopicEdit();
    void commitNodeTopicEdit(const QString &nodeId, const QString &preEditTopic, const QString &newTopic);
    void cancelNodeTopicEdit(const QString &nodeId);
    void requestNodeEdit(const QString &nodeId);
    // Trimmed; longer than `maxLength` graphemes only when not longer than `fallback`.
    static QString normalizeTopic(const QString &candidate, const QString &fallback, int maxLength = 500);
    static int graphemeCount(const QString &text);

    // History.
    bool undo();
    bool redo();
    bool canUndo() const { return m_history.canUndo(); }
    bool canRedo() const { return m_history.canRedo(); }

    // Arrows and summaries.
    std::optional<QString> selectedArrowId() const { return m_selectedArrowId; }
    std::optional<QString> selectedSummaryId() const { return m_selectedSummaryId; }
    bool isArrowCreationMode() const { return m_arrowMode; }
    std::optional<QString> arrowSourceNodeId() const { return m_arrowSource; }
    bool isSummaryCreationMode() const { return m_summaryMode; }
    QStringList summarySelectedNodeIds() const { return m_summaryChosen; }
    void selectArrow(const QString &arrowId);
    void deselectArrow();
    void selectSummary(const QString &summaryId);
    void deselectSummary();
    std::optional<ArrowData> getArrow(const QString &arrowId) const;
    std::optional<SummaryData> getSummary(const QString &summaryId) const;
    void updateArrow(const QString &arrowId, const ArrowData &arrow);
    void updateArrowControlPoints(const QString &arrowId, QPointF delta1, QPointF delta2);
    void removeArrow(const QString &arrowId);
    void updateSummary(const QString &summaryId, const SummaryData &summary);
    void removeSummary(const QString &summaryId);
    void startArrowCreationMode();
    void selectArrowSourceNode(const QString &nodeId);
    void selectArrowTargetNode(const QString &nodeId);
    void exitArrowCreationMode();
    void startSummaryCreationMode();
    void toggleSummaryNodeSelection(const QString &nodeId);
    void createSummaryFromSelection();
    void exitSummaryCreationMode();

    // The view.
    void setViewportSize(std::optional<QSizeF> size) { m_viewport = size; }
    std::optional<QSizeF> viewportSize() const { return m_viewport; }
    void fitToView(int durationMs = 300);
    void centerView();
    void setZoom(double zoom, int durationMs = 0);
    double getZoom() const { return m_zoomPan.scale(); }
    bool isFocusMode() const { return m_focusMode; }
    std::optional<QString> focusedNodeId() const { return m_focusedNodeId; }
    void focusNode(const QString &nodeId);
    void exitFocusMode();
    void cancelViewAnimation();
    void setViewAnimationsEnabled(bool enabled);
    bool viewAnimationsEnabled() const { return m_animationsEnabled; }
    // What an attached canvas answers: a node's centre on screen, and the move that keeps
    // a node where it was after its branch was expanded or collapsed.
    void attachCanvas(std::function<std::optional<QPointF>(const QString &)> nodeScreenPosition,
                      std::function<void(const QString &, QPointF)> compensateViewDrift);
    void detachCanvas();
    // The canvas's drift compensation: moves the view by what the node moved, unless that
    // is within a pixel each way.
    void compensateViewDrift(QPointF previousScreenPosition, QPointF newScreenPosition);

    // New root branch colours (public for their rule's tests).
    Argb generateRandomRootBranchColor() const;
    static NodePtr initializeNodeDirections(const NodePtr &node, LayoutDirection direction, bool isRoot,
                                            std::optional<LayoutDirection> inherited = {});

private:
    NodePtr requireNode(const QString &id) const;
    bool admits(const NodePtr &proposed) const;
    void replaceRoot(const NodePtr &root);
    void recordOperation(std::shared_ptr<Operation> operation, std::optional<QStringList> before = {},
                         std::optional<QStringList> after = {});
    void restoreSelection(const QStringList &ids);
    std::optional<Argb> resolveBranchColor(const QString &nodeId) const;
    NodePtr newNode(const QString &topic, std::optional<LayoutDirection> direction, std::optional<Argb> colour) const;
    QPointF mindMapCenterInCanvas() const;
    QRectF wholeMapBounds() const;
    void animateViewTransition(int durationMs, QPointF canvasPoint, double zoom, std::optional<QPointF> focalPoint);
    void animationStep(quint64 generation);
    std::pair<QPointF, QPointF> calculateArrowDeltas(const QString &fromId, const QString &toId) const;

    MindMapConfig m_config;
    const MindMapStrings *m_strings;
    std::shared_ptr<MindMapClock> m_clock;
    RandomSource m_random;
    MindMapData m_data;
    std::optional<MindMapEvent> m_lastEvent;
    quint64 m_lastEventSerial = 0;
    SelectionManager m_selection;
    HistoryManager m_history;
    ZoomPanManager m_zoomPan;
    int m_zoomPanListener = 0;
    std::vector<std::pair<int, std::function<void(const MindMapEvent &)>>> m_subscribers;
    int m_lastSubscriber = 0;
    bool m_streamClosed = false;
    NodeImages m_nodeImages;
    bool m_disposed = false;

    ChangeGuard m_changeGuard;

    std::optional<QString> m_editingNodeId;
    QString m_preEditTopic;
    QString m_checkpointTopic;
    bool m_topicComposing = false;
    // The last tree built for a save during a topic edit, with what it was built from:
    // the same tree and checkpoint give the same tree (and so the identity a saver
    // compares).
    struct PersistableCache {
        NodePtr source;
        QString nodeId;
        QString checkpoint;
        NodePtr root;
    };
    mutable std::optional<PersistableCache> m_persistable;
    void clearTopicEdit();
    void setNodeTopic(const QString &nodeId, const NodePtr &node, const QString &topic);

    bool m_arrowMode = false;
    std::optional<QString> m_arrowSource;
    std::optional<QString> m_selectedArrowId;
    bool m_summaryMode = false;
    QStringList m_summaryChosen;
    std::optional<QString> m_selectedSummaryId;

    std::optional<QSizeF> m_viewport;
    bool m_focusMode = false;
    std::optional<QString> m_focusedNodeId;
    bool m_animationsEnabled = true;
    quint64 m_animationGeneration = 0;
    std::optional<int> m_stepTimer;
    std::optional<int> m_recentreTimer;
    struct Animation {
        quint64 generation = 0;
        qint64 startMs = 0;
        int durationMs = 0;
        double startScale = 1, targetScale = 1;
        QPointF startTranslation, targetTranslation;
        std::optional<QPointF> focalPoint;
    };
    Animation m_animation;
    std::function<std::optional<QPointF>(const QString &)> m_nodeScreenPosition;
    std::function<void(const QString &, QPointF)> m_compensateViewDrift;
};

} // namespace mind_map
