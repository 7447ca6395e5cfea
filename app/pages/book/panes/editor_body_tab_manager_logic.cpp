/*
 * Keeps an ordered list of editor panes and the id of the active one, with each pane's controllers
 * held in the locator under the pane's id. An open first looks for a pane that already holds the
 * chapter, otherwise loads it into the active pane or a freshly split one, then checks the outcome
 * before switching to it. Anything that waits re-reads the pane list afterwards, because panes can
 * close meanwhile. Settings flow one way, from the configuration into one shared value and from
 * there into every pane. Call onInit once a shared_ptr owns the manager, then initialize; onClose
 * ends all of it.
 */
#include "pages/book/panes/editor_body_tab_manager_logic.h"

#include "core/async.h"
#include "core/locator.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/writer_session.h"
#include "event/app_events.h"
#include "pages/book/book_editor_logic.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/highlights/editor_highlight_logic.h"
#include "pages/book/bars/right_sidebar_logic.h"
#include "pages/book/correction/text_smart_correction_logic.h"
#include "pages/book/search/editor_search_box_logic.h"
#include "pages/book/search/editor_sensitive_logic.h"
#include "pages/book/editor/editor_text_settings.h"
#include "utils/log_util.h"
#include "utils/motion_preferences.h"
#include "utils/state_error.h"
#include "utils/theme_util.h"
#include "widget/hud_util.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace {

// Gives null for a neighbour that is not registered, so callers test the result and skip that part
// of their work.
template<typename T>
std::shared_ptr<T> managerNeighbour()
{
    return Get::isRegistered<T>() ? Get::find<T>() : nullptr;
}

EditorIdentityReplacements paneReplacementsFrom(const SyncIdentityRepairResult &result)
{
    EditorIdentityReplacements out;
    for (auto kind = result.byKind().cbegin(); kind != result.byKind().cend(); ++kind) {
        EditorIdMap map;
        for (auto it = kind.value().cbegin(); it != kind.value().cend(); ++it) map.insert(it.key(), it.value());
        out.byKind.insert(kind.key(), map);
    }
    return out;
}

// The editor settings a pane's text takes, from the app-wide configuration.
EditorTextSettings paneTextSettingsFrom(const EditorConfigLogic &config)
{
    EditorTextSettings settings;
    settings.fontSizeIndex = config.fontSizeIndex();
    settings.rowSpacingIndex = config.rowSpacingIndex();
    settings.wordSpacingIndex = config.wordSpacingIndex();
    settings.isChapterFontBold = config.isChapterFontBold();
    settings.fontColor = config.currentFontColor();
    // An empty family stands for the custom font being unavailable.
    settings.fontFamily = ThemeUtil::isCustomFontAvailable() ? ThemeUtil::customFontFamily() : QString();
    settings.isFormatIntent = config.isFormatIntent();
    settings.emptyRowCountIndex = config.emptyRowCountIndex();
    settings.isCompletePunctuation = config.isCompletePunctuation();
    settings.isFormatRemoveSpace = config.isFormatRemoveSpace();
    settings.horizontalMarginIndex = config.horizontalMarginIndex();
    settings.bottomMarginIndex = config.bottomMarginIndex();
    settings.isAdaptiveEditorScroll = config.isAdaptiveEditorScroll();
    settings.characterHighlightModeIndex = config.characterHighlightModeIndex();
    settings.caret.color = config.editorCursorColor();
    settings.caret.width = config.editorCursorWidth();
    settings.caret.heightScale = editor_cursor::heightFactor(config.editorCursorHeightScale());
    settings.caret.radius = config.editorCursorRadius();
    // The system's corner radius fills in only when the configuration supplies none.
    if (!settings.caret.radius) settings.caret.radius = editor_cursor::systemCornerRadius();
    switch (config.editorCursorBlink()) {
    case EditorCursorBlink::system: settings.caret.blink = EditorCaretSettings::Blink::system; break;
    case EditorCursorBlink::fade: settings.caret.blink = EditorCaretSettings::Blink::fade; break;
    case EditorCursorBlink::step: settings.caret.blink = EditorCaretSettings::Blink::step; break;
    }
    // Read afresh on each call, which is why the motion listener in onInit has to run
    // applyConfiguration again.
    settings.disableAnimations = MotionPreferences::disableAnimations();
    return settings;
}

} // namespace

