#pragma once

// One open book mind map: reads the row and its document, resolves the node bindings
// against the book's chapters and outlines, decorates the node markers, hands the
// document to the engine's controller and saves every change (a topic being typed
// included) 650 ms after the last one, one write at a time, behind a save status. A save
// replaces the stored document only while it is still the text the page read or last
// wrote; when another version was stored meanwhile, the page's document is kept as a
// copy beside it and the page reloads. It keeps out of the way while cloud sync runs and
// reloads when a sync brought another version, after writing what it still holds. Until
// its last write after closing has ended it stays registered with the pending saves, so
// it outlives its page.

#include "core/async.h"
#include "core/clock.h"
#include "entity/book/book_entity.h"
#include "entity/book/chapter_entity.h"
#include "entity/mind_map/book_mind_map_entity.h"
#include "event/event_bus.h"
#include "mind_map_engine/widgets/mind_map_controller.h"
#include "pages/book/mind_maps/editor/mind_map_editor_document.h"
#include "pages/book/mind_maps/editor/mind_map_text_release.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct SyncStateUpdateEvent;

class BookMindMapEditorLogic : public std::enable_shared_from_this<BookMindMapEditorLogic> {
public:
    enum class SaveStatus { saved, pending, saving, failed };
    static constexpr qint64 kAutosaveDelayMs = 650;

    static inline const QString kNodeLimitToast = QStringLiteral("单张脑图最多支持 1000 个节点");
    static inline const QString kLevelLimitToast = QStringLiteral("脑图最多支持 32 层节点");
    static inline const QString kTooLargeMessage = QStringLiteral("脑图数据已超过 2MB，请精简节点内容后重试");
    static inline const QString kSaveFailedMessage = QStringLiteral("脑图保存失败，请点击重试");
    static inline const QString kRowGoneMessage = QStringLiteral("脑图不存在或已删除");
    static inline const QString kKeptAsCopyMessage = QStringLiteral("脑图已在别处更新，你的修改已另存为副本");
    static inline const QString kUnavailableText = QStringLiteral("脑图数据无法打开");

    explicit BookMindMapEditorLogic(QString mindMapId);
    ~BookMindMapEditorLogic();
    BookMindMapEditorLogic(const BookMindMapEditorLogic &) = delete;
    BookMindMapEditorLogic &operator=(const BookMindMapEditorLogic &) = delete;

    // --- what the page provides (set before start) -----------------------------------
    std::function<void()> onChanged;
    // Runs before the controller is disposed, so that a canvas can let go of it first.
    std::function<void()> onControllerDropping;
    std::function<void(const QString &)> toast;
    // Shows the chapter or outline: switches the catalogue's tab and opens it in the
    // active pane; false when it could not be shown.
    std::function<QCoro::Task<bool>(ChapterEntity)> openRecord;
    // Asks the author (dialog tag, title, text); runs the action on "删除".
    std::function<void(const QString &, const QString &, const QString &, std::function<void()>)> confirmDelete;
    // The editor's copy of the open book, when there is one.
    std::function<BookEntity *()> editorBook;
    // Whether the sync engine runs now; none asks the sync engine.
    std::function<bool()> isSyncRunning;
    // The engine's time and timers; none uses the process scheduler.
    std::shared_ptr<mind_map::MindMapClock> engineClock;

    // Registers the pending save, follows sync and starts the first load.
    void start(bool darkMode);
    // The page closes: commits an open topic edit and writes the last change; the
    // controller is disposed and the pending save unregistered once that write ended.
    void close();
    bool isClosed() const { return m_closed; }
    // Completes when the write started by close() has ended.
    QCoro::Task<> closed();

    // --- state -----------------------------------------------------------------------
    const QString &mindMapId() const { return m_mindMapId; }
    const std::optional<BookMindMapEntity> &row() const { return m_row; }
    mind_map::MindMapController *controller() const { return m_controller.get(); }
    bool isLoading() const { return m_loading; }
    bool isEditing() const { return m_controller && m_row; }
    bool isUnavailable() const { return !m_loading && !isEditing(); }
    SaveStatus saveStatus() const { return m_saveStatus; }
    const std::optional<QString> &statusMessage() const { return m_statusMessage; }
    bool isSyncing() const { return m_syncing; }
    bool isExporting() const { return m_exporting; }
    bool isDarkMode() const { return m_darkMode; }
    const QString &style() const { return m_style; }
    const QString &templateId() const { return m_template; }
    const QString &lastSavedDocument() const { return m_lastSaved; }
    const MindMapNodeMarkerConfig &markerConfig() const { return m_markerConfig; }
    const QSet<QString> &markerFilter() const { return m_markerFilter; }
    bool hasSaveInFlight() const { return m_inFlight.has_value(); }
    bool hasSaveTimer() const { return m_saveTimer.isActive(); }

