/*
 * Keeps one mind map open for editing: it reads the stored row, gives its tree to a controller,
 * and writes edits back after a delay or when a flush asks for it. Controller changes restart the
 * autosave timer; the timer, the flushes and closing all end in runSaveNow, which lets one write
 * run at a time and leaves the database work to persist. The long operations are static coroutines
 * that hold a shared_ptr to the logic, and loads and saves compare generation counters after
 * waiting, since the page may show another tree by then. The instance must already be owned by a
 * shared_ptr when start is called.
 */
#include "pages/book/mind_maps/editor/book_mind_map_editor_logic.h"

#include "core/text_utf8.h"
#include "core/worker_task.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_book_mind_map.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_pull_mind_maps.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "pages/book/mind_maps/editor/book_mind_map_image_export_util.h"
#include "pages/book/mind_maps/editor/scheduler_mind_map_clock.h"
#include "utils/id_util.h"
#include "utils/log_util.h"
#include "utils/mind_map/mind_map_node_marker.h"
#include "utils/pending_save_util.h"
#include "utils/time_util.h"
#include "widget/hud_util.h"

using mind_map::LayoutDirection;
using mind_map::MindMapController;
using mind_map::MindMapData;
using mind_map::MindMapEvent;
using mind_map::MindMapTheme;
using mind_map::NodeBindingData;
using mind_map::NodeChanges;
using mind_map::NodePtr;

namespace {

// Both conditions count: a row with deletedAt 0 but expunged 1 is not live, and the page treats it
// like a missing row.
bool isLive(const BookMindMapEntity &row) { return row.deletedAt == 0 && row.expunged != 1; }

// A task that does no work, for the save callback that must return one although the logic has
// already been destroyed.
QCoro::Task<> nothing() { co_return; }

} // namespace

BookMindMapEditorLogic::BookMindMapEditorLogic(QString mindMapId) : m_mindMapId(std::move(mindMapId)) {}

// Detaches and disposes a controller that is still here, without the onControllerDropping call or
// the generation step of dropController. After a completed close the controller is already gone
// and only the unregister runs again.
BookMindMapEditorLogic::~BookMindMapEditorLogic()
{
    if (m_controller) {
        m_controller->removeListener(m_controllerListener);
        m_controller->dispose();
    }
    PendingSaveUtil::unregister(this);
}

// Registration and loading happen here and not in the constructor, because weak_from_this yields
// an empty pointer until a shared_ptr owns the object. A second call returns at once, so the save
// callback and the subscription are set up once.
void BookMindMapEditorLogic::start(bool darkMode)
{
    if (m_started) return;
    m_started = true;
    m_darkMode = darkMode;
    // The callbacks hold a weak pointer. With a shared one, the save registry and the event bus
    // would keep the logic alive for as long as they keep the callback.
    std::weak_ptr<BookMindMapEditorLogic> weak = weak_from_this();
    PendingSaveUtil::registerSave(this, [weak]() -> QCoro::Task<> {
        if (auto self = weak.lock()) return self->flushForExternalAction();
        return nothing();
    });
    // A sync already under way sent its started event before this page subscribed, so the state is
    // asked for once here.
    m_syncing = syncEngineRunning();
    m_syncSubscription = eventBus.on<SyncStateUpdateEvent>([weak](const SyncStateUpdateEvent &event) {
        if (auto self = weak.lock()) self->handleSyncStateUpdate(event);
    });
    core::spawnDetached(load(), QStringLiteral("BookMindMapEditorLogic.load"));
}

// Starts the last save and returns without waiting for it; closed() tells when it has ended.
// m_closed is set first, so from here on changed() is silent and loads stop at their next
// isCurrent check.
void BookMindMapEditorLogic::close()
{
    if (m_closed) return;
    m_closed = true;
    m_syncSubscription = {};
    m_saveTimer.cancel();
    // Commits the topic in the editor so that the last save contains it. The listener this may
    // trigger finds m_closed set and starts no new autosave.
    if (m_controller) m_controller->commitActiveNodeTopicEdit();
    m_saveTimer.cancel();
    core::spawnDetached(runClose(shared_from_this(), std::nullopt), QStringLiteral("BookMindMapEditorLogic.close"));
}

// Stays pending until close has been called and its flush has ended. It completes after a failed
// last save too, so whoever waits for it must not take completion as proof that the text was
// written.
QCoro::Task<> BookMindMapEditorLogic::closed() { return m_closedCompleter.future(); }

// The shared_ptr parameter lives in the coroutine frame, so the logic outlives its page until the
// last write has ended.
QCoro::Task<> BookMindMapEditorLogic::runClose(std::shared_ptr<BookMindMapEditorLogic> self, std::optional<QString>)
{
    try {
        QCoro::Task<> flushing = self->flushSave();
        co_await std::move(flushing);
    } catch (...) {
        // The failed save has reported itself; the page is gone.
    }
    // Unregistered only after the flush: a page that opens the same map meanwhile calls flushAll
    // before reading, and still finds this save to wait for.
    PendingSaveUtil::unregister(self.get());
    self->dropController();
    self->m_closedCompleter.complete();
}

// --- state -----------------------------------------------------------------------------

void BookMindMapEditorLogic::changed()
{
    // Work that ends after close may still alter fields, but it must not call into a page that is
    // gone.
    if (!m_closed && onChanged) onChanged();
}

void BookMindMapEditorLogic::showToast(const QString &message)
{
    if (toast) toast(message);
    else core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("BookMindMapEditorLogic.toast"));
}

void BookMindMapEditorLogic::setSaveStatus(SaveStatus status, std::optional<QString> message)
{
    m_saveStatus = status;
    // The message belongs to the failed state alone; moving to another status clears it, so no old
    // error text lingers beside a later success.
    m_statusMessage = status == SaveStatus::failed ? std::move(message) : std::nullopt;
    changed();
}

// Tells a coroutine that has waited whether its result is still wanted. If load 1 is waiting for
// the database when load 2 starts, the counter stands at 2, load 1 compares its own 1 with it and
// stops without touching the page.
bool BookMindMapEditorLogic::isCurrent(quint64 generation, const QString &id) const
{
    return !m_closed && id == m_mindMapId && generation == m_loadGeneration;
}

bool BookMindMapEditorLogic::syncEngineRunning() const
{
    // An installed hook decides alone. Otherwise exists() is asked before instance(), so
    // instance() is reached only when there is an engine.
    if (isSyncRunning) return isSyncRunning();
    return SyncUtil::exists() && SyncUtil::instance().isSyncing();
}

// Compares with the data of the last handled change. A notification that altered none of these
// five fields then causes neither a save nor a page update. Before the first load there is nothing
// to compare with, and the answer is false.
bool BookMindMapEditorLogic::isLastSeen(const MindMapData &data) const
{
    if (!m_lastSeen) return false;
    return m_lastSeen->nodeData == data.nodeData && m_lastSeen->direction == data.direction &&
           m_lastSeen->theme == data.theme && m_lastSeen->arrows == data.arrows &&
           m_lastSeen->summaries == data.summaries;
}

// Identifies the stored form of the map without encoding it. It reads the controller without a
// null check, so callers make sure there is one.
BookMindMapEditorLogic::DocumentKey BookMindMapEditorLogic::currentKey() const
{
    const MindMapData data = m_controller->getPersistableData();
    return DocumentKey{data.nodeData, data.direction, m_style, m_template};
}

// Whether the cached text belongs to this key. Theme, arrows and summaries are not compared,
// because a change in them alone does not alter the stored text.
bool BookMindMapEditorLogic::isEncoded(const DocumentKey &key) const
{
    return m_encoded && m_encoded->root == key.root && m_encoded->direction == key.direction &&
           m_encoded->style == key.style && m_encoded->templateId == key.templateId;
}