// The settings object exists from the start, so textSettings() can be dereferenced before onInit.
// Nothing subscribes here, since weak_from_this() is still empty during construction.
EditorBodyTabManagerLogic::EditorBodyTabManagerLogic(std::function<EditorPaneServices()> paneServices)
    : m_paneServices(std::move(paneServices)), m_textSettings(std::make_unique<EditorTextSettings>())
{
}

// Covers a manager destroyed without onClose; after onClose the listener id is 0 and nothing is
// released twice. It must be defined in this file because the header only forward-declares
// EditorTextSettings, which the unique_ptr needs complete to delete.
EditorBodyTabManagerLogic::~EditorBodyTabManagerLogic()
{
    if (m_motionListener) MotionPreferences::unlisten(m_motionListener);
}

// The reference stays valid for the manager's life, but applyConfiguration overwrites the value
// behind it in place.
const EditorTextSettings &EditorBodyTabManagerLogic::textSettings() const
{
    return *m_textSettings;
}

void EditorBodyTabManagerLogic::onInit()
{
    // Callbacks hold the manager weakly, so a subscription does not keep it alive and one that
    // fires late does nothing.
    std::weak_ptr<EditorBodyTabManagerLogic> weak = weak_from_this();
    // Receiver for the signal connections below: the manager is no QObject, and destroying this
    // object cuts all of them at once.
    m_configContext = std::make_unique<QObject>();
    if (auto config = managerNeighbour<EditorConfigLogic>()) {
        m_characterHighlightModeRevision = config->characterHighlightModeRevision();
        QObject::connect(config.get(), &EditorConfigLogic::changed, m_configContext.get(), [weak] {
            if (auto self = weak.lock()) self->applyConfiguration();
        });
        QObject::connect(config.get(), &EditorConfigLogic::characterHighlightModeRevisionChanged, m_configContext.get(),
                         [weak](int) {
                             auto self = weak.lock();
                             if (!self || self->m_closed) return;
                             // The panes take the new settings before their highlights are
                             // refreshed, so the refresh works with the new mode. The characters
                             // themselves are not reloaded.
                             self->applyConfiguration();
                             core::spawnDetached(self->refreshAllCharacterHighlights(false),
                                                 QStringLiteral("EditorBodyTabManagerLogic.characterHighlightMode"));
                         });
    }
    QObject::connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, m_configContext.get(), [weak](bool) {
        if (auto self = weak.lock()) self->applyConfiguration();
    });
    m_motionListener = MotionPreferences::listen([weak] {
        if (auto self = weak.lock(); self && !self->m_closed) self->applyConfiguration();
    });
    // Fills the settings once up front, so panes created later start from the configuration rather
    // than from default values.
    applyConfiguration();

    m_foreshadowSubscription = eventBus.on<ForeshadowDataChangedEvent>([weak](const ForeshadowDataChangedEvent &event) {
        auto self = weak.lock();
        if (!self || self->m_closed) return;
        for (const auto &tab : self->allTabLogics()) {
            // Empty panes and panes showing another book's chapter have nothing to refresh for
            // this event.
            if (!tab->currentChapter() || tab->currentChapter()->bookId.value() != event.bookId) continue;
            core::spawnDetached(tab->refreshForeshadowHighlights(true),
                                QStringLiteral("EditorBodyTabManagerLogic.foreshadowDataChanged"));
        }
    });
    m_syncSubscription = eventBus.on<SyncStateUpdateEvent>([weak](const SyncStateUpdateEvent &event) {
        auto self = weak.lock();
        if (!self || self->m_closed) return;
        // A finished sync refreshes whatever its category, while a foreshadow update refreshes at
        // any status.
        if (event.status == SyncStatus::finished || event.syncDataCategory == SyncDataCategory::foreshadow)
            core::spawnDetached(self->refreshAllForeshadowHighlights(),
                                QStringLiteral("EditorBodyTabManagerLogic.syncStateUpdate"));
    });
}