    // The text a save would write now.
    QString currentDocument() const;
    mind_map::MindMapTheme theme() const { return MindMapEditorDocument::resolveTheme(m_style, m_darkMode); }
    QHash<QString, double> nodeOpacities() const;
    QString saveStatusText() const;
    QString filterButtonText() const;
    std::optional<QString> selectedNodeId() const;

    // --- loading and saving ------------------------------------------------------------
    QCoro::Task<> load();
    mind_map::NodePtr resolveBindingsWith(const mind_map::NodePtr &root, const QString &bookId,
                                          const QList<ChapterEntityPtr> &records) const;
    QCoro::Task<mind_map::NodePtr> resolveBindings(mind_map::NodePtr root, QString bookId);
    void handleControllerChange();
    void scheduleSaveIfChanged();
    void saveInBackground();
    QCoro::Task<> saveNow();
    QCoro::Task<> flushSave();
    QCoro::Task<> flushForExternalAction();

    // --- sync, theme, canvas events -------------------------------------------------------
    void handleSyncStateUpdate(const SyncStateUpdateEvent &event);
    QCoro::Task<> finishSyncAndRefresh();
    QCoro::Task<> refreshMarkerConfig();
    void setDarkMode(bool dark);
    void handleEvent(const mind_map::MindMapEvent &event);
    QCoro::Task<> openBinding(mind_map::NodeBindingData binding);

    // --- toolbar commands ---------------------------------------------------------------
    void zoomBy(double factor);
    void editSelected();
    void addChild();
    void addSibling();
    void deleteSelected();
    void removeNode(const QString &nodeId);
    void setStyle(const QString &styleId);
    void setLayout(const QString &layoutId);
    void setMarkerFilter(QSet<QString> filter);
    void undo();
    void redo();
    void fitToView();
    // Whether an edit may turn the tree `current` into `proposed`: refused (with its toast)
    // only when it takes the map over the node or level limit, so a map already over it
    // (brought by a sync) can still be edited and made smaller.
    bool admitsChange(const mind_map::NodePtr &current, const mind_map::NodePtr &proposed);
    // The node the binding command is for: the selected one, in the tree; none (with a
    // toast when nothing is selected) otherwise.
    mind_map::NodePtr bindingTarget();
    // The binding dialog's answer: the node gets it, or loses its binding with none.
    void applyBinding(const QString &nodeId, std::optional<mind_map::NodeBindingData> binding);
    // The marker dialog's answers.
    void applyMarker(const QString &nodeId, std::optional<MindMapNodeMarkerDefinition> definition);
    QCoro::Task<MindMapNodeMarkerConfig> createCustomMarker(QString name);
    QCoro::Task<> requestDeleteCustomMarker(MindMapNodeMarkerDefinition definition);
    QCoro::Task<> deleteCustomMarker(MindMapNodeMarkerDefinition definition);
    QCoro::Task<> exportImage();

private:
    struct SaveWrite;