// The text that a save would store now, or the last stored text when no controller exists. The
// encoding is cached with the values it was made from, so repeated calls on an unchanged map
// encode once; a const call may therefore replace m_encoded and m_savedKey.
QString BookMindMapEditorLogic::currentDocument() const
{
    if (!m_controller) return m_lastSaved;
    const MindMapData data = m_controller->getPersistableData();
    // The stored form holds the tree, the direction, the style and the template only.
    const DocumentKey key{data.nodeData, data.direction, m_style, m_template};
    if (isEncoded(key)) return m_encoded->text;
    if (m_encoded) m_textRelease.later(std::move(m_encoded->text));
    m_encoded = EncodedDocument{data.nodeData, data.direction, m_style, m_template,
                                MindMapEditorDocument::encode(data, m_style, m_template)};
    // The text turned out equal to what is stored, so the key is remembered and mayBeUnsaved can
    // later answer for this tree without encoding it.
    if (!isUnsaved(m_encoded->text)) m_savedKey = key;
    return m_encoded->text;
}

// A cheap test that runs on controller changes. It tries the cached text first, then the key last
// known to be stored, and encodes only while a topic is being typed.
bool BookMindMapEditorLogic::mayBeUnsaved() const
{
    if (!m_controller) return false;
    const DocumentKey key = currentKey();
    if (isEncoded(key)) return isUnsaved(m_encoded->text);
    if (m_savedKey && *m_savedKey == key) return false;
    // A topic being typed is saved as its checkpoint, on a fresh copy of the tree at every
    // call: only the encoding tells.
    if (key.root != m_controller->data().nodeData) return isUnsaved(currentDocument());
    // Neither encoded nor known as stored, so it counts as unsaved. This can err on the cautious
    // side, for example when an edit was reversed by hand; runSaveNow then encodes, finds the same
    // text and writes nothing.
    return true;
}

// The size limit is in UTF-8 bytes, not in QString units: \"已保存\" has a length of 3 but takes 9
// bytes. A negative utf8Size marks a size not counted yet, and the count is kept beside the cached
// text.
qsizetype BookMindMapEditorLogic::currentDocumentUtf8Size() const
{
    const QString document = currentDocument();
    if (!m_controller || !m_encoded) return document.toUtf8().size();
    // Counted without a 2 MiB copy; a lone surrogate (stored as a replacement character)
    // is measured by the converted text.
    if (m_encoded->utf8Size < 0)
        m_encoded->utf8Size = core::utf8::wellFormedLength(document).value_or(document.toUtf8().size());
    return m_encoded->utf8Size;
}

// Compares a text with the stored one, with one exception for blank rows. Say a blank row opened
// as the lone root text R: R is not unsaved, while an edited text E is. Once E has been written,
// m_lastSaved is no longer blank and going back to R counts as an edit.
bool BookMindMapEditorLogic::isUnsaved(const QString &document) const
{
    if (document == m_lastSaved) return false;
    // A row stored without a document opened as a lone root: only a real edit writes it.
    return !(m_emptyBaseline && document == *m_emptyBaseline && m_lastSaved.trimmed().isEmpty());
}

QHash<QString, double> BookMindMapEditorLogic::nodeOpacities() const
{
    if (!m_controller) return {};
    return MindMapEditorDocument::buildOpacityMap(m_controller->data().nodeData, m_markerFilter,
                                                  MindMapEditorDocument::allFilterIds(m_markerConfig));
}

QString BookMindMapEditorLogic::saveStatusText() const
{
    // A running sync hides the save status, a failed one included, until the sync and its refresh
    // are over.
    if (m_syncing) return QStringLiteral("同步中");
    switch (m_saveStatus) {
    case SaveStatus::saved: return QStringLiteral("已保存");
    case SaveStatus::pending: return QStringLiteral("待保存");
    case SaveStatus::saving: return QStringLiteral("保存中");
    case SaveStatus::failed: return QStringLiteral("保存失败 · 重试");
    }
    return {};
}

QString BookMindMapEditorLogic::filterButtonText() const
{
    const QStringList all = MindMapEditorDocument::allFilterIds(m_markerConfig);
    // Only the sizes are compared, which works as long as the filter holds ids of the current
    // configuration. That is why code that replaces the configuration also rebuilds or trims the
    // filter. With 2 of 5 ids chosen the button reads 筛选 · 2/5.
    if (m_markerFilter.size() == all.size()) return QStringLiteral("筛选 · 全部");
    return QStringLiteral("筛选 · %1/%2").arg(m_markerFilter.size()).arg(all.size());
}

// Empty unless exactly one node is selected. The commands built on it therefore do nothing, or ask
// for a selection, when zero or several nodes are selected.
std::optional<QString> BookMindMapEditorLogic::selectedNodeId() const
{
    if (!m_controller) return std::nullopt;
    const QStringList ids = m_controller->getSelectedNodeIds();
    if (ids.size() != 1) return std::nullopt;
    return ids.first();
}

// The one way to take the tree off the page while the logic lives on. Does nothing when there is
// no controller.
void BookMindMapEditorLogic::dropController()
{
    if (!m_controller) return;
    // Called while the controller still exists, so that whoever uses it can let go before it is
    // disposed.
    if (onControllerDropping) onControllerDropping();
    // Moved out before the clean-up, so code that runs during disposal already finds m_controller
    // null.
    std::unique_ptr<MindMapController> old = std::move(m_controller);
    // Tells a save or an export that is waiting that the tree it started with is no longer the one
    // on the page.
    ++m_controllerGeneration;
    old->removeListener(m_controllerListener);
    old->dispose();
}

std::unique_ptr<MindMapController> BookMindMapEditorLogic::makeController(const MindMapData &data)
{
    // Created at the first load and kept, so controllers made by later reloads share the same
    // clock.
    if (!engineClock) engineClock = std::make_shared<SchedulerMindMapClock>();
    auto controller = std::make_unique<MindMapController>(data, engineClock);
    std::weak_ptr<BookMindMapEditorLogic> weak = weak_from_this();
    // The guard sees a proposed tree before it takes effect and may refuse it through
    // admitsChange. If the logic is already gone, the change is admitted.
    controller->setChangeGuard([weak](const NodePtr &current, const NodePtr &proposed) {
        auto self = weak.lock();
        return !self || self->admitsChange(current, proposed);
    });
    // One listener id is stored, so the previous controller has to be dropped before a new one is
    // made, as runLoad does; otherwise its id would be overwritten and could not be removed.
    m_controllerListener = controller->addListener([weak] {
        if (auto self = weak.lock()) self->handleControllerChange();
    });
    return controller;
}

// --- loading ------------------------------------------------------------------------------

QCoro::Task<> BookMindMapEditorLogic::load() { return runLoad(shared_from_this()); }