// Safe to repeat: the second call returns at once. The closed flag goes up first, so operations
// resuming from a wait and late callbacks see it and stop.
void EditorBodyTabManagerLogic::onClose()
{
    if (m_closed) return;
    m_closed = true;
    // The page is being torn down: its views hear nothing more (a refresh now would ask
    // the page's owner questions whose answers may be gone), and nobody finds a pane
    // through the manager while the panes close one after another.
    m_changes.dispose();
    m_configContext.reset();
    // The id is swapped for 0 so that the destructor does not release the listener again.
    if (m_motionListener) MotionPreferences::unlisten(std::exchange(m_motionListener, 0));
    m_foreshadowSubscription.cancel();
    m_syncSubscription.cancel();
    // The list is emptied before any controller goes, so a lookup made during a pane's tear-down
    // finds no pane in it.
    const QList<EditorPaneSession> panes = std::exchange(m_panes, {});
    m_activePaneId.clear();
    m_pendingChapterPanes.clear();
    m_closingPaneIds.clear();
    for (const EditorPaneSession &pane : panes) deletePaneControllers(pane.id);
}

// Recomputes the shared settings and hands them to every pane. Without a registered configuration
// the previous values stay and are still handed out.
void EditorBodyTabManagerLogic::applyConfiguration()
{
    if (m_closed) return;
    if (auto config = managerNeighbour<EditorConfigLogic>()) *m_textSettings = paneTextSettingsFrom(*config);
    for (const auto &tab : allTabLogics()) tab->setSettings(*m_textSettings);
}

void EditorBodyTabManagerLogic::initialize()
{
    if (!m_panes.isEmpty() || m_closed) return;
    const EditorPaneSession pane = createPane(1.0);
    m_panes.append(pane);
    m_activePaneId = pane.id;
    notify();
}

// Registers a pane's controllers and returns its session, but neither adds it to the list nor
// notifies: the caller does both. The order matters: the sensitive-word logic is registered before
// the tab whose services look it up, and the tab has its settings before onReady runs.
EditorPaneSession EditorBodyTabManagerLogic::createPane(double widthShare)
{
    // Numbers are not reused, so an operation still holding a closed pane's id cannot reach a
    // newer pane by mistake.
    const QString id = QStringLiteral("pane_%1").arg(m_nextPaneNumber++);
    auto sensitive = Get::put(std::make_shared<EditorSensitiveLogic>(id), id);
    EditorPaneServices services = m_paneServices ? m_paneServices() : EditorPaneServices{};
    // The pane's own sensitive-word detection unless the caller brought another.
    if (!services.sensitiveDetectorLookup) {
        // The lookup runs at call time by pane id, so it answers null once the pane's controllers
        // are removed instead of holding them alive.
        services.sensitiveDetectorLookup = [](const QString &paneId) -> std::shared_ptr<EditorSensitiveDetector> {
            if (!Get::isRegistered<EditorSensitiveLogic>(paneId)) return nullptr;
            return Get::find<EditorSensitiveLogic>(paneId);
        };
    }
    auto tab = Get::put(std::make_shared<EditorBodyTabLogic>(id, std::move(services)), id);
    sensitive->attachPane(tab);
    tab->setSettings(*m_textSettings);
    tab->onReady();
    Get::put(std::make_shared<EditorHighlightLogic>(id), id);
    return EditorPaneSession{id, widthShare};
}

// Removes in the reverse order of createPane, so the tab goes before the sensitive-word logic it
// looks up.
void EditorBodyTabManagerLogic::deletePaneControllers(const QString &paneId)
{
    Get::remove<EditorHighlightLogic>(paneId);
    Get::remove<EditorBodyTabLogic>(paneId);
    Get::remove<EditorSensitiveLogic>(paneId);
}

// Null for the empty id, which is what the active id is before the first pane and after closing,
// and for a pane whose controllers are gone.
std::shared_ptr<EditorBodyTabLogic> EditorBodyTabManagerLogic::getTabLogic(const QString &paneId) const
{
    if (paneId.isEmpty() || !Get::isRegistered<EditorBodyTabLogic>(paneId)) return nullptr;
    return Get::find<EditorBodyTabLogic>(paneId);
}

// Skips a pane without a registered controller, so positions here need not match m_panes. The
// returned pointers keep the controllers alive, which lets callers wait inside a loop over them.
QList<std::shared_ptr<EditorBodyTabLogic>> EditorBodyTabManagerLogic::allTabLogics() const
{
    QList<std::shared_ptr<EditorBodyTabLogic>> tabs;
    for (const EditorPaneSession &pane : m_panes)
        if (auto tab = getTabLogic(pane.id)) tabs.append(tab);
    return tabs;
}

int EditorBodyTabManagerLogic::indexOf(const QString &paneId) const
{
    for (int i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].id == paneId) return i;
    return -1;
}

