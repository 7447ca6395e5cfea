#pragma once

// The editor's panes: an ordered list of panes side by side, each with a width share and
// its own controllers registered in the locator under the pane's id ("pane_<n>", n counting
// up from 1 for the life of the manager). The manager opens chapters in the active pane
// or a new one, closes and switches panes, saves every pane's pending edits on demand,
// keeps the panes in step after deletions, conflict resolution and identity repair, and
// turns the pane layout's divider moves into shares.
//
// One per editor page, registered by type. Asynchronous operations hold the manager
// alive, copy the pane list before every loop that waits, and undo their own
// bookkeeping (pending opens, closing marks, the deletion flag) on every way out.

#include "data/sync/sync_identity_repair_result.h"
#include "entity/book/chapter_entity.h"
#include "event/event_bus.h"
#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/panes/editor_pane_seams.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class EditorBodyTabLogic;
struct EditorTextSettings;

struct EditorPaneSession {
    QString id;
    double widthShare = 1.0;
    bool operator==(const EditorPaneSession &) const = default;
};

class EditorBodyTabManagerLogic : public std::enable_shared_from_this<EditorBodyTabManagerLogic> {
public:
    static constexpr double kMinPaneWidth = 280;
    static constexpr double kDividerWidth = 8;

    // `paneServices` gives each new pane what it has of its neighbours (none by default).
    explicit EditorBodyTabManagerLogic(std::function<EditorPaneServices()> paneServices = {});
    ~EditorBodyTabManagerLogic();
    EditorBodyTabManagerLogic(const EditorBodyTabManagerLogic &) = delete;
    EditorBodyTabManagerLogic &operator=(const EditorBodyTabManagerLogic &) = delete;

    // Locator hooks: the editor configuration and event subscriptions; the close (the
    // page's tear-down) forgets every listener without telling it, lets go of the panes
    // and then removes every pane's controllers.
    void onInit();
    void onClose();
    bool isClosed() const { return m_closed; }

    // With no pane yet: one pane holding the full width, active. Otherwise nothing.
    void initialize();

    QList<EditorPaneSession> panes() const { return m_panes; }
    const QString &activePaneId() const { return m_activePaneId; }
    std::shared_ptr<EditorBodyTabLogic> getTabLogic(const QString &paneId) const;
    std::shared_ptr<EditorBodyTabLogic> getActiveTabLogic() const { return getTabLogic(m_activePaneId); }
    // The controllers of the registered panes, in pane order.
    QList<std::shared_ptr<EditorBodyTabLogic>> allTabLogics() const;
    // The pane that loads or shows the chapter.
    std::optional<EditorPaneSession> findPaneByChapterId(const QString &chapterId) const;
    bool containsPane(const QString &paneId) const;

    QCoro::Task<bool> openChapterInActivePane(QString chapterId);
    QCoro::Task<bool> openChapterInNewPane(QString chapterId);
    QCoro::Task<> closePane(QString paneId);
    // A view's close button: a failed save shows its message and the pane stays.
    void closePaneFromView(const QString &paneId);
    void switchPane(const QString &paneId);
    // Every pane's pending edits (or those of the panes showing `chapterIds`); the first
    // failure is raised after every pane was tried.
    QCoro::Task<> saveOpenChaptersNow(std::optional<QSet<QString>> chapterIds = std::nullopt);
    // Saves the panes showing the chapters, runs the step, then empties those panes and
    // announces each deletion. False while another deletion or a book switch runs, when
    // the step answers false, and on any failure (logged "删除章节失败：").
    QCoro::Task<bool> deleteChapters(QSet<QString> chapterIds, std::function<QCoro::Task<bool>()> deleteStep);
    QCoro::Task<> reloadResolvedConflictChapters(QSet<QString> chapterIds);
    void replaceOpenChapterIdentities(const SyncIdentityRepairResult &result);
    QCoro::Task<> refreshAllCharacterHighlights(bool reloadCharacters = true);
    QCoro::Task<> refreshAllForeshadowHighlights();