// Replaces what the page shows with the stored row in three stages: write what the page still
// holds, read the row, then build the tree and swap it in. It ends in one of three states: a row
// with a controller is open, no row is unavailable, and a row without a controller could not be
// opened.
QCoro::Task<> BookMindMapEditorLogic::runLoad(std::shared_ptr<BookMindMapEditorLogic> self)
{
    // Taking a new number makes an older load that is still waiting stop at its next check.
    const quint64 generation = ++self->m_loadGeneration;
    const QString id = self->m_mindMapId;
    self->m_saveTimer.cancel();
    if (self->m_controller) {
        // What the page holds is written before another version replaces it: an edit
        // still inside its autosave delay, a topic being typed, a save under way (its
        // write waited for). Where the stored text changed meanwhile, the save keeps the
        // page's version as a copy. A save that fails stops the reload: the edit stays on
        // screen, its status says so.
        bool written = false;
        // While this is set, a save that keeps the page's version as a copy does not start a
        // reload of its own; this load goes on to read the stored version anyway.
        self->m_flushingForReload = true;
        try {
            // Typing can go on while a write is awaited, so one flush may not be enough. Each
            // round saves, takes a fresh checkpoint of an open topic and looks again; after four
            // rounds without a quiet moment the reload is given up.
            for (int round = 0; round < 4 && !written; ++round) {
                QCoro::Task<> flushing = self->flushSave();
                co_await std::move(flushing);
                if (!self->isCurrent(generation, id) || !self->m_controller) break;
                if (self->m_controller->editingNodeId()) self->m_controller->checkpointActiveNodeTopicEdit();
                // Both parts are needed: another caller may have started a save of its own, and
                // the checkpoint just taken may differ from the text just written.
                written = !self->m_inFlight && !self->mayBeUnsaved();
            }
        } catch (...) {
            LogUtil::d(QStringLiteral("脑图重新读取前的保存失败: ") + core::describeException(std::current_exception()));
        }
        self->m_flushingForReload = false;
        if (!self->isCurrent(generation, id)) co_return;
        // The reload is abandoned and the tree stays on the page. What is still unsaved gets
        // another autosave.
        if (self->m_controller && !written) {
            self->scheduleSaveIfChanged();
            co_return;
        }
    } else {
        // A page of this mind map closed a moment ago writes its last change first. When
        // another editor's save fails the row is read all the same: what is stored is
        // still what this page should show.
        try {
            QCoro::Task<> flushing = PendingSaveUtil::flushAll();
            co_await std::move(flushing);
        } catch (...) {
            LogUtil::d(QStringLiteral("脑图加载前的保存失败: ") + core::describeException(std::current_exception()));
        }
    }
    if (!self->isCurrent(generation, id)) co_return;
    // Dropped before the row is read, so no edit can be made on a tree that is about to be
    // replaced.
    self->dropController();
    self->m_loading = true;
    self->changed();

    std::optional<BookMindMapEntity> row;
    try {
        QCoro::Task<std::optional<BookMindMapEntity>> reading = TBBookMindMap(WriterSession::capture()).findMindMap(id);
        row = co_await std::move(reading);
    } catch (...) {
        // An unreadable row ends in the unavailable state, not an endless spinner.
        if (!self->isCurrent(generation, id)) co_return;
        LogUtil::d(QStringLiteral("脑图读取失败: ") + core::describeException(std::current_exception()));
        self->m_loading = false;
        self->changed();
        co_return;
    }
    if (!self->isCurrent(generation, id)) co_return;
    // A missing row and one that is trashed or expunged end alike: no row, no controller and no
    // loading state.
    if (!row || !isLive(*row)) {
        self->m_row.reset();
        self->m_loading = false;
        self->changed();
        co_return;
    }

    bool failed = false;
    try {
        QCoro::Task<std::optional<BookEntity>> bookReading = TBBook(WriterSession::capture()).findBook(row->bookId, false);
        const std::optional<BookEntity> book = co_await std::move(bookReading);
        const MindMapNodeMarkerConfig config =
            MindMapNodeMarkerConfig::decode(book ? book->mindMapMarkerJson : QString());
        const MindMapOpenedDocument opened = MindMapEditorDocument::decode(row->documentJson);
        QCoro::Task<NodePtr> resolving = self->resolveBindings(opened.data.nodeData, row->bookId);
        NodePtr root = co_await std::move(resolving);
        // The colours come from the stored style together with the page's dark mode. The theme is
        // needed before decorateTree, and the layout measured in the worker must use the same one
        // as the controller.
        const MindMapTheme theme = MindMapEditorDocument::resolveTheme(opened.style, self->m_darkMode);
        root = MindMapEditorDocument::decorateTree(root, config, theme);
        // Shaping each character and pair of the topics the first time is most of a first
        // layout of a large map: a worker lays the tree out first, and the measurer hands
        // what it learnt to the canvas's layout on this thread.
        QCoro::Task<> measuring = core::runInWorker([root, theme, direction = opened.data.direction] {
            mind_map::LayoutEngine().calculateLayout(root, theme, direction);
        });
        co_await std::move(measuring);
        // Up to here the work was done on local values. From this check to changed() nothing is
        // awaited, so the new state replaces the old one in a single step that no other coroutine
        // on this thread can see half done.
        if (!self->isCurrent(generation, id)) co_return;

        self->m_markerConfig = config;
        const QStringList all = MindMapEditorDocument::allFilterIds(config);
        self->m_markerFilter = QSet<QString>(all.begin(), all.end());
        self->m_template = opened.templateId;
        self->m_style = opened.style;
        const MindMapData data = opened.data.copyWith(root, std::nullopt, std::nullopt, std::nullopt, theme);
        self->m_controller = self->makeController(data);
        // Set before the first currentDocument call below, which compares the new encoding with
        // it.
        self->m_lastSaved = row->documentJson;
        self->m_encoded.reset();
        self->m_savedKey.reset();
        self->m_emptyBaseline.reset();
        // Covers a row stored without a document. The encoded root becomes the baseline that
        // isUnsaved accepts as equal to the blank text, so merely opening such a map writes
        // nothing.
        if (row->documentJson.trimmed().isEmpty()) {
            self->m_emptyBaseline = self->currentDocument();
            // Set by hand, because the encoding above ran while the baseline was still unset: it
            // looked unsaved then, and currentDocument did not record its key.
            self->m_savedKey = self->currentKey();
        }
        // Whether the opened map differs from its stored text (a renamed bound chapter)
        // is known from the start.
        (void)self->currentDocument();
        // Taken from the finished controller, so a first notification that changes nothing is
        // ignored.
        self->m_lastSeen = self->m_controller->data();
        self->m_row = row;
        ++self->m_rowVersion;
        self->m_saveStatus = SaveStatus::saved;
        self->m_statusMessage.reset();
        self->m_loading = false;
        self->changed();
        // Opening alone can make the map differ from its row, for instance when a binding label
        // took a new chapter title; that difference is saved like an edit.
        self->scheduleSaveIfChanged();
    } catch (...) {
        LogUtil::d(QStringLiteral("脑图无法打开: ") + core::describeException(std::current_exception()));
        failed = true;
    }
    // The row is kept without a controller. Since runSaveNow returns early without a controller, a
    // document that could not be opened is not overwritten.
    if (failed && self->isCurrent(generation, id)) {
        self->m_row = row;
        ++self->m_rowVersion;
        self->dropController();
        self->m_loading = false;
        self->changed();
    }
}

QCoro::Task<NodePtr> BookMindMapEditorLogic::resolveBindings(NodePtr root, QString bookId)
{
    // A map without bindings skips the chapter query altogether.
    if (MindMapEditorDocument::bindingTargetIds(root).isEmpty()) co_return root;
    ChapterListFilter filter;
    filter.bookId = bookId;
    // Only titles, types and deletion marks are compared, so the chapter texts are not requested.
    filter.containsContent = false;
    QCoro::Task<QList<ChapterEntityPtr>> listing = TBChapter(WriterSession::capture()).findChapterList(filter);
    const QList<ChapterEntityPtr> records = co_await std::move(listing);
    co_return resolveBindingsWith(root, bookId, records);
}

// Returns the tree with each binding's label and stale mark brought up to date from the given
// records. It only computes, and the tree passed in is left unchanged.
NodePtr BookMindMapEditorLogic::resolveBindingsWith(const NodePtr &root, const QString &bookId,
                                                    const QList<ChapterEntityPtr> &records) const
{
    const QStringList ids = MindMapEditorDocument::bindingTargetIds(root);
    if (ids.isEmpty()) return root;
    const QSet<QString> wanted(ids.begin(), ids.end());
    QHash<QString, ChapterEntityPtr> byId;
    for (const auto &record : records)
        if (record && wanted.contains(record->id)) byId.insert(record->id, record);
    return MindMapEditorDocument::mapNodes(root, [&](const NodePtr &node) -> NodePtr {
        if (!node->binding) return node;
        const NodeBindingData &binding = *node->binding;
        const bool outline = binding.type == QLatin1String("outline");
        const ChapterEntityPtr record = byId.value(binding.targetId);
        // A binding is stale when its record is missing, belongs to another book, is deleted, or
        // is of the other kind: type 0 is a chapter and other values are outlines. An outline
        // binding whose record has type 0 is stale even though the record exists.
        const bool stale = !record || record->bookId != bookId || record->deletedAt != 0 || record->expunged == 1 ||
                           outline != (record->type != 0);
        // A title that is blank after trimming, or a missing record, gives the label 章节 · 未命名, or
        // 大纲 · 未命名 for an outline.
        const QString title = record ? QString(record->title).trimmed() : QString();
        const QString label = (outline ? QStringLiteral("大纲") : QStringLiteral("章节")) + QStringLiteral(" · ") +
                              (title.isEmpty() ? QStringLiteral("未命名") : title);
        const NodeBindingData resolved = binding.copyWith(label, stale);
        // A binding that is already right keeps its node object instead of getting an equal copy.
        if (resolved == binding) return node;
        NodeChanges changes;
        changes.binding = resolved;
        return node->copyWith(changes);
    });
}

// --- changes and saving ----------------------------------------------------------------