bool EditorBodyTabManagerLogic::containsPane(const QString &paneId) const
{
    return indexOf(paneId) >= 0;
}

std::optional<EditorPaneSession> EditorBodyTabManagerLogic::findPaneByChapterId(const QString &chapterId) const
{
    // Pending opens come first, because a pane still loading may not report the chapter as current
    // yet. An entry whose pane has left the list is ignored and the search goes on.
    if (const auto pending = m_pendingChapterPanes.constFind(chapterId); pending != m_pendingChapterPanes.cend()) {
        const int index = indexOf(pending.value());
        if (index >= 0) return m_panes[index];
    }
    for (const EditorPaneSession &pane : m_panes) {
        const auto tab = getTabLogic(pane.id);
        // An empty chapter id must not match a pane that merely has no chapter.
        if (tab && tab->currentChapterId() == chapterId && !chapterId.isEmpty()) return pane;
    }
    return std::nullopt;
}

void EditorBodyTabManagerLogic::removePending(const QString &chapterId, const QString &paneId)
{
    // Only the pane that still holds the entry may clear it. If the chapter was recorded for
    // pane_1 and then for pane_2, the end of pane_1's load leaves pane_2's entry alone.
    if (m_pendingChapterPanes.value(chapterId) == paneId) m_pendingChapterPanes.remove(chapterId);
}

std::optional<bool> EditorBodyTabManagerLogic::settleOpenWithoutLoading(const QString &chapterId)
{
    auto editor = managerNeighbour<BookEditorLogic>();
    // Refusal is decided before any lookup, so a refused open does not move the active pane
    // either. With no book editor registered, only the two flags count.
    if (m_isSwitchingBook || m_closed || (editor && !editor->neighbours().canOpenLocalContent())) return false;
    // A chapter is shown in one pane at most: opening it again goes to that pane.
    if (const auto existing = findPaneByChapterId(chapterId)) {
        switchPane(existing->id);
        // The author asked for this chapter: the keys go to it.
        if (const auto tab = getTabLogic(existing->id)) tab->offerBodyFocus();
        return true;
    }
    return std::nullopt;
}

// Takes the manager and the tab by value, so both outlive the load even when the pane is closed
// meanwhile. The pending entry is removed on success and on failure alike, and a failure passes on
// to the opener.
QCoro::Task<> EditorBodyTabManagerLogic::loadIntoPane(std::shared_ptr<EditorBodyTabManagerLogic> self,
                                                      std::shared_ptr<EditorBodyTabLogic> tab, QString chapterId,
                                                      QString paneId)
{
    // While it loads, the chapter counts as held by this pane, so a second open finds it.
    self->m_pendingChapterPanes.insert(chapterId, paneId);
    try {
        EditorChapterLoadOptions options;
        options.isOpenChapter = true;
        QCoro::Task<> load = tab->updateEditChapterInfo(chapterId, std::move(options));
        co_await std::move(load);
    } catch (...) {
        self->removePending(chapterId, paneId);
        throw;
    }
    self->removePending(chapterId, paneId);
}

QCoro::Task<bool> EditorBodyTabManagerLogic::openChapterInActivePane(QString chapterId)
{
    auto self = shared_from_this();
    if (const auto settled = settleOpenWithoutLoading(chapterId)) co_return *settled;
    // The target is fixed now, because the author may switch panes while the chapter loads.
    const QString paneId = m_activePaneId;
    auto tab = getTabLogic(paneId);
    if (!tab) co_return false;
    QCoro::Task<> load = loadIntoPane(self, tab, chapterId, paneId);
    co_await std::move(load);
    auto shown = self->getTabLogic(paneId);
    // The pane may have been closed during the wait, or another open may have put a different
    // chapter into it; then this open reports false and leaves the active pane as it is.
    if (self->containsPane(paneId) && shown && shown->currentChapterId() == chapterId) {
        self->switchPane(paneId);
        co_return true;
    }
    co_return false;
}