    // ---- widths ---------------------------------------------------------------------------
    // Moves the divider right of pane `index` by `delta` px, neither neighbour below 280.
    void resizeDivider(int index, const QList<double> &widths, double delta);
    // Gives panes `index` and `index + 1` their mean width.
    void equalizeAdjacentPanes(int index, const QList<double> &widths);
    // Pixel widths → shares (each width over their sum), then notifies.
    void applyWidths(const QList<double> &widths);
    // The pixel widths of panes in `available` px: every pane at least 280, the rest
    // shared by weight (share, at least 0.0001).
    static QList<double> resolvePaneWidths(const QList<EditorPaneSession> &panes, double available);

    // ---- switching books -----------------------------------------------------------------
    // Refused (false) while a book switch, a chapter deletion, an open into a pane or a
    // pane's close runs; otherwise raises the book-switch flag, under which no chapter
    // opens, no pane opens or closes and no chapter is deleted.
    bool beginBookSwitch();
    void endBookSwitch() { m_isSwitchingBook = false; }
    // A new pane (next id, share 1.0) whose controllers are registered but which is not in
    // the pane list, its controller loading `chapter` (none: an empty pane) without saves,
    // backups or bar notifications. None when `isCurrent` fails meanwhile (the pane is
    // dropped); an error of the load drops the pane and passes on.
    QCoro::Task<std::optional<EditorPaneSession>> prepareBookPane(std::optional<ChapterEntity> chapter,
                                                                  std::function<bool()> isCurrent);
    // Saves what the listed panes hold, again while keys typed meanwhile leave text
    // unsaved (a few rounds at most); fails with a save's error, or when text is still
    // unsaved after the last round. Run right before commitBookPane, which deletes the
    // panes: nothing typed while the new book loaded is lost with them.
    QCoro::Task<> saveListedPanesForSwitch();
    // Whether a listed pane holds text it has not stored.
    bool hasUnsavedListedPanes() const;
    // The prepared pane becomes the only pane, active; the old panes' controllers go.
    void commitBookPane(const EditorPaneSession &pane);
    // Drops a prepared pane's controllers (a pane in the list is left alone).
    void discardBookPane(const EditorPaneSession &pane);

    // ---- flags ----------------------------------------------------------------------------
    bool isSwitchingBook() const { return m_isSwitchingBook; }
    void setSwitchingBook(bool switching) { m_isSwitchingBook = switching; }
    bool isDeletingChapters() const { return m_isDeletingChapters; }
    const QHash<QString, QString> &pendingChapterPanes() const { return m_pendingChapterPanes; }
    const QSet<QString> &closingPaneIds() const { return m_closingPaneIds; }
    int nextPaneNumber() const { return m_nextPaneNumber; }

    // The editor text settings every pane takes, from the editor configuration.
    const EditorTextSettings &textSettings() const;

    EditorChangeNotifier &changes() { return m_changes; }

private:
    EditorPaneSession createPane(double widthShare);
    void deletePaneControllers(const QString &paneId);
    void syncActiveChapterState();
    void applyConfiguration();
    void notify() { m_changes.notify(); }
    int indexOf(const QString &paneId) const;
    void removePending(const QString &chapterId, const QString &paneId);
    // Whether an open ends before any loading: false when opening is refused now, true when
    // a pane already holds the chapter (it becomes active); nothing when a load must run.
    std::optional<bool> settleOpenWithoutLoading(const QString &chapterId);
    static QCoro::Task<> loadIntoPane(std::shared_ptr<EditorBodyTabManagerLogic> self,
                                      std::shared_ptr<EditorBodyTabLogic> tab, QString chapterId, QString paneId);

    std::function<EditorPaneServices()> m_paneServices;
    QList<EditorPaneSession> m_panes;
    QString m_activePaneId;
    QHash<QString, QString> m_pendingChapterPanes;
    QSet<QString> m_closingPaneIds;
    bool m_isDeletingChapters = false;
    bool m_isSwitchingBook = false;
    bool m_closed = false;
    int m_nextPaneNumber = 1;
    std::unique_ptr<EditorTextSettings> m_textSettings;
    int m_characterHighlightModeRevision = -1;
    std::unique_ptr<QObject> m_configContext;
    // The caret stops fading when the desktop or the setting asks for less motion.
    quint64 m_motionListener = 0;
    EventSubscription m_foreshadowSubscription;
    EventSubscription m_syncSubscription;
    EditorChangeNotifier m_changes;
};