void BookMindMapEditorLogic::handleControllerChange()
{
    // Two paths follow. While a topic is being typed, only the status and the timer are touched;
    // otherwise the change is compared with the last one seen, and a save is planned if the stored
    // form may differ.
    if (!m_controller) return;
    if (m_controller->editingNodeId()) {
        // A topic being typed is saved like any edit, as its checkpoint (the text without
        // an unfinished composition), which the save takes when it runs: encoding waits
        // for the save, not for every key.
        const NodePtr root = m_controller->data().nodeData;
        // The same root means that the notification did not come from a change to the tree, so it
        // must not push the save further away.
        if (root == m_lastEditingRoot || m_closed) return;
        m_lastEditingRoot = root;
        // Only the saved status moves to pending here: a running save keeps its own status, and a
        // failed one stays visible while typing goes on.
        if (m_saveStatus == SaveStatus::saved) setSaveStatus(SaveStatus::pending);
        restartSaveTimer();
        return;
    }
    // Cleared once no topic is being edited, so the first notification of the next edit is not
    // mistaken for one already handled.
    m_lastEditingRoot.reset();
    const MindMapData &data = m_controller->data();
    if (isLastSeen(data)) return;
    m_lastSeen = data;
    // The document is encoded (2 MiB at most) when it is saved, not on every change.
    if (mayBeUnsaved()) {
        setSaveStatus(SaveStatus::pending);
        scheduleSaveIfChanged();
    }
    changed();
}

void BookMindMapEditorLogic::scheduleSaveIfChanged()
{
    if (m_closed || !mayBeUnsaved()) return;
    restartSaveTimer();
}

// Cancels the previous delay, so a run of quick edits leads to one save, kAutosaveDelayMs after
// the last of them. The weak pointer keeps a waiting timer from holding the logic alive.
void BookMindMapEditorLogic::restartSaveTimer()
{
    m_saveTimer.cancel();
    std::weak_ptr<BookMindMapEditorLogic> weak = weak_from_this();
    m_saveTimer = core::Scheduler::instance().after(kAutosaveDelayMs, [weak] {
        if (auto self = weak.lock()) self->saveInBackground();
    });
}

void BookMindMapEditorLogic::saveInBackground()
{
    // The logic is passed as a parameter and not captured: parameters are copied into the
    // coroutine frame, while captures live in the lambda object, which is gone when this function
    // returns.
    auto swallow = [](std::shared_ptr<BookMindMapEditorLogic> self) -> QCoro::Task<> {
        try {
            QCoro::Task<> saving = runSaveNow(self);
            co_await std::move(saving);
        } catch (...) {
            // The status and a toast have reported it.
        }
    };
    core::spawnDetached(swallow(shared_from_this()), QStringLiteral("BookMindMapEditorLogic.autosave"));
}

QCoro::Task<> BookMindMapEditorLogic::saveNow() { return runSaveNow(shared_from_this()); }

// Not a coroutine itself, so the timer is cancelled at the call and not first when the task is
// awaited. The save started here covers what the timer would have written.
QCoro::Task<> BookMindMapEditorLogic::flushSave()
{
    m_saveTimer.cancel();
    return runSaveNow(shared_from_this());
}