QCoro::Task<bool> EditorBodyTabManagerLogic::openChapterInNewPane(QString chapterId)
{
    auto self = shared_from_this();
    if (const auto settled = settleOpenWithoutLoading(chapterId)) co_return *settled;
    // Smart correction does not work with several panes, so its panel is closed and the author
    // told, before the split.
    if (auto sidebar = managerNeighbour<RightSidebarLogic>(); sidebar && sidebar->isSmartCorrectionOpen()) {
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("多分栏编辑不能使用智能纠错")),
                            QStringLiteral("EditorBodyTabManagerLogic.openChapterInNewPane"));
        if (auto correction = managerNeighbour<TextSmartCorrectionLogic>())
            correction->closeTextSmartCorrectionPanel();
    }
    // Splits the active pane, or the last one when the active id is not in the list. The source
    // keeps one half and the new pane takes the other, so the sum of shares is unchanged: a single
    // pane of 1.0 becomes 0.5 and 0.5, and splitting the second again gives 0.5, 0.25 and 0.25.
    int source = indexOf(m_activePaneId);
    if (source < 0) source = int(m_panes.size()) - 1;
    double half = 0.5;
    if (source >= 0) {
        const double share = m_panes[source].widthShare;
        half = share / 2;
        m_panes[source].widthShare = share - half;
    }
    const EditorPaneSession pane = createPane(half);
    m_panes.insert(source >= 0 ? source + 1 : m_panes.size(), pane);
    m_activePaneId = pane.id;
    // Views hear of the pane before its chapter loads, so it can be on screen during the wait.
    notify();

    auto tab = getTabLogic(pane.id);
    QCoro::Task<> load = loadIntoPane(self, tab, chapterId, pane.id);
    co_await std::move(load);
    auto shown = self->getTabLogic(pane.id);
    if (!self->containsPane(pane.id) || !shown) co_return false;
    if (shown->currentChapterId() == chapterId) {
        self->switchPane(pane.id);
        co_return true;
    }
    // The load ended without showing the chapter, so the pane is closed again. In the 0.5 and 0.5
    // case its share returns to the left pane, which is back at 1.0 and active.
    QCoro::Task<> close = self->closePane(pane.id);
    co_await std::move(close);
    co_return false;
}

QCoro::Task<> EditorBodyTabManagerLogic::closePane(QString paneId)
{
    auto self = shared_from_this();
    // Declines quietly: the last pane stays, and a second close of the same pane leaves the work
    // to the first.
    if (m_isSwitchingBook || m_closed || m_panes.size() < 2 || m_closingPaneIds.contains(paneId)) co_return;
    if (indexOf(paneId) < 0) co_return;
    m_closingPaneIds.insert(paneId);
    try {
        // Keys typed while the pane's text is written go to the store too: the pane goes
        // only once a flush left nothing unsaved behind it.
        auto tab = getTabLogic(paneId);
        while (tab) {
            // The text is noted before the flush, so that typing during it shows as a difference.
            // If the body was "ab" here and is "abc" afterwards with text unsaved, another round
            // runs.
            const QString title = tab->titleController().text();
            const QString body = tab->bodyController().text();
            QCoro::Task<> flush = tab->flushPendingSave();
            co_await std::move(flush);
            if (tab->isClosed() || !tab->hasUnsavedText()) break;
            // Unchanged since the flush began: a save that holds back (a chapter split)
            // is not waited for here.
            if (tab->titleController().text() == title && tab->bodyController().text() == body) break;
        }
    } catch (...) {
        // A failed save leaves the pane open, and clearing the mark lets the author try the close
        // again.
        self->m_closingPaneIds.remove(paneId);
        throw;
    }
    self->m_closingPaneIds.remove(paneId);
    const int index = self->indexOf(paneId);
    // Checked again because other closes may have finished during the wait. When both of two panes
    // are closing, each passed the first check, but the second to arrive here finds one pane left
    // and stays.
    if (index < 0 || self->m_closed || self->m_panes.size() < 2) co_return;
    const double share = self->m_panes[index].widthShare;
    // The left neighbour inherits the width, or the right one when the first pane closes. Closing
    // the middle of 0.5, 0.25 and 0.25 leaves 0.75 and 0.25. This runs before removeAt, while the
    // indices still count the closing pane.
    self->m_panes[index == 0 ? 1 : index - 1].widthShare += share;
    self->m_panes.removeAt(index);
    // The pane that moved into the free position becomes active, or the new last one: closing
    // index 2 of three gives min(2, 1), so index 1.
    if (self->m_activePaneId == paneId)
        self->m_activePaneId = self->m_panes[std::min<int>(index, int(self->m_panes.size()) - 1)].id;
    if (auto sidebar = managerNeighbour<RightSidebarLogic>()) {
        // Needs the pane's body controller, so it has to run before the controllers are deleted.
        if (auto tab = self->getTabLogic(paneId)) sidebar->closeSpeechFor(&tab->bodyController());
    }
    // Listeners learn of the shorter list while the closed pane's controllers are still
    // registered.
    self->notify();
    self->deletePaneControllers(paneId);
    self->syncActiveChapterState();
}