    void changed();
    bool isUnsaved(const QString &document) const;
    void afterWrapperChange();
    void showToast(const QString &message);
    void setSaveStatus(SaveStatus status, std::optional<QString> message = {});
    bool isCurrent(quint64 generation, const QString &id) const;
    void dropController();
    std::unique_ptr<mind_map::MindMapController> makeController(const mind_map::MindMapData &data);
    void redecorate(const MindMapNodeMarkerConfig &config);
    // Writes `document` over `expected` (compare-and-swap); false when the row held
    // another text, and `document` was stored as a new map beside it instead.
    QCoro::Task<bool> persist(QString expected, QString document);
    void restartSaveTimer();
    struct DocumentKey;
    struct EncodedDocument;
    // The document of `key` encoded on a worker thread (and kept as the last encoding).
    QCoro::Task<EncodedDocument> encodeInWorker(DocumentKey key);
public:
    quint64 rowVersion() const { return m_rowVersion; }
private:
    static QCoro::Task<> runLoad(std::shared_ptr<BookMindMapEditorLogic> self);
    static QCoro::Task<> runSaveNow(std::shared_ptr<BookMindMapEditorLogic> self);
    static QCoro::Task<> runClose(std::shared_ptr<BookMindMapEditorLogic> self, std::optional<QString> document);
    static QCoro::Task<> runOpenBinding(std::shared_ptr<BookMindMapEditorLogic> self,
                                        mind_map::NodeBindingData binding);
    static QCoro::Task<> runFinishSync(std::shared_ptr<BookMindMapEditorLogic> self);
    static QCoro::Task<> runRefreshMarkers(std::shared_ptr<BookMindMapEditorLogic> self);
    static QCoro::Task<> runExport(std::shared_ptr<BookMindMapEditorLogic> self);
    static QCoro::Task<MindMapNodeMarkerConfig> runCreateMarker(std::shared_ptr<BookMindMapEditorLogic> self,
                                                                QString name);
    static QCoro::Task<> runRequestDeleteMarker(std::shared_ptr<BookMindMapEditorLogic> self,
                                                MindMapNodeMarkerDefinition definition);
    static QCoro::Task<> runDeleteMarker(std::shared_ptr<BookMindMapEditorLogic> self,
                                         MindMapNodeMarkerDefinition definition);
    void setEditorMarkerJson(const QString &bookId, const QString &json);

    QString m_mindMapId;
    std::optional<BookMindMapEntity> m_row;
    std::unique_ptr<mind_map::MindMapController> m_controller;
    int m_controllerListener = 0;
    int m_controllerEvents = 0;
    core::TimerHandle m_saveTimer;
    // The running write, which later saves wait for.
    std::optional<core::Completer<void>> m_inFlight;
    QString m_template = QStringLiteral("blank");
    QString m_style = QStringLiteral("minimal");
    QString m_lastSaved;
    bool m_loading = true;
    // A reload writes what the page holds before it reads: a save it runs that ends in
    // a copy needs no reload of its own.
    bool m_flushingForReload = false;
    // The tree last seen while a topic is being typed.
    mind_map::NodePtr m_lastEditingRoot;
    bool m_darkMode = false;
    // The document last handled, its root compared by identity.
    std::optional<mind_map::MindMapData> m_lastSeen;
    bool isLastSeen(const mind_map::MindMapData &data) const;
    bool syncEngineRunning() const;
    SaveStatus m_saveStatus = SaveStatus::saved;
    std::optional<QString> m_statusMessage;
    bool m_openingBinding = false;
    bool m_exporting = false;
    bool m_syncing = false;
    bool m_mindMapsTouched = false;
    bool m_bookTouched = false;
    quint64 m_loadGeneration = 0;
    quint64 m_controllerGeneration = 0;
    quint64 m_rowVersion = 0;
    // The last encoding of the open document, made by a save (on a worker thread) or on
    // request: encoding 2 MiB is the costly part, so a change notification never does it.
    struct EncodedDocument {
        mind_map::NodePtr root;
        mind_map::LayoutDirection direction = mind_map::LayoutDirection::side;
        QString style;
        QString templateId;
        QString text;
        qsizetype utf8Size = -1;
    };
    mutable std::optional<EncodedDocument> m_encoded;
    // Replaced documents, freed on a worker thread.
    mutable MindMapTextRelease m_textRelease;
    qsizetype currentDocumentUtf8Size() const;
    // What the stored form depends on: the tree (by identity), the direction, the style
    // and the template.
    struct DocumentKey {
        mind_map::NodePtr root;
        mind_map::LayoutDirection direction = mind_map::LayoutDirection::side;
        QString style;
        QString templateId;
        bool operator==(const DocumentKey &other) const
        {
            return root == other.root && direction == other.direction && style == other.style &&
                   templateId == other.templateId;
        }
    };
    DocumentKey currentKey() const;
    bool isEncoded(const DocumentKey &key) const;
    // The open document known to encode to the stored text (nothing to write for it).
    mutable std::optional<DocumentKey> m_savedKey;
    // Whether a save may have something to write, without encoding the document: exact
    // when the document's encoding is known, otherwise any other tree counts; the save
    // itself decides on the encoded text.
    bool mayBeUnsaved() const;
    // The encoded lone root of a row stored without a document.
    std::optional<QString> m_emptyBaseline;
    EventSubscription m_syncSubscription;
    MindMapNodeMarkerConfig m_markerConfig;
    QSet<QString> m_markerFilter;
    bool m_started = false;
    bool m_closed = false;
    core::Completer<void> m_closedCompleter;
};