// Saves the tree as it is now, or returns when nothing differs from the stored text. With a save
// already running it waits, then saves once more if something is still unsaved. Normal completion
// also covers a page without a controller or row, and a version kept as a copy.
QCoro::Task<> BookMindMapEditorLogic::runSaveNow(std::shared_ptr<BookMindMapEditorLogic> self)
{
    if (self->m_inFlight) {
        // A copy of the completer is awaited, because the running save resets m_inFlight before it
        // completes.
        const core::Completer<void> running = *self->m_inFlight;
        co_await running;
        if (self->m_controller && self->m_controller->editingNodeId())
            self->m_controller->checkpointActiveNodeTopicEdit();
        // The running save wrote the snapshot it took at its start. If A was being written while B
        // was typed, B is still unsaved here and needs this second pass.
        if (self->mayBeUnsaved()) {
            QCoro::Task<> again = runSaveNow(self);
            co_await std::move(again);
        }
        co_return;
    }
    if (!self->m_controller || !self->m_row) co_return;
    // A topic being typed is written as far as it is finished.
    if (self->m_controller->editingNodeId()) self->m_controller->checkpointActiveNodeTopicEdit();
    // Taken after the checkpoint, so the key stands for the text including what has just been
    // typed.
    const DocumentKey key = self->currentKey();
    const bool encoded = self->isEncoded(key);
    // This tree is known to match the stored text, so neither encoding nor database is needed.
    if (!encoded && self->m_savedKey && *self->m_savedKey == key) {
        self->setSaveStatus(SaveStatus::saved);
        co_return;
    }
    if (encoded) {
        if (!self->isUnsaved(self->m_encoded->text)) {
            self->m_savedKey = key;
            self->setSaveStatus(SaveStatus::saved);
            co_return;
        }
        // The size is known without the worker when the text is cached. Refusing before m_inFlight
        // is set means that no other save can be waiting on this one.
        if (self->currentDocumentUtf8Size() > MindMapEditorDocument::kMaxBytes) {
            self->setSaveStatus(SaveStatus::failed, kTooLargeMessage);
            self->showToast(kTooLargeMessage);
            throw std::runtime_error(kTooLargeMessage.toStdString());
        }
    }
    self->setSaveStatus(SaveStatus::saving);
    // One write at a time, its encoding included: a later save waits for both.
    core::Completer<void> writing;
    self->m_inFlight = writing;
    // What this tree was read as or last written as: the write replaces only that.
    const QString expected = self->m_lastSaved;
    // Remembered to find out after the waits below whether the page still shows the tree being
    // saved.
    const quint64 generation = self->m_controllerGeneration;
    std::exception_ptr failure;
    bool unchanged = false;
    bool tooLarge = false;
    bool keptAsCopy = false;
    QString document;
    try {
        EncodedDocument text;
        if (encoded) {
            text = *self->m_encoded;
            text.utf8Size = self->currentDocumentUtf8Size();
        } else {
            // Encoding up to 2 MiB is left to a worker thread: the tree is an immutable
            // value, and what is written is this snapshot, whatever is edited meanwhile.
            QCoro::Task<EncodedDocument> encoding = self->encodeInWorker(key);
            text = co_await std::move(encoding);
        }
        document = text.text;
        // Equality with the expected text is valid whichever tree is on the page. isUnsaved reads
        // the page's current baseline, so it is asked only while the same controller is in place.
        if (document == expected || (self->m_controllerGeneration == generation && !self->isUnsaved(document))) {
            unchanged = true;
        } else if (text.utf8Size > MindMapEditorDocument::kMaxBytes) {
            tooLarge = true;
        } else {
            // Never over another version: one stored meanwhile keeps its place, and this
            // snapshot becomes a map of its own beside it.
            QCoro::Task<bool> persisting = self->persist(expected, document);
            keptAsCopy = !co_await std::move(persisting);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before the completer finishes, so a save that wakes up from waiting can start its
    // own write instead of waiting again.
    self->m_inFlight.reset();
    // The status and toast come first, then the waiting saves are told, and at last the exception
    // goes to this save's own caller.
    if (failure) {
        LogUtil::d(QStringLiteral("脑图保存失败: ") + core::describeException(failure));
        self->setSaveStatus(SaveStatus::failed, kSaveFailedMessage);
        self->showToast(kSaveFailedMessage);
        writing.fail(failure);
        std::rethrow_exception(failure);
    }
    if (self->m_controllerGeneration != generation) {
        // The page shows another tree now (read after this write began): what was written
        // or kept belongs to the old one.
        writing.complete();
        co_return;
    }
    // Reached when the size became known only in the worker. Waiting saves are released normally;
    // they find the map still unsaved and try for themselves, while this caller gets the
    // exception.
    if (tooLarge) {
        self->setSaveStatus(SaveStatus::failed, kTooLargeMessage);
        self->showToast(kTooLargeMessage);
        writing.complete();
        throw std::runtime_error(kTooLargeMessage.toStdString());
    }
    if (keptAsCopy) {
        // The tree on screen is kept in the copy; the page goes on from the stored version.
        self->m_textRelease.later(std::exchange(self->m_lastSaved, document));
        // m_lastSaved now holds the copied text although the row holds another. The tree therefore
        // counts as saved, and the reload that follows does not store a second copy of it.
        self->m_savedKey = key;
        self->setSaveStatus(SaveStatus::saved);
        self->showToast(kKeptAsCopyMessage);
        writing.complete();
        // A reload that is already flushing reads the stored version itself, and a closed page has
        // nothing left to show.
        if (!self->m_flushingForReload && !self->m_closed)
            core::spawnDetached(self->load(), QStringLiteral("BookMindMapEditorLogic.reloadAfterCopy"));
        co_return;
    }
    // What was written (or found stored already) is the stored text now; a page without a
    // row id writes nothing.
    if (unchanged || self->m_lastSaved.isSharedWith(document) || self->m_lastSaved == document)
        self->m_savedKey = key;
    // Keys typed into a topic while this save ran count from their checkpoint.
    if (self->m_controller && self->m_controller->editingNodeId()) self->m_controller->checkpointActiveNodeTopicEdit();
    // What was written is the snapshot from the start of the save. Only when nothing was edited
    // since then is the map saved; otherwise it returns to pending and the timer starts again.
    if (!self->mayBeUnsaved()) {
        self->m_saveTimer.cancel();
        self->setSaveStatus(SaveStatus::saved);
    } else {
        self->setSaveStatus(SaveStatus::pending);
        self->scheduleSaveIfChanged();
    }
    writing.complete();
}

// Encodes the keyed tree away from this thread and puts the result in the cache. The cache may
// then describe an older tree than the one on the page, which is harmless because lookups compare
// the key.
QCoro::Task<BookMindMapEditorLogic::EncodedDocument> BookMindMapEditorLogic::encodeInWorker(DocumentKey key)
{
    // The worker gets values only: the tree, the direction, the texts.
    MindMapData snapshot;
    snapshot.nodeData = key.root;
    snapshot.direction = key.direction;
    const QString style = key.style;
    const QString templateId = key.templateId;
    QString text;
    qsizetype utf8Size = 0;
    // The two results are captured by reference. They live in this coroutine's frame, which stays
    // in place during the wait, and they are read only after the worker has finished.
    QCoro::Task<> working = core::runInWorker([snapshot, style, templateId, &text, &utf8Size] {
        text = MindMapEditorDocument::encode(snapshot, style, templateId);
        // The bytes the database stores: a lone surrogate (stored as a replacement
        // character) is measured by the converted text.
        utf8Size = core::utf8::wellFormedLength(text).value_or(text.toUtf8().size());
    });
    co_await std::move(working);
    EncodedDocument encoded{key.root, key.direction, key.style, key.templateId, std::move(text), utf8Size};
    if (m_encoded) m_textRelease.later(std::move(m_encoded->text));
    m_encoded = encoded;
    co_return encoded;
}

// Returns true when the text was stored or the row has no id to store under, and false when it was
// kept as a separate map. It throws when the transaction did not go through or the row no longer
// exists.
QCoro::Task<bool> BookMindMapEditorLogic::persist(QString expected, QString document)
{
    auto self = shared_from_this();
    if (!self->m_row || self->m_row->id.isEmpty()) co_return true;
    const QString id = self->m_row->id;
    enum class Outcome { written, copied, gone };
    // Starts as gone, so the early return for a missing row needs no assignment. The outcome and
    // the copy are shared pointers because the transaction body fills them and this function reads
    // them afterwards.
    auto outcome = std::make_shared<Outcome>(Outcome::gone);
    auto copy = std::make_shared<BookMindMapEntity>();
    const qint64 now = TimeUtil::currentMilliseconds();
    // Only the document of a live row that still holds `expected`: a title, sort or sync
    // value written meanwhile stays as it is. Decided and done in one transaction.
    auto body = [id, expected, document, outcome, copy, now](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBookMindMap maps(txn);
        QCoro::Task<qint64> replacing = maps.replaceMindMapDocument(id, expected, document);
        // Zero replaced rows means that the row no longer holds the expected text or is no longer
        // live; the rest of the body then decides between a copy and giving up.
        if (co_await std::move(replacing) > 0) {
            *outcome = Outcome::written;
            co_return;
        }
        QCoro::Task<std::optional<BookMindMapEntity>> reading = maps.findMindMapWithoutDocument(id);
        const std::optional<BookMindMapEntity> row = co_await std::move(reading);
        // Changed, trashed or erased meanwhile (a sync): the edit is kept all the same, as
        // the sync keeps a map deleted elsewhere that this device still changed. Only a
        // row gone for good leaves nothing to stand beside.
        if (!row) co_return;
        QCoro::Task<qint64> sorting = maps.nextSort(row->bookId);
        const qint64 sort = co_await std::move(sorting);
        // The copy gets its own id and the next sort value of the book, so the version stored
        // meanwhile is left as it is.
        copy->id = IDUtil::getId();
        copy->bookId = row->bookId;
        copy->title = SyncPullMindMaps::localKeptCopyTitle(row->title, now);
        copy->documentJson = document;
        copy->sort = sort;
        copy->usn = 0;
        copy->expunged = 0;
        // The copy is live even when the original row was trashed, so the edit can still be found
        // in the book.
        copy->deletedAt = 0;
        QCoro::Task<qint64> inserting = maps.createMindMap(*copy);
        co_await std::move(inserting);
        *outcome = Outcome::copied;
    };
    QCoro::Task<bool> transaction = TBBase::runTransaction(body, {.session = WriterSession::capture()});
    // A transaction that reports false becomes an exception, so runSaveNow shows a failed save
    // instead of taking the text as stored.
    if (!co_await std::move(transaction)) throw std::runtime_error("mind map document not written");
    if (*outcome == Outcome::gone) throw std::runtime_error(kRowGoneMessage.toStdString());
    if (*outcome == Outcome::copied) {
        LogUtil::i(QStringLiteral("脑图已在别处更新，本页的修改另存为 ") + copy->id);
        eventBus.fire(MindMapDataChangedEvent(copy->bookId));
        co_return false;
    }
    // Updated before the next wait: from the commit on, the following save has to expect this
    // text, or it would take its own earlier write for someone else's.
    self->m_textRelease.later(std::exchange(self->m_lastSaved, document));
    // The row's other columns as they are now (a rename elsewhere shows); its document is
    // the one just written.
    QCoro::Task<std::optional<BookMindMapEntity>> reading =
        TBBookMindMap(WriterSession::capture()).findMindMapWithoutDocument(id);
    std::optional<BookMindMapEntity> fresh = co_await std::move(reading);
    if (fresh) fresh->documentJson = document;
    // The page's row may have been replaced or reset during the read, so it is refreshed only if
    // it is still the same map.
    if (fresh && self->m_row && self->m_row->id == id) {
        self->m_textRelease.later(std::move(self->m_row->documentJson));
        self->m_row = fresh;
        ++self->m_rowVersion;
    }
    eventBus.fire(MindMapDataChangedEvent(fresh ? fresh->bookId : QString()));
    co_return true;
}

// Saves on behalf of code outside the editor. Without a sync the open topic is committed; during
// one it is only checkpointed. Either step comes before flushSave, so the typed text is part of
// what is written.
QCoro::Task<> BookMindMapEditorLogic::flushForExternalAction()
{
    const bool syncRunning = m_syncing || syncEngineRunning();
    if (m_controller && !m_controller->isDisposed()) {
        if (!syncRunning) m_controller->commitActiveNodeTopicEdit();
        else m_controller->checkpointActiveNodeTopicEdit();
    }
    return flushSave();
}

// --- sync -------------------------------------------------------------------------------

void BookMindMapEditorLogic::handleSyncStateUpdate(const SyncStateUpdateEvent &event)
{
    if (m_closed) return;
    switch (event.status) {
    case SyncStatus::started:
        // The touched marks are cleared only when a sync begins. A repeated started event during
        // the same sync must not lose what was noted so far.
        if (!m_syncing) m_mindMapsTouched = m_bookTouched = false;
        m_syncing = true;
        changed();
        return;
    case SyncStatus::syncing:
        if (event.syncDataCategory == SyncDataCategory::mindMap) {
            m_mindMapsTouched = true;
        } else if (event.syncDataCategory == SyncDataCategory::book && m_row && !m_row->bookId.isEmpty()) {
            const auto &ids = event.syncDataIdList;
            // A missing or empty id list does not say which books changed, so it is taken to
            // include this one.
            if (!ids || ids->isEmpty() || ids->contains(m_row->bookId)) m_bookTouched = true;
        }
        return;
    case SyncStatus::finished:
    case SyncStatus::error:
        // An ended sync and a broken-off one are handled alike, because a sync that stops with an
        // error may already have changed rows. m_syncing stays true until the refresh is over, so
        // undo, redo, export and binding clicks remain blocked until then.
        if (m_mindMapsTouched || m_bookTouched) {
            core::spawnDetached(finishSyncAndRefresh(), QStringLiteral("BookMindMapEditorLogic.syncRefresh"));
        } else {
            m_syncing = false;
            changed();
        }
        return;
    }
}

QCoro::Task<> BookMindMapEditorLogic::finishSyncAndRefresh() { return runFinishSync(shared_from_this()); }

QCoro::Task<> BookMindMapEditorLogic::runFinishSync(std::shared_ptr<BookMindMapEditorLogic> self)
{
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<BookMindMapEntity>> reading =
            TBBookMindMap(WriterSession::capture()).findMindMap(self->m_mindMapId);
        const std::optional<BookMindMapEntity> row = co_await std::move(reading);
        if (!self->m_closed) {
            // If the stored text is still the one this page last read or wrote, the tree stays and
            // only the row data is renewed, along with the markers if the book was touched. Any
            // other case, a deleted row included, goes through a full load.
            if (row && isLive(*row) && row->documentJson == self->m_lastSaved && self->m_controller) {
                self->m_row = row;
                ++self->m_rowVersion;
                if (self->m_bookTouched) {
                    QCoro::Task<> refreshing = runRefreshMarkers(self);
                    co_await std::move(refreshing);
                }
            } else {
                QCoro::Task<> loading = runLoad(self);
                co_await std::move(loading);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Reset after a failure too; otherwise the status would stay at 同步中 and the blocked commands
    // would not come back. The exception is passed on only after that.
    self->m_mindMapsTouched = self->m_bookTouched = false;
    self->m_syncing = false;
    self->changed();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> BookMindMapEditorLogic::refreshMarkerConfig() { return runRefreshMarkers(shared_from_this()); }

QCoro::Task<> BookMindMapEditorLogic::runRefreshMarkers(std::shared_ptr<BookMindMapEditorLogic> self)
{
    if (!self->m_row || self->m_row->bookId.isEmpty()) co_return;
    const QString bookId = self->m_row->bookId;
    QCoro::Task<std::optional<BookEntity>> reading = TBBook(WriterSession::capture()).findBook(bookId, false);
    const std::optional<BookEntity> book = co_await std::move(reading);
    // While the book was being read the page may have closed or its row may have changed to
    // another book; a book that is gone changes nothing either.
    if (self->m_closed || !self->m_row || self->m_row->bookId != bookId || !book) co_return;
    const MindMapNodeMarkerConfig next = MindMapNodeMarkerConfig::decode(book->mindMapMarkerJson);
    // The encoded forms are compared, so a sync that touched the book without changing its markers
    // leaves the filter and the tree alone.
    if (next.encode() == self->m_markerConfig.encode()) co_return;
    if (self->editorBook) {
        if (BookEntity *editor = self->editorBook(); editor && editor->id == bookId)
            editor->mindMapMarkerJson = next.encode();
    }
    const QStringList oldAll = MindMapEditorDocument::allFilterIds(self->m_markerConfig);
    // Asked before the new configuration is set, as the old size decides whether everything was
    // selected. A filter showing all markers goes on showing all, new ones included.
    const bool allSelected = self->m_markerFilter.size() >= oldAll.size();
    const QStringList newAll = MindMapEditorDocument::allFilterIds(next);
    QSet<QString> filter;
    if (allSelected) {
        filter = QSet<QString>(newAll.begin(), newAll.end());
    } else {
        // A partial selection keeps the ids that still exist. From a, b out of a, b, c, a new set
        // b, c, d leaves b; a new set c, d leaves none, and then all are selected so that the
        // filter does not end up empty.
        for (const QString &id : newAll)
            if (self->m_markerFilter.contains(id)) filter.insert(id);
        if (filter.isEmpty()) filter = QSet<QString>(newAll.begin(), newAll.end());
    }
    self->m_markerConfig = next;
    self->m_markerFilter = filter;
    self->redecorate(next);
    self->changed();
}

void BookMindMapEditorLogic::redecorate(const MindMapNodeMarkerConfig &config)
{
    if (!m_controller) return;
    const NodePtr root = m_controller->data().nodeData;
    const NodePtr decorated = MindMapEditorDocument::decorateTree(root, config, theme());
    // Skipped when decorating returned the same root, so the controller is not given an update
    // that changes nothing. Updating the node with the root's id replaces the whole tree.
    if (decorated != root) m_controller->updateNode(root->id, decorated);
}

// For changes to values that live in this class, such as the style. The controller's data does not
// contain them, so its listener cannot be relied on to notice that the stored form changed.
void BookMindMapEditorLogic::afterWrapperChange()
{
    if (mayBeUnsaved()) {
        setSaveStatus(SaveStatus::pending);
        scheduleSaveIfChanged();
    }
    changed();
}

void BookMindMapEditorLogic::setDarkMode(bool dark)
{
    // Without a controller the value is only remembered; runLoad uses it when it resolves the
    // theme.
    if (!m_controller) {
        m_darkMode = dark;
        return;
    }
    if (dark == m_darkMode) return;
    m_darkMode = dark;
    m_controller->setTheme(theme());
    redecorate(m_markerConfig);
    afterWrapperChange();
}

void BookMindMapEditorLogic::handleEvent(const MindMapEvent &event)
{
    if (event.kind == MindMapEvent::Kind::selectNodes) {
        changed();
    } else if (event.kind == MindMapEvent::Kind::nodeBindingClick && event.binding) {
        // During a sync the bound record may be changing, so the click is dropped.
        if (m_syncing) return;
        core::spawnDetached(openBinding(*event.binding), QStringLiteral("BookMindMapEditorLogic.openBinding"));
    }
}

QCoro::Task<> BookMindMapEditorLogic::openBinding(NodeBindingData binding)
{
    return runOpenBinding(shared_from_this(), std::move(binding));
}

// Checks the bound record, saves this map and then hands the record to the opener. Errors are
// logged and shown but not rethrown.
QCoro::Task<> BookMindMapEditorLogic::runOpenBinding(std::shared_ptr<BookMindMapEditorLogic> self,
                                                     NodeBindingData binding)
{
    // A second click while the first is still reading or saving would otherwise open the record
    // twice.
    if (self->m_openingBinding) co_return;
    self->m_openingBinding = true;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::optional<ChapterEntity>> reading = TBChapter(WriterSession::capture()).findChapter(binding.targetId);
        const std::optional<ChapterEntity> record = co_await std::move(reading);
        // The record is read afresh, because the stale mark on the binding dates from the last
        // load. The conditions mirror those in resolveBindingsWith.
        const bool openable = record && self->m_row && QString(record->bookId) == self->m_row->bookId &&
                              record->deletedAt == 0 && record->expunged != 1 &&
                              (binding.type == QLatin1String("outline")) == (record->type != 0);
        if (!openable) {
            self->showToast(QStringLiteral("绑定内容已删除或不可用"));
        } else {
            // The map is written before another editor takes over. If the save fails, the
            // exception skips the opener and the page stays where it is.
            if (self->m_controller) self->m_controller->commitActiveNodeTopicEdit();
            QCoro::Task<> saving = self->flushSave();
            co_await std::move(saving);
            // The book editor installs the opener; without it nothing opens.
            if (self->openRecord) {
                QCoro::Task<bool> opening = self->openRecord(*record);
                co_await std::move(opening);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        LogUtil::d(QStringLiteral("打开绑定内容失败: ") + core::describeException(failure));
        // A failed save has already shown its own toast, so a second message about the same click
        // is left out.
        if (self->m_saveStatus != SaveStatus::failed) self->showToast(QStringLiteral("暂时无法打开绑定内容，请重试"));
    }
    self->m_openingBinding = false;
}

// --- toolbar commands ----------------------------------------------------------------------

void BookMindMapEditorLogic::zoomBy(double factor)
{
    if (!m_controller) return;
    // The factor applies to the current zoom, so steps multiply: from 1.0, two steps of 1.25 give
    // 1.5625.
    m_controller->setZoom(m_controller->getZoom() * factor, 180);
}

void BookMindMapEditorLogic::editSelected()
{
    if (const auto id = selectedNodeId(); id && m_controller) m_controller->requestNodeEdit(*id);
}

void BookMindMapEditorLogic::addChild()
{
    const auto id = selectedNodeId();
    if (!id || !m_controller) return;
    // Checked before the controller is asked, so at exactly kMaxNodes the toast appears and no
    // node is added.
    if (MindMapEditorDocument::nodeCount(m_controller->data().nodeData) >= MindMapEditorDocument::kMaxNodes) {
        showToast(kNodeLimitToast);
        return;
    }
    m_controller->addChildNode(*id);
}

void BookMindMapEditorLogic::addSibling()
{
    const auto id = selectedNodeId();
    // The root has no parent and so cannot have a sibling.
    if (!id || !m_controller || *id == m_controller->data().nodeData->id) return;
    if (MindMapEditorDocument::nodeCount(m_controller->data().nodeData) >= MindMapEditorDocument::kMaxNodes) {
        showToast(kNodeLimitToast);
        return;
    }
    m_controller->addSiblingNode(*id);
}

// Deletes a leaf at once and asks first when a branch hangs below the node. The root cannot be
// deleted.
void BookMindMapEditorLogic::deleteSelected()
{
    const auto id = selectedNodeId();
    if (!id || !m_controller) return;
    const NodePtr root = m_controller->data().nodeData;
    if (*id == root->id) return;
    const NodePtr node = MindMapEditorDocument::findNode(root, *id);
    if (!node) return;
    // The count includes the node itself: 1 is a leaf, and a branch of 4 is announced as 3 child
    // nodes.
    const int branch = MindMapEditorDocument::nodeCount(node);
    if (branch == 1) {
        removeNode(*id);
        return;
    }
    const QString text = QStringLiteral("该节点下包含 %1 个子节点，删除后可通过撤销恢复，是否继续？").arg(branch - 1);
    std::weak_ptr<BookMindMapEditorLogic> weak = weak_from_this();
    const QString nodeId = *id;
    // The dialog may stay open for long, so it keeps a weak pointer and the node's id; removeNode
    // looks the node up again in the tree of that moment.
    auto onConfirm = [weak, nodeId] {
        if (auto self = weak.lock(); self && !self->m_closed) self->removeNode(nodeId);
    };
    // Without an installed dialog a branch is not deleted at all.
    if (confirmDelete) confirmDelete(QString(), QStringLiteral("删除节点分支"), text, onConfirm);
}

void BookMindMapEditorLogic::removeNode(const QString &nodeId)
{
    // The node may have disappeared while the confirmation was open, through an undo or a reload;
    // then nothing happens and no toast appears.
    if (!m_controller || !MindMapEditorDocument::findNode(m_controller->data().nodeData, nodeId)) return;
    if (nodeId == m_controller->data().nodeData->id) return;
    m_controller->removeNode(nodeId);
    showToast(QStringLiteral("已删除，可使用撤销恢复"));
}

void BookMindMapEditorLogic::setStyle(const QString &styleId)
{
    if (!m_controller) return;
    // Takes the id of the style that the lookup returned and not the argument itself, so the
    // stored id and the applied theme come from the same entry.
    m_style = mindMapStyle(styleId).id;
    m_controller->setTheme(theme());
    redecorate(m_markerConfig);
    afterWrapperChange();
}

void BookMindMapEditorLogic::setLayout(const QString &layoutId)
{
    if (!m_controller) return;
    const QString id = mindMapLayout(layoutId).id;
    // Ids other than left and right give the two-sided layout. The direction is part of the
    // controller's data, so the change is saved through the listener and needs no
    // afterWrapperChange.
    m_controller->setLayoutDirection(id == QLatin1String("left")    ? LayoutDirection::left
                                     : id == QLatin1String("right") ? LayoutDirection::right
                                                                    : LayoutDirection::side);
}

// The filter only affects how the nodes are shown. It is not part of the stored document, so no
// save is planned.
void BookMindMapEditorLogic::setMarkerFilter(QSet<QString> filter)
{
    m_markerFilter = std::move(filter);
    changed();
}

void BookMindMapEditorLogic::undo()
{
    // Blocked during a sync, because a reload may replace the tree and its history at the end of
    // it.
    if (m_controller && !m_syncing && m_controller->canUndo()) m_controller->undo();
}

void BookMindMapEditorLogic::redo()
{
    if (m_controller && !m_syncing && m_controller->canRedo()) m_controller->redo();
}

// Refuses a change only when it breaks a limit and also makes things worse. With a limit of N, a
// map that already has N+5 nodes may shrink to N+4 or keep its size, but may not grow to N+6. This
// way an oversized map can still be edited down; depth follows the same rule.
bool BookMindMapEditorLogic::admitsChange(const NodePtr &current, const NodePtr &proposed)
{
    const int nodes = MindMapEditorDocument::nodeCount(proposed);
    if (nodes > MindMapEditorDocument::kMaxNodes && nodes > MindMapEditorDocument::nodeCount(current)) {
        showToast(kNodeLimitToast);
        return false;
    }
    const int levels = MindMapEditorDocument::maxDepth(proposed);
    if (levels > MindMapEditorDocument::kMaxLevels && levels > MindMapEditorDocument::maxDepth(current)) {
        showToast(kLevelLimitToast);
        return false;
    }
    return true;
}

void BookMindMapEditorLogic::fitToView()
{
    if (m_controller) m_controller->fitToView();
}

// Returns null when no single node is selected, with a toast, and also when the controller is
// missing, without one. Callers have to check the result.
NodePtr BookMindMapEditorLogic::bindingTarget()
{
    const auto id = selectedNodeId();
    if (!id) {
        showToast(QStringLiteral("请先选择一个节点"));
        return {};
    }
    if (!m_controller) return {};
    return MindMapEditorDocument::findNode(m_controller->data().nodeData, *id);
}

// Takes an id and looks the node up now, since the dialog that chose the binding may have outlived
// the tree it was opened on. An empty binding removes the present one.
void BookMindMapEditorLogic::applyBinding(const QString &nodeId, std::optional<NodeBindingData> binding)
{
    if (!m_controller || m_closed) return;
    const NodePtr node = MindMapEditorDocument::findNode(m_controller->data().nodeData, nodeId);
    if (!node) return;
    NodeChanges changes;
    if (binding) changes.binding = binding;
    else changes.clearBinding = true;
    m_controller->updateNode(nodeId, node->copyWith(changes));
    if (binding) showToast(QStringLiteral("已绑定到“") + binding->label + QStringLiteral("”"));
    else showToast(QStringLiteral("已解除绑定"));
}

void BookMindMapEditorLogic::applyMarker(const QString &nodeId, std::optional<MindMapNodeMarkerDefinition> definition)
{
    if (!m_controller || m_closed) return;
    const NodePtr node = MindMapEditorDocument::findNode(m_controller->data().nodeData, nodeId);
    if (!node) return;
    const std::optional<QString> current = MindMapEditorDocument::markerId(node);
    const std::optional<QString> chosen = definition ? std::optional<QString>(definition->id) : std::nullopt;
    // Choosing the marker that the node already has, or clearing one that is not there, makes no
    // history entry and shows no toast.
    if (current == chosen) return;
    const NodePtr decorated = MindMapNodeMarker::apply(node, definition, theme());
    // Only the style and the tags of the decorated node are passed on; its topic and children stay
    // as the controller has them.
    m_controller->updateNodeDecorationWithHistory(nodeId, decorated->style, decorated->tags);
    if (definition) showToast(QStringLiteral("已标记为“") + definition->name + QStringLiteral("”"));
    else showToast(QStringLiteral("已清除节点标记"));
}

void BookMindMapEditorLogic::setEditorMarkerJson(const QString &bookId, const QString &json)
{
    if (!editorBook) return;
    // The book editor may hold a different book by now, so its in-memory copy is changed only when
    // the id matches.
    if (BookEntity *book = editorBook(); book && QString(book->id) == bookId) book->mindMapMarkerJson = json;
}

QCoro::Task<MindMapNodeMarkerConfig> BookMindMapEditorLogic::createCustomMarker(QString name)
{
    return runCreateMarker(shared_from_this(), std::move(name));
}

QCoro::Task<MindMapNodeMarkerConfig> BookMindMapEditorLogic::runCreateMarker(std::shared_ptr<BookMindMapEditorLogic> self,
                                                                             QString name)
{
    const QStringList oldAll = MindMapEditorDocument::allFilterIds(self->m_markerConfig);
    // Decided on the old configuration: adding a marker raises the total, so 5 of 5 would
    // otherwise turn into 5 of 6 and look like a partial selection.
    const bool allSelected = self->m_markerFilter.size() >= oldAll.size();
    // An unacceptable name throws its message for the create dialog.
    const MindMapNodeMarkerConfig next =
        self->m_markerConfig.addCustom(name, MindMapNodeMarker::nextCustomColor(self->m_markerConfig));
    if (!self->m_row || self->m_row->bookId.isEmpty()) throw std::runtime_error("书籍不存在");
    const QString bookId = self->m_row->bookId;
    const QString json = next.encode();
    QCoro::Task<qint64> storing = TBBook(WriterSession::capture()).updateMindMapMarkerJson(bookId, json);
    co_await std::move(storing);
    // Memory follows the database: if storing throws, the editor's book, the configuration and the
    // filter all keep their old values.
    self->setEditorMarkerJson(bookId, json);
    self->m_markerConfig = next;
    if (allSelected) {
        const QStringList all = MindMapEditorDocument::allFilterIds(next);
        self->m_markerFilter = QSet<QString>(all.begin(), all.end());
    }
    self->changed();
    co_return next;
}

QCoro::Task<> BookMindMapEditorLogic::requestDeleteCustomMarker(MindMapNodeMarkerDefinition definition)
{
    return runRequestDeleteMarker(shared_from_this(), std::move(definition));
}

QCoro::Task<> BookMindMapEditorLogic::runRequestDeleteMarker(std::shared_ptr<BookMindMapEditorLogic> self,
                                                             MindMapNodeMarkerDefinition definition)
{
    if (!self->m_row || self->m_row->bookId.isEmpty()) co_return;
    const QString bookId = self->m_row->bookId;
    try {
        // The count below then sees the open document as it is on screen.
        QCoro::Task<> saving = self->flushForExternalAction();
        co_await std::move(saving);
    } catch (...) {
        co_return; // the save's own toast has been shown
    }
    QCoro::Task<qint64> counting =
        TBBookMindMap(WriterSession::capture()).countMarkerReferences(bookId, QSet<QString>{definition.id});
    const qint64 count = co_await std::move(counting);
    // The page can close while the nodes are being counted. Without an installed dialog nothing is
    // deleted.
    if (self->m_closed || !self->confirmDelete) co_return;
    const QString text =
        count != 0 ? QStringLiteral("“%1”已用于 %2 个节点。删除后，这些节点上的标记和强调样式会自动清除，是否继续？")
                         .arg(definition.name)
                         .arg(count)
                   : QStringLiteral("删除“%1”后无法恢复，是否继续？").arg(definition.name);
    // The dialog must not keep the page alive, so it holds a weak pointer and checks again for a
    // closed page when the user confirms.
    std::weak_ptr<BookMindMapEditorLogic> weak = self;
    self->confirmDelete(QStringLiteral("mind-map-delete-marker-") + definition.id, QStringLiteral("删除自定义标记"), text,
                        [weak, definition] {
                            if (auto page = weak.lock(); page && !page->m_closed)
                                core::spawnDetached(page->deleteCustomMarker(definition),
                                                    QStringLiteral("BookMindMapEditorLogic.deleteMarker"));
                        });
}

QCoro::Task<> BookMindMapEditorLogic::deleteCustomMarker(MindMapNodeMarkerDefinition definition)
{
    return runDeleteMarker(shared_from_this(), std::move(definition));
}

QCoro::Task<> BookMindMapEditorLogic::runDeleteMarker(std::shared_ptr<BookMindMapEditorLogic> self,
                                                      MindMapNodeMarkerDefinition definition)
{
    if (!self->m_row || self->m_row->bookId.isEmpty()) co_return;
    const QString bookId = self->m_row->bookId;
    const MindMapNodeMarkerConfig next = self->m_markerConfig.deleteCustom(definition.id);
    const QString json = next.encode();
    const QString markerId = definition.id;
    // The book's configuration and every mind map of the book change together or not at all.
    QCoro::Task<bool> transaction = TBBase::runTransaction(
        [bookId, json, markerId](WriterTransaction txn) -> QCoro::Task<void> {
            const TBBook books(txn);
            const TBBookMindMap maps(txn);
            QCoro::Task<qint64> storing = books.updateMindMapMarkerJson(bookId, json);
            co_await std::move(storing);
            QCoro::Task<qint64> clearing = maps.clearMarkersByBookId(bookId, QSet<QString>{markerId});
            co_await std::move(clearing);
        },
        {.session = WriterSession::capture()});
    const bool committed = co_await std::move(transaction);
    // Nothing in memory has been touched yet, so the page and the database still agree after a
    // failed deletion.
    if (!committed) {
        self->showToast(QStringLiteral("删除标记失败，请重试"));
        co_return;
    }
    self->setEditorMarkerJson(bookId, json);
    self->m_markerConfig = next;
    self->m_markerFilter.remove(markerId);
    // If the deleted marker was the only one selected, the filter would be empty; it falls back to
    // all remaining ids.
    if (self->m_markerFilter.isEmpty()) {
        const QStringList all = MindMapEditorDocument::allFilterIds(next);
        self->m_markerFilter = QSet<QString>(all.begin(), all.end());
    }
    eventBus.fire(MindMapDataChangedEvent(bookId));
    self->showToast(QStringLiteral("已删除“") + definition.name + QStringLiteral("”，并清除相关节点标记"));
    // The transaction may have altered this map's stored document too, while the tree on the page
    // still carries the marker, so the row is read again.
    QCoro::Task<> loading = runLoad(self);
    co_await std::move(loading);
}

// --- export ----------------------------------------------------------------------------------

QCoro::Task<> BookMindMapEditorLogic::exportImage() { return runExport(shared_from_this()); }

QCoro::Task<> BookMindMapEditorLogic::runExport(std::shared_ptr<BookMindMapEditorLogic> self)
{
    // An export needs an open map and does not run beside another export or during a sync.
    if (!self->m_controller || !self->m_row || self->m_exporting || self->m_syncing) co_return;
    self->m_exporting = true;
    self->changed();
    // Fixes which tree is being exported. A reload during the save advances the counter, and
    // isCurrent then answers false.
    const quint64 controllerGeneration = self->m_controllerGeneration;
    const QString id = self->m_mindMapId;
    std::weak_ptr<BookMindMapEditorLogic> weak = self;
    // The mind map and its controller, not the row object: the save this export starts
    // replaces the row, and the picture is still of the same open document.
    std::function<bool()> isCurrent = [weak, controllerGeneration, id] {
        auto page = weak.lock();
        return page && !page->m_closed && page->m_controller && page->m_controllerGeneration == controllerGeneration &&
               page->m_mindMapId == id && !page->m_syncing;
    };
    std::exception_ptr failure;
    try {
        self->m_controller->commitActiveNodeTopicEdit();
        try {
            QCoro::Task<> saving = self->flushSave();
            co_await std::move(saving);
        } catch (...) {
            // Its own status and toast said so; the picture shows the open document.
        }
        // Asked again after the save, which may have taken a while. The same test goes to the
        // image export, so that it can check as well while it works.
        if (isCurrent()) {
            QCoro::Task<> exporting = BookMindMapImageExportUtil::save(*self->m_controller, isCurrent, self->m_row->title);
            co_await std::move(exporting);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared on success and on failure, as a flag left set would block later exports.
    self->m_exporting = false;
    self->changed();
    if (failure) std::rethrow_exception(failure);
}