namespace {

// Lets no failure of the close escape, since nobody awaits it. A StateError carries a message
// meant for the author; anything else is logged and shown as a general save failure. The manager
// is held by value for the whole close.
QCoro::Task<> closePaneWithToast(std::shared_ptr<EditorBodyTabManagerLogic> manager, QString paneId)
{
    try {
        QCoro::Task<> close = manager->closePane(paneId);
        co_await std::move(close);
    } catch (const StateError &error) {
        core::spawnDetached(HUDUtil::showToast(error.message()), QStringLiteral("EditorBodyTabManagerLogic.closePane"));
    } catch (...) {
        LogUtil::e(QStringLiteral("关闭编辑分栏失败：") + core::describeException(std::current_exception()), QString(),
                   false);
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("保存失败，请稍后重试")),
                            QStringLiteral("EditorBodyTabManagerLogic.closePane"));
    }
}

} // namespace

void EditorBodyTabManagerLogic::closePaneFromView(const QString &paneId)
{
    core::spawnDetached(closePaneWithToast(shared_from_this(), paneId),
                        QStringLiteral("EditorBodyTabManagerLogic.closePane"));
}

// Switching to the pane that is already active still syncs and notifies. The opens rely on this
// after a load, when the pane is the same but its chapter is new.
void EditorBodyTabManagerLogic::switchPane(const QString &paneId)
{
    if (m_isSwitchingBook || m_closed || indexOf(paneId) < 0) return;
    LogUtil::d(QStringLiteral("切换编辑分栏: ") + paneId);
    if (paneId != m_activePaneId) {
        if (auto sidebar = managerNeighbour<RightSidebarLogic>()) {
            // Looks up the pane being left, so it must come before m_activePaneId is overwritten.
            if (auto left = getTabLogic(m_activePaneId)) sidebar->closeSpeechFor(&left->bodyController());
        }
    }
    m_activePaneId = paneId;
    syncActiveChapterState();
    notify();
}

// With an empty active pane the search is detected again, but the menu keeps the chapter it had.
void EditorBodyTabManagerLogic::syncActiveChapterState()
{
    auto tab = getTabLogic(m_activePaneId);
    if (!tab) return;
    if (auto search = managerNeighbour<EditorSearchBoxLogic>()) search->detectSearchAnnotations(true);
    if (tab->currentChapter()) {
        if (auto menu = managerNeighbour<BookMenuLogic>()) menu->updateActiveChapter(tab->currentChapterId());
    }
}

QCoro::Task<> EditorBodyTabManagerLogic::saveOpenChaptersNow(std::optional<QSet<QString>> chapterIds)
{
    auto self = shared_from_this();
    const QList<std::shared_ptr<EditorBodyTabLogic>> tabs = allTabLogics();
    std::exception_ptr firstError;
    for (const auto &tab : tabs) {
        // No set means every pane, whereas an empty set means none. Given a set, panes without a
        // chapter are passed over.
        if (chapterIds && (!tab->currentChapter() || !chapterIds->contains(tab->currentChapterId()))) continue;
        try {
            // The save of everything: it goes through a conflict hold (see flushPendingSave).
            QCoro::Task<> flush = tab->flushPendingSave(true);
            co_await std::move(flush);
        } catch (...) {
            // One pane's failure must not keep the others from being saved, so it is held until
            // the loop ends; later failures are dropped in favour of the first.
            if (!firstError) firstError = std::current_exception();
        }
    }
    if (firstError) std::rethrow_exception(firstError);
}

QCoro::Task<bool> EditorBodyTabManagerLogic::deleteChapters(QSet<QString> chapterIds,
                                                            std::function<QCoro::Task<bool>()> deleteStep)
{
    auto self = shared_from_this();
    if (m_isDeletingChapters || m_isSwitchingBook || m_closed) co_return false;
    m_isDeletingChapters = true;
    bool deleted = false;
    try {
        // Saving comes first and inside the try: if it fails, the delete step does not run and the
        // chapters stay.
        QCoro::Task<> save = saveOpenChaptersNow(chapterIds);
        co_await std::move(save);
        QCoro::Task<bool> step = deleteStep();
        const bool answered = co_await std::move(step);
        // Panes are emptied only after the step confirms, so a refused or failed deletion leaves
        // the open text untouched. Pending opens of the deleted chapters are forgotten as well.
        if (answered) {
            for (const auto &tab : self->allTabLogics())
                for (const QString &id : chapterIds) tab->clearDeletedChapter(id);
            for (const QString &id : chapterIds) {
                self->m_pendingChapterPanes.remove(id);
                eventBus.fire(EditorDeleteChapterEvent(id));
            }
            self->notify();
            deleted = true;
        }
    } catch (...) {
        LogUtil::e(QStringLiteral("删除章节失败：") + core::describeException(std::current_exception()), QString(), false);
    }
    // Reached on success, refusal and failure alike, because the handler above swallows every
    // exception.
    self->m_isDeletingChapters = false;
    co_return deleted;
}

QCoro::Task<> EditorBodyTabManagerLogic::reloadResolvedConflictChapters(QSet<QString> chapterIds)
{
    auto self = shared_from_this();
    if (chapterIds.isEmpty() || m_closed) co_return;
    const QList<std::shared_ptr<EditorBodyTabLogic>> tabs = allTabLogics();
    for (const auto &tab : tabs) {
        if (!tab->currentChapter() || !chapterIds.contains(tab->currentChapterId())) continue;
        // Default options, so the reload is not marked as an open the way loadIntoPane marks its
        // loads.
        QCoro::Task<> reload = tab->updateEditChapterInfo(tab->currentChapterId(), EditorChapterLoadOptions{});
        co_await std::move(reload);
    }
    if (auto editor = managerNeighbour<BookEditorLogic>()) {
        const WriterSession session = WriterSession::capture();
        for (const QString &id : chapterIds) {
            QCoro::Task<std::optional<ChapterEntity>> find = TBChapter(session).findChapter(id);
            const std::optional<ChapterEntity> chapter = co_await std::move(find);
            // A chapter not found locally is skipped, and the editor may have closed while the
            // lookup was waited for.
            if (chapter && !editor->isClosed()) editor->updateExistsChapter(*chapter);
        }
    }
    self->syncActiveChapterState();
}

void EditorBodyTabManagerLogic::replaceOpenChapterIdentities(const SyncIdentityRepairResult &result)
{
    const auto chapters = result.chapterReplacements();
    const auto books = result.bookReplacements();
    const auto volumes = result.volumeReplacements();
    const EditorIdentityReplacements paneReplacements = paneReplacementsFrom(result);
    for (const auto &tab : allTabLogics()) {
        if (auto chapter = tab->currentChapter()) {
            // Each id falls back to itself when the repair has no replacement for it. The pane's
            // current chapter is changed in place, then given to the search again.
            chapter->id = chapters.value(chapter->id.value(), chapter->id.value());
            chapter->bookId = books.value(chapter->bookId.value(), chapter->bookId.value());
            chapter->volumeId = volumes.value(chapter->volumeId, chapter->volumeId);
            tab->setSearchChapter(chapter);
        }
        tab->replaceReferenceIdentities(paneReplacements);
    }
    // Hash keys cannot be changed in place, so the table is rebuilt: with c1 replaced by c9, the
    // entry from c1 to pane_2 becomes one from c9 to pane_2.
    QHash<QString, QString> pending;
    for (auto it = m_pendingChapterPanes.cbegin(); it != m_pendingChapterPanes.cend(); ++it)
        pending.insert(chapters.value(it.key(), it.key()), it.value());
    m_pendingChapterPanes = pending;
    syncActiveChapterState();
}

// Refreshes one pane after another; a failure ends the loop and passes to the caller.
QCoro::Task<> EditorBodyTabManagerLogic::refreshAllCharacterHighlights(bool reloadCharacters)
{
    auto self = shared_from_this();
    const QList<std::shared_ptr<EditorBodyTabLogic>> tabs = allTabLogics();
    for (const auto &tab : tabs) {
        QCoro::Task<> refresh = tab->refreshCharacterHighlights(reloadCharacters);
        co_await std::move(refresh);
    }
}

QCoro::Task<> EditorBodyTabManagerLogic::refreshAllForeshadowHighlights()
{
    auto self = shared_from_this();
    const QList<std::shared_ptr<EditorBodyTabLogic>> tabs = allTabLogics();
    for (const auto &tab : tabs) {
        QCoro::Task<> refresh = tab->refreshForeshadowHighlights(true);
        co_await std::move(refresh);
    }
}

// ---- widths -------------------------------------------------------------------------------

QList<double> EditorBodyTabManagerLogic::resolvePaneWidths(const QList<EditorPaneSession> &panes, double available)
{
    const qsizetype n = panes.size();
    if (n == 0) return {};
    // Too little room for the minimum everywhere: every pane gets 280, and the sum may exceed the
    // space. Three panes in 800 px take 840.
    if (available <= n * kMinPaneWidth) return QList<double>(n, kMinPaneWidth);
    QList<double> widths(n, 0);
    QList<bool> resolved(n, false);
    QList<double> weights;
    // The floor keeps the weight sum above zero for panes with a zero share, as it is a divisor
    // below.
    for (const EditorPaneSession &pane : panes) weights.append(std::max(pane.widthShare, 0.0001));
    double remaining = available;
    double sum = 0;
    // Pins panes that would fall below the minimum, then shares what is left among the others,
    // until a pass pins none. Weights 0.1, 0.3 and 0.6 in 1000 px: the first would get 100 and is
    // pinned, leaving 720 over 0.9. The second would now get 240 and is pinned too, leaving 440
    // over 0.6. The result is 280, 280 and 440.
    while (true) {
        sum = 0;
        bool anyUnresolved = false;
        for (qsizetype i = 0; i < n; ++i) {
            if (resolved[i]) continue;
            anyUnresolved = true;
            sum += weights[i];
        }
        if (!anyUnresolved) return widths;
        // One pass tests every unresolved pane against the same remainder and weight sum.
        int resolvedNow = 0;
        for (qsizetype i = 0; i < n; ++i) {
            if (resolved[i] || weights[i] * remaining / sum >= kMinPaneWidth) continue;
            resolved[i] = true;
            widths[i] = kMinPaneWidth;
            ++resolvedNow;
        }
        if (resolvedNow == 0) break;
        remaining -= resolvedNow * kMinPaneWidth;
    }
    // The sum and the remainder come from the last pass, which pinned nothing, so they describe
    // exactly the panes still open here.
    for (qsizetype i = 0; i < n; ++i)
        if (!resolved[i]) widths[i] = weights[i] * remaining / sum;
    return widths;
}

void EditorBodyTabManagerLogic::resizeDivider(int index, const QList<double> &widths, double delta)
{
    const int n = int(m_panes.size());
    // Widths measured for a different number of panes are out of date and ignored.
    if (index < 0 || index >= n - 1 || widths.size() != n) return;
    const double lowest = kMinPaneWidth - widths[index];
    const double highest = widths[index + 1] - kMinPaneWidth;
    // The range is empty when the two panes together are narrower than 560, and std::clamp
    // requires its lower bound not to exceed the upper one.
    if (std::isnan(delta) || lowest > highest) return;
    // With widths 400 and 500 the range is -120 to 220, so a move of 300 becomes 220 and gives 620
    // and 280.
    const double d = std::clamp(delta, lowest, highest);
    if (d == 0) return;
    QList<double> next = widths;
    next[index] += d;
    next[index + 1] -= d;
    applyWidths(next);
}

void EditorBodyTabManagerLogic::equalizeAdjacentPanes(int index, const QList<double> &widths)
{
    const int n = int(m_panes.size());
    if (index < 0 || index >= n - 1 || widths.size() != n) return;
    QList<double> next = widths;
    // The pair's total is unchanged, so the other panes keep their widths: 300 and 500 become 400
    // each.
    const double mean = (widths[index] + widths[index + 1]) / 2;
    next[index] = next[index + 1] = mean;
    applyWidths(next);
}

void EditorBodyTabManagerLogic::applyWidths(const QList<double> &widths)
{
    if (widths.size() != m_panes.size()) return;
    double total = 0;
    for (double w : widths) total += w;
    // Guards the division below. After it the shares add up to 1: widths 600 and 400 become 0.6
    // and 0.4.
    if (total <= 0) return;
    for (qsizetype i = 0; i < m_panes.size(); ++i) m_panes[i].widthShare = widths[i] / total;
    notify();
}
